// Stop requests in a Windows console: Ctrl+C and Ctrl+Break set a flag;
// the next one is left to the default handler, which ends the process.
// Closing the console, logging off and shutting down keep their default.
#include <windows.h>

#include "os/stop_requests.h"

namespace os {
namespace {

volatile LONG gRequested = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  return InterlockedExchange(&gRequested, 1) == 0 ? TRUE : FALSE;
}

}  // namespace

void CatchStopRequests() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return InterlockedCompareExchange(&gRequested, 0, 0) != 0; }

}  // namespace os
