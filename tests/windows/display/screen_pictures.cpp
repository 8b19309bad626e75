/*
 * Reads the screen, a window or the primary surface into one 5-6-5 form and counts how much of a
 * sprite appears in it. The two GDI reads arrive as 32-bit colours and pass through From32, while
 * the primary surface is already 16-bit and is copied word for word. Shown compares such a picture
 * with the sprite's own colours, leaving out the pixels that Opaque rejects.
 */
#include "screen_pictures.h"

#include "os/display.h"
#include "os/libraries.h"
#include "os/win32/screen_probe_win32.h"

namespace screentest {

using os::win32::ScreenProbe;

// Drops the low 3, 2 and 3 bits without rounding: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
uint16_t To565(uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

namespace {
bool From32(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height, Picture* picture) {
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) picture->pixels[i] = To565(rgb[i]);
  return true;
}
}  // namespace

bool ReadScreen(uint32_t width, uint32_t height, Picture* picture) {
  std::vector<uint32_t> rgb;
  return ScreenProbe::ReadScreen(0, 0, width, height, &rgb) && From32(rgb, width, height, picture);
}

bool ReadWindow(HWND window, uint32_t width, uint32_t height, Picture* picture) {
  std::vector<uint32_t> rgb;
  return ScreenProbe::ReadWindow(window, width, height, &rgb) && From32(rgb, width, height, picture);
}

bool ReadPrimary(Picture* picture) {
  std::vector<uint8_t> bytes;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;
  os::DisplayPixelFormat format{};
  if (!ScreenProbe::ReadPrimary(&bytes, &pitch, &width, &height, &format)) return false;
  // The green mask tells 5-6-5 from 5-5-5, which is also 16 bits deep but has a green mask of
  // 0x3E0.
  if (format.bitCount != 16 || format.greenMask != 0x7E0) return false;
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are pitch bytes apart, which can be more than 2 * width.
    const uint8_t* row = bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (uint32_t x = 0; x < width; ++x)
      picture->pixels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
  }
  return true;
}

bool Opaque(CSprite& sprite, uint32_t i, uint32_t j) {
  const uint8_t* mask = sprite.GetMask();
  return mask != nullptr && mask[j * sprite.GetSheetWidth() + i] != 0;
}

Match Shown(const Picture& picture, CSprite& sprite, int x, int y, Rect skip) {
  Match m;
  const uint32_t* colours = sprite.GetScreenColours(PF_RGB565);
  const uint8_t* cells = sprite.GetFrameCells();
  // The empty Match has no opaque pixels, so Whole() is false and a sprite without data can't pass
  // as shown.
  if (colours == nullptr || cells == nullptr || sprite.GetMask() == nullptr) return m;
  for (uint32_t j = 0; j < sprite.GetFrameHeight(); ++j) {
    for (uint32_t i = 0; i < sprite.GetFrameWidth(); ++i) {
      const int sx = x + static_cast<int>(i), sy = y + static_cast<int>(j);
      if (skip.Contains(sx, sy) || !Opaque(sprite, i, j)) continue;
      ++m.opaque;
      m.same += picture.At(sx, sy) == static_cast<uint16_t>(colours[cells[j * sprite.GetSheetWidth() + i]]);
    }
  }
  return m;
}

std::string ProgramDirectory() {
  char self[1024];
  const size_t n = os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProgramDirectory)), self,
                                      sizeof self);
  const std::string path(self, n);
  // Without a separator npos + 1 wraps to 0, giving an empty string.
  return path.substr(0, path.find_last_of("/\\") + 1);
}

}  // namespace screentest
