// Bitmap file writing and atomic file replacement for the art generators.
#include "raster.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace art {

// Serialises an indexed bitmap into a byte vector and puts files in place in one step. The bytes
// go to a temporary file beside the target, which is renamed over it only after a complete write,
// so a failed write leaves the old file as it was. WriteBmp8 builds its whole file in memory first
// and then takes this same path.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Pushes buffered bytes out now, so that a full disk shows up in the check below and not
    // unnoticed in the destructor.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code error;
  // The block above has already closed the stream, which Windows needs before a rename.
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp, error);
    return false;
  }
  return true;
}

namespace {

// Low byte first, as bitmap files require, whatever the byte order of the host.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

bool WriteBmp8(const std::string& path, const IndexedBitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.palette.empty() || bitmap.palette.size() > 256 ||
      bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height)
    return false;
  // Rounds the row length up to a multiple of 4: a width of 5 gives 8, so three zero bytes follow
  // each row.
  const uint32_t stride = (uint32_t(bitmap.width) + 3) & ~3u;
  const uint32_t colours = uint32_t(bitmap.palette.size());
  // The pixels start after both headers and the colour table: 256 colours give 54 + 1024 = 1078.
  const uint32_t bitsOffset = 14 + 40 + colours * 4;
  const uint32_t imageSize = stride * uint32_t(bitmap.height);
  std::vector<uint8_t> out;
  out.reserve(bitsOffset + imageSize);
  // File header.
  out.push_back('B');
  out.push_back('M');
  Put32(out, bitsOffset + imageSize);
  Put32(out, 0);
  Put32(out, bitsOffset);
  // Info header.
  Put32(out, 40);
  Put32(out, uint32_t(bitmap.width));
  Put32(out, uint32_t(bitmap.height));  // positive: bottom-up
  Put16(out, 1);                        // planes
  Put16(out, 8);                        // bits per pixel
  Put32(out, 0);                        // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
  for (const Rgb& c : bitmap.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int row = bitmap.height - 1; row >= 0; --row) {
    const uint8_t* src = &bitmap.pixels[size_t(row) * bitmap.width];
    out.insert(out.end(), src, src + bitmap.width);
    for (uint32_t pad = uint32_t(bitmap.width); pad < stride; ++pad) out.push_back(0);
  }
  return WriteFileAtomically(path, out);
}

}  // namespace art
