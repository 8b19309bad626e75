// The rhythm of a device's frames: the first is due at the start, each next
// one an interval after the one before; a device that fell far behind (the
// host paused) starts the rhythm again from now instead of catching up.
#pragma once

#include <cstdint>

#include "os/clock.h"

class FramePacer {
 public:
  // Starts the rhythm at `frameRate` frames per second (0: 30).
  void Start(uint32_t frameRate) {
    intervalMs_ = 1000u / (frameRate != 0 ? frameRate : 30);
    nextDue_ = os::Milliseconds();
  }
  bool Due() const { return static_cast<int32_t>(os::Milliseconds() - nextDue_) >= 0; }
  // A frame was handed out: the next one is due an interval later.
  void Delivered() {
    const uint32_t now = os::Milliseconds();
    nextDue_ += intervalMs_;
    if (static_cast<int32_t>(now - nextDue_) > static_cast<int32_t>(intervalMs_)) nextDue_ = now + intervalMs_;
  }

 private:
  uint32_t intervalMs_ = 33;
  uint32_t nextDue_ = 0;
};
