#include "display/surface_drawing.h"

#include <cstring>

namespace {

struct Span {
  int64_t begin, end;  // begin < end when anything is left
};

Span Clip(int64_t at, int64_t length, int64_t limit) {
  Span s{at < 0 ? 0 : at, at + length > limit ? limit : at + length};
  if (s.end < s.begin) s.end = s.begin;
  return s;
}

}  // namespace

ScreenSurface MakeScreenSurface(const os::SurfaceLock& lock, uint32_t width, uint32_t height, PixelFormatType format) {
  ScreenSurface s{lock.pixels, lock.pitch, width, height, format, BytesForPixels(width, GetBitsPerPixel(format))};
  if (s.pixels == nullptr || s.pitch <= 0) {
    s.pixels = nullptr;
    s.width = s.height = s.rowBytes = 0;
  } else if (s.rowBytes > static_cast<uint32_t>(s.pitch)) {
    s.rowBytes = static_cast<uint32_t>(s.pitch);
  }
  return s;
}

void EraseOnSurface(const ScreenSurface& surface, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  if (surface.pixels == nullptr || width == 0 || height == 0) return;
  const int bits = GetBitsPerPixel(surface.format);
  const Span rows = Clip(y, height, surface.height);
  const Span columns = Clip(x, width, surface.width);
  if (rows.begin >= rows.end || columns.begin >= columns.end) return;
  int64_t first = columns.begin * bits / 8;
  int64_t last = columns.end * bits / 8;
  if (last > surface.rowBytes) last = surface.rowBytes;
  if (first >= last) return;
  for (int64_t r = rows.begin; r < rows.end; ++r) {
    std::memset(surface.pixels + r * surface.pitch + first, 0, static_cast<std::size_t>(last - first));
  }
}

void CopyCameraToSurface(const ScreenSurface& surface, const VideoFrame& frame, int32_t x, int32_t y) {
  if (surface.pixels == nullptr || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
  const int bits = GetBitsPerPixel(frame.format);
  const int64_t n = BytesForPixels(static_cast<uint32_t>(frame.width), bits) & ~uint32_t{3};
  if (n == 0) return;
  // The row's place on the screen, in bytes, cut to the picture's row.
  const int64_t at = static_cast<int64_t>(x) * bits / 8;
  const Span bytes = Clip(at, n, surface.rowBytes);
  const Span rows = Clip(y, frame.height, surface.height);
  if (bytes.begin >= bytes.end) return;
  const std::size_t length = static_cast<std::size_t>(bytes.end - bytes.begin);
  const int64_t skip = bytes.begin - at;
  for (int64_t screenRow = rows.begin; screenRow < rows.end; ++screenRow) {
    const int64_t r = screenRow - y;
    std::memcpy(surface.pixels + screenRow * surface.pitch + bytes.begin, frame.pixels + r * n + skip, length);
  }
}

void DrawSpriteOnSurface(const ScreenSurface& surface, CSprite& sprite) {
  if (surface.pixels == nullptr) return;
  const uint8_t* cells = nullptr;
  uint32_t bytesPerPixel = 0;
  switch (surface.format) {
    case PF_RGB555: cells = sprite.GetFramePixels555(), bytesPerPixel = 2; break;
    case PF_RGB565: cells = sprite.GetFramePixels565(), bytesPerPixel = 2; break;
    case PF_RGB24: cells = sprite.GetFramePixelsRGB24(), bytesPerPixel = 3; break;
    default: return;
  }
  if (cells == nullptr) return;
  const uint32_t sheetWidth = sprite.GetSheetWidth();
  if (sheetWidth != sprite.sheetWidth) return;  // the rows would not be the sheet's
  // The frame, cut to what the sheet holds right and below its origin.
  uint32_t left = 0, top = 0;
  sprite.GetFrameOrigin(&left, &top);
  int64_t frameWidth = sprite.GetFrameWidth();
  int64_t frameHeight = sprite.GetFrameHeight();
  if (frameWidth > static_cast<int64_t>(sprite.sheetWidth) - left) frameWidth = sprite.sheetWidth - left;
  if (frameHeight > static_cast<int64_t>(sprite.sheetHeight) - top) frameHeight = sprite.sheetHeight - top;
  const int64_t x = sprite.GetX(), y = sprite.GetY();
  const Span columns = Clip(x, frameWidth, surface.rowBytes / bytesPerPixel);
  const Span rows = Clip(y, frameHeight, surface.height);
  if (columns.begin >= columns.end || rows.begin >= rows.end) return;
  const uint8_t key = sprite.transparentIndex;
  const int64_t count = columns.end - columns.begin;
  for (int64_t screenRow = rows.begin; screenRow < rows.end; ++screenRow) {
    const uint8_t* cell = cells + ((screenRow - y) * sheetWidth + (columns.begin - x)) * 4;
    uint8_t* out = surface.pixels + screenRow * surface.pitch + columns.begin * bytesPerPixel;
    if (bytesPerPixel == 2) {
      // One 32-bit load per cell: the index in its low byte, the colour in
      // its high half (both platforms are little-endian).
      for (int64_t i = 0; i < count; ++i, cell += 4, out += 2) {
        uint32_t c;
        std::memcpy(&c, cell, 4);
        if ((c & 0xFFu) != key) {
          const uint16_t colour = static_cast<uint16_t>(c >> 16);
          std::memcpy(out, &colour, 2);
        }
      }
    } else {
      for (int64_t i = 0; i < count; ++i, cell += 4, out += 3) {
        if (cell[0] != key) {
          out[0] = cell[1];
          out[1] = cell[2];
          out[2] = cell[3];
        }
      }
    }
  }
}

bool FrameShowsMotion(const VideoFrame& frame) {
  if (frame.intensity == nullptr || frame.width <= 0 || frame.height <= 0) return false;
  const std::size_t count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  const uint8_t* p = frame.intensity;
  std::size_t i = 0;
  // 32 bytes at a time, or-ed together before one test.
  for (; i + 32 <= count; i += 32) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
    if (((a | b) | (c | d)) != 0) return true;
  }
  for (; i < count; ++i) {
    if (p[i] != 0) return true;
  }
  return false;
}
