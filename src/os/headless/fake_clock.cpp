/*
 * Keeps two settable readings, a millisecond counter and a calendar second, and serves them
 * through a clock backend; time stands still between the Set and Advance calls. Install swaps the
 * backend in without resetting the readings, and Uninstall puts the saved one back.
 */
#include "os/headless/fake_clock.h"

namespace os::headless {
namespace {

uint32_t gMilliseconds = 0;
int64_t gCalendarSeconds = 0;
const ClockBackend* gPrevious = nullptr;
bool gInstalled = false;

uint32_t FakeMilliseconds() { return gMilliseconds; }
int64_t FakeCalendarSeconds() { return gCalendarSeconds; }
bool FakeLocalTime(int64_t seconds, CivilTime* out) {
  *out = UtcCivilTime(seconds);
  return true;
}

const ClockBackend kFakeClock = {"fake", FakeMilliseconds, FakeCalendarSeconds, FakeLocalTime};

}  // namespace

CivilTime UtcCivilTime(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division rounds toward zero, so -1 gives day 0 and rest -1; this makes it day -1 and rest
  // 86399, the last second of 1969.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Days to civil date (Howard Hinnant's algorithm).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so the leap day ends the year: second 0 has doy 306, mp 10 and
  // hence January of the next year, 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  CivilTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // Sunday is 0; day -5 gives -1 here and becomes 6, a Saturday.
  if (wd < 0) wd += 7;
  t.weekday = static_cast<int>(wd);
  return t;
}

void FakeClock::Install() {
  if (gInstalled) return;
  gPrevious = SetClockBackend(&kFakeClock);
  gInstalled = true;
}

void FakeClock::Uninstall() {
  if (!gInstalled) return;
  SetClockBackend(gPrevious);
  gPrevious = nullptr;
  gInstalled = false;
}

bool FakeClock::IsInstalled() { return gInstalled; }
void FakeClock::SetMilliseconds(uint32_t ms) { gMilliseconds = ms; }
void FakeClock::AdvanceMilliseconds(uint32_t ms) { gMilliseconds += ms; }
void FakeClock::SetCalendarSeconds(int64_t seconds) { gCalendarSeconds = seconds; }
void FakeClock::AdvanceCalendarSeconds(int64_t seconds) { gCalendarSeconds += seconds; }
const ClockBackend& FakeClock::Backend() { return kFakeClock; }

}  // namespace os::headless
