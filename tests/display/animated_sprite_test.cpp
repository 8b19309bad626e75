// Animated sprites: frames by the millisecond clock after a start delay,
// hidden at the end or once the watched flag says there is no camera.
#include <gtest/gtest.h>

#include "display_test_support.h"
#include "os/headless/fake_clock.h"
#include "sprites/animated_sprite.h"

namespace {

using namespace displaytest;
using os::headless::FakeClock;

class AnimatedSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(5000);
    ASSERT_TRUE(sprite.Load(Self(), kAnimation, 4, 4));  // 16 frames of 2 x 4
    sprite.visible = 1;
  }
  void TearDown() override { FakeClock::Uninstall(); }
  CAnimatedSprite sprite;
};

TEST_F(AnimatedSpriteTest, PlaysOnceAfterTheDelay) {
  sprite.SetStartDelay(2000);
  sprite.SetDuration(1000);
  sprite.SetPositionAndFrame(0, 0, 0);
  FakeClock::AdvanceMilliseconds(7000);  // time before the first Animate does not count
  const uint32_t t0 = 12000;
  sprite.Animate();
  EXPECT_EQ(sprite.GetStartTime(), t0);
  struct Step {
    uint32_t at;  // ms after the first Animate
    uint32_t frame;
    bool visible;
  } steps[] = {
      {0, 0, true},      {1999, 0, true},   {2000, 0, true},    {2062, 0, true},  {2063, 1, true},
      {2125, 2, true},   {2500, 8, true},   {2937, 14, true},   {2938, 15, true}, {2999, 15, true},
      {3000, 15, false}, {3500, 15, false}, {10000, 15, false},
  };
  for (const Step& s : steps) {
    FakeClock::SetMilliseconds(t0 + s.at);
    sprite.Animate();
    EXPECT_EQ(sprite.frame, s.frame) << s.at;
    EXPECT_EQ(sprite.visible != 0, s.visible) << s.at;
  }
}

TEST_F(AnimatedSpriteTest, AWatchedFlagWithoutACameraHidesItForGood) {
  int32_t noCamera = 0;
  sprite.SetStartDelay(2000);
  sprite.SetDuration(1000);
  sprite.SetNoCameraFlag(&noCamera);
  sprite.Animate();
  EXPECT_TRUE(sprite.visible);
  noCamera = 1;
  FakeClock::AdvanceMilliseconds(10);  // still in the delay
  sprite.Animate();
  EXPECT_FALSE(sprite.visible);
  noCamera = 0;  // a camera found later does not bring it back
  FakeClock::AdvanceMilliseconds(2100);
  sprite.Animate();
  EXPECT_FALSE(sprite.visible);
}

TEST_F(AnimatedSpriteTest, NoDurationNeverMovesTheFrame) {
  int32_t noCamera = 0;
  sprite.SetNoCameraFlag(&noCamera);
  sprite.SetPositionAndFrame(0, 0, 3);
  for (int i = 0; i < 5; ++i) {
    FakeClock::AdvanceMilliseconds(100000);
    sprite.Animate();
    EXPECT_EQ(sprite.frame, 3u);
    EXPECT_TRUE(sprite.visible);
  }
  EXPECT_EQ(sprite.GetStartTime(), 0u);  // the clock never started
  noCamera = 1;
  sprite.Animate();
  EXPECT_FALSE(sprite.visible);
  EXPECT_EQ(sprite.frame, 3u);
}

TEST_F(AnimatedSpriteTest, WithoutAFlagOnlyTheClockCounts) {
  sprite.SetDuration(800);  // no delay: 16 frames of 50 ms
  sprite.Animate();
  FakeClock::AdvanceMilliseconds(799);
  sprite.Animate();
  EXPECT_EQ(sprite.frame, 15u);
  EXPECT_TRUE(sprite.visible);
  FakeClock::AdvanceMilliseconds(1);
  sprite.Animate();
  EXPECT_FALSE(sprite.visible);
}

}  // namespace
