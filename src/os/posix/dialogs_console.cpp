// Dialogs on a POSIX machine without a desktop backend: a message box is
// its text on standard error, answered with OK.
#include <stdio.h>

#include "os/dialogs.h"

namespace os {
namespace {

int ConsoleMessageBox(HWND, const char* text, const char* caption, uint32_t) {
  fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "Error", text);
  fflush(stderr);
  return kMessageBoxAnswerOk;
}

const DialogsBackend kConsoleDialogs = {"console", ConsoleMessageBox};

}  // namespace

const DialogsBackend& PlatformDialogs() { return kConsoleDialogs; }

}  // namespace os
