// Reads an 8-bit device-independent bitmap as a module stores it (a .bmp
// file without its 14-byte file header): the sprite and preview loaders'
// only way into bitmap bytes, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

// What a well-formed 8-bit bitmap holds. Pointers point into the bytes given
// to ReadDib8 and live as long as they do.
struct DibImage {
  uint32_t width;
  uint32_t height;
  uint32_t stride;          // bytes from one stored row to the next (4-byte padded)
  const uint8_t* bits;      // stored row 0 = the picture's bottom row
  uint8_t palette[256][4];  // blue, green, red, 0; entries beyond the table are 0
  uint32_t paletteEntries;  // entries the colour table gave (0..256)
};

enum DibResult : int {
  kDibOk = 0,
  kDibTruncated = 1,    // the header, the colour table or the pixels run past the end
  kDibBadHeader = 2,    // not an info header this reader knows
  kDibNotEightBit = 3,  // any depth other than 8 bits per pixel
  kDibCompressed = 4,   // run-length or other compression
  kDibBadSize = 5,      // zero, negative (top-down) or over the pixel limit
};

// Bitmaps larger than this many pixels are refused.
constexpr uint64_t kDibMaxPixels = uint64_t{16} * 1024u * 1024u;

// Checks and describes `size` bytes of a bitmap. Nothing outside them is
// ever read; on any result but kDibOk `out` is left cleared.
DibResult ReadDib8(const uint8_t* data, std::size_t size, DibImage* out);

// The colour table rule of the sprite loader: entry count 0 when the header
// is smaller than 40 bytes or the bit count above 8; otherwise the header's
// colours-used count, or 2 to the bit count when that is 0. Entries are cut
// to 256 and to the bytes present. Fills `palette` (blue, green, red, 0),
// zeroing the rest; returns the number of entries read.
uint32_t ReadDibColourTable(const uint8_t* data, std::size_t size, uint8_t palette[256][4]);
