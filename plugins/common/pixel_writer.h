// Writes 8-bit RGB colours into the screen forms the saver runs in.
#pragma once

#include <cstdint>

#include "pipeline/pixel_format.h"

// Bytes per pixel of a screen form (2, 3 or 6); 0 for any other format.
int ScreenFormBytes(PixelFormatType format);

// Stores one pixel of (r, g, b) at `out` in `format` (2, 3 or 6).
inline void WritePixel(PixelFormatType format, uint8_t* out, uint8_t r, uint8_t g, uint8_t b) {
  switch (format) {
    case PF_RGB555: {
      const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case PF_RGB565: {
      const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case PF_RGB24:
      out[0] = b;
      out[1] = g;
      out[2] = r;
      break;
    default:
      break;
  }
}
