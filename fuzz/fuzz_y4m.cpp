// libFuzzer target for the clip reader: the header parser on the input's
// first line, then the whole input as a clip file, read through twice.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clip/y4m_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  const size_t lineLength = newline ? static_cast<size_t>(newline - data) : size;
  Y4mHeader header;
  char reason[128];
  ParseY4mHeader(reinterpret_cast<const char*>(data), lineLength, &header, reason, sizeof reason);
  IsY4mFrameLine(reinterpret_cast<const char*>(data), lineLength);

  static const std::string path = std::tmpnam(nullptr) + std::string("-hv-fuzz.y4m");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  Y4mReader reader;
  if (!reader.Open(path.c_str(), reason, sizeof reason)) return 0;
  reader.FrameCount();
  for (int i = 0; i < 8; ++i) {
    if (reader.NextFrame() == nullptr) break;
  }
  return 0;
}
