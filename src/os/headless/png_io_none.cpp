// PNG files in a build without libpng: nothing can be written or read.
#include "os/headless/png_io.h"

namespace os::headless {

bool HasPngSupport() { return false; }
bool WritePngRgb(const char*, uint32_t, uint32_t, const uint8_t*) { return false; }
bool ReadPngRgb(const char*, std::vector<uint8_t>*, uint32_t*, uint32_t*) { return false; }

}  // namespace os::headless
