// The saver's exchanges with the user outside the full-screen run: message
// boxes (the error report, the video setup warnings), the modal configure
// and video setup dialogs with their controls and timers, the help popup
// menu, and the help viewer.
//
// Shaped after user32 and comctl32, which the Windows backend translates one
// to one: the dialog procedures of the core (saver/config_dialog.h,
// video/video_setup_dialog.h) send and receive the Windows messages with
// their Windows numbers, and a control is found by its control id in its
// dialog. Another backend turns its own widgets and events into the same
// messages.
//
// Backends, chosen by name with $HV_DIALOGS: "win32" (user32 and comctl32,
// the default on Windows), "gtk" (GTK 3 on a Linux desktop, the default on
// a POSIX machine with a display: os/gtk/dialogs_gtk.h), "console" (a
// message box is its text on standard error, and there are no modal
// dialogs: the default without a display), "headless" (records each box and
// appends its text to the file named by $HV_MESSAGE_LOG, answering OK at
// once; builds each dialog's controls from its template, with state, and
// plays a script of clicks, keys and selections on it:
// os/headless/headless_dialogs.h).
//
// What a backend of modal dialogs does (the contract the GTK backend
// follows as the Windows one does):
//
// - dialogBox finds the template in the module's resources
//   (FindModuleResource with ResourceType::Dialog and the id), reads it
//   with ParseDialogTemplate (os/dialog_template.h) and builds one widget
//   per item, by its DialogControlKind, in template order (which is the tab
//   order; WS_GROUP starts a group for the arrow keys; a Label's '&' gives
//   the mnemonic of the next control that takes the focus). Positions and
//   sizes in pixels come from the dialog units with the base units of the
//   dialog's font (x * baseX / 4, y * baseY / 8). An UpDown with
//   UDS_AUTOBUDDY and the Edit before it are one spin entry, answering to
//   both ids. The dialog is modal over `owner` (none when null) and starts
//   hidden: the procedure gets WM_INITDIALOG (lParam = `param`) before
//   anything shows, then the dialog shows and takes the focus.
// - Events become messages to the procedure: a pushed button or a toggled
//   check box WM_COMMAND (low word the id, high word kNotifyClicked,
//   lParam the control); a selection the user made in a combo box
//   WM_COMMAND with kNotifySelectionChange; Escape and the window's close
//   button WM_COMMAND IDCANCEL (2); Enter the default push button's
//   command; F1 over a control WM_HELP (lParam a HelpInfo); a right click
//   on a control WM_CONTEXTMENU (wParam the control, lParam the screen
//   point, x in the low word, y in the high); a due timer WM_TIMER (wParam
//   its id). Messages a program sends never cause notifications.
// - sendMessage answers the messages below on the kinds they belong to, with
//   the Windows semantics: a trackbar's position stays within its range and
//   an arrow key moves it by its line size (1 unless set) and Page Up or Down by
//   its page size (a fifth of its range); an up-down keeps
//   its position in its range and shows it in its buddy entry, and reads it
//   back from there (UDM_GETPOS: the entry's number in the low word, or the
//   last position and a non-zero high word when the entry holds no number
//   in range); combo box items keep their data; BM_CLICK on a button acts as
//   a click.
// - Geometry is in pixels: windowRect in screen coordinates, clientRect from
//   (0, 0); moveWindow of a dialog takes screen coordinates, of a control the
//   dialog's client coordinates.
// - endDialog lets dialogBox return `result` once the procedure has returned;
//   the dialog and its controls are gone when dialogBox returns.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "os/window.h"

namespace os {

// Message box styles, with the platform's numbers.
enum MessageBoxStyle : uint32_t {
  kMessageBoxOk = 0x00000000u,           // one OK button
  kMessageBoxIconWarning = 0x00000030u,  // the warning icon
};

// The button that closed a box.
constexpr int kMessageBoxAnswerOk = 1;

// Dialog and control messages (the Windows numbers).
enum DialogMessage : uint32_t {
  kWmSetText = 0x000C,
  kWmHelp = 0x0053,         // lParam: a HelpInfo*
  kWmContextMenu = 0x007B,  // wParam: the window clicked; lParam: x | y << 16, screen
  kWmInitDialog = 0x0110,   // lParam: dialogBox's param
  kWmCommand = 0x0111,      // wParam: id | notification << 16; lParam: the control
  kWmTimer = 0x0113,        // wParam: the timer's id
  kWmHScroll = 0x0114,      // a trackbar moved by the user (sent after it moved)

  kBmGetCheck = 0x00F0,  // -> kChecked or kUnchecked
  kBmSetCheck = 0x00F1,  // wParam: kChecked or kUnchecked
  kBmClick = 0x00F5,

  kCbAddString = 0x0143,  // lParam: the text -> its index, or kComboError
  kCbGetCount = 0x0146,
  kCbGetCurSel = 0x0147,     // -> the selected index, or kComboError
  kCbGetLbText = 0x0148,     // wParam: index; lParam: a buffer of GetLbTextLen + 1 -> length
  kCbGetLbTextLen = 0x0149,  // wParam: index -> length, or kComboError
  kCbSelectString = 0x014D,  // wParam: -1 (from the top); lParam: the beginning of an item's
                             // text, case-insensitive -> its index, or kComboError (selection kept)
  kCbSetCurSel = 0x014E,     // wParam: index (-1: none) -> index, or kComboError
  kCbGetItemData = 0x0150,   // wParam: index -> the data, or kComboError
  kCbSetItemData = 0x0151,   // wParam: index; lParam: the data

  kTbmGetPos = 0x0400,
  kTbmGetRangeMin = 0x0401,
  kTbmGetRangeMax = 0x0402,
  kTbmSetPos = 0x0405,       // wParam: redraw; lParam: the position
  kTbmSetRangeMin = 0x0407,  // wParam: redraw; lParam: the minimum
  kTbmSetRangeMax = 0x0408,  // wParam: redraw; lParam: the maximum
  kTbmSetTicFreq = 0x0414,   // wParam: a tick every n
  kTbmSetLineSize = 0x0417,  // lParam: the arrow-key step -> the previous one
  kTbmGetLineSize = 0x0418,

  kUdmSetRange = 0x0465,  // lParam: upper in the low word, lower in the high word
  kUdmGetRange = 0x0466,  // -> the same packing
  kUdmSetPos = 0x0467,    // lParam: the position in the low word
  kUdmGetPos = 0x0468,    // -> the position in the low word; high word non-zero on an error
};

constexpr intptr_t kChecked = 1;      // BST_CHECKED
constexpr intptr_t kUnchecked = 0;    // BST_UNCHECKED
constexpr intptr_t kComboError = -1;  // CB_ERR

// WM_COMMAND notifications (the high word of wParam).
constexpr uint32_t kNotifyClicked = 0;          // BN_CLICKED
constexpr uint32_t kNotifySelectionChange = 1;  // CBN_SELCHANGE

// The standard command ids.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// WM_HELP's record (HELPINFO, the same layout in the Windows build).
struct HelpInfo {
  uint32_t size;        // sizeof(HelpInfo)
  int32_t contextType;  // kHelpInfoWindow for a control
  int32_t controlId;
  HWND item;            // the control
  uintptr_t contextId;  // its context help id
  int32_t x, y;         // the mouse, screen coordinates
};
constexpr int32_t kHelpInfoWindow = 1;  // HELPINFO_WINDOW

// Help viewer commands (WinHelp's).
enum HelpCommand : uint32_t {
  kHelpContext = 0x0001,  // data: a context id: that topic
  kHelpQuit = 0x0002,     // closes the viewer
  kHelpWmHelp = 0x000C,   // data: a uint32_t list {control id, context id, 0, 0}: its popup topic
};

// One item of a popup menu.
struct PopupMenuItem {
  int command;  // what trackPopupMenu returns when it is chosen (non-zero)
  const char* text;
};

struct DialogPoint {
  int32_t x, y;
};

using DialogProcedure = intptr_t (*)(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One record per backend. Every entry must be filled in; the operations on
// windows refuse (false, 0, null) a handle that is not one of theirs.
struct DialogsBackend {
  const char* name;
  // Shows a modal message box and waits until the user closes it. A null
  // caption gives the platform's default caption; a null owner, no owner.
  // Returns the button that closed it, 0 when no box could be shown.
  int (*messageBox)(HWND owner, const char* text, const char* caption, uint32_t style);

  // True when this backend shows modal dialogs at all.
  bool modalDialogs;
  // Runs the modal dialog of template `templateId` of `module`'s resources
  // with `procedure` (DialogBoxParamA) and returns what endDialog was given;
  // -1 when the dialog could not be made (no template, no modal dialogs).
  intptr_t (*dialogBox)(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param);
  bool (*endDialog)(HWND dialog, intptr_t result);
  HWND (*dialogItem)(HWND dialog, int id);  // GetDlgItem
  int (*controlId)(HWND control);           // GetDlgCtrlID; 0 for a dialog
  uint32_t (*contextHelpId)(HWND window);   // GetWindowContextHelpId
  bool (*isWindow)(HWND window);
  // SendMessageA to a control or a dialog.
  intptr_t (*sendMessage)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool (*enableWindow)(HWND window, bool enabled);
  bool (*showWindow)(HWND window, bool shown);
  bool (*setWindowText)(HWND window, const char* text);
  bool (*windowRect)(HWND window, WindowRectangle* rect);  // GetWindowRect
  bool (*clientRect)(HWND window, WindowRectangle* rect);  // GetClientRect
  bool (*clientToScreen)(HWND window, DialogPoint* point);
  bool (*screenToClient)(HWND window, DialogPoint* point);
  // MoveWindow: a dialog in screen coordinates, a control in its dialog's.
  bool (*moveWindow)(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
  // AdjustWindowRect: the outer rectangle of a window of `style` whose client
  // area is *rect.
  bool (*adjustWindowRect)(WindowRectangle* rect, uint32_t style, bool menu);
  HWND (*activeWindow)(void);  // GetActiveWindow: this thread's active window, or null
  // SetTimer with no callback (WM_TIMER to the window): the id, 0 on failure.
  uintptr_t (*setTimer)(HWND window, uintptr_t id, uint32_t milliseconds);
  bool (*killTimer)(HWND window, uintptr_t id);
  // Shows a popup menu of these items at (x, y) on the screen, owned by
  // `owner`, and waits for the choice (CreatePopupMenu, InsertMenuItemA,
  // TrackPopupMenuEx with TPM_RETURNCMD, DestroyMenu): the chosen item's
  // command, 0 when none was chosen.
  int (*trackPopupMenu)(HWND owner, const PopupMenuItem* items, int count, int32_t x, int32_t y);
  // WinHelpA. False when the viewer could not be asked (no viewer here).
  bool (*winHelp)(HWND window, const char* helpFile, uint32_t command, uintptr_t data);
  // Opens a document or a "file#anchor" in the system's viewer
  // (ShellExecuteA "open"; xdg-open): true when the viewer was started.
  bool (*openDocument)(const char* target);
  // A picture area of width x height pixels at (x, y) of the dialog's client
  // area, where a preview that has no window of its own shows its frames
  // (a drawing area); hidden until showWindow. One per dialog: a second call
  // moves and sizes the same area. Null where previews bring their own
  // windows (Windows' capture windows).
  HWND (*createPreviewArea)(HWND dialog, int32_t x, int32_t y, int32_t width, int32_t height);
  // Shows one picture in the area, scaled to it: rows top-down, `stride`
  // bytes apart, three bytes per pixel (blue, green, red).
  bool (*drawPreviewArea)(HWND area, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
};

// The operations of the backend in force (the record above).
int ShowMessageBox(HWND owner, const char* text, const char* caption, uint32_t style);
bool ModalDialogsAvailable();
intptr_t RunDialogBox(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param);
bool EndDialogBox(HWND dialog, intptr_t result);
HWND DialogItem(HWND dialog, int id);
int ControlId(HWND control);
uint32_t ContextHelpId(HWND window);
bool IsLiveWindow(HWND window);
intptr_t SendDialogMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool EnableDialogWindow(HWND window, bool enabled);
bool ShowDialogWindow(HWND window, bool shown);
bool SetDialogWindowText(HWND window, const char* text);
bool DialogWindowRect(HWND window, WindowRectangle* rect);
bool DialogClientRect(HWND window, WindowRectangle* rect);
bool DialogClientToScreen(HWND window, DialogPoint* point);
bool DialogScreenToClient(HWND window, DialogPoint* point);
bool MoveDialogWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool AdjustDialogWindowRect(WindowRectangle* rect, uint32_t style, bool menu);
HWND ActiveWindow();
uintptr_t StartDialogTimer(HWND window, uintptr_t id, uint32_t milliseconds);
bool StopDialogTimer(HWND window, uintptr_t id);
int ShowPopupMenu(HWND owner, const PopupMenuItem* items, int count, int32_t x, int32_t y);
bool AskHelpViewer(HWND window, const char* helpFile, uint32_t command, uintptr_t data);
bool OpenDocument(const char* target);
HWND CreatePreviewArea(HWND dialog, int32_t x, int32_t y, int32_t width, int32_t height);
bool DrawPreviewArea(HWND area, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

// Window styles AdjustDialogWindowRect is asked about.
constexpr uint32_t kStyleCaption = 0x00C00000u;  // WS_CAPTION

// The backends of this build by name: "headless" and the platform's
// ("win32"; "console", and "gtk" where the build has GTK and it opens the
// display); null for another name.
const DialogsBackend* FindDialogsBackend(const char* name);
// The platform's default: "win32"; on POSIX "gtk" when $DISPLAY or
// $WAYLAND_DISPLAY names a display that GTK opens (decided once), else
// "console".
const DialogsBackend& PlatformDialogs();

// Makes `backend` the one of this module and returns the previous one;
// null goes back to choosing by $HV_DIALOGS, else the platform's default.
const DialogsBackend* SetDialogsBackend(const DialogsBackend* backend);

}  // namespace os
