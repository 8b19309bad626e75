// Text for the bitmaps: FreeType renders strings of a font file into
// coverage maps, which the sheets then colour (fill, outline, shadow).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace art {

// Grey coverage 0..1, rows top-down; `baseline` is the row of the baseline.
struct Coverage {
  int width = 0, height = 0, baseline = 0;
  std::vector<float> value;
  float At(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : value[size_t(y) * width + x];
  }
};

class Font {
 public:
  // Opens a font file; Ok() tells whether it could.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool Ok() const { return face_ != nullptr; }
  // The text (ASCII or UTF-8) at a pixel size (em height), on one line,
  // with `pad` empty pixels all round.
  Coverage Render(const std::string& text, int pixelSize, int pad = 0) const;
  // Width in pixels of the text at that size.
  int Measure(const std::string& text, int pixelSize) const;

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
};

// The fonts of the fonts-dejavu-core package.
std::string FontPath(const std::string& fileName);

// Grows coverage outwards by a disc of `radius` pixels (for outlines).
Coverage Dilate(const Coverage& c, float radius);

}  // namespace art
