/*
 * Fills a frame's intensity buffer from its pixels, skipping frames that lack either buffer.
 */
#include "vision/gray_converter.h"

#include "vision/frame_extent.h"

int CGrayConverter::OnReceive(VideoFrame* frame) {
  size_t count = 0;
  if (!FramePixelCount(frame, &count) || frame->pixels == nullptr) return 0;
  ConvertToIntensity(mode, frame->format, frame->pixels, frame->intensity, count);
  return 0;
}
