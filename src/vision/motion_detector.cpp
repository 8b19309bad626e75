/*
 * Replaces each frame's intensities with a difference mask, working against a copy of the last
 * matching frame that Start allocates, the first frame fills and MarkMotion refreshes.
 */
#include "vision/motion_detector.h"

#include <cstring>
#include <new>

#include "vision/frame_extent.h"
#include "vision/vision_kernels.h"

int CMotionDetector::Start() {
  priming = 1;
  frameSize = static_cast<uint32_t>(height) * static_cast<uint32_t>(width);
  CFilter::Start();
  // A second Start without Close allocates afresh.
  previous.reset();
  previous = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[frameSize]);
  return previous != nullptr ? 1 : 0;
}

void CMotionDetector::Close() {
  previous.reset();
  CElement::Close();
}

int CMotionDetector::OnReceive(VideoFrame* frame) {
  size_t count = 0;
  if (previous == nullptr || !FramePixelCount(frame, &count)) return 0;
  // MarkMotion walks both buffers for frameSize bytes. A 240x320 frame has the same count as a
  // 320x240 one, so width and height are compared as well.
  if (frame->width != width || frame->height != height || count != frameSize) return 0;
  if (priming) {
    priming = 0;
    std::memcpy(previous.get(), frame->intensity, frameSize);
    std::memset(frame->intensity, 0, frameSize);
    return 0;
  }
  MarkMotion(frame->intensity, previous.get(), frameSize, threshold);
  return 0;
}
