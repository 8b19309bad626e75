// The comparable chain of a general image library, for the benchmark only:
// colour to grey, absolute difference, threshold to 0/1, a separable 3x3
// box sum and "at least five" - one thread. It is not exact (its majority
// is taken in parallel, not in the sequential order of the vote).
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/pixel_format.h"

class OpenCvChain {
 public:
  OpenCvChain(int32_t width, int32_t height, PixelFormatType format, uint8_t threshold);
  ~OpenCvChain();
  // One frame: `pixels` in the chain's format; the mask stays inside.
  void Run(const uint8_t* pixels);
  const uint8_t* Mask() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
