// PNG files of 8-bit red, green, blue pictures: the headless display's
// snapshots and the golden pictures the display tests compare against.
// Written uncompressed, so that every build reads what any build wrote:
// through libpng where the build found it (which reads any PNG file), else
// through a reader of uncompressed files.
#pragma once

#include <cstdint>
#include <vector>

namespace os::headless {

// Writes width x height pixels (3 bytes each, rows top to bottom) to a
// temporary file beside `path`, then renames it over `path`.
bool WritePngRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb);
// Reads a PNG file as 8-bit red, green, blue (with libpng other layouts are
// converted; without it only uncompressed 8-bit RGB files are read).
bool ReadPngRgb(const char* path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);

}  // namespace os::headless
