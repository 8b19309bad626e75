// CGrayConverter: the first vision element behind the video source; turns
// each camera frame's pixels into one intensity byte per pixel.
#pragma once

#include <cstdint>

#include "pipeline/element.h"
#include "vision/vision_kernels.h"

class CGrayConverter : public CFilter {
 public:
  // `mode` is a GrayMode; any value other than BlueExcess and GreenExcess
  // converts as Luminance.
  explicit CGrayConverter(int32_t grayMode) : mode(grayMode) {}

  // Writes the intensity of every pixel of 5-5-5, 5-6-5 and 24-bit frames
  // into the frame's intensity buffer; the camera pixels stay as they were.
  // Frames of any other format, without buffers or without pixels pass
  // untouched. The result is not used.
  int OnReceive(VideoFrame* frame) override;

  int32_t GetMode() const { return mode; }

 protected:
  int32_t mode;
};
