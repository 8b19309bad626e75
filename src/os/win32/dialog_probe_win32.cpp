/*
 * Finds a dialog of any program by walking the system's windows and reads or drives its controls
 * purely through window messages and queries. Each walk passes a small struct on the caller's
 * stack through the callback's LPARAM, and the callbacks leave their results there. A caller first
 * gets a handle from the search, then hands it with a control id to the other calls, and no state
 * is kept between them. Reading and setting wait for the other program's answer, while clicks and
 * notifications are posted, so success there means only that the message was queued.
 */
#include "os/win32/dialog_probe_win32.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

namespace os::win32 {
namespace {

std::string Utf8(const wchar_t* text) {
  char out[2048] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

// A window's text, also of a control of another program (WM_GETTEXT, in
// UTF-16 so that it crosses between programs unchanged).
std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  SendMessageW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
  return Utf8(text);
}

// Carries the question into the enumeration callbacks and the answer back; found stays null unless
// a callback matches.
struct Search {
  const char* title;
  const char* containing;
  HWND found;
};

// Returning FALSE ends the walk at the first match. Nested controls count too, since
// EnumChildWindows visits all descendants.
BOOL CALLBACK HasText(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (TextOf(child) == search->containing) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK IsTheDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  char className[64] = "";
  GetClassNameA(window, className, sizeof className);
  // The text is asked for last because it sends a message to the other program and waits; the
  // class and visibility tests spare most windows that.
  if (std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window) || TextOf(window) != search->title) return TRUE;
  if (search->containing != nullptr) {
    // The inner search leaves its title null, which HasText does not read.
    Search inner{nullptr, search->containing, nullptr};
    EnumChildWindows(window, HasText, reinterpret_cast<LPARAM>(&inner));
    if (inner.found == nullptr) return TRUE;
  }
  search->found = window;
  return FALSE;
}

struct Collect {
  HWND dialog;
  std::vector<ProbedControl>* controls;
};

BOOL CALLBACK Read(HWND child, LPARAM context) {
  auto* collect = reinterpret_cast<Collect*>(context);
  // EnumChildWindows also descends into grandchildren, so only windows directly under the dialog
  // are recorded.
  if (GetParent(child) != collect->dialog) return TRUE;  // a combo box's own field
  ProbedControl c;
  c.id = GetDlgCtrlID(child);
  char className[64] = "";
  GetClassNameA(child, className, sizeof className);
  c.className = className;
  c.text = TextOf(child);
  c.visible = IsWindowVisible(child) != FALSE;
  c.enabled = IsWindowEnabled(child) != FALSE;
  RECT r;
  GetWindowRect(child, &r);
  c.left = r.left;
  c.top = r.top;
  c.right = r.right;
  c.bottom = r.bottom;
  c.helpId = GetWindowContextHelpId(child);
  // Window class names are case-insensitive, hence lstrcmpiA. Group boxes and push buttons are of
  // this class too and answer 0.
  if (lstrcmpiA(className, "Button") == 0) {
    c.check = static_cast<int>(SendMessageA(child, BM_GETCHECK, 0, 0));
  } else if (lstrcmpiA(className, TRACKBAR_CLASSA) == 0) {
    c.position = static_cast<int32_t>(SendMessageA(child, TBM_GETPOS, 0, 0));
    c.minimum = static_cast<int32_t>(SendMessageA(child, TBM_GETRANGEMIN, 0, 0));
    c.maximum = static_cast<int32_t>(SendMessageA(child, TBM_GETRANGEMAX, 0, 0));
  } else if (lstrcmpiA(className, UPDOWN_CLASSA) == 0) {
    // The low word holds the position as a signed 16-bit value, so 0xFFFF must come out as -1, not
    // 65535.
    c.position = static_cast<int16_t>(LOWORD(SendMessageA(child, UDM_GETPOS, 0, 0)));
    const LRESULT range = SendMessageA(child, UDM_GETRANGE, 0, 0);
    // The lower limit is in the high word and the upper in the low word: 0x000A0064 gives minimum
    // 10 and maximum 100.
    c.minimum = static_cast<int16_t>(HIWORD(range));
    c.maximum = static_cast<int16_t>(LOWORD(range));
  } else if (lstrcmpiA(className, "ComboBox") == 0) {
    const LRESULT count = SendMessageA(child, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && i < 256; ++i) {
      wchar_t item[512] = L"";
      const LRESULT length = SendMessageW(child, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      // The length excludes the terminating zero, so at most 511 characters fit. A longer item is
      // still added, as an empty string, which keeps the indexes in line with the selection.
      if (length >= 0 && length < static_cast<LRESULT>(sizeof item / sizeof item[0]))
        SendMessageW(child, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      c.items.push_back(Utf8(item));
    }
    c.selection = static_cast<int>(SendMessageA(child, CB_GETCURSEL, 0, 0));
  }
  collect->controls->push_back(c);
  return TRUE;
}

}  // namespace

HWND DialogProbe::FindDialog(const char* title, const char* containing) {
  Search search{title, containing, nullptr};
  EnumWindows(IsTheDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The list is emptied before the handle is tested, so a false answer leaves no controls of an
// earlier call. A dialog without controls answers true with an empty list.
bool DialogProbe::Controls(HWND dialog, std::vector<ProbedControl>* controls) {
  controls->clear();
  if (!IsWindow(dialog)) return false;
  Collect collect{dialog, controls};
  EnumChildWindows(dialog, Read, reinterpret_cast<LPARAM>(&collect));
  return true;
}

bool DialogProbe::ClientArea(HWND dialog, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  RECT r;
  if (!GetClientRect(dialog, &r)) return false;
  POINT corner = {0, 0};
  // A client rectangle starts at 0,0, so its right and bottom are the size. With the corner at
  // 100,200 and a client area of 300 by 150, the result is 100,200,400,350.
  ClientToScreen(dialog, &corner);
  *left = corner.x;
  *top = corner.y;
  *right = corner.x + r.right;
  *bottom = corner.y + r.bottom;
  return true;
}

HWND DialogProbe::RootOwner(HWND window) { return GetAncestor(window, GA_ROOTOWNER); }

bool DialogProbe::IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

bool DialogProbe::Click(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button != nullptr && PostMessageA(button, BM_CLICK, 0, 0) != FALSE;
}

bool DialogProbe::MoveTrackbar(HWND dialog, int id, int32_t position) {
  HWND bar = GetDlgItem(dialog, id);
  if (bar == nullptr) return false;
  // TRUE redraws the slider at its new place. The answer true says only that the control was
  // found.
  SendMessageA(bar, TBM_SETPOS, TRUE, position);
  return true;
}

bool DialogProbe::Choose(HWND dialog, int id, int index) {
  HWND combo = GetDlgItem(dialog, id);
  if (combo == nullptr || SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return false;
  // CB_SETCURSEL does not notify the dialog by itself, so the notification is posted here, with
  // the id in the low word and the code in the high word.
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo)) != FALSE;
}

bool DialogProbe::Type(HWND dialog, int id, const char* text) {
  HWND entry = GetDlgItem(dialog, id);
  return entry != nullptr && SendMessageA(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != FALSE;
}

bool DialogProbe::DropList(HWND dialog, int id, bool dropped) {
  HWND combo = GetDlgItem(dialog, id);
  return combo != nullptr && PostMessageA(combo, CB_SHOWDROPDOWN, dropped ? TRUE : FALSE, 0) != FALSE;
}

bool DialogProbe::Escape(HWND dialog) {
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0) != FALSE;
}

}  // namespace os::win32
