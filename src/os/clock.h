// The saver's clocks: the wrapping millisecond counter, calendar seconds and
// the local time. Read by the benchmark, the physics and animation throttles,
// sleep mode, the camera renewal and every log entry; tests swap the backend
// for a fake one (os/headless/fake_clock.h).
#pragma once

#include <cstdint>

#include "os/types.h"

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

// Gives up the processor for about `ms` milliseconds of real time (a host's
// idle wait; never on the saver's own paths).
void SleepMilliseconds(uint32_t ms);

// The platform's clock (timeGetTime / clock_gettime, time, localtime).
const ClockBackend& PlatformClock();

// A clock that reads `source` but leaves out the time this process spent
// stopped, so that a saver stopped and continued (as an X screen-saver
// daemon may do: SIGSTOP or SIGTSTP, then SIGCONT) goes on where it was
// instead of seeing the whole pause as one step of time. On POSIX the first
// call catches SIGCONT; the first millisecond reading after a continue then
// moves on by nothing from the reading before it, and later ones from
// there. Calendar seconds and the local time are the source's. Windows
// stops no process so: there it is `source` itself. One source per process
// (the first call's); a host lends it (SetClockBackend) before it runs a saver.
const ClockBackend& StoppedTimeLeftOut(const ClockBackend& source);

// Makes `backend` the clock of this module and returns the previous one;
// null puts back the default. Called by tests and simulated runs.
const ClockBackend* SetClockBackend(const ClockBackend* backend);

// The clock this module reads when none was set: the clock the main program
// lends to the modules it loads, when it exports HVHostClock (see
// HV_DEFINE_HOST_CLOCK), else the platform's. A host that runs a simulated
// clock thereby moves the clock of every module and plug-in in the process.
const ClockBackend& DefaultClock();

// The clock this module reads itself, never looking at the main program:
// what a host lends.
const ClockBackend& OwnClock();

}  // namespace os

// Put once into a host program (or test program) to lend its clock to every
// module it loads. The program must export its symbols (CMake: ENABLE_EXPORTS).
#define HV_DEFINE_HOST_CLOCK() \
  extern "C" HV_EXPORT const ::os::ClockBackend* HVHostClock() { return &::os::OwnClock(); }

namespace os {}  // namespace os
