/*
 * Plays modal dialogs, message boxes, popup menus and help requests without a screen. DialogBox
 * builds a template's controls in a fixed slot, sends WM_INITDIALOG to the program's procedure and
 * plays one script of steps, which change control state and send the messages a user would cause.
 * The other backend entries answer the procedure from the same slots, whose addresses serve as
 * window handles. EndDialog marks a dialog as ended; DialogBox then records it and frees the slot.
 * Events are kept in lists for tests and appended to log files named by environment variables.
 */
#include "os/headless/headless_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "os/clock.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/resources.h"

namespace os::headless {
namespace {

// ---------------------------------------------------------------- records

int gBoxCount = 0;
char gLastText[1024] = "";
char gLastCaption[256] = "";
uint32_t gLastStyle = 0;

// Snapshots in the order they were taken: one for each "record" step and one when a dialog ends,
// so a nested dialog's final record comes before its owner's.
std::vector<HeadlessDialogRecord> gRecords;
std::vector<HeadlessHelpRequest> gHelpRequests;
std::vector<HeadlessPopupMenu> gMenus;
std::vector<std::string> gErrors;
int gDialogsOpened = 0;

// Cuts the text to size - 1 characters and ends it with a null byte, so long message texts are
// kept in part here while the message log gets them whole.
void Keep(char* out, std::size_t size, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Keeps a message on one line of the log, where a tab parts caption from text: a line break inside
// the text becomes a backslash and an n, and a backslash is doubled so that the two can be told
// apart.
void AppendEscaped(std::string& line, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        line.push_back(*p);
    }
  }
}

// Opens and closes the file for each line, so what was logged is in the file even if the process
// stops soon after. Without the variable, or if the file can't be opened, the line is dropped and
// the caller isn't told.
void AppendToFileNamedBy(const char* variable, const std::string& line) {
  char path[1024];
  if (!GetEnvironment(variable, path, sizeof path) || path[0] == '\0') return;
  const FileHandle file = OpenFile(path, OpenMode::ReadWriteAppend);
  if (file == kInvalidFile) return;
  WriteFile(file, line.data(), line.size());
  CloseFile(file);
}

void Log(const std::string& line) { AppendToFileNamedBy("HV_DIALOG_LOG", line + "\n"); }

// Reports a script or setup error in three places: the list tests read, stderr and the dialog log.
// It doesn't stop anything itself; the caller returns or goes on with the next step.
void Mistake(const std::string& what) {
  gErrors.push_back(what);
  std::fprintf(stderr, "headless dialogs: %s\n", what.c_str());
  std::fflush(stderr);
  Log("error " + what);
}

int HeadlessMessageBox(HWND, const char* text, const char* caption, uint32_t style) {
  ++gBoxCount;
  Keep(gLastText, sizeof gLastText, text);
  Keep(gLastCaption, sizeof gLastCaption, caption != nullptr ? caption : "");
  gLastStyle = style;
  std::string line;
  AppendEscaped(line, caption != nullptr ? caption : "");
  line.push_back('\t');
  AppendEscaped(line, text);
  line.push_back('\n');
  AppendToFileNamedBy("HV_MESSAGE_LOG", line);
  // The answer is OK whatever buttons the style asks for, so a caller that offers a choice gets
  // the same value here.
  return kMessageBoxAnswerOk;
}

// ---------------------------------------------------------------- windows

constexpr int kMaxDialogs = 4;                                                 // nested, one over the other
constexpr int kMaxControls = static_cast<int>(DialogTemplate::kMaxItems) + 4;  // and preview areas
constexpr int kMaxTimers = 8;
constexpr int kMaxHostWindows = 4;

struct Dialog;

// One control of a dialog. Its address is its window handle, so it must stay where it is while the
// dialog is open; the fixed array in Dialog sees to that.
struct Control {
  Dialog* dialog = nullptr;
  HeadlessControl state;
  uint32_t style = 0;
  int buddy = -1;  // an up-down's entry, an entry's up-down: index in the dialog
  bool pageSizeSet = false;
  int32_t pageSize = 0;
};

// One open dialog. A slot is taken in DialogBox and reset there once the script is done, so a
// handle is good for the length of that call.
struct Dialog {
  bool used = false;
  uint16_t templateId = 0;
  DialogProcedure procedure = nullptr;
  HWND owner = nullptr;
  std::string caption;
  uint32_t style = 0;
  uint32_t helpId = 0;
  bool initialised = false;
  // Set by EndDialog. The slot stays in use until DialogBox has taken the final record, so the
  // controls can still be read after the dialog has ended.
  bool ended = false;
  intptr_t result = 0;
  WindowRectangle window{};  // screen
  Control controls[kMaxControls];
  int count = 0;
};

// A timer fires when a "run" step brings the script's clock to due, or when a "tick" step picks
// it; no thread or system timer is behind it.
struct Timer {
  HWND window = nullptr;  // null: free
  uintptr_t id = 0;
  uint32_t interval = 0;
  uint64_t due = 0;  // on the script's clock
};

struct HostWindow {
  bool used = false;
  WindowRectangle client{};  // screen
};

Dialog gDialogs[kMaxDialogs];
Timer gTimers[kMaxTimers];
HostWindow gHosts[kMaxHostWindows];
HWND gActiveHost = nullptr;
// Advances in "run" steps alone, 5 at a time. Timers compare due with it, so they stand still
// while other steps play.
uint64_t gScriptMs = 0;  // the clock of "run" steps

// Compares addresses without dereferencing the handle, so a null handle, a control's handle or one
// whose slot is free gives null. ControlOf and HostOf work the same way, which lets the entries
// below try one kind after another.
Dialog* DialogOf(HWND window) {
  for (Dialog& d : gDialogs) {
    if (d.used && reinterpret_cast<HWND>(&d) == window) return &d;
  }
  return nullptr;
}

Control* ControlOf(HWND window) {
  for (Dialog& d : gDialogs) {
    if (!d.used) continue;
    // Stops at count, so controls a template didn't fill are no windows even though their memory
    // exists.
    for (int i = 0; i < d.count; ++i) {
      if (reinterpret_cast<HWND>(&d.controls[i]) == window) return &d.controls[i];
    }
  }
  return nullptr;
}

HostWindow* HostOf(HWND window) {
  for (HostWindow& h : gHosts) {
    if (h.used && reinterpret_cast<HWND>(&h) == window) return &h;
  }
  return nullptr;
}

HWND Handle(Dialog* d) { return reinterpret_cast<HWND>(d); }
HWND Handle(Control* c) { return reinterpret_cast<HWND>(c); }

Control* FindControl(Dialog* d, int id) {
  for (int i = 0; i < d->count; ++i) {
    // A preview area is skipped whatever its id, since it is made at run time and is reached
    // through its handle.
    if (d->controls[i].state.id == id && !d->controls[i].state.previewArea) return &d->controls[i];
  }
  return nullptr;
}

// The screen position of a dialog's client area.
DialogPoint ClientOrigin(const Dialog& d) {
  return {d.window.left + HeadlessDialogs::kBorder,
          d.window.top + HeadlessDialogs::kBorder + HeadlessDialogs::kCaptionHeight};
}

// The topmost dialog that finished its initialisation, else the host's window.
HWND Active() {
  // DialogBox takes the first free slot and returns before its owner does, so a nested dialog sits
  // in a higher slot than the one under it. Going down from the top finds the innermost first.
  for (int i = kMaxDialogs - 1; i >= 0; --i) {
    if (gDialogs[i].used && gDialogs[i].initialised && !gDialogs[i].ended) return Handle(&gDialogs[i]);
  }
  return gActiveHost;
}

// Dialog units to pixels, rounded to the nearest.
int32_t DluX(int32_t units) { return (units * HeadlessDialogs::kBaseX + (units >= 0 ? 2 : -2)) / 4; }
// Division rounds toward zero, so half the divisor is added with the sign of the units: a product
// of 12 gives (12 + 4) / 8 = 2, and -12 gives -2.
int32_t DluY(int32_t units) { return (units * HeadlessDialogs::kBaseY + (units >= 0 ? 4 : -4)) / 8; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int CompareIgnoringCase(const std::string& a, const std::string& b) {
  for (std::size_t i = 0;; ++i) {
    // Past its end a string counts as a null character, so a shorter string sorts before a longer
    // one that starts with it: "ab" comes before "abc". The loop ends at the first difference or
    // when both have run out.
    const char x = i < a.size() ? LowerAscii(a[i]) : '\0';
    const char y = i < b.size() ? LowerAscii(b[i]) : '\0';
    if (x != y || x == '\0') return x < y ? -1 : x > y ? 1 : 0;
  }
}

// ---------------------------------------------------------------- control semantics

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  // An up-down may have its range upside down, as its default of minimum 100 and maximum 0 is.
  // Swapping the limits keeps 30 at 30 there instead of forcing it to an end.
  if (lo > hi) {
    const int32_t t = lo;
    lo = hi;
    hi = t;
  }
  return v < lo ? lo : v > hi ? hi : v;
}

void ShowSpinInBuddy(Control* updown) {
  // Without a linked entry, or without the style that asks for it, the position isn't written
  // anywhere. Callers may therefore call this after any change of position.
  if (updown->buddy < 0 || (updown->style & kUpDownSetBuddyInt) == 0) return;
  updown->dialog->controls[updown->buddy].state.text = std::to_string(updown->state.position);
}

// The up-down's position from its entry: false when the entry holds no
// number within the range.
bool SpinFromBuddy(Control* updown) {
  // With no entry to read, the stored position is taken as valid.
  if (updown->buddy < 0 || (updown->style & kUpDownSetBuddyInt) == 0) return true;
  const std::string& text = updown->dialog->controls[updown->buddy].state.text;
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text has to be a number: "12" passes, "12a" and a lone blank don't. The position
  // then keeps its last good value.
  if (end == text.c_str() || *end != '\0') return false;
  const HeadlessControl& s = updown->state;
  const int32_t lo = s.minimum < s.maximum ? s.minimum : s.maximum;
  const int32_t hi = s.minimum < s.maximum ? s.maximum : s.minimum;
  // Compared as a long before it is narrowed, so a number too large for 32 bits is refused and not
  // cut down to one that fits.
  if (value < lo || value > hi) return false;
  updown->state.position = static_cast<int32_t>(value);
  return true;
}

int32_t PageSize(const Control* c) {
  if (c->pageSizeSet) return c->pageSize;
  // A fifth of the range, and at least 1 so that a page key still moves: 0 to 100 gives 20, while
  // 0 to 3 gives 0 and becomes 1.
  const int32_t page = (c->state.maximum - c->state.minimum) / 5;
  return page > 0 ? page : 1;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

// Keeps items and itemData in step, so one index serves both. Messages that take an index return
// kComboError when it is out of range.
intptr_t ComboMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HeadlessControl& s = c->state;
  const int count = static_cast<int>(s.items.size());
  // Goes through the signed type, so a wParam of -1 stays -1 and fails the range checks, or means
  // "from the start" in a search.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case kCbAddString: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string item = text != nullptr ? text : "";
      int at = count;
      if ((c->style & 0x0100u) != 0) {  // CBS_SORT
        // Goes past items that compare equal, so a new item lands after those already there with
        // the same text in a different case.
        at = 0;
        while (at < count && CompareIgnoringCase(s.items[at], item) <= 0) ++at;
      }
      s.items.insert(s.items.begin() + at, item);
      s.itemData.insert(s.itemData.begin() + at, 0);
      // Keeps the same item selected when another goes in before it: with item 1 selected, an
      // insertion at 0 makes it 2. With no selection the value is -1 and stays so, as at is 0 or
      // more.
      if (s.selection >= at) ++s.selection;
      return at;
    }
    case kCbGetCount:
      return count;
    case kCbGetCurSel:
      return s.selection >= 0 ? s.selection : kComboError;
    case kCbSetCurSel:
      // An index out of range, -1 included, clears the selection and still returns kComboError, so
      // a caller that clears it on purpose must not take that as a failure.
      if (index < 0 || index >= count) {
        s.selection = -1;
        return kComboError;
      }
      s.selection = index;
      return index;
    case kCbGetLbTextLen:
      return index >= 0 && index < count ? static_cast<intptr_t>(s.items[index].size()) : kComboError;
    case kCbGetLbText: {
      char* out = reinterpret_cast<char*>(lParam);
      if (index < 0 || index >= count || out == nullptr) return kComboError;
      // The terminator is copied as well, so the caller's buffer needs one byte more than
      // kCbGetLbTextLen reports.
      std::memcpy(out, s.items[index].c_str(), s.items[index].size() + 1);
      return static_cast<intptr_t>(s.items[index].size());
    }
    case kCbSelectString: {
      const char* prefix = reinterpret_cast<const char*>(lParam);
      if (prefix == nullptr) return kComboError;
      // The search starts after the given item and wraps round to it last: with 3 items and index
      // 1 the order is 2, 0, 1. If the index is the last item, start equals count and the
      // remainder brings it back to 0.
      const int start = index < 0 || index >= count ? 0 : index + 1;
      for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (StartsWithIgnoringCase(s.items[i], prefix)) {
          s.selection = i;
          return i;
        }
      }
      return kComboError;
    }
    case kCbGetItemData:
      return index >= 0 && index < count ? s.itemData[index] : kComboError;
    case kCbSetItemData:
      if (index < 0 || index >= count) return kComboError;
      s.itemData[index] = lParam;
      return 1;
    default:
      return 0;
  }
}

intptr_t TrackbarMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HeadlessControl& s = c->state;
  (void)wParam;
  switch (message) {
    case kTbmGetPos:
      return s.position;
    case kTbmGetRangeMin:
      return s.minimum;
    case kTbmGetRangeMax:
      return s.maximum;
    case kTbmGetLineSize:
      return s.lineSize;
    case kTbmSetPos:
      // The position is kept within the range, so the range has to be set before a position
      // outside the default 0 to 100. wParam is not looked at here.
      s.position = Clamp(static_cast<int32_t>(lParam), s.minimum, s.maximum);
      return 0;
    case kTbmSetRangeMin:
      s.minimum = static_cast<int32_t>(lParam);
      // Moving a limit drags the position along, so it can't be left below the new minimum. The
      // maximum does the same from the other side.
      if (s.position < s.minimum) s.position = s.minimum;
      return 0;
    case kTbmSetRangeMax:
      s.maximum = static_cast<int32_t>(lParam);
      if (s.position > s.maximum) s.position = s.maximum;
      return 0;
    case kTbmSetTicFreq:
      s.ticFrequency = static_cast<int32_t>(wParam);
      return 0;
    case kTbmSetLineSize: {
      const int32_t previous = s.lineSize;
      s.lineSize = static_cast<int32_t>(lParam);
      return previous;
    }
    default:
      return 0;
  }
}

intptr_t UpDownMessage(Control* c, uint32_t message, uintptr_t, intptr_t lParam) {
  HeadlessControl& s = c->state;
  switch (message) {
    case kUdmSetRange:
      // The low word is the maximum and the high word the minimum, both signed 16-bit: 0x0001003B
      // means 1 to 59. The position is then clamped and the entry rewritten to match.
      s.maximum = static_cast<int16_t>(lParam & 0xFFFF);
      s.minimum = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      s.position = Clamp(s.position, s.minimum, s.maximum);
      ShowSpinInBuddy(c);
      return 0;
    case kUdmGetRange:
      // Packs the limits the same way as kUdmSetRange takes them; the masks keep a negative limit
      // from spilling into the other word.
      return static_cast<intptr_t>((static_cast<uint32_t>(s.minimum & 0xFFFF) << 16) |
                                   static_cast<uint32_t>(s.maximum & 0xFFFF));
    case kUdmSetPos: {
      const int32_t previous = s.position;
      s.position = Clamp(static_cast<int16_t>(lParam & 0xFFFF), s.minimum, s.maximum);
      ShowSpinInBuddy(c);
      return previous;
    }
    case kUdmGetPos: {
      // Reads the entry first, so a number the user typed counts as the position. If it is not
      // valid, bit 16 is set beside the last good position: 7 comes back as 0x10007.
      const bool fromEntry = SpinFromBuddy(c);
      return static_cast<intptr_t>((fromEntry ? 0u : 0x10000u) | static_cast<uint32_t>(s.position & 0xFFFF));
    }
    default:
      return 0;
  }
}

intptr_t CallProcedure(Dialog* d, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A dialog without a procedure answers 0 to everything.
  return d->procedure != nullptr ? d->procedure(Handle(d), message, wParam, lParam) : 0;
}

// Sends WM_COMMAND as Windows packs it, with the control's id in the low word of wParam, the
// notification in the high word and the control's handle in lParam.
void Command(Control* c, uint32_t notification) {
  CallProcedure(c->dialog, kWmCommand,
                static_cast<uintptr_t>(static_cast<uint16_t>(c->state.id)) | static_cast<uintptr_t>(notification) << 16,
                reinterpret_cast<intptr_t>(Handle(c)));
}

// A click on a button, by the user or BM_CLICK.
void Click(Control* c) {
  // The box changes before the command is sent, so the procedure already reads the new state. A
  // check box without the automatic style is left for the procedure to change.
  if (c->state.kind == DialogControlKind::CheckBox && (c->style & kButtonTypeMask) == kButtonAutoCheckBox)
    c->state.checked = !c->state.checked;
  if (c->state.kind == DialogControlKind::PushButton || c->state.kind == DialogControlKind::CheckBox)
    Command(c, kNotifyClicked);
}

intptr_t ControlMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Handled ahead of the switch because it works alike for controls of all kinds, including labels
  // and entries, which take no other message here.
  if (message == kWmSetText) {
    const char* text = reinterpret_cast<const char*>(lParam);
    c->state.text = text != nullptr ? text : "";
    return 1;
  }
  switch (c->state.kind) {
    case DialogControlKind::CheckBox:
    case DialogControlKind::PushButton:
      if (message == kBmGetCheck) return c->state.checked ? kChecked : kUnchecked;
      if (message == kBmSetCheck) {
        c->state.checked = wParam == static_cast<uintptr_t>(kChecked);
        return 0;
      }
      if (message == kBmClick) {
        // A disabled button ignores the message, but a hidden one still clicks; script steps are
        // stricter and need the control to be visible as well.
        if (c->state.enabled) Click(c);
        return 0;
      }
      return 0;
    case DialogControlKind::ComboBox:
      return ComboMessage(c, message, wParam, lParam);
    case DialogControlKind::Trackbar:
      return TrackbarMessage(c, message, wParam, lParam);
    case DialogControlKind::UpDown:
      return UpDownMessage(c, message, wParam, lParam);
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- building a dialog

void Build(Dialog* d, const DialogTemplate& t, HWND owner) {
  d->caption = t.title;
  d->style = t.style;
  d->helpId = t.helpId;
  // The template's position counts from the owner's client area, be it another dialog or a host
  // window. With neither, it counts from the screen's corner.
  DialogPoint origin{0, 0};
  if (Dialog* o = DialogOf(owner)) {
    origin = ClientOrigin(*o);
  } else if (HostWindow* h = HostOf(owner)) {
    origin = {h->client.left, h->client.top};
  }
  const int32_t left = origin.x + DluX(t.x);
  const int32_t top = origin.y + DluY(t.y);
  // The template gives the client size, so the frame is added on both sides; Snapshot and
  // ClientRect take the same amounts off again.
  const int32_t width = DluX(t.width) + 2 * HeadlessDialogs::kBorder;
  const int32_t height = DluY(t.height) + 2 * HeadlessDialogs::kBorder + HeadlessDialogs::kCaptionHeight;
  d->window = {left, top, left + width, top + height};
  d->count = t.itemCount;
  for (int i = 0; i < t.itemCount; ++i) {
    const DialogItemTemplate& item = t.items[i];
    Control& c = d->controls[i];
    c = Control{};
    c.dialog = d;
    c.style = item.style;
    HeadlessControl& s = c.state;
    s.id = item.id;
    s.kind = item.kind;
    s.text = item.text;
    s.helpId = item.helpId;
    s.enabled = (item.style & kStyleDisabled) == 0;
    s.visible = (item.style & kStyleVisible) != 0;
    const int32_t x = DluX(item.x);
    const int32_t y = DluY(item.y);
    const int32_t w = DluX(item.width);
    // A combo box's template height covers its dropped list as well, so the closed field gets a
    // fixed height instead.
    const int32_t h = item.kind == DialogControlKind::ComboBox ? HeadlessDialogs::kComboFieldHeight : DluY(item.height);
    s.rect = {x, y, x + w, y + h};
    if (item.kind == DialogControlKind::Trackbar) {
      s.minimum = 0;
      s.maximum = 100;
    }
    if (item.kind == DialogControlKind::UpDown) {
      s.minimum = 100;  // the control's own default range, upside down
      s.maximum = 0;
      // The automatic link goes to the item just before the up-down in the template, and here that
      // has to be an entry. Reordering template items can therefore break the pair.
      if ((item.style & kUpDownAutoBuddy) != 0 && i > 0 && t.items[i - 1].kind == DialogControlKind::Edit) {
        c.buddy = i - 1;
        // Linked both ways: the up-down writes its number into the entry, and a key played on the
        // entry finds the up-down.
        d->controls[i - 1].buddy = i;
        // Aligned to the right of its entry, inside it.
        Control& entry = d->controls[i - 1];
        constexpr int32_t kArrowsWidth = 16;
        // The arrows take their room from the entry: one that ended at 100 now ends at 84, and the
        // arrows cover 84 to 100.
        entry.state.rect.right -= kArrowsWidth;
        s.rect = {entry.state.rect.right, entry.state.rect.top, entry.state.rect.right + kArrowsWidth,
                  entry.state.rect.bottom};
      }
    }
  }
}

// Copies the controls by value, so a record stays as it was when the dialog changes later or its
// slot is reset.
HeadlessDialogRecord Snapshot(const Dialog& d) {
  HeadlessDialogRecord r;
  r.templateId = d.templateId;
  r.caption = d.caption;
  r.ended = d.ended;
  r.result = d.result;
  r.window = d.window;
  r.clientWidth = d.window.right - d.window.left - 2 * HeadlessDialogs::kBorder;
  r.clientHeight = d.window.bottom - d.window.top - 2 * HeadlessDialogs::kBorder - HeadlessDialogs::kCaptionHeight;
  for (int i = 0; i < d.count; ++i) r.controls.push_back(d.controls[i].state);
  return r;
}

// One line for the dialog log: "record ID" and each control with an id as
// id=value (a check box 0 or 1, a trackbar's or up-down's position, a combo
// box's selected index, a text; a preview area "preview=N" pictures drawn).
std::string Describe(const HeadlessDialogRecord& r) {
  std::string line = "record " + std::to_string(r.templateId);
  for (const HeadlessControl& c : r.controls) {
    if (c.previewArea) {
      line += " preview=" + std::to_string(c.pictures);
      continue;
    }
    // Skips controls with an id of 0 or less, such as labels with -1, which a log reader couldn't
    // tell apart.
    if (c.id <= 0) continue;
    line += " " + std::to_string(c.id) + "=";
    switch (c.kind) {
      case DialogControlKind::CheckBox:
        line += c.checked ? "1" : "0";
        break;
      case DialogControlKind::Trackbar:
      case DialogControlKind::UpDown:
        line += std::to_string(c.position);
        break;
      case DialogControlKind::ComboBox:
        line += std::to_string(c.selection);
        break;
      // A button has no value, so the log says whether it can be seen.
      case DialogControlKind::PushButton:
        line += c.visible ? "shown" : "hidden";
        break;
      default:
        line += "'" + c.text + "'";
        break;
    }
  }
  return line;
}

// ---------------------------------------------------------------- scripts

std::deque<std::string> gScripts;
// Tells an empty queue from one that has not been filled yet; while false, the next dialog reads
// the environment.
bool gScriptsLoaded = false;
HeadlessDialogs::Hook gHook = nullptr;
void* gHookContext = nullptr;
int gMenuAnswer = 0;  // the item a popup menu shown now is answered with (1-based); 0: none

// Keeps empty parts, so n separators give n + 1 parts: "a||b" split at the bar gives "a", "" and
// "b". An empty script thus holds the place of a dialog that is just cancelled.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n')) --e;
  return text.substr(b, e - b);
}

// Replaces the whole queue, one script per dialog in the order they open. Null leaves it empty,
// whereas an empty text gives one empty script. Either way the queue counts as loaded, so the
// environment isn't read afterwards.
void LoadScripts(const char* text) {
  gScripts.clear();
  if (text != nullptr) {
    for (const std::string& dialog : Split(text, '|')) gScripts.push_back(dialog);
  }
  gScriptsLoaded = true;
}

std::string NextScript() {
  if (!gScriptsLoaded) {
    std::string text;
    char buffer[4096];
    if (GetEnvironment("HV_DIALOG_SCRIPT", buffer, sizeof buffer)) text = buffer;
    LoadScripts(text.empty() ? nullptr : text.c_str());
  }
  // With no script left a dialog still opens; it gets no steps and DialogBox cancels it.
  if (gScripts.empty()) return "";
  std::string next = gScripts.front();
  gScripts.pop_front();
  return next;
}

// Accepts a whole decimal number and nothing after it, so "250" passes and "250ms" fails. An empty
// text leaves *out alone, but a bad one may have changed it.
bool ParseNumber(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0';
}

bool Reachable(const Control* c) { return c->state.enabled && c->state.visible; }

// Clicks and F1 on a disabled control, a frame or a label that does not
// notify reach the dialog itself.
bool PassesClicksOn(const Control* c) {
  if (!Reachable(c) || c->state.kind == DialogControlKind::GroupBox) return true;
  return c->state.kind == DialogControlKind::Label && (c->style & kStaticNotify) == 0;
}

void FireTimer(Timer& timer) {
  Dialog* d = DialogOf(timer.window);
  // An ended dialog keeps its slot for a while but gets no more timer messages.
  if (d != nullptr && !d->ended) CallProcedure(d, kWmTimer, timer.id, 0);
}

void Key(Control* c, const std::string& key) {
  // A key on an entry with an up-down is played on the up-down, so scripts can name the entry's id
  // as a user would focus it.
  if (c->state.kind == DialogControlKind::Edit && c->buddy >= 0) c = &c->dialog->controls[c->buddy];
  HeadlessControl& s = c->state;
  if (s.kind == DialogControlKind::Trackbar) {
    int32_t p = s.position;
    if (key == "left" || key == "up") p -= s.lineSize;
    else if (key == "right" || key == "down") p += s.lineSize;
    else if (key == "pageup") p -= PageSize(c);
    else if (key == "pagedown") p += PageSize(c);
    else if (key == "home") p = s.minimum;
    else if (key == "end") p = s.maximum;
    else return Mistake("key " + key + " means nothing to a trackbar");
    s.position = Clamp(p, s.minimum, s.maximum);
    // The message goes out after the move and with a wParam of 0, so the procedure has to ask the
    // trackbar for its position.
    CallProcedure(c->dialog, kWmHScroll, 0, reinterpret_cast<intptr_t>(Handle(c)));
  } else if (s.kind == DialogControlKind::UpDown) {
    // Takes over a number typed into the entry first, so the step starts from what is shown. If
    // the text is no valid number, it starts from the last good position and replaces the text.
    SpinFromBuddy(c);
    // Up moves toward the maximum, which may be the smaller number: with minimum 100 and maximum
    // 0, up takes 5 to 4.
    const int32_t step = s.minimum <= s.maximum ? 1 : -1;
    int32_t p = s.position;
    if (key == "up") p += step;
    else if (key == "down") p -= step;
    else return Mistake("key " + key + " means nothing to a spin entry");
    s.position = Clamp(p, s.minimum, s.maximum);
    ShowSpinInBuddy(c);
  } else {
    Mistake("key on control " + std::to_string(s.id) + ", which takes no keys");
  }
}

// One step on dialog d.
void Play(Dialog* d, const std::string& step) {
  // Drops empty parts, so several blanks between words do no harm. Steps that take free text cut
  // it from the step itself, where its blanks are still intact.
  const std::vector<std::string> words = [&] {
    std::vector<std::string> w;
    for (const std::string& part : Split(step, ' ')) {
      if (!part.empty()) w.push_back(part);
    }
    return w;
  }();
  if (words.empty()) return;
  const std::string& verb = words[0];
  if (verb == "record") {
    gRecords.push_back(Snapshot(*d));
    Log(Describe(gRecords.back()));
    return;
  }
  if (verb == "hook") {
    const std::size_t at = step.find("hook") + 4;
    if (gHook != nullptr) gHook(Handle(d), Trim(step.substr(at)).c_str(), gHookContext);
    else Mistake("hook step without a hook");
    return;
  }
  if (verb == "close") {
    // Sent without a control's handle, so it works for a dialog that has no cancel button and
    // whether or not such a button is enabled.
    CallProcedure(d, kWmCommand, kIdCancel, 0);
    return;
  }
  if (verb == "tick") {
    // -1 stands for no id given, and then the first timer of this dialog fires. The script's clock
    // and the timer's due time don't move.
    long id = -1;
    if (words.size() > 1 && !ParseNumber(words[1], &id)) return Mistake("tick " + words[1]);
    for (Timer& t : gTimers) {
      if (t.window == Handle(d) && (id < 0 || t.id == static_cast<uintptr_t>(id))) {
        FireTimer(t);
        return;
      }
    }
    return Mistake("tick: no such timer running");
  }
  if (verb == "run") {
    long ms = 0;
    if (words.size() < 2 || !ParseNumber(words[1], &ms) || ms < 0) return Mistake("run needs milliseconds");
    // Goes in whole slices of 5, so "run 12" takes three and lasts 15. It stops early once a
    // timer's procedure ends the dialog.
    for (long passed = 0; passed < ms && !d->ended; passed += 5) {
      SleepMilliseconds(5);
      gScriptMs += 5;
      for (Timer& t : gTimers) {
        // Timers of the dialogs underneath fire as well, since the table is not limited to d.
        if (t.window != nullptr && t.due <= gScriptMs) {
          // The next due time is set before the procedure runs, because that may stop or restart
          // this very timer. An interval of 0 counts as 1, so due still moves past the present.
          t.due = gScriptMs + (t.interval > 0 ? t.interval : 1);
          FireTimer(t);
        }
      }
    }
    return;
  }
  if (verb == "ok" || verb == "cancel") {
    Control* c = FindControl(d, verb == "ok" ? kIdOk : kIdCancel);
    if (c == nullptr) return Mistake("dialog " + std::to_string(d->templateId) + " has no " + verb + " button");
    // A button that is disabled or hidden swallows the click without a mistake being noted, as it
    // would for a user. The final state in the record shows what came of it.
    if (Reachable(c)) Click(c);
    return;
  }
  // The verbs from here on name a control, so the id is checked once for them all. An unknown verb
  // is reported last, after its id has been found.
  long id = 0;
  if (words.size() < 2 || !ParseNumber(words[1], &id)) return Mistake("step without a control: " + step);
  Control* c = FindControl(d, static_cast<int>(id));
  if (c == nullptr) return Mistake("dialog " + std::to_string(d->templateId) + " has no control " + words[1]);
  if (verb == "click") {
    if (Reachable(c)) Click(c);
  } else if (verb == "select") {
    long index = 0;
    if (words.size() < 3 || !ParseNumber(words[2], &index)) return Mistake("select needs an index: " + step);
    if (c->state.kind != DialogControlKind::ComboBox) return Mistake("select on a control that is no combo box");
    if (!Reachable(c)) return;
    if (index < 0 || index >= static_cast<long>(c->state.items.size()))
      return Mistake("select: no item " + words[2] + " in " + words[1]);
    // The selection changes before the notification goes out, so the procedure reads the new item.
    // The kCbSetCurSel message, in contrast, notifies nobody.
    c->state.selection = static_cast<int>(index);
    Command(c, kNotifySelectionChange);
  } else if (verb == "key") {
    if (words.size() < 3) return Mistake("key needs a key: " + step);
    if (Reachable(c)) Key(c, words[2]);
  } else if (verb == "type") {
    if (c->state.kind != DialogControlKind::Edit) return Mistake("type on a control that is no entry");
    // Finds the id behind the verb and takes what follows, so "type 1001 a  b" enters "a  b" with
    // both inner blanks. With nothing after the id the entry is emptied. No notification is sent.
    const std::size_t at = step.find(words[1], step.find("type") + 4) + words[1].size();
    if (Reachable(c)) c->state.text = Trim(step.substr(at));
  } else if (verb == "help") {
    HelpInfo info{};
    info.size = sizeof info;
    info.contextType = kHelpInfoWindow;
    const bool onDialog = PassesClicksOn(c);
    // When the click passes through, the dialog itself is named: id 0, its own handle and its own
    // help id.
    info.controlId = onDialog ? 0 : c->state.id;
    info.item = onDialog ? Handle(d) : Handle(c);
    info.contextId = onDialog ? d->helpId : c->state.helpId;
    const DialogPoint origin = ClientOrigin(*d);
    // The point is the middle of the control in screen coordinates, even when the dialog is the
    // one that gets the message.
    info.x = origin.x + (c->state.rect.left + c->state.rect.right) / 2;
    info.y = origin.y + (c->state.rect.top + c->state.rect.bottom) / 2;
    CallProcedure(d, kWmHelp, 0, reinterpret_cast<intptr_t>(&info));
  } else if (verb == "menu") {
    // Set before the message because the procedure shows its menu from within that call, where
    // PopupMenu reads it. "menu 1005" picks the first item, "menu 1005 3" the third, and "none"
    // dismisses the menu.
    gMenuAnswer = 1;
    if (words.size() > 2) {
      long n = 0;
      if (words[2] == "none") gMenuAnswer = 0;
      else if (ParseNumber(words[2], &n) && n > 0) gMenuAnswer = static_cast<int>(n);
      else return Mistake("menu answer " + words[2]);
    }
    // Labels, frames and disabled controls let the click through to the dialog.
    const bool onDialog = PassesClicksOn(c);
    const DialogPoint origin = ClientOrigin(*d);
    const int32_t x = origin.x + (c->state.rect.left + c->state.rect.right) / 2;
    const int32_t y = origin.y + (c->state.rect.top + c->state.rect.bottom) / 2;
    // The point is packed as two 16-bit words, y above x: x 200 and y 100 give 0x006400C8.
    CallProcedure(d, kWmContextMenu, reinterpret_cast<uintptr_t>(onDialog ? Handle(d) : Handle(c)),
                  static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF)));
    // Back to none, so a menu shown during a later step isn't answered by this one.
    gMenuAnswer = 0;
  } else {
    Mistake("unknown step: " + step);
  }
}

// Slots are reused, so a timer left behind would fire into the next dialog that gets the same
// address.
void KillTimersOf(HWND window) {
  for (Timer& t : gTimers) {
    if (t.window == window) t = Timer{};
  }
}

// ---------------------------------------------------------------- the backend's entries

intptr_t DialogBox(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param) {
  ResourceBytes bytes;
  // A nested dialog reads its own template into this, so nothing may use it once the procedure has
  // been called; Build has copied what it needs by then.
  static DialogTemplate parsed;  // large: one at a time is read
  if (!FindModuleResource(module, ResourceType::Dialog, templateId, &bytes) ||
      !ParseDialogTemplate(bytes.data, bytes.size, &parsed)) {
    Mistake("no dialog template " + std::to_string(templateId));
    return -1;
  }
  Dialog* d = nullptr;
  for (Dialog& candidate : gDialogs) {
    if (!candidate.used) {
      d = &candidate;
      break;
    }
  }
  if (d == nullptr) {
    Mistake("too many dialogs open");
    return -1;
  }
  *d = Dialog{};
  // Marked before Build and WM_INITDIALOG, because the entries the procedure calls find a dialog
  // through this flag.
  d->used = true;
  d->templateId = templateId;
  d->procedure = procedure;
  d->owner = owner;
  Build(d, parsed, owner);
  ++gDialogsOpened;
  Log("open " + std::to_string(templateId));
  CallProcedure(d, kWmInitDialog, 0, param);
  // Set after WM_INITDIALOG, so until then Active still names the window beneath, and a message
  // box shown during set-up gets that as its owner if it asks.
  d->initialised = true;

  // Taken after WM_INITDIALOG, so a dialog opened from within that message gets the earlier
  // script.
  std::string script = NextScript();
  for (char& c : script) {
    // A comma parts steps just like a semicolon, so neither can be part of a typed text or a
    // hook's argument; a bar can't either, as it parts dialogs.
    if (c == ',') c = ';';
  }
  std::vector<std::string> steps = Split(script, ';');
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string step = Trim(steps[i]);
    if (step.empty()) continue;
    // Steps left over mean the script and the dialog disagree, so the first of them is reported
    // and the rest are dropped.
    if (d->ended) {
      Mistake("dialog " + std::to_string(templateId) + " ended before: " + step);
      break;
    }
    Play(d, step);
  }
  // A script that leaves the dialog open is finished by cancelling through the procedure, so its
  // own clean-up runs. If even that doesn't end it, the dialog is ended by force with result 0.
  if (!d->ended) CallProcedure(d, kWmCommand, kIdCancel, 0);
  if (!d->ended) {
    d->ended = true;
    d->result = 0;
  }
  gRecords.push_back(Snapshot(*d));
  // Read before the slot is reset below, as is the record above.
  const intptr_t result = d->result;
  Log("end " + std::to_string(templateId) + " " + std::to_string(result));
  KillTimersOf(Handle(d));
  *d = Dialog{};
  return result;
}

// Just marks the dialog, so the procedure can go on using it until it returns and DialogBox closes
// it. A second call replaces the result.
bool EndDialog(HWND window, intptr_t result) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return false;
  d->ended = true;
  d->result = result;
  return true;
}

HWND Item(HWND window, int id) {
  Dialog* d = DialogOf(window);
  Control* c = d != nullptr ? FindControl(d, id) : nullptr;
  return c != nullptr ? Handle(c) : nullptr;
}

int Id(HWND window) {
  const Control* c = ControlOf(window);
  return c != nullptr ? c->state.id : 0;
}

uint32_t HelpId(HWND window) {
  if (const Control* c = ControlOf(window)) return c->state.helpId;
  if (const Dialog* d = DialogOf(window)) return d->helpId;
  return 0;
}

bool IsWindow(HWND window) { return DialogOf(window) != nullptr || ControlOf(window) != nullptr || HostOf(window); }

intptr_t Send(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Controls are asked first, since they act on messages here, while a dialog's messages go to its
  // procedure. A host window has neither and answers 0.
  if (Control* c = ControlOf(window)) return ControlMessage(c, message, wParam, lParam);
  if (Dialog* d = DialogOf(window)) return CallProcedure(d, message, wParam, lParam);
  return 0;
}

// Works on controls alone and tells whether one was found, not whether it was enabled before.
bool Enable(HWND window, bool enabled) {
  Control* c = ControlOf(window);
  if (c == nullptr) return false;
  c->state.enabled = enabled;
  return true;
}

bool Show(HWND window, bool shown) {
  Control* c = ControlOf(window);
  // Showing or hiding a dialog succeeds but leaves no trace, as a dialog has no visible flag.
  if (c == nullptr) return DialogOf(window) != nullptr;
  c->state.visible = shown;
  return true;
}

bool SetText(HWND window, const char* text) {
  if (Control* c = ControlOf(window)) {
    c->state.text = text;
    return true;
  }
  if (Dialog* d = DialogOf(window)) {
    d->caption = text;
    return true;
  }
  return false;
}

bool WindowRect(HWND window, WindowRectangle* rect) {
  if (const Dialog* d = DialogOf(window)) {
    *rect = d->window;
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    // A control's rectangle is kept relative to its dialog's client area, so moving the dialog
    // moves its controls with no further work.
    const DialogPoint o = ClientOrigin(*c->dialog);
    *rect = {o.x + c->state.rect.left, o.y + c->state.rect.top, o.x + c->state.rect.right, o.y + c->state.rect.bottom};
    return true;
  }
  // A host window stores its client area, so the frame is added here, the other way round from a
  // dialog, which stores its outer rectangle.
  if (const HostWindow* h = HostOf(window)) {
    *rect = {h->client.left - HeadlessDialogs::kBorder,
             h->client.top - HeadlessDialogs::kBorder - HeadlessDialogs::kCaptionHeight,
             h->client.right + HeadlessDialogs::kBorder, h->client.bottom + HeadlessDialogs::kBorder};
    return true;
  }
  return false;
}

bool ClientRect(HWND window, WindowRectangle* rect) {
  if (const Dialog* d = DialogOf(window)) {
    *rect = {0, 0, d->window.right - d->window.left - 2 * HeadlessDialogs::kBorder,
             d->window.bottom - d->window.top - 2 * HeadlessDialogs::kBorder - HeadlessDialogs::kCaptionHeight};
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    *rect = {0, 0, c->state.rect.right - c->state.rect.left, c->state.rect.bottom - c->state.rect.top};
    return true;
  }
  if (const HostWindow* h = HostOf(window)) {
    *rect = {0, 0, h->client.right - h->client.left, h->client.bottom - h->client.top};
    return true;
  }
  return false;
}

bool Origin(HWND window, DialogPoint* origin) {
  if (const Dialog* d = DialogOf(window)) {
    *origin = ClientOrigin(*d);
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    const DialogPoint o = ClientOrigin(*c->dialog);
    *origin = {o.x + c->state.rect.left, o.y + c->state.rect.top};
    return true;
  }
  if (const HostWindow* h = HostOf(window)) {
    *origin = {h->client.left, h->client.top};
    return true;
  }
  return false;
}

bool ToScreen(HWND window, DialogPoint* point) {
  DialogPoint o;
  // The point is left as it was when the window is unknown. ToClient keeps the same rule and
  // undoes this conversion exactly.
  if (!Origin(window, &o)) return false;
  point->x += o.x;
  point->y += o.y;
  return true;
}

bool ToClient(HWND window, DialogPoint* point) {
  DialogPoint o;
  if (!Origin(window, &o)) return false;
  point->x -= o.x;
  point->y -= o.y;
  return true;
}

// A dialog takes screen coordinates and a control its dialog's client coordinates, each as it is
// stored. Host windows can't be moved.
bool Move(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
  if (Dialog* d = DialogOf(window)) {
    d->window = {x, y, x + width, y + height};
    return true;
  }
  if (Control* c = ControlOf(window)) {
    c->state.rect = {x, y, x + width, y + height};
    return true;
  }
  return false;
}

bool Adjust(WindowRectangle* rect, uint32_t style, bool) {
  rect->left -= HeadlessDialogs::kBorder;
  rect->right += HeadlessDialogs::kBorder;
  rect->bottom += HeadlessDialogs::kBorder;
  // The caption style is compared as a whole because in Windows it is made of two bits, and a
  // window with just one of them has no caption.
  rect->top -= HeadlessDialogs::kBorder +
               ((style & kStyleCaption) == kStyleCaption ? HeadlessDialogs::kCaptionHeight : 0);
  return true;
}

HWND ActiveWindowEntry() { return Active(); }

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t milliseconds) {
  if (DialogOf(window) == nullptr) return 0;
  Timer* slot = nullptr;
  for (Timer& t : gTimers) {
    if (t.window == window && t.id == id) slot = &t;  // the same timer again: restarted
  }
  // Runs to a free slot only if the first loop found no timer with this window and id, so a
  // restart doesn't use up a second slot. With none free the result is 0.
  for (Timer& t : gTimers) {
    if (slot == nullptr && t.window == nullptr) slot = &t;
  }
  if (slot == nullptr) return 0;
  *slot = Timer{window, id, milliseconds, gScriptMs + milliseconds};
  return id;
}

bool KillTimer(HWND window, uintptr_t id) {
  for (Timer& t : gTimers) {
    if (t.window == window && t.id == id) {
      t = Timer{};
      return true;
    }
  }
  return false;
}

int PopupMenu(HWND, const PopupMenuItem* items, int count, int32_t x, int32_t y) {
  // Nothing is shown: the menu is recorded and answered at once from gMenuAnswer. An answer of 2
  // returns the command of items[1], while 0 or a number beyond count returns 0, as if dismissed.
  HeadlessPopupMenu menu;
  for (int i = 0; i < count; ++i) menu.items.push_back(items[i].text != nullptr ? items[i].text : "");
  menu.x = x;
  menu.y = y;
  menu.chosen = gMenuAnswer >= 1 && gMenuAnswer <= count ? items[gMenuAnswer - 1].command : 0;
  gMenus.push_back(menu);
  Log("menu " + std::to_string(count) + " items, chose " + std::to_string(menu.chosen));
  return menu.chosen;
}

bool WinHelp(HWND, const char* file, uint32_t command, uintptr_t data) {
  HeadlessHelpRequest request;
  request.viewer = true;
  request.target = file;
  request.command = command;
  // For this command data points to pairs of control id and help id, of which the first pair is
  // kept. For kHelpContext data is the help id itself; other commands leave both ids alone.
  if (command == kHelpWmHelp && data != 0) {
    const uint32_t* ids = reinterpret_cast<const uint32_t*>(data);
    request.controlId = ids[0];
    request.contextId = ids[1];
  } else if (command == kHelpContext) {
    request.contextId = data;
  }
  gHelpRequests.push_back(request);
  Log("help " + request.target + " " + std::to_string(command) + " " + std::to_string(request.contextId));
  return true;
}

bool Open(const char* target) {
  HeadlessHelpRequest request;
  request.target = target;
  gHelpRequests.push_back(request);
  Log("document " + request.target);
  return true;
}

HWND PreviewArea(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return nullptr;
  for (int i = 0; i < d->count; ++i) {
    if (d->controls[i].state.previewArea) {  // one per dialog
      // A second call moves the area that is there and returns the same handle, so the count of
      // pictures goes on.
      d->controls[i].state.rect = {x, y, x + width, y + height};
      return Handle(&d->controls[i]);
    }
  }
  if (d->count >= kMaxControls) return nullptr;
  Control& c = d->controls[d->count++];
  c = Control{};
  c.dialog = d;
  c.state.previewArea = true;
  // Starts hidden, so the caller has to show it. It uses up one of the control places and is
  // refused when none is left.
  c.state.visible = false;
  c.state.rect = {x, y, x + width, y + height};
  return Handle(&c);
}

bool DrawArea(HWND window, const uint8_t*, int32_t, int32_t, int32_t) {
  Control* c = ControlOf(window);
  if (c == nullptr || !c->state.previewArea) return false;
  // The pixels aren't looked at; the count is what a record shows as proof that drawing took
  // place.
  ++c->state.pictures;
  return true;
}

const DialogsBackend kHeadlessDialogs = {
    .name = "headless",
    .messageBox = HeadlessMessageBox,
    .modalDialogs = true,
    .dialogBox = DialogBox,
    .endDialog = EndDialog,
    .dialogItem = Item,
    .controlId = Id,
    .contextHelpId = HelpId,
    .isWindow = IsWindow,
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
    .activeWindow = ActiveWindowEntry,
    .setTimer = SetTimer,
    .killTimer = KillTimer,
    .trackPopupMenu = PopupMenu,
    .winHelp = WinHelp,
    .openDocument = Open,
    .createPreviewArea = PreviewArea,
    .drawPreviewArea = DrawArea,
};

}  // namespace

// The pointer leads into this record's own list, so it is good for as long as the record is
// neither changed nor destroyed.
const HeadlessControl* HeadlessDialogRecord::Control(int id) const {
  for (const HeadlessControl& c : controls) {
    if (c.id == id && !c.previewArea) return &c;
  }
  return nullptr;
}

const DialogsBackend& HeadlessDialogs::Backend() { return kHeadlessDialogs; }
int HeadlessDialogs::Count() { return gBoxCount; }
const char* HeadlessDialogs::LastText() { return gLastText; }
const char* HeadlessDialogs::LastCaption() { return gLastCaption; }
uint32_t HeadlessDialogs::LastStyle() { return gLastStyle; }

void HeadlessDialogs::Reset() {
  gBoxCount = 0;
  gLastText[0] = '\0';
  gLastCaption[0] = '\0';
  gLastStyle = 0;
  gRecords.clear();
  gHelpRequests.clear();
  gMenus.clear();
  gErrors.clear();
  gDialogsOpened = 0;
  gScripts.clear();
  // The next dialog reads the environment again unless SetScript comes first. Open dialogs, their
  // timers and the script's clock aren't touched, so this belongs between dialogs.
  gScriptsLoaded = false;
  gHook = nullptr;
  gHookContext = nullptr;
  for (HostWindow& h : gHosts) h = HostWindow{};
  gActiveHost = nullptr;
}

void HeadlessDialogs::SetScript(const char* script) { LoadScripts(script); }

void HeadlessDialogs::SetHook(Hook hook, void* context) {
  gHook = hook;
  gHookContext = context;
}

// Position and size are those of the client area. The slot stays taken until Reset, and null comes
// back when none is free.
HWND HeadlessDialogs::CreateHostWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  for (HostWindow& h : gHosts) {
    if (!h.used) {
      h.used = true;
      h.client = {x, y, x + width, y + height};
      return reinterpret_cast<HWND>(&h);
    }
  }
  return nullptr;
}

// Accepts host windows alone; another handle, or null, clears the choice. Active falls back on it
// when no dialog is ready.
void HeadlessDialogs::SetActiveWindow(HWND window) { gActiveHost = HostOf(window) != nullptr ? window : nullptr; }

// These refer to the live lists, so they grow with later dialogs and are emptied by Reset; a test
// that needs the old content has to copy it.
const std::vector<HeadlessDialogRecord>& HeadlessDialogs::Records() { return gRecords; }
const std::vector<HeadlessHelpRequest>& HeadlessDialogs::HelpRequests() { return gHelpRequests; }
const std::vector<HeadlessPopupMenu>& HeadlessDialogs::Menus() { return gMenus; }
const std::vector<std::string>& HeadlessDialogs::Errors() { return gErrors; }
int HeadlessDialogs::DialogsOpened() { return gDialogsOpened; }

int HeadlessDialogs::OpenDialogs() {
  int n = 0;
  // Counts slots in use, which includes a dialog that has ended but whose DialogBox call has not
  // returned yet.
  for (const Dialog& d : gDialogs) n += d.used ? 1 : 0;
  return n;
}

}  // namespace os::headless
