// Clock backend on POSIX: CLOCK_MONOTONIC, time(), localtime_r(); and the
// clock that leaves out the time the process was stopped (SIGCONT).
#include <signal.h>
#include <time.h>

#include <cstring>
#include <mutex>

#include "os/clock.h"

namespace os {
namespace {

uint32_t PosixMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

int64_t PosixCalendarSeconds() { return static_cast<int64_t>(time(nullptr)); }

bool PosixLocalTime(int64_t seconds, CivilTime* out) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts;
  if (localtime_r(&t, &parts) == nullptr) return false;
  *out = CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
  return true;
}

const ClockBackend kPosixClock = {"posix", PosixMilliseconds, PosixCalendarSeconds, PosixLocalTime};

// The stopped-time clock: its source, the continues counted by the SIGCONT
// handler, and (under the lock, as plug-ins read the clock from threads of
// their own) the last reading of the source, how far the clock is behind
// it, and the continues seen by then.
const ClockBackend* gSource = nullptr;
volatile sig_atomic_t gContinues = 0;
std::mutex gLock;
uint32_t gLastSource = 0;
uint32_t gBehind = 0;
sig_atomic_t gContinuesSeen = 0;
bool gRead = false;

void OnContinue(int) { gContinues = gContinues + 1; }

uint32_t StoppedTimeLeftOutMilliseconds() {
  std::lock_guard<std::mutex> hold(gLock);
  const uint32_t now = gSource->milliseconds();
  const sig_atomic_t continues = gContinues;
  // The time since the reading before a stop is the stop's (and the last
  // moments before it, which the pause swallows).
  if (gRead && continues != gContinuesSeen) gBehind += now - gLastSource;
  gContinuesSeen = continues;
  gLastSource = now;
  gRead = true;
  return now - gBehind;
}

int64_t StoppedTimeLeftOutCalendarSeconds() { return gSource->calendarSeconds(); }
bool StoppedTimeLeftOutLocalTime(int64_t seconds, CivilTime* out) { return gSource->localTime(seconds, out); }

const ClockBackend kStoppedTimeLeftOut = {"posix, stops left out", StoppedTimeLeftOutMilliseconds,
                                          StoppedTimeLeftOutCalendarSeconds, StoppedTimeLeftOutLocalTime};

}  // namespace

const ClockBackend& PlatformClock() { return kPosixClock; }

const ClockBackend& StoppedTimeLeftOut(const ClockBackend& source) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gSource == nullptr) {
    gSource = &source;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnContinue;
    sigemptyset(&action.sa_mask);
    // Calls in progress go on after the handler.
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
  }
  return kStoppedTimeLeftOut;
}

void SleepMilliseconds(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace os
