// Reads the committed resource scripts, bitmap files and wave files on their
// own terms (independently of the generators and of the module's loader),
// for the tests of what the saver shows and plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arttest {

// One line of a resource script: `<id> BITMAP|WAVE "<path>"`.
struct ResourceLine {
  int id = 0;
  std::string type;  // "BITMAP" or "WAVE"
  std::string path;  // as written, relative to the script
};

// Parses a script; false with a reason for any line that is neither a
// resource line, a // comment nor blank.
bool ParseResourceScript(const std::string& text, std::vector<ResourceLine>* lines, std::string* error);

// A file of the source tree by its path from the top (the tests run from
// the build tree, natively or under Wine).
std::string SourceFile(const std::string& relative);

// An 8-bit bitmap file, decoded: rows top-down, unpadded.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  uint8_t key = 0;                // the first stored pixel: the bottom-left one
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Decodes a whole .bmp file; false with a reason when it is not an 8-bit
// BI_RGB bottom-up bitmap whose sizes and colour table are consistent.
bool DecodeBitmap(const std::vector<uint8_t>& file, Bitmap* out, std::string* error);

// A PCM wave file, decoded.
struct Wave {
  int channels = 0, rate = 0, bits = 0, byteRate = 0, blockAlign = 0, format = 0;
  std::vector<uint8_t> samples;
};
bool DecodeWave(const std::vector<uint8_t>& file, Wave* out, std::string* error);

}  // namespace arttest
