/*
 * Sets up and recycles a fixed set of frames. Allocate ties each record to two fresh buffers, and
 * Free picks the first record whose count is 0 or below. Free does not claim it, so a second call
 * returns the same frame until the count is raised.
 */
#include "common/frame_pool.h"

#include "pipeline/pixel_format.h"

bool FramePool::Allocate(PixelFormatType format, int32_t width, int32_t height) {
  Release();
  if (format != PF_RGB555 && format != PF_RGB565 && format != PF_RGB24) return false;
  if (width <= 0 || height <= 0 || width > kMaxPluginFrameSide || height > kMaxPluginFrameSide) return false;
  // At most 4096 * 4096 = 16777216, so the product fits 32 bits.
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  pixelBytes_ = BytesForPixels(pixels, GetBitsPerPixel(format));
  for (int i = 0; i < kFrames; ++i) {
    pixels_[i] = NewZeroedBuffer<uint8_t>(pixelBytes_);
    intensity_[i] = NewZeroedBuffer<uint8_t>(pixels);
    if (pixels_[i] == nullptr || intensity_[i] == nullptr) {
      Release();
      return false;
    }
    frames_[i] = VideoFrame{0, format, width, height, pixels_[i].get(), intensity_[i].get()};
  }
  return true;
}

void FramePool::Release() {
  for (int i = 0; i < kFrames; ++i) {
    frames_[i] = VideoFrame{};
    pixels_[i].reset();
    intensity_[i].reset();
  }
  pixelBytes_ = 0;
}

VideoFrame* FramePool::Free() {
  if (!IsAllocated()) return nullptr;
  for (auto& frame : frames_) {
    if (frame.refCount <= 0) return &frame;
  }
  return nullptr;
}
