// The bouncing object with a set clock: its steps, walls, gravity, speed
// limit, the push away from motion, the graded impact sounds, and what
// carries over to the object of the next scene through the shared state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "os/headless/fake_clock.h"
#include "os/sound.h"
#include "saver/bouncing_object.h"
#include "saver/saver_settings.h"
#include "vision/hot_spot_tracker.h"

namespace {

using os::headless::FakeClock;

// An opaque w x h object on a 4 x 16 sheet, as the object sheets are.
class SolidSprite : public CSprite {
 public:
  SolidSprite(uint32_t w, uint32_t h) {
    sheetWidth = 4 * w;
    sheetHeight = 16 * h;
    frameWidth = w;
    frameHeight = h;
    columns = 4;
    rows = 16;
    mask = std::make_unique<uint8_t[]>(static_cast<size_t>(sheetWidth) * sheetHeight);
    std::memset(mask.get(), 1, static_cast<size_t>(sheetWidth) * sheetHeight);
    cells = std::make_unique<uint8_t[]>(static_cast<size_t>(sheetWidth) * sheetHeight * 4);
    loaded = 1;
    visible = 1;
  }
};

class BouncingObject : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(50000);
    os::headless::ClearPlayedSounds();
    tracker.windowX = 160;
    tracker.windowY = 152;
    tracker.AddSprite(&sprite);
    frame = VideoFrame{1, PF_RGB565, 320, 240, pixels.data(), mask.data()};
  }
  void TearDown() override { FakeClock::Uninstall(); }

  // One pass of the chain's last two filters for the current mask, `ms` later.
  void StepAfter(uint32_t ms) {
    FakeClock::AdvanceMilliseconds(ms);
    tracker.OnReceive(&frame);
    object.OnReceive(&frame);
  }
  // Motion under screen pixels [x0, x1) x [y0, y1), in the camera window.
  void Motion(int x0, int y0, int x1, int y1) {
    std::fill(mask.begin(), mask.end(), 0);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mask[(y - 152) * 320 + (x - 160)] = 0xFF;
  }
  void NoMotion() { std::fill(mask.begin(), mask.end(), 0); }
  // The object at rest at (300, 250) but for its speed to the right, with
  // motion under its left six columns: the next step pushes it.
  void PushFromTheLeft(CBouncingObject& o, double speed) {
    o.x = 300;
    o.y = 250;
    o.vx = speed;
    o.vy = 0;
    sprite.SetPositionAndFrame(300, 250, 0);
    Motion(300, 250, 306, 298);
  }

  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{320} * 240 * 2);
  std::vector<uint8_t> mask = std::vector<uint8_t>(size_t{320} * 240);
  VideoFrame frame;
  CSaverSettings settings;
  SolidSprite sprite{48, 48};
  CHotSpotTracker tracker{640, 480, 320, 240};
  BouncingState state;  // fresh: as the module has it at load
  CBouncingObject object{&settings, &sprite, &tracker, 640, 480, 160, 152, &state};
};

TEST_F(BouncingObject, FirstStep) {
  StepAfter(0);
  EXPECT_EQ(object.x, 100.0);
  EXPECT_EQ(object.y, 100.0);
  EXPECT_EQ(object.vx, 30.0);
  EXPECT_EQ(object.vy, 35.0);  // dt 0, then gravity 50 / 10
  EXPECT_EQ(sprite.GetX(), 100);
  EXPECT_EQ(sprite.GetY(), 100);
  EXPECT_EQ(sprite.frame, 36u);  // 100 mod 64
  EXPECT_EQ(object.frameCounter, 99u);
}

TEST_F(BouncingObject, AtMostOneStepPer20Ms) {
  StepAfter(0);
  StepAfter(19);
  EXPECT_EQ(object.frameCounter, 99u);
  StepAfter(1);
  EXPECT_EQ(object.frameCounter, 98u);
  EXPECT_NEAR(object.x, 100.0 + 30.0 * 0.02, 1e-9);
}

struct WallCase {
  const char* name;
  double x, y, vx, vy;
  double endX, endY, endVx, endVy;  // after the step, gravity 5 included
};

TEST_F(BouncingObject, Walls) {
  // xLimit = 640 - 48 = 592; yLimit = 152 + 240 - 48 = 344. dt = 0.1 s.
  const WallCase cases[] = {
      {"left, slow", 0.5, 200, -10, 0, 0, 200, 10, 5},      {"left, fast", 0.5, 200, -100, 0, 0, 200, 85, 5},
      {"top", 300, 0.5, 0, -10, 300, 0, 0, 8.5 + 5},        {"right, fast", 591.5, 200, 100, 0, 592, 200, -85, 5},
      {"right, slow", 591.5, 200, 15, 0, 592, 200, -15, 5}, {"floor", 300, 343.5, 0, 100, 300, 344, 0, -85 + 5},
  };
  for (const auto& c : cases) {
    state = BouncingState{};
    StepAfter(0);  // the first step only starts the clocks
    object.x = c.x;
    object.y = c.y;
    object.vx = c.vx;
    object.vy = c.vy;
    StepAfter(100);
    EXPECT_NEAR(object.x, c.endX, 1e-9) << c.name;
    EXPECT_NEAR(object.y, c.endY, 1e-9) << c.name;
    EXPECT_NEAR(object.vx, c.endVx, 1e-9) << c.name;
    EXPECT_NEAR(object.vy, c.endVy, 1e-9) << c.name;
  }
}

TEST_F(BouncingObject, SpeedLimit) {
  settings.maximumSpeed = 2;  // 20 px/s on each axis
  StepAfter(0);
  EXPECT_EQ(object.vx, 20.0);
  EXPECT_EQ(object.vy, 20.0);
  object.vx = -100;
  object.vy = -100;
  StepAfter(20);
  EXPECT_EQ(object.vx, -20.0);
  EXPECT_EQ(object.vy, -20.0);  // -100 + 5, then limited
}

TEST_F(BouncingObject, MaximumSpeedZeroMovesOnlyAfterAPush) {
  settings.maximumSpeed = 0;
  StepAfter(0);
  EXPECT_EQ(object.vx, 0.0);
  EXPECT_EQ(object.vy, 0.0);
  object.x = 300;
  object.y = 200;
  for (int i = 0; i < 5; ++i) {
    StepAfter(20);
    EXPECT_EQ(object.x, 300.0);
    EXPECT_EQ(object.y, 200.0);
    EXPECT_EQ(object.vx, 0.0);
    EXPECT_EQ(object.vy, 0.0);
  }
  // Motion along the object's left edge pushes it right during this step.
  sprite.SetPositionAndFrame(300, 200, 0);
  Motion(300, 200, 306, 248);
  StepAfter(20);
  EXPECT_GT(object.x, 300.0);
  EXPECT_EQ(object.vx, 0.0);
  EXPECT_EQ(object.vy, 0.0);
}

TEST_F(BouncingObject, PushAwayFromTheMotion) {
  StepAfter(0);
  object.x = 300;
  object.y = 250;
  object.vx = 0;
  object.vy = 0;
  sprite.SetPositionAndFrame(300, 250, 0);
  // Motion under the object's left six columns: pushed to the right.
  Motion(300, 250, 306, 298);
  StepAfter(20);
  EXPECT_GT(object.vx, 0.0);
  EXPECT_GT(object.x, 300.0);
  ASSERT_EQ(os::headless::PlayedSoundCount(), 1);
  EXPECT_EQ(os::headless::PlayedSoundAt(0).id, 107u);  // the first impact plays the middle sound
}

TEST_F(BouncingObject, MotionAtTheCentreMakesNoMove) {
  StepAfter(0);
  object.x = 300;
  object.y = 250;
  object.vx = 12;
  object.vy = 7;
  sprite.SetPositionAndFrame(300, 250, 0);
  Motion(314, 264, 335, 285);  // a block whose median pixel is the sprite's centre (24, 24)
  StepAfter(20);
  // Neither search move moved it: velocities become minus their magnitudes.
  EXPECT_EQ(object.vx, -12.0);
  EXPECT_EQ(object.vy, -7.0 + 5.0);
  EXPECT_NEAR(object.x, 300 - 12 * 0.02, 1e-9);
}

TEST_F(BouncingObject, APushThatLeavesTheAreaStillCountsItsMove) {
  StepAfter(0);
  // Just above the floor (yLimit 344), motion under the object's top rows:
  // the first move down already leaves the area, and still gives the speed.
  object.x = 300;
  object.y = 343.6;
  object.vx = 0;
  object.vy = 0;
  sprite.SetPositionAndFrame(300, 343, 0);
  Motion(300, 343, 348, 349);
  StepAfter(20);
  // ddy = 1 px / 0.02 s = 50 px/s down; the floor returns 85 % of it, then gravity.
  EXPECT_EQ(object.y, 344.0);
  EXPECT_NEAR(object.vy, -0.85 * 50.0 + 5.0, 1e-9);
  EXPECT_EQ(os::headless::PlayedSoundCount(), 1);
}

TEST_F(BouncingObject, ImpactSoundsAreThrottledAndGraded) {
  StepAfter(0);
  const auto push = [&](double speed) { PushFromTheLeft(object, speed); };
  push(100);
  StepAfter(20);  // first impact: sound 107
  push(400);
  StepAfter(150);  // 150 ms later: no sound, but the range widens
  EXPECT_EQ(os::headless::PlayedSoundCount(), 1);
  push(10);
  StepAfter(50);  // 200 ms after the first sound
  ASSERT_EQ(os::headless::PlayedSoundCount(), 2);
  EXPECT_EQ(os::headless::PlayedSoundAt(0).id, 107u);
  // The weakest push yet, against the range the other two made: index 0.
  EXPECT_EQ(os::headless::PlayedSoundAt(1).id, 111u);
  push(1000);
  StepAfter(200);
  ASSERT_EQ(os::headless::PlayedSoundCount(), 3);
  EXPECT_EQ(os::headless::PlayedSoundAt(2).id, 101u);  // the strongest: index 9
}

TEST_F(BouncingObject, MuteStillAdvancesTheSoundClock) {
  StepAfter(0);
  const auto push = [&]() {
    object.x = 300;
    object.y = 250;
    sprite.SetPositionAndFrame(300, 250, 0);
    Motion(300, 250, 306, 298);
  };
  settings.mute = 1;
  push();
  StepAfter(20);
  EXPECT_EQ(os::headless::PlayedSoundCount(), 0);
  settings.mute = 0;
  push();
  StepAfter(150);  // within 200 ms of the muted impact
  EXPECT_EQ(os::headless::PlayedSoundCount(), 0);
  push();
  StepAfter(50);
  EXPECT_EQ(os::headless::PlayedSoundCount(), 1);
}

TEST_F(BouncingObject, FallsAndComesToRestOnTheCameraWindow) {
  NoMotion();
  for (int i = 0; i < 3000; ++i) StepAfter(20);
  EXPECT_NEAR(object.y, 344.0, 1.0);  // yLimit
  EXPECT_LT(object.vy, 6.0);
  EXPECT_GT(object.vy, -6.0);
}

// A new scene builds a new object on the application's state: its first
// step takes the whole time since the last step of the one before, and the
// loudness is graded against the speeds the earlier scene saw. An object
// on a state of its own starts afresh.
TEST_F(BouncingObject, TheStateCarriesOverToTheNextScene) {
  StepAfter(0);
  const auto push = [&](CBouncingObject& o, double speed) { PushFromTheLeft(o, speed); };
  push(object, 100);
  StepAfter(20);
  push(object, 400);
  StepAfter(200);
  ASSERT_EQ(os::headless::PlayedSoundCount(), 2);
  EXPECT_EQ(os::headless::PlayedSoundAt(1).id, 101u);  // the strongest so far

  struct Case {
    const char* what;
    bool sameState;
    double firstX;           // after the first step, 500 ms after the last one
    uint32_t weakPushSound;  // a push at 100 px/s, 200 ms later
  };
  const Case cases[] = {
      {"the application's state", true, 100.0 + 30.0 * 0.5, 111u},  // dt 0.5 s; 100 is the weakest seen
      {"a state of its own", false, 100.0, 107u},                   // dt 0; the first impact ever
  };
  for (const Case& c : cases) {
    BouncingState own;
    CBouncingObject next{&settings, &sprite, &tracker, 640, 480, 160, 152, c.sameState ? &state : &own};
    os::headless::ClearPlayedSounds();
    NoMotion();
    FakeClock::AdvanceMilliseconds(500);
    tracker.OnReceive(&frame);
    next.OnReceive(&frame);
    EXPECT_NEAR(next.x, c.firstX, 1e-9) << c.what;
    push(next, 100);
    FakeClock::AdvanceMilliseconds(200);
    tracker.OnReceive(&frame);
    next.OnReceive(&frame);
    ASSERT_EQ(os::headless::PlayedSoundCount(), 1) << c.what;
    EXPECT_EQ(os::headless::PlayedSoundAt(0).id, c.weakPushSound) << c.what;
  }
}

}  // namespace
