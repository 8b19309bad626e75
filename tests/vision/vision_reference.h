// Plain, obviously correct forms of the vision elements' work, written
// straight from their definitions, one pixel and one window at a time. The
// tests compare the elements with these; the benchmarks time them as the
// baseline.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "pipeline/video_frame.h"

namespace visionref {

// Intensity of every pixel of the frame into its intensity buffer; 0 (and
// nothing written) for formats other than 2, 3 and 6.
int Convert(int32_t mode, const VideoFrame& frame);

// Frame differencing with its priming and previous image.
class Detector {
 public:
  Detector(int32_t width, int32_t height, uint8_t threshold) : width_(width), height_(height), threshold_(threshold) {}
  void Start();
  void OnReceive(uint8_t* intensity);

 private:
  int32_t width_, height_;
  uint8_t threshold_;
  uint32_t frameSize_ = 0;
  int priming_ = 1;
  std::vector<uint8_t> previous_;
};

// The 3x3 vote over the linear run, then the border, in place.
void Vote(uint8_t* mask, int32_t width, int32_t height);

// What the tracker reads of a sprite.
struct SpriteView {
  const uint8_t* mask;  // the current frame's top-left opacity byte
  uint32_t stride;      // bytes between mask rows
  uint32_t width, height;
  int32_t x, y;
};

struct Measurement {
  int32_t percent = 0, column = 0, row = 0;
  bool operator==(const Measurement& o) const { return percent == o.percent && column == o.column && row == o.row; }
  friend std::ostream& operator<<(std::ostream& os, const Measurement& m) {
    return os << "{" << m.percent << "%, column " << m.column << ", row " << m.row << "}";
  }
};

// The tracker's measurement of one sprite over a frame's mask, with the
// video window's top-left pixel at (windowX, windowY).
Measurement Measure(int32_t windowX, int32_t windowY, const VideoFrame& frame, const SpriteView& sprite);

}  // namespace visionref
