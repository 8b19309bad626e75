// The ring of frames a filter has received and not yet forwarded.
#pragma once

#include <cstdint>

#include "pipeline/video_frame.h"

class CFrameQueue {
 public:
  static constexpr uint16_t kSlots = 20;  // holds at most kSlots - 1 frames

  void Clear() { writeIndex = readIndex = 0; }
  // 1 when stored; 0 when full (nothing stored).
  int Push(VideoFrame* frame) {
    if (IsFull()) return 0;
    slots[writeIndex] = frame;
    writeIndex = Next(writeIndex);
    return 1;
  }
  // The oldest frame, or null when empty.
  VideoFrame* Pop() {
    if (IsEmpty()) return nullptr;
    VideoFrame* frame = slots[readIndex];
    readIndex = Next(readIndex);
    return frame;
  }
  int IsEmpty() const { return writeIndex == readIndex; }
  int IsFull() const { return Next(writeIndex) == readIndex; }

 private:
  static uint16_t Next(uint16_t i) { return i + 1 == kSlots ? 0 : static_cast<uint16_t>(i + 1); }

  VideoFrame* slots[kSlots] = {};
  uint16_t writeIndex = 0;
  uint16_t readIndex = 0;
};
