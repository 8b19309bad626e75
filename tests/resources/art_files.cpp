// Parsers for the resource scripts, bitmaps and waves under test.
#include "art_files.h"

#include <cctype>
#include <cstdlib>

namespace arttest {

namespace {

// Reads little-endian without a bounds check: the caller makes sure that at + 1 lies inside the
// file, or at + 3 for Le32.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

std::string Trim(const std::string& s) {
  // A blank string leaves a equal to b and gives an empty result. The carriage return of a CRLF
  // line goes here too, as the script is split at line feeds alone.
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::string SourceFile(const std::string& relative) {
#if defined(_WIN32)
  // Wine maps the Unix root to drive Z:.
  return std::string("Z:") + HV_SOURCE_DIR + "/" + relative;
#else
  return std::string(HV_SOURCE_DIR) + "/" + relative;
#endif
}

// Appends to lines without clearing it and stops at the first bad line, so after a failure the
// lines before it are still there.
bool ParseResourceScript(const std::string& text, std::vector<ResourceLine>* lines, std::string* error) {
  size_t start = 0;
  int number = 0;
  // With <= an end without a line feed is handled like any other: start becomes size + 1 and the
  // loop ends. A final line feed yields one more empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    ++number;
    start = end + 1;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    ResourceLine r;
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    const size_t typeStart = line.find_first_not_of(" \t", i);
    const size_t typeEnd = typeStart == std::string::npos ? typeStart : line.find_first_of(" \t", typeStart);
    // For 116 BITMAP "a.bmp" the digits end at 3, the type starts at 4 and ends at 10. A type
    // starting right at the digits' end means that no blank separates the two.
    if (i == 0 || typeStart == i || typeEnd == std::string::npos) {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
    r.id = std::atoi(line.substr(0, i).c_str());
    r.type = line.substr(typeStart, typeEnd - typeStart);
    const std::string rest = Trim(line.substr(typeEnd));
    // The second quote must be the last character and something must stand between the two, so an
    // empty path or text after the path is refused.
    if ((r.type != "BITMAP" && r.type != "WAVE") || rest.size() < 3 || rest.front() != '"' ||
        rest.find('"', 1) != rest.size() - 1) {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
    r.path = rest.substr(1, rest.size() - 2);
    lines->push_back(r);
  }
  return true;
}

bool DecodeBitmap(const std::vector<uint8_t>& file, Bitmap* out, std::string* error) {
  // The comma stores the reason first and then returns false. The size test has to come first: the
  // header fields below are read at fixed offsets within these 54 bytes.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return *error = "no bitmap file header", false;
  if (Le32(file, 2) != file.size()) return *error = "file size field differs from the file", false;
  const uint32_t bitsOffset = Le32(file, 10);
  const uint32_t headerSize = Le32(file, 14);
  const int32_t width = int32_t(Le32(file, 18)), height = int32_t(Le32(file, 22));
  const uint32_t planes = Le16(file, 26), bpp = Le16(file, 28), compression = Le32(file, 30);
  uint32_t colours = Le32(file, 46);
  if (headerSize != 40) return *error = "info header is not 40 bytes", false;
  if (width <= 0 || height <= 0) return *error = "not a bottom-up bitmap of positive size", false;
  if (planes != 1 || bpp != 8 || compression != 0) return *error = "not 8-bit BI_RGB", false;
  // In the bitmap format a count of zero stands for the full table of an 8-bit picture.
  if (colours == 0) colours = 256;
  if (colours > 256) return *error = "more than 256 colours", false;
  // With 256 colours the pixels start at 14 + 40 + 1024 = 1078.
  if (bitsOffset != 14 + 40 + colours * 4) return *error = "pixels do not follow the colour table", false;
  // Stored rows are padded to a multiple of four bytes: a width of 5 takes 8.
  const size_t stride = (size_t(width) + 3) & ~size_t(3);
  // This equality keeps the row reads below inside the file.
  if (size_t(bitsOffset) + stride * size_t(height) != file.size()) return *error = "pixel data size is wrong", false;
  out->width = width;
  out->height = height;
  out->palette.clear();
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t at = 54 + size_t(i) * 4;
    // Table entries are stored blue, green, red and a spare byte, so 10 20 30 00 in hex becomes
    // 0x302010.
    out->palette.push_back(uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 1]) << 8 | file[at]);
  }
  out->pixels.assign(size_t(width) * size_t(height), 0);
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = &file[bitsOffset + size_t(r) * stride];
    for (int x = 0; x < width; ++x) {
      // Found while out is already being filled, so its contents count only when the function
      // returns true.
      if (src[x] >= colours) return *error = "a pixel refers past the colour table", false;
      // Rows are stored from the bottom up: with a height of 4, stored row 0 lands in row 3.
      out->pixels[size_t(height - 1 - r) * size_t(width) + size_t(x)] = src[x];
    }
  }
  out->key = file[bitsOffset];
  return true;
}

bool DecodeWave(const std::vector<uint8_t>& file, Wave* out, std::string* error) {
  if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
      std::string(file.begin() + 8, file.begin() + 12) != "WAVE")
    return *error = "not a RIFF WAVE file", false;
  // The size field leaves out its own four bytes and the tag before it, hence the 8.
  if (Le32(file, 4) + 8 != file.size()) return *error = "RIFF size differs from the file", false;
  bool haveFormat = false, haveData = false;
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string tag(file.begin() + long(at), file.begin() + long(at) + 4);
    const uint32_t size = Le32(file, at + 4);
    if (at + 8 + size > file.size()) return *error = "chunk " + tag + " runs past the file", false;
    // A shorter format chunk is passed over and ends as a missing one below. The values are handed
    // over as stored, for the caller to judge.
    if (tag == "fmt " && size >= 16) {
      out->format = int(Le16(file, at + 8));
      out->channels = int(Le16(file, at + 10));
      out->rate = int(Le32(file, at + 12));
      out->byteRate = int(Le32(file, at + 16));
      out->blockAlign = int(Le16(file, at + 20));
      out->bits = int(Le16(file, at + 22));
      haveFormat = true;
    } else if (tag == "data") {
      out->samples.assign(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + long(size));
      haveData = true;
    }
    // Chunks start at even distances, but the size leaves out the padding byte: a chunk of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (!haveFormat || !haveData) return *error = "fmt or data chunk missing", false;
  return true;
}

}  // namespace arttest
