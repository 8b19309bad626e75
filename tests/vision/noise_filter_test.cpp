#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/owner.h"
#include "support/test_elements.h"
#include "vision/noise_filter.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

using visiontest::LevelScope;

// Masks drawn as text: '#' is 0xFF, '.' is 0x00, one string per row.
std::vector<uint8_t> Picture(const std::vector<std::string>& rows) {
  std::vector<uint8_t> m;
  for (const auto& r : rows)
    for (char c : r) m.push_back(c == '#' ? 0xFF : 0x00);
  return m;
}

std::string Draw(const std::vector<uint8_t>& m, int w) {
  std::string s;
  for (size_t i = 0; i < m.size(); ++i) {
    s += m[i] == 0xFF ? '#' : (m[i] == 0 ? '.' : '?');
    if ((i + 1) % w == 0) s += '\n';
  }
  return s;
}

// Runs the element on a copy of `mask` held in a buffer of exactly its size.
std::vector<uint8_t> Filter(std::vector<uint8_t> mask, int32_t w, int32_t h) {
  gsl::owner<CNoiseFilter*> filter = new CNoiseFilter;  // its scratch is too large for some stacks
  VideoFrame frame{1, PF_RGB565, w, h, nullptr, mask.data()};
  filter->Receive(&frame);
  delete filter;
  return mask;
}

TEST(NoiseFilter, Fixtures) {
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"a single pixel disappears",
       {".....", ".....", "..#..", ".....", "....."},
       {".....", ".....", ".....", ".....", "....."}},
      {"a solid 3x3 block becomes a plus sign",
       {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."},
       {".......", ".......", "...#...", "..###..", "...#...", ".......", "......."}},
      {"the windows straddling the row end count before the border is cleared",
       {"..##", ".#..", "..##", "####"},
       {"....", "....", ".##.", "...."}},
      {"the smallest mask keeps its centre", {"###", "###", "###"}, {"...", ".#.", "..."}},
  };
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (const Case& c : cases) {
      const int w = static_cast<int>(c.in[0].size()), h = static_cast<int>(c.in.size());
      std::vector<uint8_t> ref = Picture(c.in);
      visionref::Vote(ref.data(), w, h);
      EXPECT_EQ(Draw(ref, w), Draw(Picture(c.out), w)) << "reference: " << c.what;
      EXPECT_EQ(Draw(Filter(Picture(c.in), w, h), w), Draw(Picture(c.out), w))
          << c.what << " at " << visiontest::LevelName(level);
    }
  }
}

// An all-0xFF mask keeps only its interior, at the saver's sizes.
TEST(NoiseFilter, FullMaskKeepsTheInterior) {
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (auto [w, h] : {std::pair{320, 240}, std::pair{352, 288}, std::pair{131, 3}}) {
      const std::vector<uint8_t> out = Filter(std::vector<uint8_t>(size_t(w) * h, 0xFF), w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
          ASSERT_EQ(out[size_t(y) * w + x], border ? 0x00 : 0xFF) << w << "x" << h << " at " << x << "," << y;
        }
      }
    }
  }
}

// Bytes other than 0x00 and 0xFF are summed as signed bytes: positive sums
// of five or more give 1.
TEST(NoiseFilter, SignedSums) {
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    std::vector<uint8_t> ones(size_t{200} * 5, 1);
    const std::vector<uint8_t> out = Filter(ones, 200, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 200; ++x)
        ASSERT_EQ(out[y * 200 + x], (x == 0 || y == 0 || x == 199 || y == 4) ? 0 : 1) << x << "," << y;
    // 0x7F everywhere but one 0x80: each window sums far above 5 or, around
    // the 0x80 (-128), far below -5.
    std::vector<uint8_t> mixed(size_t{200} * 5, 0x7F);
    mixed[2 * 200 + 100] = 0x80;
    std::vector<uint8_t> ref = mixed;
    visionref::Vote(ref.data(), 200, 5);
    EXPECT_EQ(Filter(mixed, 200, 5), ref);
  }
}

// Masks narrower or lower than three pixels (or without a buffer) are
// queued untouched.
TEST(NoiseFilter, TooSmallMasksPassUntouched) {
  for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{1, 1}, std::pair{0, 9}, std::pair{9, 0},
                      std::pair{-3, -3}, std::pair{200, 2}, std::pair{2, 200}}) {
    const size_t n = w > 0 && h > 0 ? size_t(w) * h : 4;
    std::vector<uint8_t> mask(n, 0xFF);
    VideoFrame frame{1, PF_RGB565, w, h, nullptr, mask.data()};
    CNoiseFilter filter;
    hvtest::TestSink sink;
    filter.Link(&sink);
    EXPECT_EQ(filter.Receive(&frame), 1);
    filter.Run();
    EXPECT_EQ(sink.frames, 1);
    EXPECT_EQ(mask, std::vector<uint8_t>(n, 0xFF)) << w << "x" << h;
  }
  VideoFrame noBuffer{1, PF_RGB565, 8, 8, nullptr, nullptr};
  CNoiseFilter filter;
  EXPECT_EQ(filter.Receive(&noBuffer), 1);
}

TEST(NoiseFilter, QueuesLikeAFilter) {
  CNoiseFilter filter;
  hvtest::TestSink sink;
  filter.Link(&sink);
  EXPECT_EQ(filter.Start(), 1);
  EXPECT_EQ(filter.HasWork(), 0);
  std::vector<uint8_t> mask(9, 0);
  VideoFrame frame{1, PF_RGB565, 3, 3, nullptr, mask.data()};
  for (int i = 0; i < 19; ++i) ASSERT_EQ(filter.Receive(&frame), 1) << i;
  EXPECT_EQ(filter.CanAccept(), 0);
  EXPECT_EQ(filter.Receive(&frame), 0);
  EXPECT_EQ(filter.HasWork(), 1);
  filter.Run();
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(filter.CanAccept(), 1);
}

struct Size {
  int w, h;
};

// Random masks against the reference: structured 0x00/0xFF masks like a
// detector's, dense and sparse noise, arbitrary bytes, and 0x00/0xFF masks
// with a single other byte somewhere, over the saver's sizes, sizes at the
// limits of the wide forms (128/129 and 256/257 columns) and small odd ones.
TEST(NoiseFilter, RandomMasksMatchTheReference) {
  std::mt19937 rng(53);
  const Size large[] = {{320, 240}, {352, 288}, {385, 289}};
  const Size small[] = {{3, 3},    {3, 4},   {4, 3},   {5, 5},   {17, 9},   {64, 3},  {128, 5},
                        {129, 3},  {129, 4}, {130, 7}, {191, 5}, {256, 4},  {257, 3}, {258, 5},
                        {300, 11}, {511, 6}, {512, 3}, {513, 4}, {200, 64}, {720, 9}};
  auto check = [&](const std::vector<uint8_t>& mask, const Size& s, const char* kind, VisionLevel level) {
    std::vector<uint8_t> ref = mask;
    visionref::Vote(ref.data(), s.w, s.h);
    const std::vector<uint8_t> out = Filter(mask, s.w, s.h);
    ASSERT_EQ(out, ref) << kind << " " << s.w << "x" << s.h << " at " << visiontest::LevelName(level);
  };
  auto masks = [&](const Size& s, VisionLevel level) {
    const size_t n = size_t(s.w) * s.h;
    std::vector<uint8_t> m(n);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    visiontest::FillMotionMask(rng, m.data(), s.w, s.h, 0.02 * u(rng), 1 + static_cast<int>(rng() % 4));
    check(m, s, "motion", level);
    const uint32_t cut = static_cast<uint32_t>(u(rng) * 4294967295.0);
    for (auto& b : m) b = rng() < cut ? 0xFF : 0x00;
    check(m, s, "noise", level);
    for (auto& b : m) b = (rng() & 1) ? 0xFF : 0x00;
    const size_t at[] = {0, n - 1, n / 2, rng() % n};
    m[at[rng() % 4]] = static_cast<uint8_t>(1 + rng() % 254);
    check(m, s, "one foreign byte", level);
    visiontest::FillRandom(rng, m);
    check(m, s, "arbitrary", level);
    for (auto& b : m) b = static_cast<uint8_t>(static_cast<int>(rng() % 5) - 2);
    check(m, s, "small signed values", level);
  };
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (int round = 0; round < 4 / visiontest::kScale + 1; ++round)
      for (const Size& s : large) masks(s, level);
    for (int round = 0; round < 40 / visiontest::kScale; ++round)
      for (const Size& s : small) masks(s, level);
  }
  // Larger than the fast vote's scratch: the plain vote.
  std::vector<uint8_t> big(size_t{800} * 600);
  visiontest::FillMotionMask(rng, big.data(), 800, 600, 0.01, 3);
  check(big, Size{800, 600}, "beyond the scratch", GetVisionLevel());
}

}  // namespace
