// Stop requests on POSIX: SIGTERM, SIGINT and SIGHUP set a flag. Each
// handler is used once (SA_RESETHAND), so the same signal again ends the
// process by its default action.
#include <signal.h>

#include <cstring>

#include "os/stop_requests.h"

namespace os {
namespace {

volatile sig_atomic_t gRequested = 0;

void OnRequest(int) { gRequested = 1; }

}  // namespace

void CatchStopRequests() {
  static const int kRequests[] = {SIGTERM, SIGINT, SIGHUP};
  for (int signal : kRequests) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnRequest;
    sigemptyset(&action.sa_mask);
    // Calls in progress go on after the handler; a sleep returns early.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

bool StopRequested() { return gRequested != 0; }

}  // namespace os
