// The number of pixels a frame claims, checked before an element walks its
// buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/video_frame.h"

// 1 and the pixel count when the frame has an intensity buffer and a
// positive size whose 24-bit pixels can be addressed; 0 otherwise.
inline int FramePixelCount(const VideoFrame* frame, size_t* count) {
  if (frame == nullptr || frame->intensity == nullptr || frame->width <= 0 || frame->height <= 0) return 0;
  const uint64_t pixels = uint64_t(uint32_t(frame->width)) * uint32_t(frame->height);
  if (pixels > (SIZE_MAX - 64) / 4 || pixels > UINT32_MAX) return 0;
  *count = static_cast<size_t>(pixels);
  return 1;
}
