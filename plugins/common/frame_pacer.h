// The rhythm of a device's frames: the first is due at the start, each next
// one an interval after the one before; a device that fell far behind (the
// host paused) starts the rhythm again from now instead of catching up.
// Between frames it tells the host when the next one is due.
#pragma once

#include <cstdint>

#include "os/clock.h"
#include "os/wake.h"

class FramePacer {
 public:
  // Starts the rhythm at `frameRate` frames per second (0: 30).
  void Start(uint32_t frameRate) {
    intervalMs_ = 1000u / (frameRate != 0 ? frameRate : 30);
    nextDue_ = os::Milliseconds();
  }
  bool Due() const { return static_cast<int32_t>(os::Milliseconds() - nextDue_) >= 0; }
  // No frame could be handed out now: tells the host when to ask again
  // (os/wake.h), when the next one is due; once it is due (no frame free
  // yet, the saver still holds them all) an interval from now at the
  // latest, since frames come back through passes the host runs anyway.
  void SayWhenDue() const {
    const int32_t left = static_cast<int32_t>(nextDue_ - os::Milliseconds());
    os::WorkDueIn(left > 0 ? static_cast<uint32_t>(left) : intervalMs_);
  }
  // A device with a clock of its own (a camera) sends its next frame at its
  // own pace: it is not due before `ms` (a little before the camera's next
  // frame should come), however early the saver's rhythm would ask.
  void NotBefore(uint32_t ms) {
    if (static_cast<int32_t>(ms - nextDue_) > 0) nextDue_ = ms;
  }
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
