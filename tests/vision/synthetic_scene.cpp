/*
 * Renders repeatable pictures of a figure walking in front of a still room. The constructor paints
 * the background once as 24-bit BGR; Render then draws picture t by laying the figure's shapes
 * over it and adding grain seeded from the scene's seed and t. Drawing changes nothing in the
 * object, so pictures can be asked for in any order and the same t gives the same bytes. The
 * 16-bit formats are packed from a 24-bit rendering of the same picture.
 */
#include "synthetic_scene.h"

#include <algorithm>
#include <cmath>

namespace visiontest {

namespace {

// Each step can be undone in 32 bits, so different inputs never give the same value; 0 stays 0.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Smooth value noise in 0..1 on a grid of `cell` pixels.
double ValueNoise(uint32_t seed, double x, double y, double cell) {
  const double gx = x / cell, gy = y / cell;
  const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
  const double fx = gx - ix, fy = gy - iy;
  auto at = [&](int a, int b) {
    return (Hash(seed ^ Hash(static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u)) & 0xFFFF) /
           65535.0;
  };
  // Easing the fractions gives zero slope at the grid lines, so neighbouring cells join without
  // creases; 0.25 becomes 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Distance from point p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  // A segment of no length leaves t at 0, which gives the distance to a.
  double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

SyntheticScene::SyntheticScene(int32_t width, int32_t height, uint32_t seed)
    : width_(width), height_(height), seed_(seed), background_(size_t(width) * size_t(height) * 3) {
  const double s = width / 320.0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // A warm wall, lit from the upper left.
      const double light = 0.75 + 0.25 * (1.0 - (x + y) / double(width + height));
      double b = 120 * light, g = 140 * light, r = 165 * light;
      // Shelves with books along the left third, a poster on the right.
      if (x < width / 3 && (y % int(60 * s + 1)) < int(48 * s)) {
        // At 320 wide s is 1: books are 8 pixels wide and shelves repeat every 61 rows, 48 of
        // books and 13 of bare wall. The added 1 keeps the divisors above zero at tiny widths.
        const int book = int(x / (7 * s + 1));
        const uint32_t h = Hash(seed ^ uint32_t(book * 977 + int(y / (60 * s + 1)) * 31));
        b = 40 + (h & 0x7F);
        g = 30 + ((h >> 8) & 0x7F);
        r = 50 + ((h >> 16) & 0x9F);
      } else if (x > width * 0.62 && x < width * 0.9 && y > height * 0.15 && y < height * 0.55) {
        const double n = ValueNoise(seed ^ 0x5bd1e995u, x, y, 9 * s);
        b = 200 * n + 30;
        g = 90 + 100 * (1 - n);
        r = 60 + 150 * ValueNoise(seed ^ 0x1b873593u, x, y, 5 * s);
      }
      // Fine texture everywhere.
      const double grain = 18 * (ValueNoise(seed ^ 0xcc9e2d51u, x, y, 2.5) - 0.5);
      uint8_t* p = &background_[(size_t(y) * width + x) * 3];
      p[0] = Clamp(b + grain);
      p[1] = Clamp(g + grain);
      p[2] = Clamp(r + grain);
    }
  }
}

void SyntheticScene::RenderBgr(int t, uint8_t* bgr) const {
  const double s = width_ / 320.0;
  // The figure walks from left to right in about 2 seconds (64 frames, some
  // 3 pixels a frame at 320 wide) and back, swaying as it goes.
  const double phase = std::fmod(t / 64.0, 2.0);
  // Folds the phase into a walk there and back: t = 96 gives phase 1.5 and walk 0.5, halfway home.
  const double walk = phase < 1 ? phase : 2 - phase;
  const double cx = width_ * (0.2 + 0.6 * walk) + 5 * s * std::sin(t * 0.45);
  const double headY = height_ * 0.28 + 4 * s * std::sin(t * 0.9);
  const double headR = 22 * s;
  const double torsoTop = headY + headR + 4 * s;
  const double torsoHalf = 38 * s;
  // The right arm waves: shoulder, elbow, hand swinging about 1.5 Hz.
  const double shoulderX = cx + torsoHalf - 6 * s, shoulderY = torsoTop + 12 * s;
  const double swing = 1.1 * std::sin(t * 0.4);
  const double elbowX = shoulderX + 35 * s, elbowY = shoulderY + 10 * s;
  // The angle is measured from straight up and y grows downwards, hence the minus: swing 0 puts
  // the hand 40 * s above the elbow.
  const double handX = elbowX + 40 * s * std::sin(swing), handY = elbowY - 40 * s * std::cos(swing);
  const double leftHandX = cx - torsoHalf - 10 * s, leftHandY = torsoTop + 70 * s;
  const double flicker = 1.0 + 0.01 * std::sin(t * 2.1);
  const uint32_t frameSeed = Hash(seed_ ^ uint32_t(t) * 0x9e3779b9u);

  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const uint8_t* bg = &background_[(size_t(y) * width_ + x) * 3];
      double b = bg[0], g = bg[1], r = bg[2];
      const double dxh = x - cx, dyh = y - headY;
      const bool head = dxh * dxh + dyh * dyh < headR * headR;
      // The shoulders slope: the half width is 26 * s at torsoTop and reaches its full 38 * s a
      // further 15 * s down. With no lower bound, the torso runs to the bottom edge of the
      // picture.
      const bool torso = y > torsoTop && std::fabs(x - cx) < torsoHalf - std::max(0.0, (torsoTop + 15 * s - y) * 0.8);
      const bool arm = SegmentDistance(x, y, shoulderX, shoulderY, elbowX, elbowY) < 7 * s ||
                       SegmentDistance(x, y, elbowX, elbowY, handX, handY) < 6 * s;
      const bool hand = (x - handX) * (x - handX) + (y - handY) * (y - handY) < 81 * s * s;
      const bool leftArm = SegmentDistance(x, y, cx - torsoHalf + 6 * s, shoulderY, leftHandX, leftHandY) < 7 * s;
      if (head || hand) {
        b = 105;
        g = 140;
        r = 205;  // skin
        if (head && dyh < -headR * 0.35) {
          b = 30;
          g = 40;
          r = 60;
        }  // hair
      } else if (torso || arm || leftArm) {
        // A striped sweater: motion shows at the stripes' edges.
        const bool stripe = (int((y - torsoTop) / (9 * s + 1)) & 1) != 0;
        b = stripe ? 160 : 60;
        g = stripe ? 70 : 50;
        r = stripe ? 40 : 45;
      }
      // Grain, with a few hot pixels.
      const uint32_t h = Hash(frameSeed ^ uint32_t(y * width_ + x));
      const double grain = ((h & 0xFF) + ((h >> 8) & 0xFF) + ((h >> 16) & 0xFF) - 382.5) / 32.0;  // sigma 4
      // One pixel in 2048 on average (1/256 times 1/8), about 37 in a 320x240 picture.
      const bool hot = (h >> 24) == 0 && ((h >> 5) & 7) == 0;
      uint8_t* p = &bgr[(size_t(y) * width_ + x) * 3];
      p[0] = Clamp((b + grain) * flicker + (hot ? 120 : 0));
      p[1] = Clamp((g + grain * 0.9) * flicker + (hot ? 120 : 0));
      p[2] = Clamp((r + grain * 1.1) * flicker + (hot ? 120 : 0));
    }
  }
}

void SyntheticScene::Render(int t, PixelFormatType format, uint8_t* pixels) const {
  const size_t n = size_t(width_) * size_t(height_);
  if (format == PF_RGB24) {
    RenderBgr(t, pixels);
    return;
  }
  std::vector<uint8_t> bgr(n * 3);
  RenderBgr(t, bgr.data());
  for (size_t i = 0; i < n; ++i) {
    const unsigned b = bgr[3 * i], g = bgr[3 * i + 1], r = bgr[3 * i + 2];
    // Skin (b 105, g 140, r 205) packs to 0xCC6D in 5-6-5 and is stored low byte first, 0x6D then
    // 0xCC. Any other format that gets here is packed as 5-5-5.
    const unsigned v = format == PF_RGB565 ? ((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                           : ((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    pixels[2 * i] = static_cast<uint8_t>(v);
    pixels[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace visiontest
