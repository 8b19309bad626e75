// Dialogs without a screen: each message box is recorded, appended to the
// file that $HV_MESSAGE_LOG names (so that a test can count and read the
// boxes of a module it loaded), and answered with OK at once.
//
// The file gets one line per box: the caption (empty for the default one),
// a tab, the text; backslashes, tabs and line breaks of either are written
// as \\, \t and \n.
#pragma once

#include <cstdint>

#include "os/dialogs.h"

namespace os::headless {

class HeadlessDialogs {
 public:
  static const DialogsBackend& Backend();

  // What this module showed through the headless backend.
  static int Count();
  static const char* LastText();     // "" before the first box
  static const char* LastCaption();  // "" for the default caption
  static uint32_t LastStyle();
  static void Reset();
};

}  // namespace os::headless
