// Dialogs without a screen, for tests and headless runs.
//
// Message boxes are recorded, appended to the file that $HV_MESSAGE_LOG
// names (so that a test can count and read the boxes of a module it
// loaded), and answered with OK at once. The file gets one line per box:
// the caption (empty for the default one), a tab, the text; backslashes,
// tabs and line breaks of either are written as \\, \t and \n.
//
// Modal dialogs are built from their templates (os/dialog_template.h):
// every control of the template exists with the state its kind keeps
// (check, text, trackbar range and position, up-down range and position
// shown in its buddy entry, combo box items with their data and the
// selection), answers the messages of os/dialogs.h as Windows does, and
// has a rectangle from the template's dialog units at kBaseX x kBaseY
// pixels per four by eight units. What the user does comes from a script,
// played after WM_INITDIALOG:
//
//   script  := dialog ( "|" dialog )*     one per dialog, in the order they open
//   dialog  := step ( ";" step )*          ("," works as ";" too)
//   step    := "click ID"                 a click: a check box toggles, then WM_COMMAND
//            | "ok" | "cancel"            click 1, click 2
//            | "close"                    Escape: WM_COMMAND IDCANCEL
//            | "select ID INDEX"          the user picks an item: CBN_SELCHANGE
//            | "key ID KEY"               KEY: left right up down pageup pagedown home end,
//                                         on a trackbar or a spin entry (the up-down or its buddy)
//            | "type ID TEXT"             the entry's text becomes TEXT
//            | "help ID"                  F1 on the control: WM_HELP
//            | "menu ID [N|none]"         a right click: WM_CONTEXTMENU; a popup menu
//                                         shown then is answered with item N (1: default) or none
//            | "tick [TIMER]"             WM_TIMER of the timer (default: the first one running)
//            | "run MS"                   MS milliseconds pass in 5 ms steps (slept for real),
//                                         each timer firing when it is due
//            | "record"                   keeps the dialog's state (Records())
//            | "hook TEXT"                calls the program's hook (SetHook) with TEXT
// A user cannot reach a disabled or hidden control: clicks, keys and
// selections on one do nothing. When the script of a dialog is played out
// and the dialog is still open, it gets Escape (IDCANCEL); one that still
// stays open ends with 0. Each dialog's state is also kept when it ends.
// The script is the one SetScript gave, else $HV_DIALOG_SCRIPT; with none a
// dialog gets Escape at once. Mistakes (an unknown control or step, steps
// left after the dialog ended) are kept in Errors() and written to
// standard error.
//
// When $HV_DIALOG_LOG names a file, a line is appended to it for every
// dialog opened and ended ("open ID", "end ID RESULT"), record ("record ID"
// and each control with an id as id=value: a check box 0 or 1, a trackbar's
// or up-down's position, a combo box's selected index, a push button shown
// or hidden, another control's text in quotes; "preview=N" for the pictures
// a preview area showed), help request, popup menu and error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/dialog_template.h"
#include "os/dialogs.h"

namespace os::headless {

// One control as a record keeps it.
struct HeadlessControl {
  int id = 0;
  DialogControlKind kind = DialogControlKind::Other;
  bool previewArea = false;  // made by CreatePreviewArea, not by the template
  std::string text;
  bool enabled = true;
  bool visible = true;
  WindowRectangle rect{};  // in the dialog's client coordinates
  uint32_t helpId = 0;
  bool checked = false;
  int32_t position = 0, minimum = 0, maximum = 0;  // trackbar, up-down
  int32_t lineSize = 1, ticFrequency = 1;          // trackbar
  std::vector<std::string> items;                  // combo box
  std::vector<intptr_t> itemData;
  int selection = -1;
  int pictures = 0;  // preview area: pictures drawn
};

// A dialog's state at a "record" step or at its end.
struct HeadlessDialogRecord {
  uint16_t templateId = 0;
  std::string caption;
  bool ended = false;        // kept at the end
  intptr_t result = 0;       // what it ended with
  WindowRectangle window{};  // screen coordinates
  int32_t clientWidth = 0, clientHeight = 0;
  std::vector<HeadlessControl> controls;

  // The control with this id (null when there is none).
  const HeadlessControl* Control(int id) const;
};

struct HeadlessHelpRequest {
  bool viewer = false;      // true: the help viewer (winHelp); false: a document opened
  std::string target;       // the help file, or the document
  uint32_t command = 0;     // viewer: the command
  uint32_t controlId = 0;   // viewer, kHelpWmHelp: the list's control id
  uintptr_t contextId = 0;  // viewer: kHelpContext's data, or the list's context id
};

struct HeadlessPopupMenu {
  std::vector<std::string> items;
  int32_t x = 0, y = 0;
  int chosen = 0;  // the command returned
};

class HeadlessDialogs {
 public:
  // Pixels per 4 horizontal and 8 vertical dialog units.
  static constexpr int kBaseX = 6;
  static constexpr int kBaseY = 13;
  // The frame AdjustWindowRect adds for a caption: borders and title bar.
  static constexpr int kBorder = 3;
  static constexpr int kCaptionHeight = 20;
  // A combo box's field (its rectangle; the list drops below it).
  static constexpr int kComboFieldHeight = 21;

  static const DialogsBackend& Backend();

  // The message boxes this module showed through the headless backend.
  static int Count();
  static const char* LastText();     // "" before the first box
  static const char* LastCaption();  // "" for the default caption
  static uint32_t LastStyle();

  // Forgets boxes, records, requests, menus, errors, the script and the
  // active window.
  static void Reset();

  // The script for the dialogs that open from now on (grammar above).
  static void SetScript(const char* script);
  using Hook = void (*)(HWND dialog, const char* text, void* context);
  static void SetHook(Hook hook, void* context);

  // A top-level window of the host's, active while no dialog is, with its
  // client area at (x, y) on the screen: what GetActiveWindow answers when
  // a dialog opens. Null `window` in SetActiveWindow: no window is active.
  static HWND CreateHostWindow(int32_t x, int32_t y, int32_t width, int32_t height);
  static void SetActiveWindow(HWND window);

  // What happened.
  static const std::vector<HeadlessDialogRecord>& Records();
  static const std::vector<HeadlessHelpRequest>& HelpRequests();
  static const std::vector<HeadlessPopupMenu>& Menus();
  static const std::vector<std::string>& Errors();
  static int DialogsOpened();
  // Dialogs open right now (nested ones count each).
  static int OpenDialogs();
};

}  // namespace os::headless
