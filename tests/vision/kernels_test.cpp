/*
 * Exercises the kernel functions directly, without the elements around them. It covers the choice
 * of kernel level, the conversion's return value for formats it has no routine for, and the vote
 * without scratch memory. The selected level is state outside the tests, so a test that changes it
 * must put it back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "vision/vision_kernels.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

TEST(VisionKernels, LevelsAreClampedToWhatRuns) {
  const VisionLevel best = SupportedVisionLevel();
  std::printf("kernel level on this processor: %s\n", visiontest::LevelName(best));
  EXPECT_GE(best, kVisionPlain);
#if defined(__SSE2__)
  EXPECT_GE(best, kVisionSse2);  // the baseline of every x86 build
#endif
  EXPECT_EQ(GetVisionLevel(), best);
  EXPECT_EQ(SetVisionLevel(static_cast<VisionLevel>(best + 5)), best);
  EXPECT_EQ(SetVisionLevel(static_cast<VisionLevel>(-3)), kVisionPlain);
  EXPECT_EQ(GetVisionLevel(), kVisionPlain);
  // Restores the best level; the line above left the plain one selected.
  EXPECT_EQ(SetVisionLevel(best), best);
}

TEST(VisionKernels, UnknownFormatsWriteNothing) {
  for (VisionLevel level : visiontest::Levels()) {
    visiontest::LevelScope scope(level);
    std::vector<uint8_t> px(300, 0xFF), out(100, 0x11);
    for (PixelFormatType f : {PF_NONE, PF_RGB8, PF_RGB32, PF_YV12, static_cast<PixelFormatType>(77)}) {
      EXPECT_EQ(ConvertToIntensity(Luminance, f, px.data(), out.data(), out.size()), 0);
      EXPECT_EQ(out, std::vector<uint8_t>(100, 0x11));
    }
    // The result tells whether the format is known, not whether pixels were written: a known
    // format with a count of 0 still gives 1.
    EXPECT_EQ(ConvertToIntensity(Luminance, PF_RGB565, px.data(), out.data(), 0), 1);  // nothing to do
  }
}

// Without working memory the vote takes the plain route, with the same result.
TEST(VisionKernels, VoteWithoutScratch) {
  std::mt19937 rng(56);
  std::vector<uint8_t> m(size_t{320} * 240);
  visiontest::FillMotionMask(rng, m.data(), 320, 240, 0.01, 3);
  // Both votes work in place, so the copy must be taken before either runs.
  std::vector<uint8_t> ref = m;
  visionref::Vote(ref.data(), 320, 240);
  VoteMotionMask(m.data(), 320, 240, nullptr);
  EXPECT_EQ(m, ref);
}

}  // namespace
