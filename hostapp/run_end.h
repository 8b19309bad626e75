// How the host's runs end, shared by every command that drives the saver
// (main.cpp defines these): a request from outside to stop, and what the
// saver's error log holds when a run failed.
#pragma once

#include <cstdint>
#include <string>

namespace hostapp {

// True once the process was asked to stop (SIGTERM, SIGINT, SIGHUP; Ctrl+C
// in a Windows console). A run loop checks it between passes and then ends
// the way a key press ends the run: the usual end, status and report.
bool StopRequested();

// The error log's size before a run, for ErrorLogNote; -1 when it is
// missing or there is no log.
int64_t ErrorLogSize();
// The end of a sentence about a failure that the saver may have logged:
// "; the error log PATH has the details", or where the log failed
// (", and its error log PATH cannot be written", ...). `before` is
// ErrorLogSize() from before the run; `expected` says that the saver meant
// to write an entry.
std::string ErrorLogNote(int64_t before, bool expected);

}  // namespace hostapp
