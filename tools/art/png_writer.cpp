// PNG output of review pictures through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "raster.h"

namespace art {

namespace {

// Encodes an RGB image as PNG in memory, with libpng handing its output to a callback that appends
// to a vector, and writes the file only once the encoding has succeeded.
void CollectBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows(size_t(image.height));
  // libpng's default error handler jumps back here. The vectors are constructed before this point,
  // so the jump skips no destructors and the return frees them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, CollectBytes, NoFlush);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The rows point straight into the image without copying; the cast is there because libpng takes
  // non-const row pointers.
  for (int y = 0; y < image.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(&image.rgb[size_t(y) * image.width * 3]);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return WriteFileAtomically(path, bytes);
}

}  // namespace art
