// PNG files of 8-bit red, green, blue pictures: the headless display's
// snapshots and the golden pictures the display tests compare against.
// Available where the build found libpng (HasPngSupport).
#pragma once

#include <cstdint>
#include <vector>

namespace os::headless {

bool HasPngSupport();
// Writes width x height pixels (3 bytes each, rows top to bottom) to a
// temporary file beside `path`, then renames it over `path`.
bool WritePngRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb);
// Reads a PNG file as 8-bit red, green, blue (other layouts are converted).
bool ReadPngRgb(const char* path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);

}  // namespace os::headless
