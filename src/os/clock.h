// The saver's clocks: the wrapping millisecond counter, calendar seconds and
// the local time. Read by the benchmark, the physics and animation throttles,
// sleep mode, the camera renewal and every log entry; tests swap the backend
// for a fake one (os/headless/fake_clock.h).
#pragma once

#include <cstdint>

namespace os {

// A moment of the local calendar, as the log writes it.
struct CivilTime {
  int year;     // e.g. 2026
  int month;    // 1..12
  int day;      // 1..31
  int hour;     // 0..23
  int minute;   // 0..59
  int second;   // 0..60
  int weekday;  // 0 = Sunday .. 6 = Saturday
};

// One record per clock backend: the platform's and the fake one.
struct ClockBackend {
  const char* name;
  // Milliseconds since an arbitrary start, unsigned 32-bit, wrapping after
  // about 49.7 days (the multimedia clock's semantics).
  uint32_t (*milliseconds)();
  // Seconds since 1970-01-01 00:00:00 UTC.
  int64_t (*calendarSeconds)();
  // The local time of a calendar second; false when it cannot be expressed.
  bool (*localTime)(int64_t seconds, CivilTime* out);
};

uint32_t Milliseconds();
int64_t CalendarSeconds();
bool LocalTime(int64_t seconds, CivilTime* out);

// The current local time in the 24-character asctime form,
// "Thu Dec 17 10:07:33 2026", and a terminating zero. When the clock cannot
// say, "??? ??? ?? ??:??:?? ????".
void LocalTimeText(char out[25]);

// The platform's clock (timeGetTime / clock_gettime, time, localtime).
const ClockBackend& PlatformClock();

// Makes `backend` the clock of the process and returns the previous one;
// null puts the platform's clock back. Called by tests and simulated runs.
const ClockBackend* SetClockBackend(const ClockBackend* backend);

}  // namespace os
