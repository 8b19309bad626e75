// Portable forms of the vision kernels; also the vote's general route,
// used for masks holding bytes other than 0x00 and 0xFF and for the few
// windows at the end of the run that the fast forms leave over.
#include <cstring>

#include "vision/kernels_impl.h"

namespace {

// Gives how far key stands above the mean of p and q, or 0 unless it exceeds both. Each half is
// rounded down by itself, so 200 against 101 and 51 gives 200 - 50 - 25 = 125. As key is above hi,
// the subtraction cannot wrap.
inline uint8_t Excess(uint32_t key, uint32_t p, uint32_t q) {
  const uint32_t hi = p > q ? p : q;
  const uint32_t lo = p > q ? q : p;
  return key > hi ? static_cast<uint8_t>(key - (hi >> 1) - (lo >> 1)) : 0;
}

// Joins two bytes low byte first, so px needs no alignment.
inline uint32_t Word(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }

// Channel extraction of the two 16-bit layouts, 5 bits each.
struct Rgb555 {
  static uint32_t B(uint32_t v) { return v & 31; }
  static uint32_t G(uint32_t v) { return (v >> 5) & 31; }
  static uint32_t R(uint32_t v) { return (v >> 10) & 31; }
};
struct Rgb565 {
  static uint32_t B(uint32_t v) { return v & 31; }
  // Shifting by 6 drops the lowest of green's six bits, leaving the same 0..31 range as the other
  // channels.
  static uint32_t G(uint32_t v) { return (v >> 6) & 31; }
  static uint32_t R(uint32_t v) { return (v >> 11) & 31; }
};

template <class L>
void Convert16(int32_t mode, const uint8_t* px, uint8_t* out, size_t count) {
  if (mode == BlueExcess) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = Word(px + 2 * i);
      out[i] = Excess(L::B(v), L::R(v), L::G(v));
    }
  } else if (mode == GreenExcess) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = Word(px + 2 * i);
      out[i] = Excess(L::G(v), L::R(v), L::B(v));
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = Word(px + 2 * i);
      // At most 2 * (31 + 62 + 31) = 248, so the cast loses nothing.
      out[i] = static_cast<uint8_t>(2 * (L::B(v) + 2 * L::G(v) + L::R(v)));
    }
  }
}

void Convert24(int32_t mode, const uint8_t* px, uint8_t* out, size_t count) {
  if (mode == BlueExcess) {
    for (size_t i = 0; i < count; ++i, px += 3) out[i] = Excess(px[0], px[2], px[1]);
  } else if (mode == GreenExcess) {
    for (size_t i = 0; i < count; ++i, px += 3) out[i] = Excess(px[1], px[2], px[0]);
  } else {
    for (size_t i = 0; i < count; ++i, px += 3) {
      // Each channel is cut to 6 bits before summing; the maximum is 63 + 126 + 63 = 252.
      out[i] = static_cast<uint8_t>((px[0] >> 2) + 2 * (px[1] >> 2) + (px[2] >> 2));
    }
  }
}

}  // namespace

namespace plain {

int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count) {
  switch (format) {
    case PF_RGB555:
      Convert16<Rgb555>(mode, pixels, out, count);
      return 1;
    case PF_RGB565:
      Convert16<Rgb565>(mode, pixels, out, count);
      return 1;
    case PF_RGB24:
      Convert24(mode, pixels, out, count);
      return 1;
    default:
      return 0;
  }
}

// Leaves the current intensities in previous for the next call to compare with. A difference equal
// to the threshold counts as still.
void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = intensity[i];
    const uint8_t p = previous[i];
    const uint8_t d = c > p ? c - p : p - c;
    intensity[i] = d > threshold ? 0xFF : 0x00;
    previous[i] = c;
  }
}

}  // namespace plain

namespace vote {

// Votes in place, in ascending order: the row above and the left neighbour may already hold
// results, and later votes depend on them. Both ends are inclusive, and every centre needs a full
// 3x3 window inside the mask.
void PlainRange(uint8_t* mask, uint32_t width, size_t from, size_t to) {
  const size_t w = width;
  for (size_t c = from; c <= to; ++c) {
    const uint8_t* up = mask + c - w - 1;
    const uint8_t* mid = mask + c - 1;
    const uint8_t* down = mask + c + w - 1;
    int s = 0;
    for (int k = 0; k < 3; ++k) {
      // Bytes count as signed, so 0xFF adds -1; five of them among zeros reach -5 and give 0xFF.
      s += static_cast<int8_t>(up[k]) + static_cast<int8_t>(mid[k]) + static_cast<int8_t>(down[k]);
    }
    mask[c] = s >= 5 ? 0x01 : (s <= -5 ? 0xFF : 0x00);
  }
}

// Needs width and height of at least 1. Votes beside the edge read border bytes, so clearing them
// earlier would change those sums.
void ClearBorder(uint8_t* mask, uint32_t width, uint32_t height) {
  const size_t w = width;
  std::memset(mask, 0, w);
  std::memset(mask + size_t{height - 1} * w, 0, w);
  for (size_t r = 0; r < height; ++r) {
    mask[r * w] = 0;
    mask[r * w + w - 1] = 0;
  }
}

}  // namespace vote
