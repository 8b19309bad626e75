// The 4:2:0 conversion's vector forms against the portable per-pixel loop:
// the same bytes for every size, output form and level, every colour of the
// same-size path, and the frames a clip plug-in delivers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/yuv_convert.h"
#include "common/yuv_kernels.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "plugin_loader.h"
#include "support/test_support.h"
#include "yuv_levels.h"

namespace {

constexpr PixelFormatType kForms[] = {PF_RGB555, PF_RGB565, PF_RGB24};

const char* FormName(PixelFormatType f) { return f == PF_RGB555 ? "555" : f == PF_RGB565 ? "565" : "24-bit"; }

using yuvtest::Level;
using yuvtest::LevelName;

// The levels above the plain loop that this processor runs.
std::vector<YuvLevel> FastLevels() { return yuvtest::Levels(false); }

// Three planes, each in a buffer of exactly its size, so that the sanitizers
// see any read beyond one.
struct Planes {
  int32_t width, height;
  std::vector<uint8_t> y, u, v;
};

// Noise with runs of the extremes, so that every clamp is met.
Planes Noise(int32_t width, int32_t height, uint32_t seed) {
  Planes p{width, height, {}, {}, {}};
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    const uint32_t r = state >> 24;
    return static_cast<uint8_t>((state >> 20 & 15) == 0 ? ((r & 1) != 0 ? 255 : 0) : r);
  };
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  p.y.resize(static_cast<size_t>(width) * height);
  p.u.resize(chroma);
  p.v.resize(chroma);
  for (auto* plane : {&p.y, &p.u, &p.v})
    for (uint8_t& b : *plane) b = next();
  return p;
}

std::vector<uint8_t> Convert(const Planes& p, int32_t outWidth, int32_t outHeight, PixelFormatType form,
                             YuvLevel level) {
  Level use(level);
  std::vector<uint8_t> pixels(static_cast<size_t>(outWidth) * outHeight * (form == PF_RGB24 ? 3 : 2));
  std::vector<uint8_t> intensity(static_cast<size_t>(outWidth) * outHeight);
  VideoFrame frame{1, form, outWidth, outHeight, pixels.data(), intensity.data()};
  YuvScaler scaler;
  if (!scaler.Prepare(p.width, p.height, outWidth, outHeight)) return {};
  scaler.Convert(p.y.data(), p.u.data(), p.v.data(), &frame);
  return pixels;
}

// Where two conversions first differ, for the message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " for " + std::to_string(b[i]);
  }
  return "none";
}

struct SizeCase {
  int32_t width, height, outWidth, outHeight;
};

// Same sizes (odd and tiny ones included), the saver's scalings, up and
// down by odd ratios, halvings of one or both sides, and reductions beyond
// a factor of two, which sample differently in the AVX2 form.
const SizeCase kSizes[] = {
    {2, 2, 2, 2},          {1, 1, 1, 1},         {3, 3, 3, 3},         {17, 9, 17, 9},       {33, 5, 33, 5},
    {31, 17, 31, 17},      {320, 240, 320, 240}, {352, 288, 352, 288}, {640, 480, 320, 240}, {320, 240, 352, 288},
    {176, 144, 352, 288},  {160, 120, 320, 240}, {80, 60, 320, 240},   {2, 2, 320, 240},     {1, 1, 5, 3},
    {33, 17, 45, 23},      {15, 7, 31, 13},      {349, 281, 320, 240}, {320, 240, 17, 9},    {700, 500, 320, 240},
    {1280, 720, 320, 240}, {641, 479, 319, 241}, {64, 34, 32, 17},     {98, 20, 49, 10},     {64, 30, 32, 45},
    {40, 64, 75, 32},
};

TEST(YuvKernels, EveryLevelGivesThePlainBytesAtEverySizeAndForm) {
  if (FastLevels().empty()) GTEST_SKIP() << "only the plain loop here";
  uint32_t seed = 1;
  for (const SizeCase& s : kSizes) {
    const Planes p = Noise(s.width, s.height, seed++);
    for (PixelFormatType form : kForms) {
      const std::vector<uint8_t> plain = Convert(p, s.outWidth, s.outHeight, form, kYuvPlain);
      ASSERT_FALSE(plain.empty());
      for (YuvLevel level : FastLevels()) {
        const std::vector<uint8_t> fast = Convert(p, s.outWidth, s.outHeight, form, level);
        EXPECT_TRUE(fast == plain) << s.width << "x" << s.height << " -> " << s.outWidth << "x" << s.outHeight << " "
                                   << FormName(form) << " " << LevelName(level) << ": " << FirstDifference(fast, plain);
      }
    }
  }
}

// The reductions of the table take both ways of sampling a row.
TEST(YuvKernels, TheSizesCoverWindowedAndGatheredTaps) {
  bool windowed = false, gathered = false;
  for (const SizeCase& s : kSizes) {
    if (s.width == s.outWidth) continue;
    std::vector<ResampleTap> taps(static_cast<size_t>(s.outWidth));
    ResampleTaps(taps.data(), s.outWidth, s.width);
    RowTaps row;
    ASSERT_TRUE(row.Prepare(taps.data(), s.outWidth, s.width));
    (row.Windowed() ? windowed : gathered) = true;
  }
  EXPECT_TRUE(windowed);
  EXPECT_TRUE(gathered);
}

// Every (y, u, v) through the same-size path once, in 256 pictures of
// 512 x 128 (one per u): chroma sample (cx, cy) holds v = cx, and its four
// luma samples the values 4 cy .. 4 cy + 3.
TEST(YuvKernels, EveryColourOfTheSameSizePath) {
  if (FastLevels().empty()) GTEST_SKIP() << "only the plain loop here";
  constexpr int32_t w = 512, h = 128;
  Planes p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h), std::vector<uint8_t>(w / 2 * h / 2),
           std::vector<uint8_t>(w / 2 * h / 2)};
  for (int32_t row = 0; row < h; ++row)
    for (int32_t x = 0; x < w; ++x) p.y[row * w + x] = static_cast<uint8_t>(row / 2 * 4 + row % 2 * 2 + x % 2);
  for (int32_t c = 0; c < w / 2 * h / 2; ++c) p.v[c] = static_cast<uint8_t>(c % (w / 2));
  for (int u = 0; u < 256; ++u) {
    std::fill(p.u.begin(), p.u.end(), static_cast<uint8_t>(u));
    const std::vector<uint8_t> plain = Convert(p, w, h, PF_RGB24, kYuvPlain);
    for (YuvLevel level : FastLevels()) {
      const std::vector<uint8_t> fast = Convert(p, w, h, PF_RGB24, level);
      ASSERT_TRUE(fast == plain) << "u " << u << " " << LevelName(level) << ": " << FirstDifference(fast, plain);
    }
  }
}

TEST(YuvKernels, PlanesBackToBackAreThePlanesApart) {
  const Planes p = Noise(35, 21, 7);
  std::vector<uint8_t> planes(p.y);
  planes.insert(planes.end(), p.u.begin(), p.u.end());
  planes.insert(planes.end(), p.v.begin(), p.v.end());
  for (const SizeCase& s : {SizeCase{35, 21, 35, 21}, SizeCase{35, 21, 64, 48}}) {
    std::vector<uint8_t> pixels(static_cast<size_t>(s.outWidth) * s.outHeight * 2), mask(pixels.size() / 2);
    VideoFrame frame{1, PF_RGB565, s.outWidth, s.outHeight, pixels.data(), mask.data()};
    YuvScaler scaler;
    ASSERT_TRUE(scaler.Prepare(s.width, s.height, s.outWidth, s.outHeight));
    scaler.Convert(planes.data(), &frame);
    EXPECT_TRUE(pixels == Convert(p, s.outWidth, s.outHeight, PF_RGB565, GetYuvLevel())) << s.outWidth;
  }
}

TEST(YuvKernels, TheLevelIsLoweredToWhatRuns) {
  const YuvLevel before = GetYuvLevel();
  EXPECT_EQ(before, SupportedYuvLevel());
  EXPECT_EQ(SetYuvLevel(static_cast<YuvLevel>(99)), SupportedYuvLevel());
  EXPECT_EQ(SetYuvLevel(static_cast<YuvLevel>(-3)), kYuvPlain);
  EXPECT_EQ(GetYuvLevel(), kYuvPlain);
  SetYuvLevel(before);
#if defined(__SSE2__)
  EXPECT_GE(SupportedYuvLevel(), kYuvSse2);
#endif
}

// A frame's bytes are what the scaler's own parts say whatever the picture
// holds: a wrong size or format leaves the frame alone.
TEST(YuvKernels, AFrameOfAnotherSizeOrFormIsLeftAlone) {
  const Planes p = Noise(32, 16, 3);
  for (YuvLevel level : {kYuvPlain, SupportedYuvLevel()}) {
    Level use(level);
    YuvScaler scaler;
    ASSERT_TRUE(scaler.Prepare(32, 16, 64, 32));
    for (const VideoFrame& shape :
         {VideoFrame{1, PF_RGB565, 32, 16, nullptr, nullptr}, VideoFrame{1, PF_RGB32, 64, 32, nullptr, nullptr}}) {
      std::vector<uint8_t> pixels(size_t{64} * 32 * 4, 0xA5), mask(size_t{64} * 32);
      VideoFrame frame = shape;
      frame.pixels = pixels.data();
      frame.intensity = mask.data();
      scaler.Convert(p.y.data(), p.u.data(), p.v.data(), &frame);
      EXPECT_EQ(pixels, std::vector<uint8_t>(size_t{64} * 32 * 4, 0xA5)) << LevelName(level);
    }
  }
}

// The clip plug-in, loaded as the video source loads it, delivers the
// plain loop's bytes at the saver's sizes and forms.
class ClipConversion : public testing::Test {
 protected:
  void SetUp() override {
    os::headless::FakeClock::Install();
    os::headless::FakeClock::SetMilliseconds(5000);
    ASSERT_TRUE(plugin.ok()) << plugin.path();
  }
  void TearDown() override {
    os::PutEnvironment("HV_CLIP_FILE=");
    os::headless::FakeClock::Uninstall();
  }

  hvtest::PluginLibrary plugin{HV_CLIP_PLUGIN};
  hvtest::ScratchDir dir;
};

TEST_F(ClipConversion, FramesAreThePlainConversionOfTheClip) {
  const SizeCase cases[] = {{320, 240, 320, 240}, {352, 288, 352, 288}, {640, 480, 320, 240}, {33, 17, 320, 240}};
  uint32_t seed = 40;
  for (const SizeCase& s : cases) {
    const Planes p = Noise(s.width, s.height, seed++);
    const std::string header = "YUV4MPEG2 W" + std::to_string(s.width) + " H" + std::to_string(s.height) +
                               " F15:1 Ip A1:1 C420jpeg\nFRAME\n";
    std::vector<uint8_t> clip(header.begin(), header.end());
    for (const auto* plane : {&p.y, &p.u, &p.v}) clip.insert(clip.end(), plane->begin(), plane->end());
    const std::string path = dir.File("clip" + std::to_string(seed) + ".y4m");
    ASSERT_TRUE(hvtest::WriteBytes(path, clip));
    ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + path).c_str()));
    for (PixelFormatType form : kForms) {
      const auto& api = plugin.api();
      VideoDeviceHandle device = 0;
      ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
      const VideoFormatBlock format = hvtest::Format(form, s.outWidth, s.outHeight, 15);
      ASSERT_EQ(api.Start(device, &format), 0);
      VideoFrame* f = nullptr;
      ASSERT_EQ(api.GetFrame(device, &f), 0);
      const std::vector<uint8_t> expected = Convert(p, s.outWidth, s.outHeight, form, kYuvPlain);
      const std::vector<uint8_t> got(f->pixels, f->pixels + expected.size());
      EXPECT_TRUE(got == expected) << s.width << "x" << s.height << " -> " << s.outWidth << "x" << s.outHeight << " "
                                   << FormName(form) << ": " << FirstDifference(got, expected);
      f->refCount = 0;
      api.Stop(device);
      api.Close(device);
    }
  }
}

}  // namespace
