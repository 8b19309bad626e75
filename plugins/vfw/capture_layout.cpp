/*
 * Reads a driver's format bytes into a picture layout, works out how many bytes such a picture
 * takes, and writes the request for another format. ReadCaptureLayout builds on ReadBitmapHeader
 * and fills in a layout only once header, format and sizes have passed; CaptureImageBytes relies
 * on those limits for its 32-bit products. WriteCaptureRequest changes the caller's format bytes
 * in place.
 */
#include "vfw/capture_layout.h"

#include <cstring>

#include "common/frame_pool.h"

namespace {

uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift, since p[3] << 24 on a promoted int could run into the
  // sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Bits one pixel takes in a stored row.
int StoredBits(PixelFormatType format) {
  switch (format) {
    case PF_RGB4:
      return 4;
    case PF_RGB8:
    case PF_RGB6:
      return 8;  // six bits declared, one byte stored
    case PF_RGB555:
    case PF_RGB565:
      return 16;
    case PF_RGB24:
      return 24;
    default:
      return 0;
  }
}

bool IsPlanar(PixelFormatType format) { return format == PF_YV12 || format == PF_I420 || format == PF_IYUV; }

}  // namespace

bool ReadBitmapHeader(const uint8_t* format, uint32_t size, BitmapHeader* out) {
  if (format == nullptr || size < kBitmapHeaderSize) return false;
  BitmapHeader h;
  h.size = U32(format);
  // The upper bound also keeps size - h.size from wrapping when ReadCaptureLayout counts the bytes
  // of the colour table.
  if (h.size < kBitmapHeaderSize || h.size > size) return false;
  h.width = static_cast<int32_t>(U32(format + 4));
  h.height = static_cast<int32_t>(U32(format + 8));
  h.planes = U16(format + 12);
  h.bitCount = U16(format + 14);
  h.compression = U32(format + 16);
  h.imageSize = U32(format + 20);
  h.xPelsPerMeter = static_cast<int32_t>(U32(format + 24));
  h.yPelsPerMeter = static_cast<int32_t>(U32(format + 28));
  h.colorsUsed = U32(format + 32);
  h.colorsImportant = U32(format + 36);
  *out = h;
  return true;
}

bool ReadCaptureLayout(const uint8_t* format, uint32_t size, bool sixteenBitIs565, CaptureLayout* out) {
  BitmapHeader h;
  if (!ReadBitmapHeader(format, size, &h)) return false;
  PixelFormatType f = PF_NONE;
  if (h.compression == kCompressionRGB) {
    switch (h.bitCount) {
      case 4:
        f = PF_RGB4;
        break;
      case 6:
        f = PF_RGB6;
        break;
      case 8:
        f = PF_RGB8;
        break;
      case 16:
        f = sixteenBitIs565 ? PF_RGB565 : PF_RGB555;
        break;
      case 24:
        f = PF_RGB24;
        break;
      default:
        return false;
    }
  } else if (h.compression == kFourCC_YV12) {
    f = PF_YV12;
  } else if (h.compression == kFourCC_I420) {
    f = PF_I420;
  } else if (h.compression == kFourCC_IYUV) {
    f = PF_IYUV;
  } else {
    return false;
  }
  // Negated in 64 bits because a height of -2^31 has no positive counterpart in 32; it then fails
  // the range check below.
  const int64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  if (h.width <= 0 || h.width > kMaxPluginFrameSide || rows <= 0 || rows > kMaxPluginFrameSide) return false;

  CaptureLayout& layout = *out;
  // Clearing the whole layout makes palette entries that the colour table does not supply black,
  // so a pixel may hold any index.
  std::memset(&layout, 0, sizeof layout);
  layout.format = f;
  layout.width = h.width;
  layout.height = static_cast<int32_t>(rows);
  // The sign of the height is ignored for planar forms, which are read top row first either way.
  layout.bottomUp = !IsPlanar(f) && h.height > 0;
  // Uncompressed rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 +
  // 31) / 32 = 4 words, so 16 bytes.
  layout.rowBytes = IsPlanar(f) ? static_cast<uint32_t>(h.width)
                                : (static_cast<uint32_t>(h.width) * static_cast<uint32_t>(StoredBits(f)) + 31) / 32 * 4;
  if (f == PF_RGB4 || f == PF_RGB8 || f == PF_RGB6) {
    // An 8-bit header with no colour count stands for 256 entries, but if only 64 bytes follow the
    // header, the copy stops at 16 entries and never reads past the format.
    uint32_t entries = h.colorsUsed != 0 ? h.colorsUsed : 1u << h.bitCount;
    if (entries > 256) entries = 256;
    const uint32_t available = (size - h.size) / 4;
    if (entries > available) entries = available;
    std::memcpy(layout.palette, format + h.size, static_cast<size_t>(entries) * 4);
  }
  return true;
}

uint32_t CaptureImageBytes(const CaptureLayout& layout) {
  const uint32_t w = static_cast<uint32_t>(layout.width);
  const uint32_t h = static_cast<uint32_t>(layout.height);
  if (IsPlanar(layout.format)) return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
  return layout.rowBytes * h;
}

bool IsConvertibleCaptureFormat(PixelFormatType format) { return StoredBits(format) != 0 || IsPlanar(format); }

bool WriteCaptureRequest(uint8_t* formatBytes, uint32_t size, PixelFormatType format, int32_t width, int32_t height) {
  if (formatBytes == nullptr || size < kBitmapHeaderSize || format <= PF_NONE || format > PF_RGB6) return false;
  if (width <= 0 || height <= 0) return false;
  const CaptureFormatHeader wanted = GetCaptureFormatHeader(format);
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  Put32(formatBytes, kBitmapHeaderSize);
  Put32(formatBytes + 4, static_cast<uint32_t>(width));
  // The height goes in positive, which asks for uncompressed pictures with the bottom row first.
  Put32(formatBytes + 8, static_cast<uint32_t>(height));
  Put16(formatBytes + 12, 1);
  Put16(formatBytes + 14, wanted.bitCount);
  Put32(formatBytes + 16, wanted.compression);
  Put32(formatBytes + 20, BytesForPixels(pixels, GetBitsPerPixel(format)));
  // Offsets 24 to 31 and everything from 36 on are not written and keep the driver's values.
  Put32(formatBytes + 32, 0);
  return true;
}
