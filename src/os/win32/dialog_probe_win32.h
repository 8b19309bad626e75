// What a test of the Windows dialogs reads and does as a user would, from
// a program of its own: finds a dialog of any program by its title, reads
// every control (class, id, text, place, shown and enabled, check state,
// trackbar and up-down position and range, combo box items and selection,
// context help id) and changes them as clicks, selections and typing do.
// Used by tests only; the saver never calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/types.h"

namespace os::win32 {

struct ProbedControl {
  int id = 0;
  std::string className;
  std::string text;
  bool visible = false, enabled = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // screen coordinates
  uint32_t helpId = 0;  // 0 for a control of another program (the system keeps it from others)
  int check = -1;       // buttons: BM_GETCHECK
  int32_t position = 0, minimum = 0, maximum = 0;  // trackbars and up-downs
  std::vector<std::string> items;                  // combo boxes
  int selection = -1;
};

class DialogProbe {
 public:
  // A shown dialog (class #32770) of any program with this title; with
  // `containing`, one that has a control with exactly that text (a message
  // box among dialogs of the same title). Null when there is none.
  static HWND FindDialog(const char* title, const char* containing = nullptr);
  static bool Controls(HWND dialog, std::vector<ProbedControl>* controls);
  // The dialog's client area, in screen coordinates.
  static bool ClientArea(HWND dialog, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
  // The window at the end of the owner chain (GetAncestor GA_ROOTOWNER).
  static HWND RootOwner(HWND window);
  static bool IsEnabled(HWND window);

  // As the user would: a button clicked (posted, so that a dialog it opens
  // does not hold the caller), a trackbar moved, an item chosen (with
  // CBN_SELCHANGE to the dialog), an entry's text typed.
  static bool Click(HWND dialog, int id);
  static bool MoveTrackbar(HWND dialog, int id, int32_t position);
  static bool Choose(HWND dialog, int id, int index);
  static bool Type(HWND dialog, int id, const char* text);
  // Opens or closes a combo box's list (CB_SHOWDROPDOWN), to be looked at.
  static bool DropList(HWND dialog, int id, bool dropped);
  // WM_COMMAND IDCANCEL, as Escape does.
  static bool Escape(HWND dialog);
};

}  // namespace os::win32
