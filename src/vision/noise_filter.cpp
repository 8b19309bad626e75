/*
 * Votes on the mask inside Receive, before the frame enters the queue, so that Run only has to pop
 * a frame and forward it.
 */
#include "vision/noise_filter.h"

#include "vision/frame_extent.h"

int CNoiseFilter::Start() {
  CElement::Start();
  return 1;
}

int CNoiseFilter::Receive(VideoFrame* frame) {
  size_t count = 0;
  if (FramePixelCount(frame, &count) && frame->width >= 3 && frame->height >= 3) {
    VoteMotionMask(frame->intensity, static_cast<uint32_t>(frame->width), static_cast<uint32_t>(frame->height),
                   &scratch);
  }
  return queue.Push(frame);
}

void CNoiseFilter::Run() {
  if (VideoFrame* frame = queue.Pop()) Forward(frame);
}
