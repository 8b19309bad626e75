// The saver's exchanges with the user outside the full-screen run: message
// boxes (the error report, the video setup warnings). The modal dialogs and
// the help viewer join this service with the configure and video setup
// dialogs.
//
// Backends, chosen by name with $HV_DIALOGS: "win32" (MessageBoxA, the
// default on Windows), "console" (the text on standard error: the default on
// a POSIX machine until a desktop backend exists), "headless" (records each
// box and appends its text to the file named by $HV_MESSAGE_LOG; every box is
// answered with OK at once).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

// Message box styles, with the platform's numbers.
enum MessageBoxStyle : uint32_t {
  kMessageBoxOk = 0x00000000u,           // one OK button
  kMessageBoxIconWarning = 0x00000030u,  // the warning icon
};

// The button that closed a box.
constexpr int kMessageBoxAnswerOk = 1;

struct DialogsBackend {
  const char* name;
  // Shows a modal message box and waits until the user closes it. A null
  // caption gives the platform's default caption; a null owner, no owner.
  // Returns the button that closed it, 0 when no box could be shown.
  int (*messageBox)(HWND owner, const char* text, const char* caption, uint32_t style);
};

int ShowMessageBox(HWND owner, const char* text, const char* caption, uint32_t style);

// The backends of this build by name; null for another name.
const DialogsBackend* FindDialogsBackend(const char* name);
// The platform's default ("win32" or "console").
const DialogsBackend& PlatformDialogs();

// Makes `backend` the one of this module and returns the previous one;
// null goes back to choosing by $HV_DIALOGS, else the platform's default.
const DialogsBackend* SetDialogsBackend(const DialogsBackend* backend);

}  // namespace os
