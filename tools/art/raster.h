// Pictures as the art generators build them (colour plus opacity), the
// palettised bitmaps they become, and the writers for .bmp and .png files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math3d.h"

namespace art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Colours are 0..1 per channel (display values, not linear light); a pixel is
// either opaque or transparent: sprites have a colour key, not an alpha.
class Picture {
 public:
  Picture() = default;
  Picture(int w, int h) : width_(w), height_(h), colour_(size_t(w) * h), opaque_(size_t(w) * h, 0) {}
  int width() const { return width_; }
  int height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  bool Opaque(int x, int y) const { return Inside(x, y) && opaque_[Index(x, y)]; }
  Vec3 Colour(int x, int y) const { return colour_[Index(x, y)]; }
  void Set(int x, int y, Vec3 c) {
    if (!Inside(x, y)) return;
    colour_[Index(x, y)] = c;
    opaque_[Index(x, y)] = 1;
  }
  void Clear(int x, int y) {
    if (Inside(x, y)) opaque_[Index(x, y)] = 0;
  }
  // Mixes c over the pixel with weight a (0..1); a transparent pixel takes
  // c when a reaches `threshold`, since there is nothing below to mix with.
  void Blend(int x, int y, Vec3 c, float a, float threshold = 0.5f) {
    if (!Inside(x, y) || a <= 0) return;
    if (Opaque(x, y)) {
      colour_[Index(x, y)] = Mix(colour_[Index(x, y)], c, Clamp01(a));
    } else if (a >= threshold) {
      Set(x, y, c);
    }
  }
  // Copies the opaque pixels of `src` with their top-left at (x, y).
  void Paste(const Picture& src, int x, int y) {
    for (int j = 0; j < src.height(); ++j)
      for (int i = 0; i < src.width(); ++i)
        if (src.Opaque(i, j)) Set(x + i, y + j, src.Colour(i, j));
  }
  // Fills a rectangle with one colour.
  void Fill(int x, int y, int w, int h, Vec3 c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }

 private:
  size_t Index(int x, int y) const { return size_t(y) * width_ + x; }
  int width_ = 0, height_ = 0;
  std::vector<Vec3> colour_;
  std::vector<uint8_t> opaque_;
};

// An 8-bit palettised picture, rows top to bottom (the writer stores them
// bottom-up, as bitmap files do).
struct IndexedBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height indices
  std::vector<Rgb> palette;     // at most 256 entries
};

// Writes an 8-bit BI_RGB bitmap file (14-byte file header, 40-byte info
// header, colour table of palette.size() entries with biClrUsed set, rows
// bottom-up padded to 4 bytes), through a temporary file renamed into place.
// False, with nothing replaced, when it cannot be written.
bool WriteBmp8(const std::string& path, const IndexedBitmap& bitmap);

// Writes raw bytes through a temporary file renamed into place.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// An RGB picture for people to look at: 3 bytes per pixel, rows top-down.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill = {}) : width(w), height(h), rgb(size_t(w) * h * 3) {
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      rgb[i * 3] = fill.r;
      rgb[i * 3 + 1] = fill.g;
      rgb[i * 3 + 2] = fill.b;
    }
  }
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
};

// Writes a PNG (8-bit RGB) through a temporary file renamed into place.
bool WritePng(const std::string& path, const RgbImage& image);

}  // namespace art
