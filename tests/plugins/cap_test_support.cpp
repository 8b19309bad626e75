/*
 * Builds the inputs for the conversion tests and works out the frames expected from them. Header
 * bytes are written field by field, while palettes and pictures are filled by a small repeatable
 * generator. The reference picks two samples per axis for each output pixel, reads them as 8-bit
 * colours or as luma and chroma, blends them, and packs the result into the output form. Nothing
 * is kept between calls, so equal arguments give equal bytes.
 */
#include "cap_test_support.h"

#include <cstdlib>

namespace captest {
namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Steps the caller's state, wrapping modulo 2^32. The low 8 bits are dropped because they repeat
// after short periods: with an odd factor and an odd increment the lowest bit just alternates.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

bool Planar(PixelFormatType f) { return f == PF_YV12 || f == PF_I420 || f == PF_IYUV; }

int StoredBits(PixelFormatType f) {
  switch (f) {
    case PF_RGB4:
      return 4;
    case PF_RGB8:
    case PF_RGB6:
      return 8;
    case PF_RGB555:
    case PF_RGB565:
      return 16;
    case PF_RGB24:
      return 24;
    default:
      return 0;
  }
}

struct Rgb {
  int r, g, b;
};

// Source pixel (x, y), y = 0 the top row, as 8-bit colours.
Rgb SourcePixel(PixelFormatType f, int32_t width, int32_t height, bool bottomUp, const std::vector<uint8_t>& palette,
                const uint8_t* picture, int32_t x, int32_t y) {
  // Rows are rounded up to 4 bytes: 161 pixels of 24 bits are 483 bytes and take 484.
  const size_t row = (static_cast<size_t>(width) * StoredBits(f) + 31) / 32 * 4;
  const uint8_t* p = picture + row * static_cast<size_t>(bottomUp ? height - 1 - y : y);
  const auto fromPalette = [&](unsigned index) {
    // An index past the end of the palette reads as black, so short palettes are allowed.
    if (4 * index + 2 >= palette.size()) return Rgb{0, 0, 0};
    return Rgb{palette[4 * index + 2], palette[4 * index + 1], palette[size_t{4} * index]};
  };
  switch (f) {
    case PF_RGB8:
    case PF_RGB6:
      return fromPalette(p[x]);
    case PF_RGB4:
      return fromPalette(x % 2 == 0 ? p[x / 2] / 16 : p[x / 2] % 16);
    case PF_RGB555: {
      const int v = p[ptrdiff_t{2} * x] + 256 * p[2 * x + 1];
      // Five bits grow to eight by repeating their top bits, so that 31 becomes 248 + 7 = 255 and
      // 0 stays 0.
      const int r = (v / 1024) % 32, g = (v / 32) % 32, b = v % 32;
      return Rgb{r * 8 + r / 4, g * 8 + g / 4, b * 8 + b / 4};
    }
    case PF_RGB565: {
      const int v = p[ptrdiff_t{2} * x] + 256 * p[2 * x + 1];
      const int r = v / 2048, g = (v / 32) % 64, b = v % 32;
      return Rgb{r * 8 + r / 4, g * 4 + g / 16, b * 8 + b / 4};
    }
    case PF_RGB24:
      return Rgb{p[3 * x + 2], p[3 * x + 1], p[ptrdiff_t{3} * x]};
    default:
      return Rgb{0, 0, 0};
  }
}

// Where output pixel o samples a source of `in` pixels: the left sample,
// the right one and the right one's weight in 1/256.
void Tap(int32_t o, int32_t out, int32_t in, int32_t* first, int32_t* second, int32_t* weight) {
  // Maps pixel centres, (o + 0.5) * in / out - 0.5, in steps of 1/256. From 160 to 320 pixels, o =
  // 1 gives 192 - 128 = 64: samples 0 and 1, the right one weighing 64. With equal sizes the
  // result is o itself with weight 0.
  const int64_t at = ((2 * static_cast<int64_t>(o) + 1) * in * 256) / (2 * static_cast<int64_t>(out)) - 128;
  // Must come before the division, which rounds towards zero and would leave a negative weight: o
  // = 0 in the same example gives -64.
  if (at < 0) {
    *first = *second = 0;
    *weight = 0;
    return;
  }
  *first = static_cast<int32_t>(at / 256);
  *weight = static_cast<int32_t>(at % 256);
  *second = *first + 1;
  // At the right edge there is no second sample to read, so the last one serves for both.
  if (*first >= in - 1) {
    *first = *second = in - 1;
    *weight = 0;
  }
}

// a is the upper row and b the lower. The weights multiply up to 65536 and rounding happens once,
// at the end: 10 and 20 with wx = 64 and wy = 0 make 12.5, which gives 13.
int Mix(int a0, int a1, int b0, int b1, int wx, int wy) {
  const int top = a0 * (256 - wx) + a1 * wx;
  const int bottom = b0 * (256 - wx) + b1 * wx;
  return (top * (256 - wy) + bottom * wy + 32768) / 65536;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void Store(PixelFormatType out, uint8_t* at, int r, int g, int b) {
  if (out == PF_RGB24) {
    at[0] = static_cast<uint8_t>(b);
    at[1] = static_cast<uint8_t>(g);
    at[2] = static_cast<uint8_t>(r);
    return;
  }
  // Low bits are cut off, not rounded, which undoes the widening in SourcePixel: 5-bit 16 becomes
  // 132, and 132 / 8 is 16 again.
  const int v = out == PF_RGB555 ? (r / 8) * 1024 + (g / 8) * 32 + b / 8 : (r / 8) * 2048 + (g / 4) * 32 + b / 8;
  at[0] = static_cast<uint8_t>(v % 256);
  at[1] = static_cast<uint8_t>(v / 256);
}

}  // namespace

std::vector<uint8_t> DriverFormat(PixelFormatType format, int32_t width, int32_t height,
                                  const std::vector<uint8_t>& palette, uint32_t colorsUsed) {
  std::vector<uint8_t> b(40 + palette.size(), 0);
  const CaptureFormatHeader h = GetCaptureFormatHeader(format);
  Put32(b, 0, 40);
  Put32(b, 4, static_cast<uint32_t>(width));
  Put32(b, 8, static_cast<uint32_t>(height));
  b[12] = 1;
  // PF_RGB6 is announced as 6 bits although its pixels take a whole byte each in StoredBits.
  b[14] = static_cast<uint8_t>(format == PF_RGB6 ? 6 : h.bitCount);
  Put32(b, 16, h.compression);
  Put32(b, 20, PictureBytes(format, width, height < 0 ? -height : height));
  Put32(b, 24, 2835);  // 72 dots per inch
  Put32(b, 28, 2835);
  Put32(b, 32, colorsUsed);
  for (size_t i = 0; i < palette.size(); ++i) b[40 + i] = palette[i];
  return b;
}

std::vector<uint8_t> Palette(uint32_t entries, uint32_t seed) {
  std::vector<uint8_t> p(size_t{4} * entries);
  for (auto& v : p) v = static_cast<uint8_t>(Next(seed));
  return p;
}

uint32_t PictureBytes(PixelFormatType format, int32_t width, int32_t height) {
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (Planar(format)) return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
  return (w * StoredBits(format) + 31) / 32 * 4 * h;
}

std::vector<uint8_t> Picture(PixelFormatType format, int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint8_t> p(PictureBytes(format, width, height));
  // Row padding gets seed bytes too, so a conversion that takes padding for pixels differs from
  // the reference.
  for (auto& v : p) v = static_cast<uint8_t>(Next(seed));
  return p;
}

std::vector<uint8_t> Reference(PixelFormatType format, int32_t width, int32_t height, bool bottomUp,
                               const std::vector<uint8_t>& palette, const std::vector<uint8_t>& picture,
                               PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  const int bytes = out == PF_RGB24 ? 3 : 2;
  std::vector<uint8_t> frame(static_cast<size_t>(outWidth) * outHeight * bytes);
  const bool same = width == outWidth && height == outHeight;
  for (int32_t oy = 0; oy < outHeight; ++oy) {
    for (int32_t ox = 0; ox < outWidth; ++ox) {
      int r, g, b;
      if (Planar(format)) {
        const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
        const uint8_t* yp = picture.data();
        const uint8_t* c1 = yp + static_cast<size_t>(width) * height;
        const uint8_t* c2 = c1 + static_cast<size_t>(cw) * ch;
        // YV12 stores the V plane before the U plane; the other planar forms store U first.
        const uint8_t* up = format == PF_YV12 ? c2 : c1;
        const uint8_t* vp = format == PF_YV12 ? c1 : c2;
        int y, u, v;
        // At equal size each chroma sample is repeated over its 2 x 2 square without blending.
        // When scaling, chroma is sampled against its own plane size, so Tap runs again for cw and
        // ch once y has been computed.
        if (same) {
          y = yp[oy * width + ox];
          u = up[(oy / 2) * cw + ox / 2];
          v = vp[(oy / 2) * cw + ox / 2];
        } else {
          int32_t x0, x1, wx, y0, y1, wy;
          Tap(ox, outWidth, width, &x0, &x1, &wx);
          Tap(oy, outHeight, height, &y0, &y1, &wy);
          y = Mix(yp[y0 * width + x0], yp[y0 * width + x1], yp[y1 * width + x0], yp[y1 * width + x1], wx, wy);
          Tap(ox, outWidth, cw, &x0, &x1, &wx);
          Tap(oy, outHeight, ch, &y0, &y1, &wy);
          u = Mix(up[y0 * cw + x0], up[y0 * cw + x1], up[y1 * cw + x0], up[y1 * cw + x1], wx, wy);
          v = Mix(vp[y0 * cw + x0], vp[y0 * cw + x1], vp[y1 * cw + x0], vp[y1 * cw + x1], wx, wy);
        }
        // BT.601, limited range, in 8-bit integers.
        const int c = 298 * (y - 16) + 128;
        // Clamping is needed as strong chroma leaves the range: y = 16 with v = 0 gives (128 -
        // 52352) >> 8 = -204, stored as 0.
        r = Clamp((c + 409 * (v - 128)) >> 8);
        g = Clamp((c - 100 * (u - 128) - 208 * (v - 128)) >> 8);
        b = Clamp((c + 516 * (u - 128)) >> 8);
      } else {
        int32_t x0, x1, wx, y0, y1, wy;
        Tap(ox, outWidth, width, &x0, &x1, &wx);
        Tap(oy, outHeight, height, &y0, &y1, &wy);
        const auto at = [&](int32_t x, int32_t y) {
          return SourcePixel(format, width, height, bottomUp, palette, picture.data(), x, y);
        };
        // Colours are blended after the palette lookup, never the indices. At equal size the
        // weights are 0 and a0 passes through unchanged.
        const Rgb a0 = at(x0, y0), a1 = at(x1, y0), b0 = at(x0, y1), b1 = at(x1, y1);
        r = Mix(a0.r, a1.r, b0.r, b1.r, wx, wy);
        g = Mix(a0.g, a1.g, b0.g, b1.g, wx, wy);
        b = Mix(a0.b, a1.b, b0.b, b1.b, wx, wy);
      }
      Store(out, frame.data() + (static_cast<size_t>(oy) * outWidth + ox) * bytes, r, g, b);
    }
  }
  return frame;
}

// The 0xA5 filling lets a test notice bytes that were not written. frame.pixels points into this
// object's vector, so the vector must not be resized while the frame is in use.
OwnedFrame::OwnedFrame(PixelFormatType format, int32_t width, int32_t height)
    : pixels(static_cast<size_t>(width) * height * (format == PF_RGB24 ? 3 : 2), 0xA5), frame{0,       format,
                                                                                              width,   height,
                                                                                              nullptr, nullptr} {
  frame.pixels = pixels.data();
}

}  // namespace captest
