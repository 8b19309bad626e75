// PNG files through libpng.
#include "os/headless/png_io.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace os::headless {

namespace {

// libpng reports errors by a long jump back to here.
bool WriteAll(png_structp png, png_infop info, FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb) {
  // Any libpng error during the calls below lands here a second time with a nonzero value, so the
  // caller still gets to free the structs and close the file. The jump runs no destructors, so
  // keep objects that own something out of this function.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Uncompressed and unfiltered, so that a build without libpng reads
  // these files too.
  png_set_compression_level(png, 0);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePngRgb(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb) {
  if (path == nullptr || rgb == nullptr || width == 0 || height == 0) return false;
  const std::string temporary = std::string(path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A null info means one of the two creations failed, and nothing is written.
  bool ok = info != nullptr && WriteAll(png, info, file, width, height, rgb);
  png_destroy_write_struct(&png, &info);
  // fclose stands on the left so that it runs even after a failed write; it can also report a late
  // flush error. Only a fully closed file is renamed over the path.
  ok = (std::fclose(file) == 0) && ok;
  if (ok) ok = std::rename(temporary.c_str(), path) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool ReadPngRgb(const char* path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
  if (path == nullptr || rgb == nullptr) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  // The product is taken in 64 bits so that it cannot wrap; 8192 x 8192 is exactly the limit and
  // passes.
  if (static_cast<uint64_t>(image.width) * image.height > (64u << 20)) {
    png_image_free(&image);
    return false;
  }
  // The zeros matter: with no background colour given below, libpng blends transparent pixels onto
  // what the buffer holds, here black.
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

}  // namespace os::headless
