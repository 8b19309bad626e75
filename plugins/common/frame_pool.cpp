#include "common/frame_pool.h"

#include <new>

#include "video/pixel_format.h"

bool FramePool::Allocate(PixelFormatType format, int32_t width, int32_t height) {
  Release();
  if (format != PF_RGB555 && format != PF_RGB565 && format != PF_RGB24) return false;
  if (width <= 0 || height <= 0 || width > kMaxPluginFrameSide || height > kMaxPluginFrameSide) return false;
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  pixelBytes_ = BytesForPixels(pixels, GetBitsPerPixel(format));
  for (auto& frame : frames_) {
    frame = VideoFrame{0, format, width, height, new (std::nothrow) uint8_t[pixelBytes_](),
                       new (std::nothrow) uint8_t[pixels]()};
    if (frame.pixels == nullptr || frame.intensity == nullptr) {
      Release();
      return false;
    }
  }
  return true;
}

void FramePool::Release() {
  for (auto& frame : frames_) {
    delete[] frame.pixels;
    delete[] frame.intensity;
    frame = VideoFrame{};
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
