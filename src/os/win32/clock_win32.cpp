// Clock backend on Windows: the multimedia clock and the CRT's calendar.
#include <windows.h>
#include <mmsystem.h>

#include <time.h>

#include "os/clock.h"

namespace os {
namespace {

uint32_t Win32Milliseconds() { return static_cast<uint32_t>(timeGetTime()); }

int64_t Win32CalendarSeconds() { return static_cast<int64_t>(_time64(nullptr)); }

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
