// Clock backend on POSIX: CLOCK_MONOTONIC, time(), localtime_r().
#include <time.h>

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

}  // namespace

const ClockBackend& PlatformClock() { return kPosixClock; }

void SleepMilliseconds(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace os
