#include <gtest/gtest.h>

#include <cstring>

#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "run/benchmark.h"
#include "run/time_to_exit.h"

namespace {

using os::headless::FakeClock;

class Benchmark : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    os::PutEnvironment("HVBenchmarkType=");
  }
  void TearDown() override {
    os::PutEnvironment("HVBenchmarkType=");
    FakeClock::Uninstall();
  }
};

TEST_F(Benchmark, KindFromTheEnvironment) {
  struct Row {
    const char* value;  // null: no variable
    int kind;
  };
  const Row rows[] = {
      {nullptr, 0},         {"100Frames", 1},  {"100frames", 1}, {"1SECONDMOVING", 2},
      {"1SecondMoving", 2}, {"100Frames ", 0}, {"", 0},          {"5Seconds", 0},
  };
  for (const auto& r : rows) {
    if (r.value) {
      std::string assignment = std::string("HVBenchmarkType=") + r.value;
      // An empty value would remove the variable; such a variable cannot exist here.
      if (r.value[0] == '\0') continue;
      ASSERT_TRUE(os::PutEnvironment(assignment.c_str()));
    } else {
      os::PutEnvironment("HVBenchmarkType=");
    }
    CBenchmark b;
    b.SetKind(0);
    EXPECT_EQ(b.GetKind(), r.kind) << (r.value ? r.value : "(none)");
  }
  // An explicit kind ignores the variable.
  os::PutEnvironment("HVBenchmarkType=100Frames");
  CBenchmark b;
  b.SetKind(3);
  EXPECT_EQ(b.GetKind(), 3);
}

TEST_F(Benchmark, NoResultYet) {
  CBenchmark b;
  unsigned short fps = 77;
  EXPECT_EQ(b.GetFPS(&fps), 0);
  EXPECT_EQ(fps, 0);
  char text[8];
  EXPECT_EQ(b.FormatFPS(text, sizeof text), 0);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(b.GetCaptureRate(), 30);
}

// Kind 1: the 21st call starts the clock, the 122nd computes the result.
TEST_F(Benchmark, HundredFrames) {
  struct Row {
    uint32_t elapsed;
    int fps;
  };
  const Row rows[] = {{1010, 99}, {1234, 81}, {1190, 84}, {1212, 83}, {2000, 50}};
  for (const auto& r : rows) {
    os::PutEnvironment("HVBenchmarkType=100Frames");
    CBenchmark b;
    b.SetKind(0);
    ASSERT_EQ(b.GetKind(), 1);
    EXPECT_EQ(b.GetCaptureRate(), 15);
    FakeClock::SetMilliseconds(5000);
    for (int i = 0; i < 21; ++i) b.CountFrame();  // 20 warm-up, the 21st starts
    unsigned short fps;
    for (int i = 0; i < 100; ++i) {
      FakeClock::AdvanceMilliseconds(i < 99 ? r.elapsed / 100 : 0);
      b.CountFrame();
    }
    EXPECT_EQ(b.GetFPS(&fps), 0) << "not before the 122nd call";
    FakeClock::SetMilliseconds(5000 + r.elapsed);
    b.CountFrame();
    ASSERT_EQ(b.GetFPS(&fps), 1);
    EXPECT_EQ(fps, r.fps) << r.elapsed;
    // Final: later calls change nothing.
    FakeClock::AdvanceMilliseconds(100000);
    for (int i = 0; i < 500; ++i) b.CountFrame();
    b.GetFPS(&fps);
    EXPECT_EQ(fps, r.fps);
  }
}

TEST_F(Benchmark, OneSecondMoving) {
  CBenchmark b;
  b.SetKind(2);
  unsigned short fps;
  b.CountFrame();  // only starts
  EXPECT_EQ(b.GetFPS(&fps), 0);
  // 30 calls a second, ~33 ms apart.
  int calls = 0;
  while (b.GetFPS(&fps) == 0) {
    FakeClock::AdvanceMilliseconds(33);
    b.CountFrame();
    ++calls;
  }
  EXPECT_TRUE(fps == 30 || fps == 31) << fps;
  EXPECT_EQ(calls, 31);
  // Renewed on the 1000 ms grid from the first call.
  for (int i = 0; i < 15; ++i) {
    FakeClock::AdvanceMilliseconds(66);
    b.CountFrame();
  }
  b.GetFPS(&fps);
  EXPECT_TRUE(fps == 15 || fps == 16) << fps;
}

TEST_F(Benchmark, FiveSeconds) {
  CBenchmark b;
  b.SetKind(3);
  b.CountFrame();  // starts at 1000
  unsigned short fps;
  for (int i = 0; i < 152; ++i) {
    FakeClock::AdvanceMilliseconds(32);  // 152 calls within 5000 ms
    b.CountFrame();
  }
  EXPECT_EQ(b.GetFPS(&fps), 0);
  FakeClock::SetMilliseconds(1000 + 5001);
  b.CountFrame();
  ASSERT_EQ(b.GetFPS(&fps), 1);
  EXPECT_EQ(fps, 30);  // 153 / 5
  char text[2];
  EXPECT_EQ(b.FormatFPS(text, sizeof text), 1);
  EXPECT_STREQ(text, "3");
  // Restarting discards the result; the next picture starts the clock.
  b.SetKind(3);
  EXPECT_EQ(b.GetFPS(&fps), 0);
}

// The measurement windows keep working across the clock's wrap.
TEST_F(Benchmark, SurvivesTheClockWrapping) {
  CBenchmark b;
  b.SetKind(3);
  FakeClock::SetMilliseconds(0xFFFFF000u);  // 4096 ms before the wrap
  b.CountFrame();
  unsigned short fps;
  for (int i = 0; i < 100; ++i) {
    FakeClock::AdvanceMilliseconds(51);
    b.CountFrame();
  }
  ASSERT_EQ(b.GetFPS(&fps), 1);
  EXPECT_EQ(fps, 19);  // 99 pictures within 5 s, the 99th after 5049 ms: 99 / 5
  b.SetKind(2);
  FakeClock::SetMilliseconds(0xFFFFFF00u);
  b.CountFrame();
  for (int i = 0; i < 40; ++i) {
    FakeClock::AdvanceMilliseconds(30);
    b.CountFrame();
  }
  EXPECT_EQ(b.GetFPS(&fps), 1);
}

TEST_F(Benchmark, KindZeroMeasuresNothing) {
  CBenchmark b;
  b.SetKind(0);
  for (int i = 0; i < 1000; ++i) {
    FakeClock::AdvanceMilliseconds(10);
    b.CountFrame();
  }
  unsigned short fps;
  EXPECT_EQ(b.GetFPS(&fps), 0);
}

TEST(TimeToExit, BoundFlag) {
  BindTimeToExit(nullptr);
  SetTimeToExit(1);
  EXPECT_EQ(GetTimeToExit(), 1);
  int32_t appFlag = 0;
  BindTimeToExit(&appFlag);
  EXPECT_EQ(GetTimeToExit(), 0);
  SetTimeToExit(1);
  EXPECT_EQ(appFlag, 1);
  BindTimeToExit(nullptr);
}

}  // namespace
