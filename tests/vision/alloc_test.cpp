// What the vision elements allocate: nothing per frame, nothing for the
// tracker's measurement of sprites up to the counters' fixed capacity, and
// the documented fallbacks when an allocation fails. Every operator new of
// the program is counted and can be made to fail, so this runs on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "os/owner.h"
#include "vision/gray_converter.h"
#include "vision/hot_spot_tracker.h"
#include "vision/motion_detector.h"
#include "vision/noise_filter.h"
#include "vision_test_support.h"

namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gFailFrom{-1};  // allocations from this count on fail; -1: none

void* Allocate(std::size_t size) {
  const long n = gAllocations++;
  if (gFailFrom >= 0 && n >= gFailFrom) return nullptr;
  return std::malloc(size ? size : 1);
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using visiontest::Frame;
using visiontest::TestSprite;

// Counts the allocations made while it lives; optionally makes the
// `failAfter`-th and every later one fail.
class Watch {
 public:
  explicit Watch(long failAfter = -1) : start_(gAllocations) {
    if (failAfter >= 0) gFailFrom = start_ + failAfter;
  }
  ~Watch() { gFailFrom = -1; }
  long Count() const { return gAllocations - start_; }

 private:
  long start_;
};

TEST(VisionAllocations, NothingPerFrame) {
  for (VisionLevel level : visiontest::Levels()) {
    visiontest::LevelScope scope(level);
    for (PixelFormatType format : {PF_RGB555, PF_RGB565, PF_RGB24}) {
      Frame f(format, 320, 240);
      for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint8_t>(i * 7);
      gsl::owner<CGrayConverter*> gray = new CGrayConverter(Luminance);
      gsl::owner<CMotionDetector*> motion = new CMotionDetector(320, 240, 20);
      gsl::owner<CNoiseFilter*> noise = new CNoiseFilter;
      gsl::owner<CHotSpotTracker*> tracker = new CHotSpotTracker(640, 480, 320, 240);
      TestSprite sprite(72, 72);
      tracker->AddSprite(&sprite);
      ASSERT_EQ(motion->Start(), 1);
      tracker->Start();
      Watch watch;
      for (int k = 0; k < 4; ++k) {
        gray->OnReceive(f.get());
        motion->OnReceive(f.get());
        noise->Receive(f.get());
        for (int push = 0; push < 100; ++push) {
          sprite.Place(150 + push, 110 + push);
          tracker->OnReceive(f.get());
        }
      }
      EXPECT_EQ(watch.Count(), 0) << visiontest::LevelName(level);
      motion->Close();
      delete gray;
      delete motion;
      delete noise;
      delete tracker;
    }
  }
}

TEST(VisionAllocations, TrackerCountersBeyondTheCapacity) {
  Frame f(PF_RGB565, 320, 240);
  std::fill(f.intensity.begin(), f.intensity.end(), 0xFF);
  CHotSpotTracker tracker(640, 480, 320, 240);
  tracker.Start();
  // Up to 256x256: no allocation, also partly outside the window.
  for (auto [w, h] : {std::pair{48, 48}, std::pair{72, 72}, std::pair{256, 256}, std::pair{256, 1}}) {
    TestSprite s(w, h);
    s.Place(170, 130);
    long count;
    {
      Watch watch(0);  // any allocation would fail and zero the results
      tracker.MeasureSprite(f.get(), &s);
      count = watch.Count();
    }
    EXPECT_EQ(count, 0) << w << "x" << h;
    EXPECT_EQ(s.motionPercent, 100) << w << "x" << h;
  }
  TestSprite big(300, 40);
  // Entirely outside the window: given up before allocating.
  big.Place(480, 130);
  {
    Watch watch;
    tracker.MeasureSprite(f.get(), &big);
    EXPECT_EQ(watch.Count(), 0);
  }
  // Inside: two counter arrays, released again.
  big.Place(170, 130);
  {
    Watch watch;
    tracker.MeasureSprite(f.get(), &big);
    EXPECT_EQ(watch.Count(), 2);
    EXPECT_EQ(big.motionPercent, 100);
    EXPECT_EQ(big.motionColumn, 150);
    EXPECT_EQ(big.motionRow, 20);
  }
  // Either allocation failing: the results stay 0.
  for (long failAfter : {0L, 1L}) {
    big.motionPercent = 7;
    {
      Watch watch(failAfter);
      tracker.MeasureSprite(f.get(), &big);
    }
    EXPECT_EQ(big.motionPercent, 0) << failAfter;
    EXPECT_EQ(big.motionColumn, 0);
    EXPECT_EQ(big.motionRow, 0);
  }
}

TEST(VisionAllocations, DetectorStartFailsWithoutItsBuffer) {
  CMotionDetector motion(320, 240, 20);
  int started;
  {
    Watch watch(0);
    started = motion.Start();
  }
  EXPECT_EQ(started, 0);
  // Not started: frames pass untouched.
  Frame f(PF_RGB565, 320, 240);
  std::fill(f.intensity.begin(), f.intensity.end(), 9);
  motion.OnReceive(f.get());
  EXPECT_EQ(f.intensity[100], 9);
  EXPECT_EQ(motion.Start(), 1);
  motion.Close();
}

}  // namespace
