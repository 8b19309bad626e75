#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "vision/hot_spot_tracker.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

using visiontest::Frame;
using visiontest::TestSprite;

// A 640x480 screen, a 320x240 video window at (160, 120).
struct WindowScene {
  WindowScene() : frame(PF_RGB565, 320, 240), tracker(640, 480, 320, 240) { tracker.Start(); }
  void Motion(int fx, int fy) { frame.intensity[size_t(fy) * 320 + fx] = 0xFF; }
  void MotionRect(int fx, int fy, int w, int h) {
    for (int y = fy; y < fy + h; ++y)
      for (int x = fx; x < fx + w; ++x) Motion(x, y);
  }
  visionref::Measurement Measure(TestSprite& s) {
    tracker.MeasureSprite(frame.get(), &s);
    visionref::Measurement m;
    m.percent = s.motionPercent;
    m.column = s.motionColumn;
    m.row = s.motionRow;
    return m;
  }
  visionref::Measurement Reference(TestSprite& s) {
    return visionref::Measure(
        tracker.windowX, tracker.windowY, frame.frame,
        {s.GetMask(), s.GetSheetWidth(), s.GetFrameWidth(), s.GetFrameHeight(), s.GetX(), s.GetY()});
  }
  Frame frame;
  CHotSpotTracker tracker;
};

TEST(HotSpotTracker, CentresTheWindowAtStartUnlessGiven) {
  CHotSpotTracker t(640, 480, 320, 240);
  EXPECT_EQ(t.windowX, -1);
  EXPECT_EQ(t.Start(), 1);
  EXPECT_EQ(t.windowX, 160);
  EXPECT_EQ(t.windowY, 120);
  t.windowX = 7;
  EXPECT_EQ(t.Start(), 1);
  EXPECT_EQ(t.windowX, 7);  // a later Start keeps the position
  CHotSpotTracker given(800, 600, 352, 288);
  given.windowX = 10;
  given.Start();
  EXPECT_EQ(given.windowX, 10);
  EXPECT_EQ(given.windowY, 156);
  CHotSpotTracker small(100, 100, 320, 240);  // the difference taken unsigned
  small.Start();
  EXPECT_EQ(small.windowX, static_cast<int32_t>((100u - 320u) >> 1));
}

TEST(HotSpotTracker, ThirtySpritesAtMost) {
  CHotSpotTracker t(640, 480, 320, 240);
  std::deque<TestSprite> sprites;
  for (int i = 0; i < 31; ++i) sprites.emplace_back(4, 4);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(t.AddSprite(&sprites[i]), 1) << i;
  EXPECT_EQ(t.AddSprite(&sprites[30]), 0);
  EXPECT_EQ(t.GetSpriteCount(), 30u);
  EXPECT_EQ(t.GetSprite(29), &sprites[29]);
  EXPECT_EQ(t.GetSprite(30), nullptr);
}

// Where the sprite lies against the window, with the window's motion all
// set: the results, and the reference agreeing.
TEST(HotSpotTracker, Clipping) {
  struct Case {
    const char* what;
    int x, y;  // screen position of a 20x10 fully opaque sprite
    visionref::Measurement expected;
  };
  // The window spans screen columns 160..479 and rows 120..359.
  const Case cases[] = {
      {"inside", 200, 200, {100, 10, 5}},
      {"entirely right: x = x1 + 1", 480, 200, {0, 0, 0}},
      {"entirely below", 200, 360, {0, 0, 0}},
      {"right edge touches the window's left edge", 140, 200, {0, 0, 0}},
      {"bottom edge touches the window's top edge", 200, 110, {0, 0, 0}},
      {"half outside to the left", 150, 200, {100, 15, 5}},
      {"half outside to the right", 470, 200, {100, 5, 5}},
      {"half outside above", 200, 115, {100, 10, 7}},
      {"a corner inside", 475, 355, {100, 2, 2}},
      {"negative position", -5, 200, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    WindowScene s;
    s.MotionRect(0, 0, 320, 240);
    TestSprite sprite(20, 10);
    sprite.Place(c.x, c.y);
    sprite.motionPercent = sprite.motionColumn = sprite.motionRow = 99;
    EXPECT_EQ(s.Measure(sprite), c.expected) << c.what;
    EXPECT_EQ(s.Reference(sprite), c.expected) << "reference: " << c.what;
  }
}

TEST(HotSpotTracker, OnlyOpaquePixelsInsideCount) {
  WindowScene s;
  // A sprite half outside on the left whose inside half is opaque and
  // moving, its outside half opaque over nothing: 100%.
  TestSprite sprite(40, 10);
  sprite.Place(140, 200);
  s.MotionRect(0, 0, 20, 10 + 80);
  EXPECT_EQ(s.Measure(sprite).percent, 100);
  // Transparent pixels never count, whatever lies under them.
  for (uint32_t j = 0; j < 10; ++j)
    for (uint32_t i = 20; i < 30; ++i) sprite.At(i, j) = 0;
  s.MotionRect(0, 0, 320, 240);
  EXPECT_EQ(s.Measure(sprite), (visionref::Measurement{100, 35, 5}));
  EXPECT_EQ(s.Reference(sprite), (visionref::Measurement{100, 35, 5}));
}

TEST(HotSpotTracker, SingleMotionPixel) {
  WindowScene s;
  TestSprite sprite(16, 12);
  sprite.Place(200, 150);
  for (uint32_t i = 0; i < 16; ++i) sprite.At(i, 0) = 0;  // 176 opaque pixels
  s.Motion(200 - 160 + 5, 150 - 120 + 7);
  EXPECT_EQ(s.Measure(sprite), (visionref::Measurement{100 / 176, 5, 7}));
  // 100 / 176 truncates to 0; with 60 opaque pixels it is 1.
  TestSprite small(10, 6);
  small.Place(200, 150);
  s.Motion(200 - 160 + 5, 150 - 120 + 3);
  EXPECT_EQ(s.Measure(small), (visionref::Measurement{1, 5, 3}));
}

// For an even count the median is the upper middle one: columns 2, 3, 7, 9
// give 7.
TEST(HotSpotTracker, EvenCountMedian) {
  WindowScene s;
  TestSprite sprite(12, 12);
  sprite.Place(160, 120);
  s.Motion(2, 1);
  s.Motion(3, 4);
  s.Motion(7, 6);
  s.Motion(9, 10);
  EXPECT_EQ(s.Measure(sprite), (visionref::Measurement{4 * 100 / 144, 7, 6}));
}

// The sprite's mask is read at its current frame with the sheet's stride.
TEST(HotSpotTracker, ReadsTheCurrentFrameOfASheet) {
  WindowScene s;
  TestSprite sheet(48, 20, 2, 2);  // frames of 24x10
  for (uint32_t j = 0; j < 20; ++j)
    for (uint32_t i = 0; i < 48; ++i) sheet.At(i, j) = (i >= 24 && j >= 10) ? 1 : 0;  // only frame 3 is opaque
  s.MotionRect(0, 0, 320, 240);
  sheet.Place(200, 200, 3);
  EXPECT_EQ(s.Measure(sheet), (visionref::Measurement{100, 12, 5}));
  sheet.Place(200, 200, 1);
  EXPECT_EQ(s.Measure(sheet), (visionref::Measurement{0, 0, 0}));
}

// OnReceive measures every registered sprite, each at its own position.
TEST(HotSpotTracker, OnReceiveMeasuresEverySprite) {
  WindowScene s;
  s.MotionRect(100, 100, 50, 50);
  TestSprite a(10, 10), b(10, 10), c(10, 10);
  a.Place(160 + 100, 120 + 100);
  b.Place(160 + 145, 120 + 145);
  c.Place(0, 0);
  s.tracker.AddSprite(&a);
  s.tracker.AddSprite(&b);
  s.tracker.AddSprite(&c);
  EXPECT_EQ(s.tracker.Receive(s.frame.get()), 1);
  EXPECT_EQ(a.motionPercent, 100);
  EXPECT_EQ(b.motionPercent, 25);
  EXPECT_EQ(b.motionColumn, 2);
  EXPECT_EQ(c.motionPercent, 0);
}

TEST(HotSpotTracker, UnloadedSpritesAndEmptyFramesGiveZero) {
  WindowScene s;
  s.MotionRect(0, 0, 320, 240);
  TestSprite sprite(10, 10);
  sprite.Place(200, 200);
  sprite.loaded = 0;  // GetMask answers null
  sprite.motionPercent = 5;
  s.tracker.MeasureSprite(s.frame.get(), &sprite);
  EXPECT_EQ(sprite.motionPercent, 0);
  sprite.loaded = 1;
  VideoFrame empty{1, PF_RGB565, 0, 0, nullptr, nullptr};
  sprite.motionPercent = 5;
  s.tracker.MeasureSprite(&empty, &sprite);
  EXPECT_EQ(sprite.motionPercent, 0);
}

// Random sprites over random motion, at random places in and around the
// window (and over frames of other sizes than the video's), against the
// reference; the saver's object sizes, odd ones and ones past the counters'
// fixed capacity.
TEST(HotSpotTracker, RandomMeasurementsMatchTheReference) {
  std::mt19937 rng(54);
  const std::pair<int, int> sizes[] = {{48, 48}, {72, 72}, {64, 112}, {1, 1},     {15, 3},  {16, 16},
                                       {17, 5},  {33, 40}, {255, 9},  {256, 256}, {257, 4}, {300, 260}};
  const std::pair<int, int> frames[] = {{320, 240}, {352, 288}, {40, 30}, {3, 3}};
  int compared = 0;
  for (int round = 0; round < 20 / visiontest::kScale; ++round) {
    for (const auto& [fw, fh] : frames) {
      Frame frame(PF_RGB565, fw, fh);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      visiontest::FillMotionMask(rng, frame.intensity.data(), fw, fh, 0.05 * u(rng), 2);
      if (round % 5 == 0) visiontest::FillRandom(rng, frame.intensity);
      CHotSpotTracker tracker(640, 480, fw, fh);
      if (round % 3 == 0) tracker.windowX = static_cast<int32_t>(rng() % 200);
      tracker.Start();
      for (const auto& [w, h] : sizes) {
        TestSprite sprite(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        const double density = u(rng);
        for (auto& b : sprite.maskBytes) b = u(rng) < density ? static_cast<uint8_t>(1 + rng() % 255) : 0;
        for (int place = 0; place < 4; ++place) {
          const int x = tracker.windowX - w - 2 + static_cast<int>(rng() % (fw + 2 * w + 4));
          const int y = tracker.windowY - h - 2 + static_cast<int>(rng() % (fh + 2 * h + 4));
          sprite.Place(x, y);
          tracker.MeasureSprite(frame.get(), &sprite);
          const visionref::Measurement got{sprite.motionPercent, sprite.motionColumn, sprite.motionRow};
          const visionref::Measurement want = visionref::Measure(
              tracker.windowX, tracker.windowY, frame.frame,
              {sprite.GetMask(), sprite.GetSheetWidth(), sprite.GetFrameWidth(), sprite.GetFrameHeight(), x, y});
          ASSERT_EQ(got, want) << w << "x" << h << " at " << x << "," << y << " over " << fw << "x" << fh;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Window positions and sizes whose unsigned sums wrap round never lead to
// reads outside the frame (the sanitizers watch the exactly-sized buffers).
TEST(HotSpotTracker, WrappingCoordinatesStayInsideTheFrame) {
  std::mt19937 rng(55);
  Frame frame(PF_RGB565, 50, 40);
  std::fill(frame.intensity.begin(), frame.intensity.end(), 0xFF);
  const int32_t positions[] = {INT32_MIN, -70000, -60, -1, 0, 1, 49, 50, 2147483600, INT32_MAX};
  TestSprite sprite(30, 30);
  for (int32_t wx : positions) {
    for (int32_t wy : positions) {
      CHotSpotTracker tracker(640, 480, 50, 40);
      tracker.windowX = wx;
      tracker.windowY = wy;
      for (int32_t x : positions) {
        sprite.Place(x, static_cast<int32_t>(rng()));
        tracker.MeasureSprite(frame.get(), &sprite);
        const visionref::Measurement got{sprite.motionPercent, sprite.motionColumn, sprite.motionRow};
        const visionref::Measurement want = visionref::Measure(wx, wy, frame.frame,
                                                               {sprite.GetMask(), 30, 30, 30, x, sprite.GetY()});
        ASSERT_EQ(got, want) << wx << "," << wy << " / " << x << "," << sprite.GetY();
        EXPECT_LE(got.percent, 100);
      }
    }
  }
}

}  // namespace
