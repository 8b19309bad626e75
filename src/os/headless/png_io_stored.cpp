// PNG files where the build has no libpng (the Windows cross build): written
// with stored (uncompressed) deflate blocks, and read when they are stored
// that way, as every PNG file this layer writes is.
#include <cstdio>
#include <cstring>
#include <string>

#include "os/headless/png_io.h"

namespace os::headless {
namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Works bit by bit on the running register and returns it without the final inversion, which Chunk
// applies. The inner mask is all ones when the low bit is set and zero otherwise, so the
// polynomial is mixed in only then.
uint32_t Crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The length field counts the data alone, while the checksum covers type and data. With empty
// data, as for IEND, a chunk is 12 bytes. The start is kept as an index because the inserts may
// move the buffer.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, ~Crc32(out.data() + start, out.size() - start));
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going to a,
// then b. For 10, 20, 15 the estimate is 15, the distances are 5, 5, 0, and c is returned. The
// estimate can be negative or above 255, hence the ints.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

}  // namespace

bool WritePngRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb) {
  if (path == nullptr || rgb == nullptr || width == 0 || height == 0) return false;
  // The same limit as in ReadPngRgb, so a picture accepted here is not too large to read back.
  if (static_cast<uint64_t>(width) * height > (64u << 20)) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<uint8_t> raw;  // each row with its filter byte 0
  raw.reserve((row + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + y * row, rgb + (y + 1) * row);
  }
  // The zlib header: as a big-endian number, 0x7801 is 30721 = 31 * 991, the multiple of 31 that
  // the reader checks for.
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 over the raw rows, not over the block headers. A black 1 x 1 picture has four zero
  // bytes, which leave a = 1 and b = 4.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks of
  // 65535 and 4465, and only the second is marked final.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
    z.push_back(at + n == raw.size() ? 1 : 0);  // stored block, final or not
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated with its bits inverted, low byte first: 4 is stored as 04 00 FB FF.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    if (n == 0) break;
  }
  PutBig32(z, b << 16 | a);

  std::vector<uint8_t> file(kSignature, kSignature + 8), header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter method, no interlace
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", z);
  Chunk(file, "IEND", {});

  const std::string temporary = std::string(path) + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = std::fclose(f) == 0 && ok;
  std::remove(path);  // rename does not replace a file on every platform
  if (ok) ok = std::rename(temporary.c_str(), path) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool ReadPngRgb(const char* path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
  if (path == nullptr || rgb == nullptr) return false;
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(path, "rb")) {
    uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && file.size() < (256u << 20)) {
      file.insert(file.end(), buffer, buffer + n);
    }
    std::fclose(f);
  }
  // A file that could not be opened is refused here too, since the vector is still empty.
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;

  uint32_t w = 0, h = 0;
  std::vector<uint8_t> z;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Big32(&file[at]);
    // The loop condition guarantees the 12 bytes of length, type and checksum, so this subtraction
    // cannot wrap.
    if (length > file.size() - at - 12) return false;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // The length is tested first because the other tests read up to data[12].
      if (length != 13 || data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      w = Big32(data);
      h = Big32(data + 4);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The image data may be split over several chunks; joined in file order they form one zlib
      // stream.
      z.insert(z.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  // Zero sizes also catch a file without an IHDR chunk, and the next line needs two bytes in z.
  if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > (64u << 20) || z.size() < 2) return false;
  // Requires the deflate method, a header divisible by 31 and no preset dictionary, whose extra
  // bytes would shift the first block.
  if ((z[0] & 0x0F) != 8 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[1] & 0x20) != 0) return false;

  // Stored blocks only: each starts on a byte, so their data simply follows.
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  std::vector<uint8_t> raw;
  std::size_t at = 2;
  for (bool final = false; !final;) {
    if (at + 5 > z.size() || (z[at] & 0x06) != 0) return false;  // a compressed block: not ours
    final = (z[at] & 1) != 0;
    const std::size_t n = z[at + 1] | z[at + 2] << 8;
    // Length and inverted copy must differ in all 16 bits: 0x0004 ^ 0xFFFB is 0xFFFF.
    if ((n ^ (z[at + 3] | z[at + 4] << 8)) != 0xFFFF || at + 5 + n > z.size()) return false;
    raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at + 5),
               z.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
    at += 5 + n;
    if (raw.size() > (row + 1) * h) return false;
  }
  // The row loop indexes raw without further checks and relies on this exact size: a 2 x 2 picture
  // needs (6 + 1) * 2 = 14 bytes.
  if (raw.size() != (row + 1) * h) return false;

  rgb->assign(row * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t filter = raw[y * (row + 1)];
    const uint8_t* in = &raw[y * (row + 1) + 1];
    uint8_t* out = rgb->data() + y * row;
    // Filters refer to decoded bytes, so the row above is taken from the output, and rows must be
    // decoded top to bottom.
    const uint8_t* up = y > 0 ? out - row : nullptr;
    for (std::size_t i = 0; i < row; ++i) {
      // Neighbours are the same colour channel one pixel away, three bytes back; those outside the
      // picture count as 0.
      const int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
      switch (filter) {
        case 0:
          out[i] = in[i];
          break;
        case 1:
          // Sums wrap modulo 256, as the filters require: 200 + 100 gives 44.
          out[i] = static_cast<uint8_t>(in[i] + a);
          break;
        case 2:
          out[i] = static_cast<uint8_t>(in[i] + b);
          break;
        case 3:
          out[i] = static_cast<uint8_t>(in[i] + (a + b) / 2);
          break;
        case 4:
          out[i] = static_cast<uint8_t>(in[i] + Paeth(a, b, c));
          break;
        default:
          // By now rgb has been resized and may be partly filled; width and height are set only on
          // success.
          return false;
      }
    }
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace os::headless
