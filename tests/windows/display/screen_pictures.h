// What the Windows screen tests share: the screen, the visible surface or a
// window read back as 5-6-5 pictures, and how much of a sprite a picture
// shows in the sprite's own colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/types.h"
#include "sprites/sprite.h"

namespace screentest {

// A picture in 16-bit 5-6-5 words, rows top to bottom.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint16_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) return 0xFFFF;
    return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  }
};

struct Rect {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// 0x00RRGGBB to 5-6-5 (the top bits of each channel).
uint16_t To565(uint32_t rgb);

// What the screen shows (GDI), width x height from the top-left corner.
bool ReadScreen(uint32_t width, uint32_t height, Picture* picture);
// A window's client area (GDI).
bool ReadWindow(HWND window, uint32_t width, uint32_t height, Picture* picture);
// The visible surface of this program's flipping pair (DirectDraw); false
// when there is none or it is not in 5-6-5.
bool ReadPrimary(Picture* picture);

// How many opaque pixels of the sprite's current frame, drawn at (x, y),
// the picture shows in the sprite's colours, and how many there are;
// pixels inside `skip` are left out.
struct Match {
  int same = 0, opaque = 0;
  bool Whole() const { return opaque > 0 && same == opaque; }
};
Match Shown(const Picture& picture, CSprite& sprite, int x, int y, Rect skip = Rect{0, 0, 0, 0});
// Whether the opaque pixel (i, j) of the sprite's current frame.
bool Opaque(CSprite& sprite, uint32_t i, uint32_t j);

// Pixels of the rectangle that are not black, leaving out those for which
// `ignore` says so.
template <typename Ignore>
int LitPixels(const Picture& picture, Rect r, Ignore ignore) {
  int lit = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (!ignore(x, y) && picture.At(x, y) != 0) ++lit;
    }
  }
  return lit;
}

// The directory of this program, with its separator.
std::string ProgramDirectory();

}  // namespace screentest
