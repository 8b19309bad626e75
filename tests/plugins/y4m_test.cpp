#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clip/y4m_reader.h"
#include "common/yuv_convert.h"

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
    EXPECT_STREQ(reason, r.reason) << r.line;
  }
}

TEST(Y4mFrameLine, Recognised) {
  EXPECT_TRUE(IsY4mFrameLine("FRAME", 5));
  EXPECT_TRUE(IsY4mFrameLine("FRAME Ixyz", 10));
  EXPECT_FALSE(IsY4mFrameLine("FRAMEX", 6));
  EXPECT_FALSE(IsY4mFrameLine("FRAM", 4));
  EXPECT_FALSE(IsY4mFrameLine("YUV4MPEG2", 9));
}

TEST(YuvToRgb, LimitedRangeRounded) {
  struct Row {
    int y, u, v;
    uint8_t r, g, b;
  };
  const Row rows[] = {
      {16, 128, 128, 0, 0, 0},        {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
      {0, 128, 128, 0, 0, 0},         {255, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0},
      {145, 54, 34, 0, 255, 1},       {41, 240, 110, 0, 0, 255},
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
  const uint8_t expected[] = {0, 75, 168, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(pixels[x * 3], expected[x]);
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
      int previous = -1;
      for (int x = 0; x < w; ++x) {
        const int v = out[(y * w + x) * 2] | out[(y * w + x) * 2 + 1] << 8;
        const int g = v >> 5 & 63;
        EXPECT_GE(g, previous) << w << "x" << h;
        previous = g;
        if (y > 0) {
          EXPECT_EQ(v, out[x * 2] | out[x * 2 + 1] << 8);  // rows alike
        }
      }
    }
  }
  // A frame of another size than prepared is left alone.
  uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
  VideoFrame other{1, PF_RGB24, 2, 1, untouched, intensity};
  same.Convert(planes, &other);
  EXPECT_EQ(untouched[0], 9);
}

}  // namespace
