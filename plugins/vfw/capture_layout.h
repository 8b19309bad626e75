// What a capture driver's format bytes (a 40-byte bitmap header, then any
// colour table) say about the pictures it delivers, and the header that asks
// it for another pixel format and size.
#pragma once

#include <cstdint>

#include "pipeline/pixel_format.h"

constexpr uint32_t kBitmapHeaderSize = 40;

// The fields of the bitmap header, little-endian at their fixed offsets.
struct BitmapHeader {
  uint32_t size;         // 0: bytes of the header itself; the colour table follows it
  int32_t width;         // 4
  int32_t height;        // 8: positive for rows stored bottom row first
  uint16_t planes;       // 12
  uint16_t bitCount;     // 14
  uint32_t compression;  // 16: 0 (uncompressed RGB) or a FOURCC
  uint32_t imageSize;    // 20
  int32_t xPelsPerMeter, yPelsPerMeter;
  uint32_t colorsUsed;  // 32: entries of the colour table; 0 for all that the bit count allows
  uint32_t colorsImportant;
};

// The header of a format of `size` bytes; false when it is shorter than its
// own header size says, or than 40 bytes.
bool ReadBitmapHeader(const uint8_t* format, uint32_t size, BitmapHeader* out);

// A picture layout the plug-in converts from.
struct CaptureLayout {
  PixelFormatType format;  // 1, 2, 3, 6, 8, 9, 10, 11 or 12
  int32_t width;
  int32_t height;           // rows, always positive
  bool bottomUp;            // rows stored bottom row first (uncompressed, positive header height)
  uint32_t rowBytes;        // one uncompressed row padded to 4 bytes; for the planar forms, the Y row
  uint8_t palette[256][4];  // blue, green, red, unused; indices without an entry are black
};

// The layout of pictures in this format. Uncompressed formats of 4 bits
// (11), 6 bits stored one byte per pixel (12), 8 bits (1), 16 bits (2, or
// 3 when `sixteenBitIs565`: the header cannot tell 5-6-5 from 5-5-5) and 24
// bits (6); "YV12", "I420" and "IYUV" (8, 9, 10). False for any other
// format, and for sizes outside 1..4096.
bool ReadCaptureLayout(const uint8_t* format, uint32_t size, bool sixteenBitIs565, CaptureLayout* out);

// Bytes one picture of the layout takes: padded rows for the uncompressed
// forms; the Y plane and two chroma planes of half the size (rounded up)
// for the planar ones.
uint32_t CaptureImageBytes(const CaptureLayout& layout);

// The formats a camera may be set to that the plug-in converts from.
bool IsConvertibleCaptureFormat(PixelFormatType format);

// Turns a driver's format (as it was read, `size` >= 40 bytes) into the
// request for pictures of `format` at width x height: header size 40, the
// size, 1 plane, the format's bit count and compression, image size
// width * height * bits / 8, no colours used; every other byte stays as it
// was. False for a format without a header form (0, or outside 1..12) or
// a size that is not positive.
bool WriteCaptureRequest(uint8_t* formatBytes, uint32_t size, PixelFormatType format, int32_t width, int32_t height);
