// libFuzzer target for the clip reader: the header parser on the input's
// first line, then the whole input as a clip file, read through twice.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clip/y4m_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  const size_t lineLength = newline ? static_cast<size_t>(newline - data) : size;
  Y4mHeader header;
  char reason[128];
  ParseY4mHeader(reinterpret_cast<const char*>(data), lineLength, &header, reason, sizeof reason);
  IsY4mFrameLine(reinterpret_cast<const char*>(data), lineLength);

  static char path[] = "/tmp/hv-fuzz-y4m-XXXXXX";
  static int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  Y4mReader reader;
  if (!reader.Open(path, reason, sizeof reason)) return 0;
  std::vector<uint8_t> planes(reader.FrameBytes());
  for (int i = 0; i < 8; ++i) {
    if (!reader.NextFrame(planes.data())) break;
  }
  return 0;
}
