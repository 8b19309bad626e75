/*
 * Translates between the program's pixel formats and the compression and bit count of a capture
 * header. One table serves both lookups by format, while the way back is a separate set of rules
 * and does not restore every format.
 */
#include "pipeline/pixel_format.h"

namespace {

struct FormatRow {
  int bitsPerPixel;
  uint32_t compression;
};

// Indexed directly by the enum value, so the rows must keep the enum's order, and a new last
// format must also move the upper bound in Known.
constexpr FormatRow kFormats[] = {
    {0, kCompressionRGB},   // PF_NONE (no header of its own)
    {8, kCompressionRGB},   // PF_RGB8
    {16, kCompressionRGB},  // PF_RGB555
    {16, kCompressionRGB},  // PF_RGB565
    {16, kCompressionRGB},  // PF_RESERVED4
    {16, kCompressionRGB},  // PF_RESERVED5
    {24, kCompressionRGB},  // PF_RGB24
    {32, kCompressionRGB},  // PF_RGB32
    {12, kFourCC_YV12},     // PF_YV12
    {12, kFourCC_I420},     // PF_I420
    {12, kFourCC_IYUV},     // PF_IYUV
    {4, kCompressionRGB},   // PF_RGB4
    {8, kCompressionRGB},   // PF_RGB6
};

bool Known(PixelFormatType format) { return format >= PF_NONE && format <= PF_RGB6; }

}  // namespace

int GetBitsPerPixel(PixelFormatType format) { return Known(format) ? kFormats[format].bitsPerPixel : 0; }

CaptureFormatHeader GetCaptureFormatHeader(PixelFormatType format) {
  if (!Known(format)) return {0, 0};
  return {kFormats[format].compression, static_cast<uint16_t>(kFormats[format].bitsPerPixel)};
}

// PF_RGB565 gives a 16-bit header that comes back as PF_RGB555, and PF_RGB6 gives 8 bits and comes
// back as PF_RGB8.
PixelFormatType ClassifyCaptureFormat(uint32_t compression, uint16_t bitCount) {
  if (compression == kCompressionRGB) {
    switch (bitCount) {
      case 4:
        return PF_RGB4;
      case 6:
        return PF_RGB6;
      case 8:
        return PF_RGB8;
      case 16:
        return PF_RGB555;
      case 24:
        return PF_RGB24;
      case 32:
        return PF_RGB32;
      default:
        return PF_YV12;
    }
  }
  if (compression == kFourCC_YV12) return PF_YV12;
  if (compression == kFourCC_I420) return PF_I420;
  if (compression == kFourCC_IYUV) return PF_IYUV;
  return PF_NONE;
}
