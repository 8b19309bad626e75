/*
 * Checks that a loaded module reads time from this program's clock, by comparing the probe
 * library's exported readings with a fake clock switched in and out.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/clock.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"

namespace {

std::string ProbePath() {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProbePath)), self, sizeof self);
  std::string path = self;
  // With no separator in the path, npos + 1 wraps to 0 and only the probe's name is left.
  return path.substr(0, path.find_last_of("/\\") + 1) + HV_ENV_PROBE_NAME;
}

// A module loaded by a program that lends its clock reads that clock,
// fake or not.
TEST(HostClock, LoadedModulesReadTheProgramsClock) {
  os::LibraryHandle probe = os::LoadLibraryByPath(ProbePath().c_str());
  ASSERT_NE(probe, nullptr);
  auto ms = reinterpret_cast<uint32_t (*)()>(os::FindSymbol(probe, "ProbeMilliseconds"));
  auto seconds = reinterpret_cast<int64_t (*)()>(os::FindSymbol(probe, "ProbeCalendarSeconds"));
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(seconds, nullptr);

  // The checks up to Uninstall are EXPECTs, which carry on after a failure, so a wrong reading
  // does not leave the fake clock installed for later tests.
  os::headless::FakeClock::Install();
  os::headless::FakeClock::SetMilliseconds(12345);
  os::headless::FakeClock::SetCalendarSeconds(1797502053);
  EXPECT_EQ(ms(), 12345u);
  EXPECT_EQ(seconds(), 1797502053);
  os::headless::FakeClock::AdvanceMilliseconds(5);
  EXPECT_EQ(ms(), 12350u);
  os::headless::FakeClock::Uninstall();

  EXPECT_GT(seconds(), 1577836800);  // the real clock again
  os::FreeLibrary(probe);
}

TEST(HostClock, TheProgramItselfReadsItsOwnClock) {
  EXPECT_EQ(&os::DefaultClock(), &os::PlatformClock());
  os::headless::FakeClock::Install();
  EXPECT_EQ(&os::OwnClock(), &os::headless::FakeClock::Backend());
  os::headless::FakeClock::Uninstall();
}

}  // namespace
