#include <gtest/gtest.h>

#include "os/clock.h"
#include "os/headless/fake_clock.h"

namespace {

using os::headless::FakeClock;

TEST(Clock, PlatformMillisecondsMoveForward) {
  const uint32_t a = os::Milliseconds();
  uint32_t b = a;
  for (int i = 0; i < 200000000 && b == a; ++i) b = os::Milliseconds();
  EXPECT_NE(a, b);
  EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);  // unsigned difference across a wrap
}

TEST(Clock, PlatformCalendarIsNow) {
  // After 2020-01-01 and local time available.
  EXPECT_GT(os::CalendarSeconds(), 1577836800);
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

}  // namespace
