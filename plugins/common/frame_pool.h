// A plug-in's frames: a small fixed pool of VideoFrame records with their
// pixel and intensity buffers, allocated when the device starts and reused
// once the pipeline has handed a frame back (its count at 0 or below). The
// pool owns the buffers; the records (whose layout the plug-in interface
// fixes) only point at them.
#pragma once

#include <cstdint>

#include "common/owned_buffer.h"
#include "pipeline/video_frame.h"

class FramePool {
 public:
  static constexpr int kFrames = 8;

  FramePool() = default;
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Allocates every frame for width x height pixels of `format` (one of the
  // screen forms 2, 3, 6), in place of what the pool held. False, with
  // nothing allocated, for a size or format the pool does not serve or when
  // memory runs out.
  bool Allocate(PixelFormatType format, int32_t width, int32_t height);
  void Release();
  bool IsAllocated() const { return frames_[0].pixels != nullptr; }

  // A frame that nobody holds, or null when the pipeline holds them all.
  VideoFrame* Free();
  VideoFrame* At(int i) { return &frames_[i]; }
  uint32_t PixelBytes() const { return pixelBytes_; }

 private:
  VideoFrame frames_[kFrames] = {};
  OwnedBuffer<uint8_t> pixels_[kFrames];
  OwnedBuffer<uint8_t> intensity_[kFrames];
  uint32_t pixelBytes_ = 0;
};

// The largest frame a plug-in delivers (both sides), a bound on allocations
// that an odd format block could otherwise ask for.
constexpr int32_t kMaxPluginFrameSide = 4096;
