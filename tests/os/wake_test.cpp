#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/wake.h"

// This program keeps the record that the modules it loads say into.
HV_DEFINE_HOST_WAKE()

namespace {

using os::headless::FakeClock;

std::string ProbePath() {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProbePath)), self, sizeof self);
  std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1) + HV_ENV_PROBE_NAME;
}

class Wake : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    // Just short of the wrap, so that every due time said lies beyond it.
    FakeClock::SetMilliseconds(0xFFFFFFF0u);
    os::TakeWorkDue(nullptr);  // what earlier tests left
  }
  void TearDown() override { FakeClock::Uninstall(); }
};

TEST_F(Wake, TheEarliestTimeSaidSinceTheLastTakeCounts) {
  struct Case {
    const char* name;
    std::vector<uint32_t> said;  // milliseconds from then
    uint32_t passed;             // milliseconds between the saying and the take
    bool taken;
    uint32_t due;  // milliseconds from the take
  };
  const Case cases[] = {
      {"nothing said", {}, 0, false, 0},
      {"one time", {40}, 0, true, 40},
      {"the earliest of several", {40, 7, 19}, 0, true, 7},
      {"at once among others", {30, 0, 5}, 0, true, 0},
      {"some of the time went by", {40, 7}, 5, true, 2},
      {"the time has come and gone", {3}, 10, true, 0},
      {"far ahead", {3600000}, 0, true, 3600000},
  };
  for (const Case& c : cases) {
    const uint32_t before = os::WorkStatements();
    for (uint32_t ms : c.said) os::WorkDueIn(ms);
    EXPECT_EQ(os::WorkStatements() - before, c.said.size()) << c.name;
    FakeClock::AdvanceMilliseconds(c.passed);
    uint32_t due = 12345;
    EXPECT_EQ(os::TakeWorkDue(&due), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(due, c.due) << c.name;
    }
    // Forgotten once taken.
    EXPECT_FALSE(os::TakeWorkDue(&due)) << c.name;
  }
}

TEST_F(Wake, ALoadedModuleSaysIntoTheProgramsRecord) {
  EXPECT_EQ(&os::CurrentWake(), &os::OwnWake());  // the program's own export is never taken as lent
  os::LibraryHandle probe = os::LoadLibraryByPath(ProbePath().c_str());
  ASSERT_NE(probe, nullptr);
  auto say = reinterpret_cast<void (*)(uint32_t)>(os::FindSymbol(probe, "ProbeWorkDueIn"));
  auto statements = reinterpret_cast<uint32_t (*)()>(os::FindSymbol(probe, "ProbeWorkStatements"));
  ASSERT_NE(say, nullptr);
  ASSERT_NE(statements, nullptr);

  const uint32_t before = os::WorkStatements();
  EXPECT_EQ(statements(), before);
  say(30);
  os::WorkDueIn(45);
  say(12);
  EXPECT_EQ(statements(), before + 3);
  EXPECT_EQ(os::WorkStatements(), before + 3);
  FakeClock::AdvanceMilliseconds(2);
  uint32_t due = 0;
  ASSERT_TRUE(os::TakeWorkDue(&due));
  EXPECT_EQ(due, 10u);
  os::FreeLibrary(probe);
}

}  // namespace
