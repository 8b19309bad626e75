// CNoiseFilter: cleans the motion mask with a 3x3 vote and clears its
// border, then queues the frame as a filter does.
#pragma once

#include <cstdint>

#include "pipeline/element.h"
#include "pipeline/frame_queue.h"
#include "vision/vision_kernels.h"

// An element with a filter's queue and operations; the vote happens in
// Receive (there is no OnReceive hook).
class CNoiseFilter : public CElement {
 public:
  CNoiseFilter() = default;

  // Always starts.
  int Start() override;
  // 1 while the queue has room.
  int CanAccept() override { return queue.IsFull() ? 0 : 1; }
  // 1 while the queue holds a frame.
  int HasWork() override { return queue.IsEmpty() ? 0 : 1; }
  // Votes on the frame's mask in place, then queues the frame: 1 when
  // queued, 0 when the queue was full. Each window, taken at every offset of
  // the mask seen as one run of signed bytes and in that order, replaces its
  // centre by 1 when its nine bytes sum to 5 or more, by 0xFF when to -5 or
  // less, else by 0; then the first and last rows and columns become 0.
  // Masks narrower or lower than 3 pixels, or frames without an intensity
  // buffer, are queued untouched.
  int Receive(VideoFrame* frame) override;
  // Forwards the oldest queued frame; nothing when the queue is empty.
  void Run() override;

 protected:
  CFrameQueue queue;
  VoteScratch scratch;  // working memory of the vote, not state (some 52 KB: make the filter with new)
};
