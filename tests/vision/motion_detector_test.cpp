#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "vision/motion_detector.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

using visiontest::Frame;
using visiontest::LevelScope;

void Feed(CMotionDetector& d, Frame& f, const std::vector<uint8_t>& intensity) {
  f.intensity = intensity;
  f->intensity = f.intensity.data();
  d.OnReceive(f.get());
}

TEST(MotionDetector, FirstFrameAfterEveryStartPrimes) {
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    CMotionDetector d(40, 3, 20);
    Frame f(PF_RGB565, 40, 3);
    const std::vector<uint8_t> zeros(120, 0), bright(120, 200), dark(120, 10);
    ASSERT_EQ(d.Start(), 1);
    Feed(d, f, bright);
    EXPECT_EQ(f.intensity, zeros) << "priming frame";
    Feed(d, f, dark);
    EXPECT_EQ(f.intensity, std::vector<uint8_t>(120, 0xFF)) << "compared with the priming frame";
    Feed(d, f, dark);
    EXPECT_EQ(f.intensity, zeros) << "compared with the frame before";
    // Close and a new Start prime again, as does a Start without a Close.
    d.Close();
    ASSERT_EQ(d.Start(), 1);
    Feed(d, f, bright);
    EXPECT_EQ(f.intensity, zeros);
    Feed(d, f, dark);
    EXPECT_EQ(f.intensity, std::vector<uint8_t>(120, 0xFF));
    ASSERT_EQ(d.Start(), 1);
    Feed(d, f, bright);
    EXPECT_EQ(f.intensity, zeros);
    d.Close();
  }
}

// A difference of exactly the threshold is not motion; one more is, in both
// directions, whatever the threshold (0 and 255 included).
TEST(MotionDetector, StrictThreshold) {
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (int t : {0, 1, 5, 20, 55, 127, 128, 200, 246, 254, 255}) {
      // Pixel pairs (previous, current) around the threshold, 37 of them so
      // that the wide loops and their ends both see some.
      std::vector<uint8_t> prev, cur, expected;
      for (int k = 0; k < 37; ++k) {
        const int base = (k * 7) % 256;
        int d = t + (k % 3) - 1;  // t - 1, t, t + 1
        if (d < 0) d = 0;
        const bool up = (k & 4) != 0;
        int p = base, c = up ? base + d : base - d;
        if (c > 255) {
          c = 255;
          p = 255 - d;
        }
        if (c < 0) {
          c = 0;
          p = d;
        }
        if (p < 0 || p > 255) continue;
        prev.push_back(static_cast<uint8_t>(p));
        cur.push_back(static_cast<uint8_t>(c));
        expected.push_back(std::abs(c - p) > t ? 0xFF : 0x00);
      }
      const int n = static_cast<int>(prev.size());
      CMotionDetector d(n, 1, static_cast<uint8_t>(t));
      Frame f(PF_RGB24, n, 1);
      ASSERT_EQ(d.Start(), 1);
      Feed(d, f, prev);
      Feed(d, f, cur);
      EXPECT_EQ(f.intensity, expected) << "threshold " << t << " at " << visiontest::LevelName(level);
      d.Close();
    }
  }
}

TEST(MotionDetector, ExactlyThresholdNotMarkedOneMoreIs) {
  CMotionDetector d(2, 1, 20);
  Frame f(PF_RGB555, 2, 1);
  ASSERT_EQ(d.Start(), 1);
  Feed(d, f, {100, 100});
  Feed(d, f, {120, 79});
  EXPECT_EQ(f.intensity, (std::vector<uint8_t>{0x00, 0xFF}));
  Feed(d, f, {99, 79});
  EXPECT_EQ(f.intensity, (std::vector<uint8_t>{0xFF, 0x00}));
}

// Random sequences, the reference detector beside the element, every level.
TEST(MotionDetector, RandomSequencesMatchTheReference) {
  std::mt19937 rng(52);
  const std::pair<int, int> sizes[] = {{320, 240}, {352, 288}, {3, 3}, {1, 1}, {31, 1}, {33, 3}, {7, 9}, {65, 2}};
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (const auto& [w, h] : sizes) {
      for (int run = 0; run < 4 / visiontest::kScale + 1; ++run) {
        const uint8_t t = run == 0 ? 0 : (run == 1 ? 255 : static_cast<uint8_t>(rng()));
        CMotionDetector d(w, h, t);
        visionref::Detector ref(w, h, t);
        Frame f(PF_RGB565, w, h);
        ASSERT_EQ(d.Start(), 1);
        ref.Start();
        std::vector<uint8_t> scene(f.count());
        visiontest::FillRandom(rng, scene);
        for (int frame = 0; frame < 5; ++frame) {
          // Mostly small changes (camera noise), some large ones.
          for (auto& b : scene) {
            const int step = static_cast<int>(rng() % 9) - 4 + ((rng() & 15) == 0 ? static_cast<int>(rng() % 255) : 0);
            b = static_cast<uint8_t>(b + step);
          }
          std::vector<uint8_t> expected = scene;
          ref.OnReceive(expected.data());
          Feed(d, f, scene);
          ASSERT_EQ(f.intensity, expected) << w << "x" << h << " threshold " << int(t) << " frame " << frame << " at "
                                           << visiontest::LevelName(level);
        }
        d.Close();
      }
    }
  }
}

// Frames of another size than the detector's, frames without an intensity
// buffer, and frames before Start or after Close pass untouched and leave
// the priming as it was.
TEST(MotionDetector, ForeignFramesPassUntouched) {
  CMotionDetector d(8, 4, 10);
  const std::vector<uint8_t> ones(32, 1);
  Frame f(PF_RGB565, 8, 4);
  Feed(d, f, ones);  // not started
  EXPECT_EQ(f.intensity, ones);
  ASSERT_EQ(d.Start(), 1);
  for (auto [w, h] : {std::pair{4, 8}, std::pair{8, 3}, std::pair{16, 4}, std::pair{0, 4}, std::pair{-8, -4}}) {
    Frame other(PF_RGB565, w > 0 ? w : 1, h > 0 ? h : 1);
    std::fill(other.intensity.begin(), other.intensity.end(), 7);
    other->width = w;
    other->height = h;
    const std::vector<uint8_t> before = other.intensity;
    d.OnReceive(other.get());
    EXPECT_EQ(other.intensity, before) << w << "x" << h;
  }
  VideoFrame noBuffer{1, PF_RGB565, 8, 4, f.pixels.data(), nullptr};
  d.OnReceive(&noBuffer);
  Feed(d, f, ones);  // still the priming frame
  EXPECT_EQ(f.intensity, std::vector<uint8_t>(32, 0));
  Feed(d, f, std::vector<uint8_t>(32, 200));
  EXPECT_EQ(f.intensity, std::vector<uint8_t>(32, 0xFF));
  d.Close();
  Feed(d, f, ones);
  EXPECT_EQ(f.intensity, ones);
}

}  // namespace
