/*
 * Reads a bitmap held in memory, starting at its info or core header, into a DibImage that points
 * into the caller's data, so that data must outlive the image. ReadDib8 checks the header, the
 * size and the room for the pixels before it fills in the image, then has ReadDibColourTable fetch
 * the palette. The latter checks its input again for itself and also takes depths below 8 bits.
 */
#include "sprites/dib.h"

#include <cstring>

namespace {

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Header layouts, by size: the 12-byte core header, or an info header of 40
// bytes or more (the later versions only append fields).
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;

}  // namespace

uint32_t ReadDibColourTable(const uint8_t* data, std::size_t size, uint8_t palette[256][4]) {
  std::memset(palette, 0, size_t{256} * 4);
  if (data == nullptr || size < 4) return 0;
  const uint32_t headerSize = U32(data);
  if (headerSize < kInfoHeader || size < kInfoHeader) return 0;
  const uint16_t bitCount = U16(data + 14);
  if (bitCount > 8) return 0;
  uint32_t entries = U32(data + 32);
  // A count of 0 stands for the full table of the depth: 4 bits give 1 << 4 = 16 entries.
  if (entries == 0) entries = 1u << bitCount;
  if (entries > 256) entries = 256;
  if (headerSize > size) return 0;
  const std::size_t room = (size - headerSize) / 4;
  // Only entries that lie wholly within the data are read: 100 bytes with a 40-byte header have
  // room for 15. The others stay zero.
  if (entries > room) entries = static_cast<uint32_t>(room);
  const uint8_t* table = data + headerSize;
  for (uint32_t i = 0; i < entries; ++i) {
    palette[i][0] = table[i * 4 + 0];
    palette[i][1] = table[i * 4 + 1];
    palette[i][2] = table[i * 4 + 2];
    palette[i][3] = 0;
  }
  return entries;
}

DibResult ReadDib8(const uint8_t* data, std::size_t size, DibImage* out) {
  // Cleared first, so that each failure return leaves an empty image.
  std::memset(out, 0, sizeof *out);
  if (data == nullptr || size < 4) return kDibTruncated;
  const uint32_t headerSize = U32(data);
  // Signed, so that a negative height, which marks a top-down bitmap, is seen as such and refused
  // with kDibBadSize.
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bitCount = 0;
  uint64_t tableBytes = 0;
  if (headerSize == kCoreHeader) {
    if (size < kCoreHeader) return kDibTruncated;
    width = U16(data + 4);
    height = U16(data + 6);
    bitCount = U16(data + 10);
    if (bitCount != 8) return kDibNotEightBit;
    tableBytes = uint64_t{256} * 3u;  // a core header is always followed by a full table of 3-byte entries
  } else if (headerSize >= kInfoHeader) {
    if (size < kInfoHeader || headerSize > size) return kDibTruncated;
    width = static_cast<int32_t>(U32(data + 4));
    height = static_cast<int32_t>(U32(data + 8));
    bitCount = U16(data + 14);
    const uint32_t compression = U32(data + 16);
    if (bitCount != 8) return kDibNotEightBit;
    if (compression != 0) return kDibCompressed;
    const uint32_t used = U32(data + 32);
    if (used > 256) return kDibBadHeader;
    tableBytes = static_cast<uint64_t>(used == 0 ? 256u : used) * 4u;
  } else {
    return kDibBadHeader;
  }
  if (width <= 0 || height <= 0) return kDibBadSize;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kDibMaxPixels) return kDibBadSize;

  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 8, and a width of 8 stays 8.
  const uint64_t stride = (static_cast<uint64_t>(width) + 3u) & ~uint64_t{3};
  const uint64_t bitsOffset = headerSize + tableBytes;
  const uint64_t needed = bitsOffset + stride * static_cast<uint64_t>(height);
  // An image of 5 x 2 with a 40-byte header and 256 colours needs 40 + 1024 + 8 * 2 = 1080 bytes.
  if (needed > size) return kDibTruncated;

  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(height);
  out->stride = static_cast<uint32_t>(stride);
  out->bits = data + bitsOffset;
  out->paletteEntries = ReadDibColourTable(data, size, out->palette);
  return kDibOk;
}
