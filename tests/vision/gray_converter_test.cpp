/*
 * Checks the gray converter's pixel arithmetic, first against values worked out by hand, then
 * against the reference converter on exhaustive and random input. Frames mostly go straight to
 * OnReceive, and the results are read from the frame's intensity buffer. The value comparisons
 * repeat at each level that visiontest::Levels() yields, so all those kernels must produce the
 * same bytes. A test that replaces a frame's pixel vector must also set the frame's raw pixels
 * pointer again.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "support/test_elements.h"
#include "vision/gray_converter.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

using visiontest::Frame;
using visiontest::LevelScope;

// One pixel through a converter of the given mode.
uint8_t ConvertOne(int32_t mode, PixelFormatType format, std::vector<uint8_t> bytes) {
  Frame f(format, 1, 1);
  f.pixels = std::move(bytes);
  // The move gives f.pixels another buffer, so the raw pointer must be set again or the converter
  // would read the released one.
  f->pixels = f.pixels.data();
  CGrayConverter converter(mode);
  converter.OnReceive(f.get());
  return f.intensity[0];
}

// Low byte first, the order in which the tests store 16-bit pixels: 0x7FFF becomes FF 7F.
std::vector<uint8_t> Word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
uint16_t W555(unsigned r, unsigned g, unsigned b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
// Green has six bits here, so g6 runs to 63. Neither helper masks its arguments, so a larger value
// would spill into the neighbouring field.
uint16_t W565(unsigned r, unsigned g6, unsigned b) { return static_cast<uint16_t>(r << 11 | g6 << 5 | b); }

// Luminance counts green twice: white 5-5-5 gives (31 + 2 * 31 + 31) * 2 = 248. 24-bit channels
// lose their two low bits before the sum, so 0x40 0x80 0xC0 gives 16 + 2 * 32 + 48 = 128. An
// excess mode subtracts half of each other channel, rounded down, and gives 0 unless its own
// channel is strictly the largest.
TEST(GrayConverter, WorkedValuesAndEdgeCases) {
  struct Case {
    const char* what;
    int32_t mode;
    PixelFormatType format;
    std::vector<uint8_t> bytes;
    uint8_t expected;
  };
  // 24-bit bytes are listed blue, green, red. The zero results for ties depend on the strict
  // comparison: grey 9 - 4 - 4 would otherwise leave 1, and 20 - 3 - 10 would leave 7.
  const Case cases[] = {
      {"white 5-5-5", Luminance, PF_RGB555, Word(0x7FFF), 248},
      {"white 5-5-5, bit 15 set", Luminance, PF_RGB555, Word(0xFFFF), 248},
      {"white 5-6-5", Luminance, PF_RGB565, Word(0xFFFF), 248},
      {"24-bit 0x40 0x80 0xC0", Luminance, PF_RGB24, {0x40, 0x80, 0xC0}, 128},
      {"24-bit white", Luminance, PF_RGB24, {255, 255, 255}, 252},
      {"24-bit (3, 3, 3): shifted before the sum", Luminance, PF_RGB24, {3, 3, 3}, 0},
      {"5-5-5 green only", Luminance, PF_RGB555, Word(W555(0, 31, 0)), 124},
      {"5-6-5 red only", Luminance, PF_RGB565, Word(W565(31, 0, 0)), 62},
      {"blue excess 31-5-2", BlueExcess, PF_RGB555, Word(W555(4, 10, 31)), 24},
      {"green excess of the same pixel", GreenExcess, PF_RGB555, Word(W555(4, 10, 31)), 0},
      {"blue equals the larger other: strict", BlueExcess, PF_RGB555, Word(W555(20, 7, 20)), 0},
      {"grey has no excess", BlueExcess, PF_RGB555, Word(W555(9, 9, 9)), 0},
      {"grey has no green excess", GreenExcess, PF_RGB24, {77, 77, 77}, 0},
      {"green excess 5-6-5: 30 - 3 - 1", GreenExcess, PF_RGB565, Word(W565(7, 60, 3)), 26},
      {"blue excess 24-bit: 255 - 100 - 50", BlueExcess, PF_RGB24, {255, 200, 100}, 105},
      {"green excess 24-bit", GreenExcess, PF_RGB24, {10, 200, 199}, 200 - 99 - 5},
      {"mode 7 converts as Luminance", 7, PF_RGB555, Word(0x7FFF), 248},
      {"mode -1 converts as Luminance", -1, PF_RGB24, {0x40, 0x80, 0xC0}, 128},
  };
  for (VisionLevel level : visiontest::Levels()) {
    LevelScope scope(level);
    for (const Case& c : cases) {
      EXPECT_EQ(ConvertOne(c.mode, c.format, c.bytes), c.expected) << c.what << " at " << visiontest::LevelName(level);
    }
  }
}

// Every 16-bit word, in every mode, with runs long enough for the wide
// kernels: the element gives what the reference gives, and bit 5 of 5-6-5
// (the low green bit) never changes a result.
TEST(GrayConverter, EveryWordOfBothSixteenBitFormats) {
  for (PixelFormatType format : {PF_RGB555, PF_RGB565}) {
    // 256 x 256 gives one pixel per 16-bit value, so the pixel index equals the word stored there
    // and intensity[v] is the result for word v.
    Frame f(format, 256, 256);
    for (uint32_t v = 0; v < 65536; ++v) {
      f.pixels[size_t{2} * v] = static_cast<uint8_t>(v);
      f.pixels[2 * v + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (int32_t mode : {0, 1, 2}) {
      Frame ref(format, 256, 256);
      ref.pixels = f.pixels;
      ref->pixels = ref.pixels.data();
      ASSERT_EQ(visionref::Convert(mode, ref.frame), 1);
      for (VisionLevel level : visiontest::Levels()) {
        LevelScope scope(level);
        // Wipes the previous level's correct answer, so that a kernel which skips pixels cannot
        // pass on old bytes.
        std::fill(f.intensity.begin(), f.intensity.end(), 0x5A);
        CGrayConverter(mode).OnReceive(f.get());
        ASSERT_EQ(f.intensity, ref.intensity)
            << "mode " << mode << " format " << format << " at " << visiontest::LevelName(level);
      }
      if (format == PF_RGB565) {
        // Looking at the reference is enough, since the element has just been found equal to it.
        // Flipping bit 5 pairs words such as 0x0000 and 0x0020.
        for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(ref.intensity[v], ref.intensity[v ^ 0x20]) << v;
      }
    }
  }
}

// Random frames of every format and mode and of many sizes (the odd ones
// exercise the ends of the wide loops), at every kernel level.
TEST(GrayConverter, RandomFramesMatchTheReference) {
  std::mt19937 rng(51);
  const std::pair<int, int> large[] = {{320, 240}, {352, 288}};
  const std::pair<int, int> small[] = {{1, 1},  {3, 3},  {17, 1},  {5, 7},  {33, 2},
                                       {35, 1}, {1, 67}, {13, 11}, {99, 3}, {129, 5}};
  std::vector<std::pair<int, int>> sizes;
  // The + 1 keeps at least one round of large frames at any scale: a kScale of 1 gives four
  // rounds, one above 3 gives a single round.
  for (int round = 0; round < 3 / visiontest::kScale + 1; ++round)
    sizes.insert(sizes.end(), std::begin(large), std::end(large));
  for (int round = 0; round < 40 / visiontest::kScale; ++round)
    sizes.insert(sizes.end(), std::begin(small), std::end(small));
  {
    for (const auto& [w, h] : sizes) {
      for (PixelFormatType format : {PF_RGB555, PF_RGB565, PF_RGB24}) {
        Frame f(format, w, h);
        visiontest::FillRandom(rng, f.pixels);
        // Mode 5 lies outside the range 0 to 2 and must still match what the reference gives for
        // it.
        for (int32_t mode : {0, 1, 2, 5}) {
          Frame ref(format, w, h);
          ref.pixels = f.pixels;
          ref->pixels = ref.pixels.data();
          visionref::Convert(mode, ref.frame);
          for (VisionLevel level : visiontest::Levels()) {
            LevelScope scope(level);
            visiontest::FillRandom(rng, f.intensity);
            CGrayConverter(mode).OnReceive(f.get());
            ASSERT_EQ(f.intensity, ref.intensity)
                << w << "x" << h << " format " << format << " mode " << mode << " at " << visiontest::LevelName(level);
          }
        }
      }
    }
  }
}

// Frames the converter has no routine for keep their intensity bytes and
// still travel on; so do frames without buffers or of no size.
TEST(GrayConverter, OtherFormatsAndEmptyFramesPassUntouched) {
  for (PixelFormatType format :
       {PF_NONE, PF_RGB8, PF_RESERVED4, PF_RESERVED5, PF_RGB32, PF_YV12, PF_I420, PF_IYUV, PF_RGB4, PF_RGB6,
        static_cast<PixelFormatType>(13), static_cast<PixelFormatType>(-1)}) {
    Frame f(PF_RGB32, 8, 4);
    f->format = format;
    std::fill(f.pixels.begin(), f.pixels.end(), 0xFF);
    std::fill(f.intensity.begin(), f.intensity.end(), 0x33);
    CGrayConverter converter(Luminance);
    hvtest::TestSink sink;
    converter.Link(&sink);
    // Goes through Receive and Run instead of OnReceive, because the frame must also arrive at the
    // linked sink, exactly once.
    EXPECT_EQ(converter.Receive(f.get()), 1);
    converter.Run();
    EXPECT_EQ(sink.frames, 1) << format;
    EXPECT_EQ(f.intensity, std::vector<uint8_t>(32, 0x33)) << format;
  }
  struct Bad {
    int32_t w, h;
    bool pixels, intensity;
  };
  for (const Bad& b : {Bad{0, 5, true, true}, Bad{5, 0, true, true}, Bad{-3, 4, true, true}, Bad{4, 4, false, true},
                       Bad{4, 4, true, false}}) {
    // Sized for the largest case: 4 x 4 pixels take 32 pixel bytes and 16 intensity bytes. With a
    // null intensity pointer the comparison holds by itself, and the case shows only that nothing
    // is written through null.
    std::vector<uint8_t> px(64, 0xFF), in(16, 0x33);
    VideoFrame frame{1, PF_RGB555, b.w, b.h, b.pixels ? px.data() : nullptr, b.intensity ? in.data() : nullptr};
    CGrayConverter(Luminance).OnReceive(&frame);
    EXPECT_EQ(in, std::vector<uint8_t>(16, 0x33)) << b.w << "x" << b.h;
  }
}

// Conversion may only read the pixel buffer, so a copy taken beforehand is compared after the run.
TEST(GrayConverter, KeepsItsModeAndLeavesThePixels) {
  Frame f(PF_RGB24, 40, 3);
  std::mt19937 rng(3);
  visiontest::FillRandom(rng, f.pixels);
  const std::vector<uint8_t> before = f.pixels;
  CGrayConverter converter(GreenExcess);
  EXPECT_EQ(converter.GetMode(), GreenExcess);
  EXPECT_EQ(converter.Start(), 1);
  converter.OnReceive(f.get());
  EXPECT_EQ(f.pixels, before);
}

}  // namespace
