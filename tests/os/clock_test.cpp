/*
 * Checks the platform clock against the C library and plain bounds, and a fake clock whose
 * readings the test sets by hand, so that wraps and dates have exact answers. Install puts the
 * fake behind the os functions; Backend hands it over as the source of the clock that leaves out
 * stopped time. For that clock the POSIX part really stops the process and has a forked child
 * continue it.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#endif

#include <ctime>

#include "os/clock.h"
#include "os/headless/fake_clock.h"

namespace {

using os::headless::FakeClock;

TEST(Clock, PlatformMillisecondsMoveForward) {
  const uint32_t a = os::Milliseconds();
  uint32_t b = a;
  // The loop limit turns a clock that stands still into a failure instead of a hang.
  for (int i = 0; i < 200000000 && b == a; ++i) b = os::Milliseconds();
  EXPECT_NE(a, b);
  EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);  // unsigned difference across a wrap
}

TEST(Clock, PlatformCalendarIsNow) {
  // After 2020-01-01, the C library's own count, and local time available.
  EXPECT_GT(os::CalendarSeconds(), 1577836800);
  // The library is read first, so ours is equal or, when a second ends between the two calls, one
  // more.
  const int64_t library = static_cast<int64_t>(std::time(nullptr));
  const int64_t ours = os::CalendarSeconds();
  EXPECT_GE(ours, library);
  EXPECT_LE(ours, library + 1);
  os::CivilTime t;
  ASSERT_TRUE(os::LocalTime(os::CalendarSeconds(), &t));
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.weekday, 0);
  EXPECT_LE(t.weekday, 6);
}

TEST(Clock, FakeClockIsSetAndWraps) {
  FakeClock::Install();
  FakeClock::SetMilliseconds(0xFFFFFFF0u);
  EXPECT_EQ(os::Milliseconds(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
  FakeClock::AdvanceMilliseconds(0x20);
  EXPECT_EQ(os::Milliseconds(), 0x10u);
  FakeClock::SetCalendarSeconds(1797502053);
  EXPECT_EQ(os::CalendarSeconds(), 1797502053);
  FakeClock::Uninstall();
  EXPECT_FALSE(FakeClock::IsInstalled());
  EXPECT_GT(os::CalendarSeconds(), 1577836800);
}

struct CivilCase {
  int64_t seconds;
  os::CivilTime expected;
};

TEST(Clock, FakeLocalTimeIsUtc) {
  // Weekdays count from Sunday as 0, so 1970-01-01, a Thursday, is 4. The rows take in the leap
  // day of a century year and the second before 1970, where -1 has to round down to the day
  // before, not towards zero.
  const CivilCase cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4}},
      {1797502053, {2026, 12, 17, 10, 7, 33, 4}},
      {951782400, {2000, 2, 29, 0, 0, 0, 2}},
      {-1, {1969, 12, 31, 23, 59, 59, 3}},
      {4102444799, {2099, 12, 31, 23, 59, 59, 4}},
  };
  for (const auto& c : cases) {
    const os::CivilTime t = os::headless::UtcCivilTime(c.seconds);
    EXPECT_EQ(t.year, c.expected.year) << c.seconds;
    EXPECT_EQ(t.month, c.expected.month) << c.seconds;
    EXPECT_EQ(t.day, c.expected.day) << c.seconds;
    EXPECT_EQ(t.hour, c.expected.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.expected.minute) << c.seconds;
    EXPECT_EQ(t.second, c.expected.second) << c.seconds;
    EXPECT_EQ(t.weekday, c.expected.weekday) << c.seconds;
  }
}

#if !defined(_WIN32)
// The process stopped for real (SIGSTOP) until a child of its own sees it
// stopped and continues it, while the source clock moves on by the pause.
void StopAndContinue(uint32_t pause) {
  FakeClock::AdvanceMilliseconds(pause);
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Waits for the stop, since a SIGCONT sent before it would be lost and leave the parent
    // stopped. After 20000 tries of about 1 ms it continues the parent anyway.
    for (int i = 0; i < 20000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(parent) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      if (state == "T" || state == "t") break;
      usleep(1000);
    }
    kill(parent, SIGCONT);
    // _exit skips the exit handlers and buffered output that fork copied from the test program.
    _exit(0);
  }
  raise(SIGSTOP);
  int status = 0;
  waitpid(child, &status, 0);
}

TEST(Clock, StoppedTimeIsLeftOut) {
  const os::ClockBackend& clock = os::StoppedTimeLeftOut(FakeClock::Backend());
  // The second source is not taken up: the readings below still follow the fake clock.
  EXPECT_EQ(&os::StoppedTimeLeftOut(os::PlatformClock()), &clock);  // one per process
  FakeClock::SetMilliseconds(0xFFFFFF00u);
  const uint32_t start = clock.milliseconds();
  FakeClock::AdvanceMilliseconds(40);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 40u);  // across the wrap

  StopAndContinue(10000);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 40u) << "the pause is left out";
  FakeClock::AdvanceMilliseconds(25);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 65u) << "and the clock goes on from there";

  // Twice over before a reading: one pause, left out once.
  StopAndContinue(3000);
  StopAndContinue(4000);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 65u);
  // A continue of a process that was not stopped costs what passed since
  // the last reading, nothing before it.
  FakeClock::AdvanceMilliseconds(7);
  // SIGCONT alone marks a pause: the 7 are dropped though nothing stopped, and the 5 after it
  // count, 65 + 5 = 70.
  kill(getpid(), SIGCONT);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 65u);
  FakeClock::AdvanceMilliseconds(5);
  EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - start), 70u);

  // Calendar time comes through from the source with no pause taken off.
  FakeClock::SetCalendarSeconds(1797502053);
  EXPECT_EQ(clock.calendarSeconds(), 1797502053);
  os::CivilTime t;
  ASSERT_TRUE(clock.localTime(1797502053, &t));
  EXPECT_EQ(t.year, 2026);
}
#endif

}  // namespace
