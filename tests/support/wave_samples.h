// The samples of a WAVE file's data chunk, as the tests of the sounds look
// for them in what a device played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hvtest {

// Empty for anything but a RIFF WAVE file with a whole data chunk.
inline std::vector<uint8_t> WaveSamples(const uint8_t* p, size_t size) {
  if (p == nullptr || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return {};
  for (size_t at = 12; at + 8 <= size;) {
    const uint32_t length = p[at + 4] | p[at + 5] << 8 | p[at + 6] << 16 | static_cast<uint32_t>(p[at + 7]) << 24;
    if (length > size - at - 8) return {};
    if (std::memcmp(p + at, "data", 4) == 0) return std::vector<uint8_t>(p + at + 8, p + at + 8 + length);
    at += 8 + length + (length & 1);
  }
  return {};
}

// How often `part` occurs whole in `whole`, occurrences not overlapping.
inline size_t Occurrences(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part) {
  size_t times = 0;
  if (part.empty()) return 0;
  for (size_t at = 0; at + part.size() <= whole.size();) {
    if (std::memcmp(whole.data() + at, part.data(), part.size()) == 0) {
      ++times;
      at += part.size();
    } else {
      ++at;
    }
  }
  return times;
}

}  // namespace hvtest
