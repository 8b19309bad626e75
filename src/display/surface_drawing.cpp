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

// One screen pixel of kBytes (2: the colour's 16-bit word; 3: blue, green, red).
template <int kBytes>
inline void PutColour(uint8_t* out, uint32_t colour) {
  if constexpr (kBytes == 2) {
    const uint16_t word = static_cast<uint16_t>(colour);
    std::memcpy(out, &word, 2);
  } else {
    out[0] = static_cast<uint8_t>(colour);
    out[1] = static_cast<uint8_t>(colour >> 8);
    out[2] = static_cast<uint8_t>(colour >> 16);
  }
}

// `count` cells of a sprite row at `out`, colour-keyed. Eight cells are
// looked at together: the screen is only written, never read, and a run
// wholly transparent or wholly opaque (the most of a sheet) takes one test.
template <int kBytes>
void DrawCells(const uint8_t* cell, int64_t count, uint8_t key, const uint32_t* colours, uint8_t* out) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const uint64_t keys = kOnes * key;
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, cell + i, 8);
    const uint64_t away = eight ^ keys;  // a zero byte for each transparent cell
    if (away == 0) continue;
    uint8_t* o = out + i * kBytes;
    if (((away - kOnes) & ~away & kHighs) == 0) {
      for (int k = 0; k < 8; ++k) PutColour<kBytes>(o + static_cast<ptrdiff_t>(k) * kBytes, colours[cell[i + k]]);
    } else {
      // A mixed run: every cell is stored, the transparent ones into a sink
      // (a choice of address rather than a branch the processor would guess).
      uint8_t sink[4];
      for (int k = 0; k < 8; ++k) {
        const uint8_t index = cell[i + k];
        PutColour<kBytes>(index != key ? o + static_cast<ptrdiff_t>(k) * kBytes : sink, colours[index]);
      }
    }
  }
  for (; i < count; ++i) {
    if (cell[i] != key) PutColour<kBytes>(out + i * kBytes, colours[cell[i]]);
  }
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
  const uint32_t* colours = sprite.GetScreenColours(surface.format);
  const uint8_t* cells = sprite.GetFrameCells();
  if (colours == nullptr || cells == nullptr) return;
  const uint32_t bytesPerPixel = surface.format == PF_RGB24 ? 3 : 2;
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
    const uint8_t* cell = cells + (screenRow - y) * sheetWidth + (columns.begin - x);
    uint8_t* out = surface.pixels + screenRow * surface.pitch + columns.begin * bytesPerPixel;
    if (bytesPerPixel == 2) {
      DrawCells<2>(cell, count, key, colours, out);
    } else {
      DrawCells<3>(cell, count, key, colours, out);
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
