// The pixel layouts the saver meets: camera driver formats, the frames the
// video devices deliver, and the three screen forms (2, 3, 6).
#pragma once

#include <cstdint>

// Values are fixed: settings, frames and the video-device plug-ins carry them by number.
enum PixelFormatType : int32_t {
  PF_NONE = 0,       // no format; in the settings: not yet determined
  PF_RGB8 = 1,       // 8-bit palette index
  PF_RGB555 = 2,     // 16-bit LE: bit 15 unused, red 14-10, green 9-5, blue 4-0
  PF_RGB565 = 3,     // 16-bit LE: red 15-11, green 10-5, blue 4-0
  PF_RESERVED4 = 4,  // 16 bits, no layout defined
  PF_RESERVED5 = 5,  // 16 bits, no layout defined
  PF_RGB24 = 6,      // bytes blue, green, red
  PF_RGB32 = 7,      // four bytes per pixel, uncompressed RGB
  PF_YV12 = 8,       // planar YUV 4:2:0, FOURCC "YV12"
  PF_I420 = 9,       // planar YUV 4:2:0, FOURCC "I420"
  PF_IYUV = 10,      // planar YUV 4:2:0, FOURCC "IYUV"
  PF_RGB4 = 11,      // two palette indices per byte
  PF_RGB6 = 12,      // one byte per pixel; a driver format declaring 6 bits
};

// A Video-for-Windows format header's compression field: 0 for uncompressed
// RGB, otherwise a little-endian FOURCC.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kCompressionRGB = 0;
constexpr uint32_t kFourCC_YV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr uint32_t kFourCC_I420 = MakeFourCC('I', '4', '2', '0');
constexpr uint32_t kFourCC_IYUV = MakeFourCC('I', 'Y', 'U', 'V');

struct CaptureFormatHeader {
  uint32_t compression;
  uint16_t bitCount;
};

// Bits per pixel of a format; 0 for any value outside 0..12. Byte counts
// everywhere are pixels * GetBitsPerPixel / 8, rounded down.
int GetBitsPerPixel(PixelFormatType format);

// Bytes taken by `pixels` pixels of `format` (pixels * bits / 8, rounded down).
constexpr uint32_t BytesForPixels(uint32_t pixels, int bitsPerPixel) {
  return static_cast<uint32_t>(static_cast<uint64_t>(pixels) * static_cast<uint32_t>(bitsPerPixel) / 8u);
}

// What a capture window writes into a driver's format header to select `format`.
// Values outside 0..12 give {0, 0}.
CaptureFormatHeader GetCaptureFormatHeader(PixelFormatType format);

// Classifies a driver's current format header. An uncompressed 16-bit format
// is always 5-5-5 (2).
PixelFormatType ClassifyCaptureFormat(uint32_t compression, uint16_t bitCount);
