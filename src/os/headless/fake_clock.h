// A clock that only moves when told to: tests and simulated runs (replay)
// install it so that throttles, animations, sleep mode and log times are
// deterministic. Its local time is UTC.
#pragma once

#include <cstdint>

#include "os/clock.h"

namespace os::headless {

class FakeClock {
 public:
  // Installs the fake clock (its current readings are kept) / puts back
  // the clock that was in force before Install.
  static void Install();
  static void Uninstall();
  static bool IsInstalled();

  static void SetMilliseconds(uint32_t ms);
  static void AdvanceMilliseconds(uint32_t ms);  // wraps like the real counter
  static void SetCalendarSeconds(int64_t seconds);
  static void AdvanceCalendarSeconds(int64_t seconds);

  static const ClockBackend& Backend();
};

// Civil time of a UTC calendar second (proleptic Gregorian).
CivilTime UtcCivilTime(int64_t seconds);

}  // namespace os::headless
