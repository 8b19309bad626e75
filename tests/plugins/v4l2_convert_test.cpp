// HVCapVideo's (V4L2) conversions against the plain reference: YUYV and
// MJPEG pictures of the fake camera into every screen form, at the size of
// the picture and scaled, bit for bit; MJPEG frames without Huffman tables
// as well as with them, near the picture that was encoded.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/yuv_kernels.h"
#include "v4l2/mjpeg_decoder.h"
#include "v4l2/yuv_picture.h"
#include "v4l2_fake_pictures.h"
#include "v4l2_reference.h"
#include "yuv_levels.h"

namespace {

using v4l2video::MjpegDecoder;
using v4l2video::YuvConverter;
using v4l2video::YuvPlanes;
using v4l2video::YuvRange;
using v4l2video::YuyvPlanes;

// Holds for the three screen forms only, since anything but PF_RGB24 counts as two bytes a pixel.
int Bytes(PixelFormatType f) { return f == PF_RGB24 ? 3 : 2; }

struct Frame {
  Frame(PixelFormatType format, int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height * Bytes(format), 0xA5), frame{0,      format,  width,
                                                                                 height, nullptr, nullptr} {
    frame.pixels = pixels.data();
  }
  std::vector<uint8_t> pixels;
  VideoFrame frame;
};

const char* Name(PixelFormatType f) { return f == PF_RGB555 ? "5-5-5" : f == PF_RGB565 ? "5-6-5" : "24-bit"; }

// The picture's size first, then the size of the frame it is scaled to. The two directions scale
// independently: {640, 480, 352, 288} shrinks by about 1.82 across and 1.67 down.
struct Sizes {
  int32_t width, height, outWidth, outHeight;
};

// The camera sizes of the capture sizes the saver asks for, and the two windows.
const Sizes kSizes[] = {
    {320, 240, 320, 240},                        // as it is
    {352, 288, 352, 288}, {160, 120, 320, 240},  // up
    {176, 144, 352, 288}, {640, 480, 320, 240},  // down: a camera without the small size
    {640, 480, 352, 288},                        // and another aspect
    {6, 4, 3, 5},                                // odd, tiny
};

// Runs at whatever YUV level is in force; the levels are compared further down. The widths in
// kSizes are even, so width * 2 bytes hold whole four-byte YUYV pairs. An odd width added there
// would need its stride rounded up to a whole pair, as the next test does it.
TEST(V4l2Convert, YuyvAsTheReferenceInEveryFormAndSize) {
  std::mt19937 random(7);
  for (const Sizes& s : kSizes) {
    for (uint32_t padding : {0u, 24u}) {
      const int32_t stride = s.width * 2 + static_cast<int32_t>(padding);
      // The camera's picture, and one of noise that reaches every corner of the colour formulas.
      std::vector<uint8_t> noise(static_cast<size_t>(stride) * s.height);
      // The generator starts from a fixed seed, so a failure comes back with the same bytes on the
      // next run.
      for (auto& b : noise) b = static_cast<uint8_t>(random());
      const std::vector<uint8_t> pictures[] = {
          fakecam::ToYuyv(fakecam::PictureRgb(3, s.width, s.height), s.width, s.height, stride), noise};
      for (const std::vector<uint8_t>& yuyv : pictures) {
        for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
          for (YuvRange range : {YuvRange::kLimited, YuvRange::kFull}) {
            SCOPED_TRACE(testing::Message()
                         << s.width << "x" << s.height << " -> " << s.outWidth << "x" << s.outHeight << " " << Name(out)
                         << (range == YuvRange::kFull ? " full" : " limited") << " padding " << padding);
            YuvConverter converter;
            // YUYV shares one U and one V between two neighbouring pixels but carries them on
            // every row, hence chroma of half the width, rounded up, and the full height.
            ASSERT_TRUE(
                converter.Prepare(s.width, s.height, (s.width + 1) / 2, s.height, out, s.outWidth, s.outHeight));
            Frame f(out, s.outWidth, s.outHeight);
            ASSERT_TRUE(converter.Convert(YuyvPlanes(yuyv.data(), stride), range, &f.frame));
            EXPECT_EQ(f.pixels, v4l2test::ReferenceYuyv(yuyv, s.width, s.height, stride, range == YuvRange::kFull, out,
                                                        s.outWidth, s.outHeight));
          }
        }
      }
    }
  }
}

using yuvtest::Level;
using yuvtest::LevelName;
using yuvtest::Levels;

// Moves the caller's generator on, so successive calls give different bytes while the whole
// sequence repeats from run to run. Adding or dropping a call changes the noise of the cases after
// it.
std::vector<uint8_t> Noise(std::mt19937* random, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>((*random)());
  return bytes;
}

// Sizes at which the rows take every path of the kernels: one pixel, two,
// odd widths around the vector widths (tails of 1..15), the usual camera
// sizes, halvings (even and odd), enlargements and odd factors.
const Sizes kLevelSizes[] = {
    {1, 1, 1, 1},   {2, 2, 2, 2},         {3, 5, 3, 5},         {17, 3, 17, 3},       {33, 4, 33, 4},
    {47, 9, 47, 9}, {320, 240, 320, 240}, {640, 480, 320, 240}, {63, 17, 31, 8},      {66, 10, 33, 5},
    {2, 2, 1, 1},   {37, 11, 19, 6},      {21, 7, 50, 13},      {160, 120, 320, 240}, {640, 480, 352, 288},
};

// The reference is worked out once for each form and range, and one prepared converter then serves
// the levels in turn. As Prepare comes before the level is chosen, this also requires that a
// converter isn't tied to the level in force when it was prepared.
TEST(V4l2Convert, YuyvAtEveryLevelAsTheReference) {
  std::mt19937 random(11);
  for (const Sizes& s : kLevelSizes) {
    // Rows of whole pairs, and rows with some slack after them.
    const int32_t pairs = (s.width + 1) / 2;
    for (int32_t slack : {0, 12}) {
      // An odd width still takes a whole last pair: 37 pixels make 19 pairs, so rows are 76 bytes
      // apart, or 88 with the slack.
      const int32_t stride = 4 * pairs + slack;
      const std::vector<uint8_t> yuyv = Noise(&random, static_cast<size_t>(stride) * s.height);
      for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
        for (YuvRange range : {YuvRange::kLimited, YuvRange::kFull}) {
          const std::vector<uint8_t> reference = v4l2test::ReferenceYuyv(
              yuyv, s.width, s.height, stride, range == YuvRange::kFull, out, s.outWidth, s.outHeight);
          YuvConverter converter;
          ASSERT_TRUE(converter.Prepare(s.width, s.height, pairs, s.height, out, s.outWidth, s.outHeight));
          for (YuvLevel level : Levels()) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " -> " << s.outWidth << "x" << s.outHeight
                                            << " " << Name(out) << (range == YuvRange::kFull ? " full" : " limited")
                                            << " slack " << slack << " " << LevelName(level));
            Level use(level);
            // A new frame for each level: a pixel the kernel skips stays 0xA5 and shows up, where
            // a reused buffer would still hold the right value from the level before.
            Frame f(out, s.outWidth, s.outHeight);
            ASSERT_TRUE(converter.Convert(YuyvPlanes(yuyv.data(), stride), range, &f.frame));
            ASSERT_EQ(f.pixels, reference);
          }
        }
      }
    }
  }
}

// Turns a luma size into the chroma size of one JPEG subsampling, width and height apart. A
// picture of 37x11 has chroma of 19x6 as 4:2:0 and of 10x11 as 4:1:1.
struct Subsampling {
  const char* name;
  int32_t (*width)(int32_t), (*height)(int32_t);
};
int32_t Whole(int32_t n) { return n; }
// Rounded up, like Quarter, so that the last column or row of an odd size has a chroma sample too,
// and a size of 1 stays 1 instead of becoming 0.
int32_t Half(int32_t n) { return (n + 1) / 2; }
int32_t Quarter(int32_t n) { return (n + 3) / 4; }

// The chroma sizes a decoded picture can have, in turn on one converter.
const Subsampling kSubsamplings[] = {
    {"4:2:2", Half, Whole},    {"4:2:0", Half, Half},  {"4:4:4", Whole, Whole},
    {"4:1:1", Quarter, Whole}, {"4:4:0", Whole, Half},
};

// Covers separate Y, U and V planes as a JPEG decoder delivers them. The converter is prepared
// once for each size and form, then changes its chroma size, range and level between pictures, so
// anything left over from an earlier setting would show as a difference from the reference.
TEST(V4l2Convert, PlanesAtEveryLevelAsTheReference) {
  std::mt19937 random(13);
  for (const Sizes& s : kLevelSizes) {
    // Planes in buffers of their own, rows apart by more than their samples.
    const int32_t yStride = s.width + 3, cStride = s.width + 1;
    const std::vector<uint8_t> y = Noise(&random, static_cast<size_t>(yStride) * s.height);
    for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
      // One converter for every level (chosen picture by picture) and chroma size.
      YuvConverter converter;
      // Prepared with chroma as large as the luma, the largest of the subsamplings, so that each
      // SetChromaSize below stays within what was prepared.
      ASSERT_TRUE(converter.Prepare(s.width, s.height, s.width, s.height, out, s.outWidth, s.outHeight));
      for (const Subsampling& sub : kSubsamplings) {
        const int32_t cw = sub.width(s.width), ch = sub.height(s.height);
        // Seeded from the chroma size, so the chroma noise depends on that size alone and leaves
        // the luma generator where it was. For a 1x1 picture the five subsamplings all come to 1x1
        // and get the same planes.
        std::mt19937 chroma(static_cast<uint32_t>(cw * 7919 + ch));
        // The buffer ends at the last sample of the last row, with no gap after it: 17x3 as 4:2:2
        // has 9x3 samples in rows 18 apart, so 18 * 2 + 9 = 45 bytes. A kernel that loads a full
        // vector at the end of that row would read outside the vector's memory.
        const std::vector<uint8_t> u = Noise(&chroma, static_cast<size_t>(cStride) * (ch - 1) + cw);
        const std::vector<uint8_t> v = Noise(&chroma, static_cast<size_t>(cStride) * (ch - 1) + cw);
        ASSERT_TRUE(converter.SetChromaSize(cw, ch));
        // Wraps a plane as a function of x and y, the shape ReferenceYuv takes its samples in. The
        // inner lambda keeps a reference to the plane, so the vector must outlive it, as y, u and
        // v do here.
        const auto at = [](const std::vector<uint8_t>& plane, int32_t stride) {
          return [&plane, stride](int32_t x, int32_t yy) { return plane[static_cast<size_t>(yy) * stride + x]; };
        };
        const YuvPlanes planes{y.data(), 1, yStride, u.data(), v.data(), 1, cStride};
        for (YuvRange range : {YuvRange::kLimited, YuvRange::kFull}) {
          const std::vector<uint8_t> reference = v4l2test::ReferenceYuv(
              at(y, yStride), at(u, cStride), at(v, cStride), s.width, s.height, cw, ch, range == YuvRange::kFull, out,
              s.outWidth, s.outHeight);
          for (YuvLevel level : Levels()) {
            SCOPED_TRACE(testing::Message()
                         << s.width << "x" << s.height << " -> " << s.outWidth << "x" << s.outHeight << " " << sub.name
                         << " " << Name(out) << (range == YuvRange::kFull ? " full" : " limited") << " "
                         << LevelName(level));
            Level use(level);
            Frame f(out, s.outWidth, s.outHeight);
            ASSERT_TRUE(converter.Convert(planes, range, &f.frame));
            ASSERT_EQ(f.pixels, reference);
          }
        }
      }
    }
  }
}

// Goes through all 256 * 256 * 256 combinations of Y, U and V. A picture of 256x256 holds each
// pair of Y and V once, and U is one value for the whole picture, changed from pass to pass. The
// yardstick is the plain level, not the reference, which the tests above compare with.
TEST(V4l2Convert, EveryFullRangeColourAtEveryLevel) {
  constexpr int32_t n = 256;
  constexpr size_t kColours = size_t{n} * n;
  std::vector<uint8_t> y(kColours), u(kColours), v(kColours);
  for (int32_t i = 0; i < n * n; ++i) {
    // Y runs along the row and V down the columns: i = 515 is column 3 of row 2, so Y is 3 and V
    // is 2.
    y[i] = static_cast<uint8_t>(i % n);
    v[i] = static_cast<uint8_t>(i / n);
  }
  const YuvPlanes planes{y.data(), 1, n, u.data(), v.data(), 1, n};
  YuvConverter converter;
  // Output and chroma have the size of the picture, so each pixel has chroma of its own and no
  // scaling drops or repeats a combination.
  ASSERT_TRUE(converter.Prepare(n, n, n, n, PF_RGB24, n, n));
  Frame plain(PF_RGB24, n, n), fast(PF_RGB24, n, n);
  for (int value = 0; value < 256; ++value) {
    std::fill(u.begin(), u.end(), static_cast<uint8_t>(value));
    {
      Level use(kYuvPlain);
      ASSERT_TRUE(converter.Convert(planes, YuvRange::kFull, &plain.frame));
    }
    for (YuvLevel level : Levels()) {
      Level use(level);
      ASSERT_TRUE(converter.Convert(planes, YuvRange::kFull, &fast.frame));
      ASSERT_TRUE(fast.pixels == plain.pixels) << "u " << value << " " << LevelName(level);
    }
  }
}

TEST(V4l2Convert, TheConverterRefusesWhatItWasNotPreparedFor) {
  YuvConverter converter;
  EXPECT_FALSE(converter.Prepare(320, 240, 160, 240, PF_RGB32, 320, 240)) << "not a screen form";
  EXPECT_FALSE(converter.Prepare(0, 240, 160, 240, PF_RGB565, 320, 240));
  EXPECT_FALSE(converter.Prepare(320, 240, 160, 240, PF_RGB565, 4097, 240));
  EXPECT_FALSE(converter.Prepare(320, 240, 321, 240, PF_RGB565, 320, 240)) << "chroma larger than luma";
  // The same converter that has just refused four times must accept a good request, so a failed
  // Prepare may not leave it unusable.
  ASSERT_TRUE(converter.Prepare(320, 240, 160, 240, PF_RGB565, 320, 240));
  EXPECT_FALSE(converter.SetChromaSize(160, 241));
  const std::vector<uint8_t> yuyv(size_t{320} * 240 * 2, 128);
  // Each frame departs from the prepared 5-6-5 at 320x240 in its own way: the form alone, both
  // sides, and the height alone.
  for (Frame f : {Frame(PF_RGB555, 320, 240), Frame(PF_RGB565, 352, 288), Frame(PF_RGB565, 320, 200)}) {
    // The loop copies each Frame out of the list, and the copy's pointer still leads to the list's
    // buffer. Without this line the check for untouched pixels would look at memory that Convert
    // was never given.
    f.frame.pixels = f.pixels.data();
    EXPECT_FALSE(converter.Convert(YuyvPlanes(yuyv.data(), 640), YuvRange::kLimited, &f.frame));
    EXPECT_EQ(f.pixels, std::vector<uint8_t>(f.pixels.size(), 0xA5)) << "untouched";
  }
}

struct JpegCase {
  int subsampling;
  Sizes sizes;
};

// From here on the plain name Subsampling means this function and hides the struct above, so code
// below that needs the type has to write "struct Subsampling".
const char* Subsampling(int s) {
  switch (s) {
    case TJSAMP_444:
      return "4:4:4";
    case TJSAMP_422:
      return "4:2:2";
    case TJSAMP_420:
      return "4:2:0";
    case TJSAMP_GRAY:
      return "grey";
    case TJSAMP_440:
      return "4:4:0";
    case TJSAMP_411:
      return "4:1:1";
    default:
      return "?";
  }
}

// Mean difference per channel between the frame and the encoded picture
// scaled the plain way (nearest sample): the JPEG's loss and the rounding.
double MeanDifference(const std::vector<uint8_t>& frame, PixelFormatType format, const std::vector<uint8_t>& rgb,
                      int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  double sum = 0;
  for (int32_t y = 0; y < outHeight; ++y) {
    for (int32_t x = 0; x < outWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * outWidth + x;
      // Nearest sample, rounded down: from 640 to 320, column 5 reads column 10; from 160 to 320,
      // columns 4 and 5 both read column 2. The products are 32-bit, ample for the sizes used
      // here.
      const uint8_t* p = &rgb[(static_cast<size_t>(y * height / outHeight) * width + x * width / outWidth) * 3];
      int r, g, b;
      v4l2test::FramePixel(frame, format, i, &r, &g, &b);
      sum += std::abs(r - p[0]) + std::abs(g - p[1]) + std::abs(b - p[2]);
    }
  }
  return sum / (3.0 * outWidth * outHeight);
}

// Three comparisons for each case: the decoder against the reference exactly, the stream without
// tables against the one with them, and the result loosely against the picture before encoding.
// The last catches a mistake that decoder and reference might share, such as swapped colours.
TEST(V4l2Convert, MjpegAsTheReferenceWithAndWithoutHuffmanTables) {
  const JpegCase cases[] = {
      {TJSAMP_422, {320, 240, 320, 240}}, {TJSAMP_422, {640, 480, 320, 240}},  {TJSAMP_422, {352, 288, 352, 288}},
      {TJSAMP_422, {160, 120, 320, 240}}, {TJSAMP_420, {320, 240, 320, 240}},  {TJSAMP_420, {640, 480, 352, 288}},
      {TJSAMP_444, {320, 240, 320, 240}}, {TJSAMP_GRAY, {320, 240, 320, 240}}, {TJSAMP_411, {320, 240, 320, 240}},
      {TJSAMP_440, {352, 288, 352, 288}}, {TJSAMP_422, {1280, 720, 320, 240}},
  };
  for (const JpegCase& c : cases) {
    const Sizes& s = c.sizes;
    const std::vector<uint8_t> rgb = fakecam::PictureRgb(5, s.width, s.height);
    const std::vector<uint8_t> withTables = fakecam::ToJpeg(rgb, s.width, s.height, c.subsampling, true);
    // Made from the same JPEG rather than encoded again, so the coded picture data agree and both
    // decodings must match to the bit.
    const std::vector<uint8_t> withoutTables = fakecam::WithoutHuffmanTables(withTables);
    ASSERT_FALSE(withTables.empty());
    ASSERT_LT(withoutTables.size(), withTables.size()) << "the tables were taken out";
    for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
      SCOPED_TRACE(testing::Message() << Subsampling(c.subsampling) << " " << s.width << "x" << s.height << " -> "
                                      << s.outWidth << "x" << s.outHeight << " " << Name(out));
      MjpegDecoder decoder;
      ASSERT_TRUE(decoder.Prepare(s.width, s.height, out, s.outWidth, s.outHeight));
      const std::vector<uint8_t> reference = v4l2test::ReferenceJpeg(withTables, out, s.outWidth, s.outHeight);
      ASSERT_FALSE(reference.empty());
      Frame a(out, s.outWidth, s.outHeight), b(out, s.outWidth, s.outHeight);
      ASSERT_TRUE(decoder.Decode(withTables.data(), withTables.size(), &a.frame));
      EXPECT_EQ(a.pixels, reference);
      ASSERT_TRUE(decoder.Decode(withoutTables.data(), withoutTables.size(), &b.frame)) << "the standard tables";
      EXPECT_EQ(b.pixels, a.pixels);
      const double difference = MeanDifference(a.pixels, out, rgb, s.width, s.height, s.outWidth, s.outHeight);
      // A grey JPEG has lost the colour of the source picture, so it can only be roughly near it
      // and gets a much wider bound.
      EXPECT_LT(difference, c.subsampling == TJSAMP_GRAY ? 60.0 : 8.0) << "near the encoded picture";
    }
  }
}

// The JPEG decoder can scale by eighths while it decodes, which spares work on pixels that would
// be dropped. The decoded size must still cover the output both ways, and the converter does the
// rest, such as 480x270 down to 320x240. One decoder is prepared three times, so each Prepare has
// to replace the size before it.
TEST(V4l2Convert, TheDecoderShrinksLargePicturesOnTheWay) {
  MjpegDecoder decoder;
  ASSERT_TRUE(decoder.Prepare(640, 480, PF_RGB565, 320, 240));
  EXPECT_EQ(decoder.DecodedWidth(), 320);
  EXPECT_EQ(decoder.DecodedHeight(), 240);
  ASSERT_TRUE(decoder.Prepare(1280, 720, PF_RGB565, 320, 240));
  EXPECT_EQ(decoder.DecodedWidth(), 480) << "3/8 covers 240 rows; 1/4 would not";
  EXPECT_EQ(decoder.DecodedHeight(), 270);
  ASSERT_TRUE(decoder.Prepare(320, 240, PF_RGB565, 352, 288));
  EXPECT_EQ(decoder.DecodedWidth(), 320) << "never enlarged by the decoder";
}

TEST(V4l2Convert, DataThatIsNoPictureOfTheSizeIsRefused) {
  const std::vector<uint8_t> rgb = fakecam::PictureRgb(1, 320, 240);
  const std::vector<uint8_t> jpeg = fakecam::ToJpeg(rgb, 320, 240, TJSAMP_422, true);
  // A sound JPEG whose only fault is its size, so the refusal has to come from comparing its
  // header with the prepared size.
  const std::vector<uint8_t> other = fakecam::ToJpeg(fakecam::PictureRgb(1, 352, 288), 352, 288, TJSAMP_422, true);
  MjpegDecoder decoder;
  ASSERT_TRUE(decoder.Prepare(320, 240, PF_RGB565, 320, 240));
  Frame f(PF_RGB565, 320, 240);
  std::vector<uint8_t> noise(4096);
  std::mt19937 random(3);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  EXPECT_FALSE(decoder.Decode(noise.data(), noise.size(), &f.frame));
  EXPECT_FALSE(decoder.Decode(other.data(), other.size(), &f.frame)) << "another size";
  EXPECT_FALSE(decoder.Decode(jpeg.data(), 0, &f.frame));
  EXPECT_FALSE(decoder.Decode(jpeg.data(), 100, &f.frame)) << "cut inside the headers";
  // The headers are whole and only the end of the coded data is gone. libjpeg reports that as a
  // warning and still delivers a picture, and Decode must count it as one instead of dropping the
  // frame.
  EXPECT_TRUE(decoder.Decode(jpeg.data(), jpeg.size() - 200, &f.frame)) << "cut in the scan: a warning, decoded";
  // 5-5-5 takes two bytes a pixel like the prepared 5-6-5, so the buffer sizes agree and only the
  // form tells them apart.
  Frame wrong(PF_RGB555, 320, 240);
  EXPECT_FALSE(decoder.Decode(jpeg.data(), jpeg.size(), &wrong.frame)) << "not the prepared form";
  // Decoded last on purpose: the refusals before it must leave the decoder fit for the next good
  // picture.
  EXPECT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), &f.frame));
}

}  // namespace
