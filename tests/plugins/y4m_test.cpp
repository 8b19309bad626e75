/*
 * Exercises the YUV4MPEG2 clip reader and the conversion of its planes to RGB. Header and frame
 * lines are parsed from string literals; whole clips are then built in memory, written to a
 * scratch directory and played back through the reader. Clip stores the planes that Planes
 * computes from a frame's number, and the playing test computes them again to compare, so no
 * sample clips are needed. The conversion tests work without files: they check single colours
 * against fixed rows and a floating-point formula, then scale a tiny picture whose result can be
 * foretold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clip/y4m_reader.h"
#include "common/yuv_convert.h"
#include "support/test_support.h"

namespace {

TEST(Y4mHeader, Accepted) {
  struct Row {
    const char* line;
    int32_t width, height;
    uint32_t num, den;
    char interlacing;
  };
  const Row rows[] = {
      {"YUV4MPEG2 W320 H240 F30:1 Ip A1:1 C420jpeg XYSCSS=420JPEG", 320, 240, 30, 1, 'p'},
      {"YUV4MPEG2 W352 H288 F25:1", 352, 288, 25, 1, 'p'},
      {"YUV4MPEG2 W3 H3 F30000:1001 It C420mpeg2", 3, 3, 30000, 1001, 't'},
      {"YUV4MPEG2 H240 W320 F15:1 Ib C420paldv", 320, 240, 15, 1, 'b'},
      {"YUV4MPEG2 W320 H240 F1:60 Im C420", 320, 240, 1, 60, 'm'},
  };
  for (const auto& r : rows) {
    Y4mHeader h;
    char reason[128] = "";
    // ASSERT instead of EXPECT: a refused line ends the test here, before the fields of h are
    // compared with the row.
    ASSERT_TRUE(ParseY4mHeader(r.line, std::strlen(r.line), &h, reason, sizeof reason)) << r.line << ": " << reason;
    EXPECT_EQ(h.width, r.width);
    EXPECT_EQ(h.height, r.height);
    EXPECT_EQ(h.rateNumerator, r.num);
    EXPECT_EQ(h.rateDenominator, r.den);
    EXPECT_EQ(h.interlacing, r.interlacing);
  }
}

TEST(Y4mHeader, RefusedWithAReason) {
  struct Row {
    const char* line;
    const char* reason;
  };
  // Similar causes are told apart: W5000 is a readable number but too large for a frame, while
  // W9999999999 does not fit 32 bits and counts as malformed. Likewise F30 lacks its second number
  // and is malformed, while F30:0 is well formed but gives no usable rate.
  const Row rows[] = {
      {"", "not a YUV4MPEG2 clip"},
      {"YUV4MPEG W320 H240 F30:1", "not a YUV4MPEG2 clip"},
      {"YUV4MPEG2 W320 H240 F30:1 C422", "unsupported chroma format (only 4:2:0 with 8 bits is played)"},
      {"YUV4MPEG2 W320 H240 F30:1 C420p10", "unsupported chroma format (only 4:2:0 with 8 bits is played)"},
      {"YUV4MPEG2 W320 H240 F30:1 Cmono", "unsupported chroma format (only 4:2:0 with 8 bits is played)"},
      {"YUV4MPEG2 W320 F30:1", "the clip's header gives no frame size"},
      {"YUV4MPEG2 W0 H240 F30:1", "the clip's header gives no frame size"},
      {"YUV4MPEG2 W5000 H240 F30:1", "the clip's frames are too large"},
      {"YUV4MPEG2 W9999999999 H240 F30:1", "malformed YUV4MPEG2 header"},
      {"YUV4MPEG2 W320 H240", "the clip's header gives no usable frame rate"},
      {"YUV4MPEG2 W320 H240 F0:0", "the clip's header gives no usable frame rate"},
      {"YUV4MPEG2 W320 H240 F30:0", "the clip's header gives no usable frame rate"},
      {"YUV4MPEG2 W320 H240 F30", "malformed YUV4MPEG2 header"},
      {"YUV4MPEG2 W320x H240 F30:1", "malformed YUV4MPEG2 header"},
      {"YUV4MPEG2  W320 H240 F30:1", "malformed YUV4MPEG2 header"},
      {"YUV4MPEG2 W320 H240 F30:1 Ix", "malformed YUV4MPEG2 header"},
      {"YUV4MPEG2W320 H240 F30:1", "malformed YUV4MPEG2 header"},
  };
  for (const auto& r : rows) {
    Y4mHeader h;
    char reason[128] = "";
    EXPECT_FALSE(ParseY4mHeader(r.line, std::strlen(r.line), &h, reason, sizeof reason)) << r.line;
    // The text is compared in full, so a reworded message in the parser needs the same change in
    // the rows above.
    EXPECT_STREQ(reason, r.reason) << r.line;
  }
}

TEST(Y4mFrameLine, Recognised) {
  // The word must be followed by the end of the line or a space, which is why FRAMEX is refused
  // although it begins with FRAME.
  EXPECT_TRUE(IsY4mFrameLine("FRAME", 5));
  EXPECT_TRUE(IsY4mFrameLine("FRAME Ixyz", 10));
  EXPECT_FALSE(IsY4mFrameLine("FRAMEX", 6));
  EXPECT_FALSE(IsY4mFrameLine("FRAM", 4));
  EXPECT_FALSE(IsY4mFrameLine("YUV4MPEG2", 9));
}

// The planes of frame k of a test clip: every byte tells the frame and its place.
std::vector<uint8_t> Planes(size_t bytes, size_t k) {
  std::vector<uint8_t> planes(bytes);
  // The factor 37 is odd, so up to 256 frames differ in their first byte. i * 7 alone would repeat
  // after 256 bytes; i / 251 breaks that up: in frame 0, byte 0 is 0 and byte 256 is 1, so planes
  // read from a wrong offset show.
  for (size_t i = 0; i < bytes; ++i) planes[i] = static_cast<uint8_t>(k * 37 + i * 7 + i / 251);
  return planes;
}

// A w x h clip with one frame for each line given (the line without its line feed).
std::vector<uint8_t> Clip(int w, int h, const std::vector<std::string>& lines) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip C420jpeg\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  // Chroma sizes are rounded up, so odd pictures keep their last column and row: 7 x 5 gives 35
  // luma bytes and two chroma planes of 4 x 3, 59 in all. An 8 x 6 frame has 48 + 24 = 72.
  const size_t frame = static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  for (size_t k = 0; k < lines.size(); ++k) {
    // The line goes in unchecked and full planes follow it in any case, which lets a test plant a
    // damaged frame line among intact ones.
    bytes.insert(bytes.end(), lines[k].begin(), lines[k].end());
    bytes.push_back('\n');
    const auto planes = Planes(frame, k);
    bytes.insert(bytes.end(), planes.begin(), planes.end());
  }
  return bytes;
}

std::vector<std::string> Bare(size_t n) { return std::vector<std::string>(n, "FRAME"); }

// Every frame as it was written, in order, and again from the start after
// the last whole one; the frame count is what one playing gives.
TEST(Y4mReader, PlaysEveryWholeFrameAndCountsThem) {
  struct Row {
    const char* what;
    int w, h;
    std::vector<std::string> lines;
    std::string tail;  // bytes after the last frame
    size_t cut;        // bytes cut off the end
    uint32_t frames;   // whole frames played before the clip starts again
  };
  // The count stops at the first thing that is not a whole frame. In the last row FRAMEX ends the
  // clip after two frames, although an intact frame is stored behind it.
  const std::vector<Row> rows = {
      {"bare frame lines", 8, 6, Bare(5), "", 0, 5},
      {"one frame", 8, 6, Bare(1), "", 0, 1},
      {"1 x 1 frames, many to a line's read", 1, 1, Bare(40), "", 0, 40},
      {"odd sizes", 7, 5, Bare(3), "", 0, 3},
      {"a frame larger than a line's read", 64, 48, Bare(3), "", 0, 3},
      {"parameters on every frame line", 8, 6, {"FRAME Ip", "FRAME Ip", "FRAME Ip", "FRAME Ip"}, "", 0, 4},
      {"parameters on one frame line", 8, 6, {"FRAME", "FRAME Ixyz", "FRAME", "FRAME"}, "", 0, 4},
      {"parameters on the last frame line", 8, 6, {"FRAME", "FRAME", "FRAME X1"}, "", 0, 3},
      {"a truncated last frame", 8, 6, Bare(4), "", 10, 3},
      {"a cut in the next frame line", 8, 6, Bare(3), "FRA", 0, 3},
      {"a line of parameters and no planes after the last frame", 8, 6, Bare(3), "FRAME Ip\n", 0, 3},
      {"bytes after the frames, more than a frame", 8, 6, Bare(3), std::string(200, 'x'), 0, 3},
      {"a damaged frame line of another length", 8, 6, {"FRAME", "FRAME", "FRAMEX", "FRAME"}, "", 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Declared before the reader and so destroyed after it: the directory object outlives the
    // reader that uses its clip.
    hvtest::ScratchDir dir;
    std::vector<uint8_t> bytes = Clip(r.w, r.h, r.lines);
    bytes.insert(bytes.end(), r.tail.begin(), r.tail.end());
    // The cut comes off after the tail is added. With four 8 x 6 frames and a cut of 10, the last
    // frame keeps 62 of its 72 plane bytes and no longer counts.
    bytes.resize(bytes.size() - r.cut);
    const std::string path = dir.File("clip.y4m");
    ASSERT_TRUE(hvtest::WriteBytes(path, bytes));
    Y4mReader reader;
    char reason[128] = "";
    ASSERT_TRUE(reader.Open(path.c_str(), reason, sizeof reason)) << reason;
    EXPECT_EQ(reader.FrameCount(), r.frames);
    // Two whole playings and one frame more, so the clip starts again twice: with 3 frames the
    // indices run 0, 1, 2, 0, 1, 2, 0.
    for (uint32_t n = 0; n < 2 * r.frames + 1; ++n) {
      const uint8_t* planes = reader.NextFrame();
      ASSERT_NE(planes, nullptr) << n << ": " << reader.Failure();
      const uint32_t k = n % r.frames;
      ASSERT_EQ(reader.FrameIndex(), k) << n;
      const auto expected = Planes(reader.FrameBytes(), k);
      ASSERT_EQ(std::memcmp(planes, expected.data(), expected.size()), 0) << "frame " << k << " of " << n;
      // Counting in the middle of a playing leaves it where it was.
      if (n == 1) {
        EXPECT_EQ(reader.FrameCount(), r.frames);
      }
    }
    // Starting again, even at a truncated or damaged end, must not be reported as a failure.
    EXPECT_STREQ(reader.Failure(), "");
  }
}

// A damaged frame line as long as a bare one is not seen in the count from
// the length, only when it is read: the clip then starts again there (the
// replay shows the frames before it).
TEST(Y4mReader, ADamagedFrameLineOfTheSameLengthEndsThePlayingWhereItIs) {
  hvtest::ScratchDir dir;
  const std::string path = dir.File("clip.y4m");
  ASSERT_TRUE(hvtest::WriteBytes(path, Clip(8, 6, {"FRAME", "FRAME", "FRAMX", "FRAME"})));
  Y4mReader reader;
  char reason[128] = "";
  ASSERT_TRUE(reader.Open(path.c_str(), reason, sizeof reason)) << reason;
  // Each record here is 78 bytes, 6 for the line with its line feed and 72 for the planes, so the
  // length alone speaks for four frames.
  EXPECT_EQ(reader.FrameCount(), 4u);
  std::vector<uint32_t> indices;
  for (int n = 0; n < 5; ++n) {
    ASSERT_NE(reader.NextFrame(), nullptr) << reader.Failure();
    indices.push_back(reader.FrameIndex());
  }
  // Frame 2 has the damaged line, so the third read gives frame 0 again, and the intact frame 3 is
  // not reached.
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
}

TEST(Y4mReader, RefusesAClipWithoutAWholeFrame) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // An 8 x 6 frame needs 72 plane bytes. The rows below use 71 for a frame one byte short, and 72
  // without a frame line, where the size alone would be enough.
  const std::string header = "YUV4MPEG2 W8 H6 F25:1\n";
  const std::vector<Row> rows = {
      {"no frame", header, "the clip holds no whole frame"},
      {"a frame line only", header + "FRAME\n", "the clip holds no whole frame"},
      {"planes cut short", header + "FRAME\n" + std::string(71, 'p'), "the clip holds no whole frame"},
      {"no frame line", header + std::string(72, 'p'), "the clip holds no whole frame"},
      {"a header line too long", "YUV4MPEG2 W8 H6 F25:1 X" + std::string(600, 'x') + "\n", "not a YUV4MPEG2 clip"},
      {"no line feed", "YUV4MPEG2 W8 H6 F25:1", "not a YUV4MPEG2 clip"},
  };
  for (const Row& r : rows) {
    hvtest::ScratchDir dir;
    const std::string path = dir.File("clip.y4m");
    ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(r.bytes.begin(), r.bytes.end())));
    Y4mReader reader;
    char reason[128] = "";
    EXPECT_FALSE(reader.Open(path.c_str(), reason, sizeof reason)) << r.what;
    EXPECT_STREQ(reason, r.reason) << r.what;
  }
  // The longest header line taken: 511 characters and its line feed.
  hvtest::ScratchDir dir;
  const std::string path = dir.File("clip.y4m");
  std::string line = "YUV4MPEG2 W8 H6 F25:1 X";
  // The text so far has 23 characters, so 488 more fill the line to 511.
  line += std::string(511 - line.size(), 'x');
  std::vector<uint8_t> bytes(line.begin(), line.end());
  const auto frames = Clip(8, 6, Bare(1));
  // Skips the header text that Clip wrote but keeps its line feed, which now ends the long line.
  // The literal must stay as long as Clip's header for 8 x 6, 33 characters.
  bytes.insert(bytes.end(), frames.begin() + static_cast<long>(std::string("YUV4MPEG2 W8 H6 F25:1 Ip C420jpeg").size()),
               frames.end());
  ASSERT_TRUE(hvtest::WriteBytes(path, bytes));
  Y4mReader reader;
  char reason[128] = "";
  EXPECT_TRUE(reader.Open(path.c_str(), reason, sizeof reason)) << reason;
  EXPECT_EQ(reader.FrameCount(), 1u);
}

TEST(YuvToRgb, LimitedRangeRounded) {
  struct Row {
    int y, u, v;
    uint8_t r, g, b;
  };
  // Luma 16 to 235 spans black to white and values beyond are clamped: 126 gives 1.164383 * 110 =
  // 128.1, so 128. The row 81, 90, 240 wants red 255 where the formula below gives 254.4, a
  // difference its tolerance of one allows.
  const Row rows[] = {
      {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
      {0, 128, 128, 0, 0, 0},   {255, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0},
      {145, 54, 34, 0, 255, 1}, {41, 240, 110, 0, 0, 255},
  };
  for (const auto& r : rows) {
    uint8_t R, G, B;
    YuvToRgb(r.y, r.u, r.v, &R, &G, &B);
    EXPECT_EQ(R, r.r) << r.y << "," << r.u << "," << r.v;
    EXPECT_EQ(G, r.g) << r.y << "," << r.u << "," << r.v;
    EXPECT_EQ(B, r.b) << r.y << "," << r.u << "," << r.v;
  }
  // Every input within one of the exact formula, rounded.
  for (int y = 0; y < 256; y += 3)
    for (int u = 0; u < 256; u += 5)
      for (int v = 0; v < 256; v += 7) {
        uint8_t R, G, B;
        YuvToRgb(y, u, v, &R, &G, &B);
        auto clamp = [](double x) { return x < 0 ? 0.0 : x > 255 ? 255.0 : x; };
        const double c = 1.164383 * (y - 16);
        EXPECT_NEAR(R, clamp(c + 1.596027 * (v - 128)), 1.0);
        EXPECT_NEAR(G, clamp(c - 0.391762 * (u - 128) - 0.812968 * (v - 128)), 1.0);
        EXPECT_NEAR(B, clamp(c + 2.017232 * (u - 128)), 1.0);
      }
}

TEST(YuvScaler, SameSizeIsExactAndScalingKeepsFlatPlanes) {
  // 4x2 source: luma a ramp, chroma neutral.
  const uint8_t planes[] = {16, 80, 160, 235, 16, 80, 160, 235, 128, 128, 128, 128};
  uint8_t pixels[4 * 2 * 3];
  uint8_t intensity[8];
  VideoFrame frame{1, PF_RGB24, 4, 2, pixels, intensity};
  YuvScaler same;
  ASSERT_TRUE(same.Prepare(4, 2, 4, 2));
  same.Convert(planes, &frame);
  // The luma ramp through the limited-range formula: 80 gives 1.164383 * 64 = 74.5, rounded to 75,
  // and 160 gives 167.7, so 168. Neutral chroma makes the three channels equal.
  const uint8_t expected[] = {0, 75, 168, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(pixels[static_cast<ptrdiff_t>(x) * 3], expected[x]);
    EXPECT_EQ(pixels[x * 3 + 1], expected[x]);
    EXPECT_EQ(pixels[x * 3 + 2], expected[x]);
  }
  // Up and down to odd sizes: a flat picture stays flat, a ramp stays monotonic.
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{3, 3}, std::pair{16, 9}, std::pair{1, 1}}) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2), mask(static_cast<size_t>(w) * h);
    VideoFrame scaled{1, PF_RGB565, w, h, out.data(), mask.data()};
    YuvScaler scaler;
    ASSERT_TRUE(scaler.Prepare(4, 2, w, h));
    scaler.Convert(planes, &scaled);
    for (int y = 0; y < h; ++y) {
      // Below any green value, so the first pixel of a row passes even when it is 0.
      int previous = -1;
      for (int x = 0; x < w; ++x) {
        // Two bytes make a 5-6-5 pixel, the low one first; green is the middle six bits.
        const int v = out[static_cast<size_t>(y * w + x) * 2] | out[(y * w + x) * 2 + 1] << 8;
        const int g = v >> 5 & 63;
        EXPECT_GE(g, previous) << w << "x" << h;
        previous = g;
        if (y > 0) {
          // Both source rows are the same, so every output row must equal the first at any height.
          EXPECT_EQ(v, out[static_cast<size_t>(x) * 2] | out[x * 2 + 1] << 8);  // rows alike
        }
      }
    }
  }
  // A frame of another size than prepared is left alone.
  uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
  // The scaler was prepared for 4 x 2, which takes 24 bytes of RGB; this frame is 2 x 1 and its
  // buffer holds just 6.
  VideoFrame other{1, PF_RGB24, 2, 1, untouched, intensity};
  same.Convert(planes, &other);
  EXPECT_EQ(untouched[0], 9);
}

}  // namespace
