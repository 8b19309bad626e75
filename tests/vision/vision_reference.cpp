/*
 * Computes the expected results of the vision steps, which hand one buffer along. Convert fills
 * the frame's intensity, Detector turns it into a 0x00/0xFF mask in place, Vote thins that mask in
 * place, and Measure reads it under a sprite's opaque pixels. Detector alone keeps state: Start
 * must run before the first OnReceive to size the previous image, and pictures must then come in
 * order.
 */
#include "vision_reference.h"

#include <cstring>

namespace visionref {

namespace {

// The halves are dropped separately: k 9, p 5, q 3 gives 9 - 2 - 1 = 6. They never add up to more
// than hi, so the subtraction cannot wrap once k is above hi.
uint8_t Excess(unsigned k, unsigned p, unsigned q) {
  const unsigned hi = p > q ? p : q;
  const unsigned lo = p > q ? q : p;
  if (k > hi) return static_cast<uint8_t>(k - (hi >> 1) - (lo >> 1));
  return 0;
}

}  // namespace

int Convert(int32_t mode, const VideoFrame& frame) {
  const long count = long{frame.width} * frame.height;
  for (long i = 0; i < count; ++i) {
    unsigned b, g, r;
    const uint8_t* p;
    switch (frame.format) {
      case PF_RGB555:
        p = frame.pixels + 2 * i;
        b = p[0] & 31;
        g = ((p[0] | p[1] << 8) >> 5) & 31;
        r = (p[1] >> 2) & 31;
        break;
      case PF_RGB565:
        p = frame.pixels + 2 * i;
        b = p[0] & 31;
        // Drops the lowest of the six green bits, so both 16-bit formats give channels of 0..31.
        g = ((p[0] | p[1] << 8) >> 6) & 31;
        r = p[1] >> 3;
        break;
      case PF_RGB24:
        p = frame.pixels + 3 * i;
        b = p[0];
        g = p[1];
        r = p[2];
        break;
      default:
        return 0;
    }
    uint8_t out;
    if (mode == 1) {
      out = Excess(b, r, g);
    } else if (mode == 2) {
      out = Excess(g, r, b);
    } else if (frame.format == PF_RGB24) {
      out = static_cast<uint8_t>((b >> 2) + 2 * (g >> 2) + (r >> 2));
    } else {
      // At most 2 * (31 + 62 + 31) = 248, so it fits the byte.
      out = static_cast<uint8_t>(2 * (b + 2 * g + r));
    }
    frame.intensity[i] = out;
  }
  return 1;
}

void Detector::Start() {
  priming_ = 1;
  frameSize_ = static_cast<uint32_t>(height_) * static_cast<uint32_t>(width_);
  previous_.assign(frameSize_, 0xAA);
}

void Detector::OnReceive(uint8_t* intensity) {
  // The first picture has nothing to be compared with, so it is stored and its mask comes out
  // empty.
  if (priming_) {
    priming_ = 0;
    std::memcpy(previous_.data(), intensity, frameSize_);
    std::memset(intensity, 0, frameSize_);
    return;
  }
  for (uint32_t i = 0; i < frameSize_; ++i) {
    const uint8_t c = intensity[i];
    const uint8_t p = previous_[i];
    const int d = c > p ? c - p : p - c;
    // The comparison is strict: at threshold 20 a change of 20 gives 0x00 and 21 gives 0xFF.
    intensity[i] = d > threshold_ ? 0xFF : 0x00;
    previous_[i] = c;
  }
}

void Vote(uint8_t* bytes, int32_t width, int32_t height) {
  const long W = width, H = height;
  int8_t* m = reinterpret_cast<int8_t*>(bytes);
  // The order matters, because votes are written where later windows read them: the three cells
  // above and the one to the left already hold results. In a lone 3x3 block the top-left corner
  // counts 4 and is cleared; the top middle still counts 5 and stays. 0xFF reads as -1, so set
  // cells sum downwards.
  for (long p = 0; p <= (H - 2) * W - 3; ++p) {
    const int s = m[p] + m[p + 1] + m[p + 2] + m[p + W] + m[p + W + 1] + m[p + W + 2] + m[p + 2 * W] +
                  m[p + 2 * W + 1] + m[p + 2 * W + 2];
    m[p + W + 1] = static_cast<int8_t>(s >= 5 ? 1 : (s <= -5 ? -1 : 0));
  }
  // Cleared last, since windows straddling row ends both read and write border cells.
  for (long i = 0; i < W; ++i) {
    m[i] = 0;
    m[(H - 1) * W + i] = 0;
  }
  for (long r = 0; r < H; ++r) {
    m[r * W] = 0;
    m[r * W + W - 1] = 0;
  }
}

Measurement Measure(int32_t windowX, int32_t windowY, const VideoFrame& frame, const SpriteView& s) {
  Measurement out;
  // Negative positions become huge unsigned values, so with an ordinary window a sprite at x = -5
  // counts as outside and measures all zeros.
  const uint32_t x = static_cast<uint32_t>(s.x), y = static_cast<uint32_t>(s.y);
  const uint32_t w = s.width, h = s.height;
  const uint32_t wx = static_cast<uint32_t>(windowX), wy = static_cast<uint32_t>(windowY);
  const uint32_t fw = static_cast<uint32_t>(frame.width), fh = static_cast<uint32_t>(frame.height);
  const uint32_t x1 = wx + fw - 1;
  const uint32_t y1 = wy + fh - 1;
  if (x > x1 || y > y1 || x + w < wx || y + h < wy) return out;
  uint32_t colFirst = 0, colLast = w, rowFirst = 0, rowLast = h;
  if (x < wx) colFirst = wx - x;
  if (x + w > x1) colLast = x1 - x;
  if (y < wy) rowFirst = wy - y;
  if (y + h > y1) rowLast = y1 - y;
  std::vector<uint32_t> cols(w, 0), rows(h, 0);
  uint32_t opaque = 0, motion = 0;
  for (uint32_t j = 0; j < h; ++j) {
    for (uint32_t i = 0; i < w; ++i) {
      if (i < colFirst || i > colLast || j < rowFirst || j > rowLast) continue;
      // Only pixels over the frame itself (this matters only where the
      // unsigned sums above wrap round).
      const int64_t fc = int64_t{x} - int64_t{wx} + i, fr = int64_t{y} - int64_t{wy} + j;
      if (fc < 0 || fc >= int64_t{fw} || fr < 0 || fr >= int64_t{fh}) continue;
      if (s.mask[size_t{j} * s.stride + i] == 0) continue;
      ++opaque;
      if (frame.intensity[static_cast<size_t>(fr) * fw + static_cast<size_t>(fc)] != 0) {
        ++cols[i];
        ++rows[j];
        ++motion;
      }
    }
  }
  if (motion == 0) return out;
  // The median column and row: with 5 moving pixels half is 2, so the one holding the third is
  // chosen.
  const uint32_t half = motion >> 1;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < w; ++i) {
    sum += cols[i];
    if (sum > half) {
      out.column = static_cast<int32_t>(i);
      break;
    }
  }
  sum = 0;
  for (uint32_t j = 0; j < h; ++j) {
    sum += rows[j];
    if (sum > half) {
      out.row = static_cast<int32_t>(j);
      break;
    }
  }
  out.percent = static_cast<int32_t>(uint64_t{motion} * 100 / opaque);
  return out;
}

}  // namespace visionref
