// Helpers of the vision tests: frames that own exactly-sized buffers, a
// sprite with a mask of the test's own, the kernel levels to try, and
// random masks with the structure of real motion.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "pipeline/video_frame.h"
#include "sprites/sprite.h"
#include "vision/vision_kernels.h"

namespace visiontest {

// Fewer random cases where every access is checked or emulated.
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

// A frame whose pixel and intensity buffers hold exactly its pixels, so that
// any access past them is caught by the sanitizers.
struct Frame {
  Frame(PixelFormatType format, int32_t width, int32_t height) {
    const uint32_t n = width > 0 && height > 0 ? uint32_t(width) * uint32_t(height) : 0;
    pixels = std::vector<uint8_t>(BytesForPixels(n, GetBitsPerPixel(format)));
    intensity = std::vector<uint8_t>(n);
    frame = VideoFrame{1,
                       format,
                       width,
                       height,
                       pixels.empty() ? nullptr : pixels.data(),
                       intensity.empty() ? nullptr : intensity.data()};
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  VideoFrame* operator->() { return &frame; }
  VideoFrame* get() { return &frame; }
  size_t count() const { return intensity.size(); }

  std::vector<uint8_t> pixels;
  std::vector<uint8_t> intensity;
  VideoFrame frame;
};

// A loaded one-frame (or grid) sprite over a mask the test writes (all
// opaque at first).
class TestSprite : public CSprite {
 public:
  TestSprite(uint32_t sheetW, uint32_t sheetH, uint32_t cols = 1, uint32_t rowsN = 1) {
    loaded = 1;
    visible = 1;
    sheetWidth = sheetW;
    sheetHeight = sheetH;
    columns = cols;
    rows = rowsN;
    frameWidth = sheetW / cols;
    frameHeight = sheetH / rowsN;
    mask = std::make_unique<uint8_t[]>(size_t{sheetW} * sheetH);
    maskBytes = std::span<uint8_t>(mask.get(), size_t{sheetW} * sheetH);
    std::fill(maskBytes.begin(), maskBytes.end(), uint8_t{1});
  }
  uint8_t& At(uint32_t i, uint32_t j) { return maskBytes[size_t{j} * sheetWidth + i]; }
  void Place(int32_t px, int32_t py, uint32_t f = 0) { SetPositionAndFrame(px, py, f); }
  std::span<uint8_t> maskBytes;  // the mask, sheetWidth x sheetHeight bytes
};

// The kernel levels this build and processor run, lowest first.
inline std::vector<VisionLevel> Levels() {
  std::vector<VisionLevel> out;
  for (int l = kVisionPlain; l <= SupportedVisionLevel(); ++l) out.push_back(static_cast<VisionLevel>(l));
  return out;
}

inline const char* LevelName(VisionLevel l) {
  return l == kVisionAvx512 ? "avx512" : (l == kVisionAvx2 ? "avx2" : (l == kVisionSse2 ? "sse2" : "plain"));
}

// Selects a level for a scope and restores the best one after it.
class LevelScope {
 public:
  explicit LevelScope(VisionLevel level) { SetVisionLevel(level); }
  ~LevelScope() { SetVisionLevel(SupportedVisionLevel()); }
};

inline void FillRandom(std::mt19937& rng, std::vector<uint8_t>& v) {
  for (auto& b : v) b = static_cast<uint8_t>(rng());
}

// A 0x00/0xFF mask like a detector's: a few filled ellipses (moving
// figures) with ragged edges, plus isolated specks of camera noise at the
// given density.
inline void FillMotionMask(std::mt19937& rng, uint8_t* m, int32_t w, int32_t h, double speckDensity, int blobs) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::memset(m, 0, size_t(w) * size_t(h));
  for (int b = 0; b < blobs; ++b) {
    const double cx = u(rng) * w, cy = u(rng) * h;
    const double rx = 1 + u(rng) * w / 4, ry = 1 + u(rng) * h / 4;
    const int32_t x0 = std::max(0, int32_t(cx - rx)), x1 = std::min(w - 1, int32_t(cx + rx));
    const int32_t y0 = std::max(0, int32_t(cy - ry)), y1 = std::min(h - 1, int32_t(cy + ry));
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        const double d = dx * dx + dy * dy;
        if (d < 1.0 - 0.3 * u(rng)) m[size_t(y) * w + x] = 0xFF;
      }
    }
  }
  // Specks at random places, about speckDensity of the pixels.
  const size_t n = size_t(w) * size_t(h);
  const size_t specks = static_cast<size_t>(speckDensity * n);
  for (size_t k = 0; k < specks; ++k) m[rng() % n] ^= 0xFF;
}

}  // namespace visiontest
