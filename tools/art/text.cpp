// FreeType text rendering for the art generators.
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Decodes UTF-8 into code points (malformed bytes become '?').
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the number of continuation bytes: 0xC3 >> 5 is 6, so one
    // follows. A stray continuation byte (0x80 to 0xBF) matches no pattern and gives -1. That
    // byte, or a sequence cut off by the end of the text, yields one '?' and decoding resumes at
    // the next byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= text.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

}  // namespace

std::string FontPath(const std::string& fileName) { return "/usr/share/fonts/truetype/dejavu/" + fileName; }

Font::Font(const std::string& path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  FT_Face face = nullptr;
  // Both members are set only once the face is open, so after either failure they stay null, Ok()
  // is false and the destructor has nothing to release.
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return;
  }
  library_ = library;
  face_ = face;
}

Font::~Font() {
  // The face belongs to the library, so it has to go first.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int Font::Measure(const std::string& text, int pixelSize) const {
  const Coverage c = Render(text, pixelSize, 0);
  return c.width;
}

Coverage Font::Render(const std::string& text, int pixelSize, int pad) const {
  Coverage out;
  if (!face_) return out;
  FT_Face face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
  const std::vector<uint32_t> cps = CodePoints(text);
  // First pass: pen positions and the ink box.
  struct Placed {
    FT_UInt glyph;
    long penX;  // 26.6
  };
  std::vector<Placed> placed;
  long pen = 0;
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(face);
  // Inverted limits: they stay crossed when no glyph has ink, which the test after the loop relies
  // on.
  int inkLeft = 1 << 30, inkRight = -(1 << 30);
  for (uint32_t cp : cps) {
    const FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (kerning && previous && glyph) {
      FT_Vector delta;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta);
      pen += delta.x;
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT) != 0) continue;
    placed.push_back({glyph, pen});
    FT_Glyph_Metrics& m = face->glyph->metrics;
    if (m.width > 0) {
      // Positions are 26.6 fixed point, so the left edge rounds down and the right edge up to
      // whole pixels: 130 (just over 2) becomes 2 on the left and 3 on the right.
      inkLeft = std::min(inkLeft, int((pen + m.horiBearingX) >> 6));
      inkRight = std::max(inkRight, int((pen + m.horiBearingX + m.width + 63) >> 6));
    }
    pen += face->glyph->advance.x;
    previous = glyph;
  }
  // Text without ink, such as a lone space, takes the width of its advance instead.
  if (inkRight < inkLeft) {
    inkLeft = 0;
    inkRight = int(pen >> 6);
  }
  const int ascender = int(face->size->metrics.ascender >> 6);
  const int descender = int(-face->size->metrics.descender >> 6);
  out.width = inkRight - inkLeft + 2 * pad;
  // The height comes from the font's metrics and not from the ink, so strings of one size share
  // height and baseline.
  out.height = ascender + descender + 2 * pad;
  out.baseline = pad + ascender;
  out.value.assign(size_t(out.width) * out.height, 0.0f);
  for (const Placed& p : placed) {
    if (FT_Load_Glyph(face, p.glyph, FT_LOAD_TARGET_LIGHT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    const int ox = int(p.penX >> 6) + face->glyph->bitmap_left - inkLeft + pad;
    const int oy = out.baseline - face->glyph->bitmap_top;
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) {
        const int tx = ox + int(x), ty = oy + int(y);
        if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
        float& v = out.value[size_t(ty) * out.width + tx];
        // Where neighbouring glyphs overlap, their coverage adds up and saturates at 1.
        v = std::min(1.0f, v + float(b.buffer[y * unsigned(b.pitch) + x]) / 255.0f);
      }
  }
  return out;
}

// Each output pixel takes the largest weighted coverage within the disc, read from the untouched
// input so that growth does not feed on itself. The map keeps its size, so the caller must render
// with enough padding to hold the outline.
Coverage Dilate(const Coverage& c, float radius) {
  Coverage out = c;
  const int r = int(std::ceil(radius));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      float best = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const float d = std::sqrt(float(dx * dx + dy * dy));
          if (d > radius + 0.5f) continue;
          // Softens the rim over one pixel: with radius 2, a neighbour at distance 1 counts fully
          // and one at distance 2 counts half.
          const float w = std::min(1.0f, radius + 0.5f - d);
          best = std::max(best, c.At(x + dx, y + dy) * w);
        }
      out.value[size_t(y) * c.width + x] = best;
    }
  return out;
}

}  // namespace art
