/*
 * Checks the pixel format tables: bits and bytes per format, the capture header made for a format,
 * and the format read back from a header. The two directions are not inverses: PF_RGB565 gives
 * compression 0 with 16 bits, which reads back as PF_RGB555, and PF_RGB6 gives 8 bits, which reads
 * back as PF_RGB8.
 */
#include <gtest/gtest.h>

#include "pipeline/pixel_format.h"

namespace {

TEST(PixelFormat, BitsPerPixel) {
  const int expected[] = {0, 8, 16, 16, 16, 16, 24, 32, 12, 12, 12, 4, 8};
  for (int f = 0; f <= 12; ++f) EXPECT_EQ(GetBitsPerPixel(static_cast<PixelFormatType>(f)), expected[f]) << f;
  // Values on both sides of 0 to 12 must give 0, negative ones included, so a check of the upper
  // bound alone is not enough.
  for (int f : {-1, 13, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(GetBitsPerPixel(static_cast<PixelFormatType>(f)), 0) << f;
}

TEST(PixelFormat, ByteCounts) {
  EXPECT_EQ(BytesForPixels(320, GetBitsPerPixel(PF_RGB24)), 960u);
  EXPECT_EQ(BytesForPixels(320, GetBitsPerPixel(PF_RGB4)), 160u);
  EXPECT_EQ(BytesForPixels(320, GetBitsPerPixel(PF_YV12)), 480u);
  EXPECT_EQ(BytesForPixels(3, GetBitsPerPixel(PF_RGB4)), 1u);  // rounded down
  // 0x10000000 * 24 is 0x180000000, one bit too wide for 32, before the division by 8 brings it
  // back into range.
  EXPECT_EQ(BytesForPixels(0x10000000u, 24), 0x30000000u);     // no 32-bit overflow midway
}

TEST(PixelFormat, CaptureHeaders) {
  struct Row {
    PixelFormatType format;
    uint32_t compression;
    uint16_t bits;
  };
  const Row rows[] = {
      {PF_RGB8, 0, 8},
      {PF_RGB555, 0, 16},
      {PF_RGB565, 0, 16},
      {PF_RESERVED4, 0, 16},
      {PF_RESERVED5, 0, 16},
      {PF_RGB24, 0, 24},
      {PF_RGB32, 0, 32},
      {PF_YV12, kFourCC_YV12, 12},
      {PF_I420, kFourCC_I420, 12},
      {PF_IYUV, kFourCC_IYUV, 12},
      {PF_RGB4, 0, 4},
      {PF_RGB6, 0, 8},
  };
  for (const auto& r : rows) {
    const CaptureFormatHeader h = GetCaptureFormatHeader(r.format);
    EXPECT_EQ(h.compression, r.compression) << r.format;
    EXPECT_EQ(h.bitCount, r.bits) << r.format;
  }
  EXPECT_EQ(kFourCC_YV12, 0x32315659u);  // "YV12" little-endian
  EXPECT_EQ(GetCaptureFormatHeader(static_cast<PixelFormatType>(13)).bitCount, 0);
}

TEST(PixelFormat, Classify) {
  struct Row {
    uint32_t compression;
    uint16_t bits;
    PixelFormatType expected;
  };
  // With compression 0 the bit count decides, and a count without a format of its own, such as 15,
  // falls to PF_YV12. A known code wins whatever the bits say, as I420 with 99 does, and an
  // unknown code gives PF_NONE.
  const Row rows[] = {
      {0, 4, PF_RGB4},
      {0, 6, PF_RGB6},
      {0, 8, PF_RGB8},
      {0, 16, PF_RGB555},
      {0, 24, PF_RGB24},
      {0, 32, PF_RGB32},
      {0, 15, PF_YV12},
      {0, 0, PF_YV12},
      {kFourCC_YV12, 0, PF_YV12},
      {kFourCC_I420, 99, PF_I420},
      {kFourCC_IYUV, 12, PF_IYUV},
      {MakeFourCC('Y', 'U', 'Y', '2'), 16, PF_NONE},
      {1, 16, PF_NONE},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ClassifyCaptureFormat(r.compression, r.bits), r.expected) << r.compression << "/" << r.bits;
}

}  // namespace
