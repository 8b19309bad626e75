// A synthetic camera for the vision tests and benchmarks: we have no
// recorded clip, so frames are rendered from a textured room background (a
// wall gradient, shelves and posters, fine texture), a person-like figure
// (head, striped torso, two arms, one waving its hand) that walks slowly
// across the picture, and camera noise (grain on every channel, a few hot
// pixels, a faint flicker), all deterministic for a seed.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/pixel_format.h"

namespace visiontest {

class SyntheticScene {
 public:
  SyntheticScene(int32_t width, int32_t height, uint32_t seed);

  // Frame `t` (about 30 per second of motion) in 5-5-5, 5-6-5 or 24-bit
  // pixels: width * height pixels, rows top-down, back to back.
  void Render(int t, PixelFormatType format, uint8_t* pixels) const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  void RenderBgr(int t, uint8_t* bgr) const;

  int32_t width_, height_;
  uint32_t seed_;
  std::vector<uint8_t> background_;  // BGR
};

}  // namespace visiontest
