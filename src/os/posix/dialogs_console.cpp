// Dialogs on a POSIX machine without a desktop: a message box is its text
// on standard error, answered with OK. There are no modal dialogs
// and no help viewer; a document opens with xdg-open when there is one.
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/posix/dialogs_posix.h"

extern char** environ;

namespace os {
namespace {

int ConsoleMessageBox(HWND, const char* text, const char* caption, uint32_t) {
  fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "Error", text);
  fflush(stderr);
  return kMessageBoxAnswerOk;
}

intptr_t NoDialogBox(HINSTANCE, uint16_t, HWND, DialogProcedure, intptr_t) { return -1; }
bool NoEndDialog(HWND, intptr_t) { return false; }
HWND NoItem(HWND, int) { return nullptr; }
int NoId(HWND) { return 0; }
uint32_t NoHelpId(HWND) { return 0; }
bool NoWindow(HWND) { return false; }
intptr_t NoMessage(HWND, uint32_t, uintptr_t, intptr_t) { return 0; }
bool NoFlag(HWND, bool) { return false; }
bool NoText(HWND, const char*) { return false; }
bool NoRect(HWND, WindowRectangle*) { return false; }
bool NoPoint(HWND, DialogPoint*) { return false; }
bool NoMove(HWND, int32_t, int32_t, int32_t, int32_t, bool) { return false; }
bool NoAdjust(WindowRectangle*, uint32_t, bool) { return false; }
HWND NoActive() { return nullptr; }
uintptr_t NoTimer(HWND, uintptr_t, uint32_t) { return 0; }
bool NoKill(HWND, uintptr_t) { return false; }
int NoMenu(HWND, const PopupMenuItem*, int, int32_t, int32_t) { return 0; }
bool NoHelpViewer(HWND, const char*, uint32_t, uintptr_t) { return false; }
HWND NoArea(HWND, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
bool NoDraw(HWND, const uint8_t*, int32_t, int32_t, int32_t) { return false; }

// xdg-open, started and left to run: true when it could be started.
bool XdgOpen(const char* target) {
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(target), nullptr};
  pid_t child;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the document to the viewer and returns; wait for it so
  // that no zombie stays behind.
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const DialogsBackend kConsoleDialogs = {
    .name = "console",
    .messageBox = ConsoleMessageBox,
    .modalDialogs = false,
    .dialogBox = NoDialogBox,
    .endDialog = NoEndDialog,
    .dialogItem = NoItem,
    .controlId = NoId,
    .contextHelpId = NoHelpId,
    .isWindow = NoWindow,
    .sendMessage = NoMessage,
    .enableWindow = NoFlag,
    .showWindow = NoFlag,
    .setWindowText = NoText,
    .windowRect = NoRect,
    .clientRect = NoRect,
    .clientToScreen = NoPoint,
    .screenToClient = NoPoint,
    .moveWindow = NoMove,
    .adjustWindowRect = NoAdjust,
    .activeWindow = NoActive,
    .setTimer = NoTimer,
    .killTimer = NoKill,
    .trackPopupMenu = NoMenu,
    .winHelp = NoHelpViewer,
    .openDocument = XdgOpen,
    .createPreviewArea = NoArea,
    .drawPreviewArea = NoDraw,
};

}  // namespace

const DialogsBackend& ConsoleDialogs() { return kConsoleDialogs; }

}  // namespace os
