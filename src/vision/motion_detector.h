// CMotionDetector: frame differencing. Turns each frame's intensity buffer
// into the motion mask (0xFF moving, 0x00 still) against the previous frame.
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/element.h"

class CMotionDetector : public CFilter {
 public:
  // The image size the scene chose and the difference threshold; nothing is
  // allocated before Start.
  CMotionDetector(int32_t imageWidth, int32_t imageHeight, uint8_t differenceThreshold)
      : threshold(differenceThreshold), width(imageWidth), height(imageHeight) {}
  // The previous image goes with the detector if Close was never called.
  ~CMotionDetector() override = default;

  // Re-arms priming and allocates the previous image (width * height bytes);
  // 0 when that allocation fails.
  int Start() override;
  // Releases the previous image.
  void Close() override;
  // The first frame after every Start primes: its intensities become the
  // previous image and its mask is all 0x00. Every later frame is marked
  // 0xFF where its intensity differs from the previous one by more than the
  // threshold, and becomes the previous image. Frames of another size than
  // the detector's, frames without an intensity buffer and frames arriving
  // while the detector is not started pass untouched. The result is not used.
  int OnReceive(VideoFrame* frame) override;

  uint8_t GetThreshold() const { return threshold; }

 protected:
  uint32_t frameSize = 0;
  std::unique_ptr<uint8_t[]> previous;  // frameSize bytes; null while stopped
  uint8_t threshold;
  int32_t priming = 1;
  int32_t width;
  int32_t height;
};
