// Requests from outside to end the process (on POSIX the signals SIGTERM,
// SIGINT and SIGHUP; in a Windows console Ctrl+C and Ctrl+Break), turned
// into a flag that a host program's run loop polls between passes, so that
// such a request ends the run the way a key press does.
#pragma once

namespace os {

// Called once by a host program before it runs a saver. From then on the
// first request only sets the flag; a second one takes the platform's
// default action and ends the process at once. A request the process was
// started to ignore (nohup, a background job without job control) stays
// ignored.
void CatchStopRequests();

// True once a request came. Polled by the host's run loops.
bool StopRequested();

}  // namespace os
