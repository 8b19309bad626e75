// Clock backend on Windows: the multimedia clock and the CRT's calendar.
#include <windows.h>
#include <mmsystem.h>

#include <time.h>

#include "os/clock.h"

namespace os {
namespace {

uint32_t Win32Milliseconds() { return static_cast<uint32_t>(timeGetTime()); }

// The system time in 100-nanosecond steps since 1601-01-01 UTC, counted
// from 1970. Read straight from the system rather than through the CRT's
// time(), which also looks up the time zone at every call (under Wine a
// look at the zone files each time), and the camera renewal asks at every
// pass of the run.
int64_t Win32CalendarSeconds() {
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 on the system's scale
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kUnixEpochTicks) / kTicksPerSecond;
}

bool Win32LocalTime(int64_t seconds, CivilTime* out) {
  const __time64_t t = static_cast<__time64_t>(seconds);
  tm parts;
  if (_localtime64_s(&parts, &t) != 0) return false;
  *out = CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
  return true;
}

const ClockBackend kWin32Clock = {"win32", Win32Milliseconds, Win32CalendarSeconds, Win32LocalTime};

}  // namespace

const ClockBackend& PlatformClock() { return kWin32Clock; }

// No process is stopped and continued on Windows.
const ClockBackend& StoppedTimeLeftOut(const ClockBackend& source) { return source; }

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace os
