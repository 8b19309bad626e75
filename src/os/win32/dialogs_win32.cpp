// Dialogs on Windows: user32's message boxes, modal dialogs from a module's
// DIALOGEX templates with comctl32's trackbars and up-down controls, popup
// menus, timers, WinHelpA and ShellExecuteA. The core's dialog procedure is
// called through a procedure of ours, which finds it in the dialog's user
// data from WM_INITDIALOG on.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstddef>

#include "os/dialogs.h"

namespace os {
namespace {

// Forward hands lParam on untouched, so for WM_HELP the core reads the system's HELPINFO through
// its own HelpInfo. A difference in size or field offset would make it read wrong fields, and
// these checks stop the build instead.
static_assert(sizeof(HelpInfo) == sizeof(HELPINFO), "WM_HELP's record is passed through as it is");
static_assert(offsetof(HelpInfo, item) == offsetof(HELPINFO, hItemHandle));
static_assert(offsetof(HelpInfo, contextId) == offsetof(HELPINFO, dwContextId));
static_assert(offsetof(HelpInfo, x) == offsetof(HELPINFO, MousePos));
static_assert(sizeof(WindowRectangle) == sizeof(RECT));
// Message numbers and help commands are passed to and from the system without translation, so the
// core's constants must equal the Windows ones.
static_assert(kWmHelp == WM_HELP && kWmContextMenu == WM_CONTEXTMENU && kWmInitDialog == WM_INITDIALOG);
static_assert(kTbmSetLineSize == TBM_SETLINESIZE && kUdmGetPos == UDM_GETPOS && kCbSetItemData == CB_SETITEMDATA);
static_assert(kHelpWmHelp == HELP_WM_HELP && kHelpContext == HELP_CONTEXT && kHelpQuit == HELP_QUIT);

int Win32MessageBox(HWND owner, const char* text, const char* caption, uint32_t style) {
  return MessageBoxA(owner, text, caption, style);
}

// What the dialog's procedure of ours calls.
struct Running {
  // One record lives on RunModal's stack for each open dialog; its address in the dialog's user
  // data stays valid because RunModal returns only after the dialog has ended.
  DialogProcedure procedure;
  intptr_t param;
};

// WM_INITDIALOG brings the Running record in lParam, and it is stored before the core's procedure
// runs, since that procedure may send messages that come back here. The core gets its own param in
// place of the record's address.
INT_PTR CALLBACK Forward(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* running = reinterpret_cast<Running*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(running));
    return static_cast<INT_PTR>(running->procedure(dialog, message, wParam, running->param));
  }
  auto* running = reinterpret_cast<Running*>(GetWindowLongPtrA(dialog, DWLP_USER));
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, while the user data is still
  // zero. FALSE leaves them to the default handling.
  if (running == nullptr) return FALSE;
  return static_cast<INT_PTR>(running->procedure(dialog, message, wParam, lParam));
}

// The registration runs once, on the first call, and its outcome is kept, so a failure is answered
// again at later calls without another try.
bool CommonControlsReady() {
  static const bool ready = [] {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES;
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  return ready;
}

// The window classes must be registered before the template is opened, or a dialog with a trackbar
// or up-down control could not be created. Otherwise the result is the value given to End; -1 is
// also what DialogBoxParamA answers when it fails, so callers see one failure value.
intptr_t RunModal(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param) {
  if (!CommonControlsReady()) return -1;
  Running running{procedure, param};
  return DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, Forward, reinterpret_cast<LPARAM>(&running));
}

// EndDialog only marks the dialog as finished; it closes once the dialog procedure has returned.
bool End(HWND dialog, intptr_t result) { return EndDialog(dialog, result) != FALSE; }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
int Id(HWND control) { return GetDlgCtrlID(control); }
uint32_t HelpId(HWND window) { return GetWindowContextHelpId(window); }
bool Exists(HWND window) { return IsWindow(window) != FALSE; }

intptr_t Send(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return SendMessageA(window, message, wParam, lParam);
}

bool Enable(HWND window, bool enabled) {
  // EnableWindow's answer cannot tell failure from a window that was enabled before, so success is
  // judged by the handle. Show does the same.
  if (!IsWindow(window)) return false;
  EnableWindow(window, enabled ? TRUE : FALSE);  // answers the previous state
  return true;
}

bool Show(HWND window, bool shown) {
  if (!IsWindow(window)) return false;
  ShowWindow(window, shown ? SW_SHOW : SW_HIDE);  // answers the previous visibility
  return true;
}

bool SetText(HWND window, const char* text) { return SetWindowTextA(window, text) != FALSE; }

void FromRect(const RECT& r, WindowRectangle* out) { *out = {r.left, r.top, r.right, r.bottom}; }

bool WindowRect(HWND window, WindowRectangle* rect) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  FromRect(r, rect);
  return true;
}

// The left and top come out as 0, so right and bottom are the width and height; WindowRect gives
// screen coordinates instead. Both leave the output untouched on failure.
bool ClientRect(HWND window, WindowRectangle* rect) {
  RECT r;
  if (!GetClientRect(window, &r)) return false;
  FromRect(r, rect);
  return true;
}

bool ToScreen(HWND window, DialogPoint* point) {
  POINT p{point->x, point->y};
  if (!ClientToScreen(window, &p)) return false;
  *point = {p.x, p.y};
  return true;
}

bool ToClient(HWND window, DialogPoint* point) {
  POINT p{point->x, point->y};
  if (!ScreenToClient(window, &p)) return false;
  *point = {p.x, p.y};
  return true;
}

bool Move(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return MoveWindow(window, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

// Takes the wanted client area and grows it in place to the whole window. Left and top can become
// negative: a frame of 3 on each side turns 0 to 200 into -3 to 203, so the window width is right
// minus left, 206.
bool Adjust(WindowRectangle* rect, uint32_t style, bool menu) {
  RECT r{rect->left, rect->top, rect->right, rect->bottom};
  if (!AdjustWindowRect(&r, style, menu ? TRUE : FALSE)) return false;
  FromRect(r, rect);
  return true;
}

HWND Active() { return GetActiveWindow(); }

// Without a callback the timer arrives as WM_TIMER at the window, and for a dialog of RunModal
// that leads through Forward. Using an id again on the same window replaces its timer. Zero means
// failure.
uintptr_t StartTimer(HWND window, uintptr_t id, uint32_t milliseconds) {
  return SetTimer(window, id, milliseconds, nullptr);
}

bool StopTimer(HWND window, uintptr_t id) { return KillTimer(window, id) != FALSE; }

// Blocks until the menu closes and answers the chosen item's command: with commands 10 and 20,
// picking the second gives 20. Zero stands for a dismissed menu or a failure, so an item with
// command 0 could not be told apart from those.
int PopupMenu(HWND owner, const PopupMenuItem* items, int count, int32_t x, int32_t y) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_TYPE;
    item.fType = MFT_STRING;
    item.wID = static_cast<UINT>(items[i].command);
    item.dwTypeData = const_cast<char*>(items[i].text);
    // TRUE makes the second argument a position, so inserting at i keeps the order of the array.
    InsertMenuItemA(menu, static_cast<UINT>(i), TRUE, &item);
  }
  const int chosen = static_cast<int>(TrackPopupMenuEx(menu, TPM_RETURNCMD, x, y, owner, nullptr));
  DestroyMenu(menu);
  return chosen;
}

bool Help(HWND window, const char* file, uint32_t command, uintptr_t data) {
  return WinHelpA(window, file, command, data) != FALSE;
}

bool Open(const char* target) {
  const HINSTANCE started = ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA's result is a number in the guise of a handle: values above 32 mean success, and
  // 2, file not found, gives false.
  return reinterpret_cast<INT_PTR>(started) > 32;
}

// Windows previews bring their own windows (the capture window).
HWND NoArea(HWND, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
bool NoDraw(HWND, const uint8_t*, int32_t, int32_t, int32_t) { return false; }

// Designated initializers must follow the order in which the struct declares its fields, so a new
// entry goes in at its declared place.
const DialogsBackend kWin32Dialogs = {
    .name = "win32",
    .messageBox = Win32MessageBox,
    .modalDialogs = true,
    .dialogBox = RunModal,
    .endDialog = End,
    .dialogItem = Item,
    .controlId = Id,
    .contextHelpId = HelpId,
    .isWindow = Exists,
    .sendMessage = Send,
    .enableWindow = Enable,
    .showWindow = Show,
    .setWindowText = SetText,
    .windowRect = WindowRect,
    .clientRect = ClientRect,
    .clientToScreen = ToScreen,
    .screenToClient = ToClient,
    .moveWindow = Move,
    .adjustWindowRect = Adjust,
    .activeWindow = Active,
    .setTimer = StartTimer,
    .killTimer = StopTimer,
    .trackPopupMenu = PopupMenu,
    .winHelp = Help,
    .openDocument = Open,
    .createPreviewArea = NoArea,
    .drawPreviewArea = NoDraw,
};

}  // namespace

// The table has static storage, so the reference stays valid for the life of the program.
const DialogsBackend& PlatformDialogs() { return kWin32Dialogs; }

}  // namespace os
