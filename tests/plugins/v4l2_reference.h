// The plain reference of HVCapVideo's (V4L2) conversions for the tests:
// every output pixel worked out on its own from the samples it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pipeline/pixel_format.h"

namespace v4l2test {

// One plane's sample at (x, y).
using PlaneAt = std::function<int(int32_t x, int32_t y)>;

// A YUV picture of width x height luma and chroma samples `chromaWidth` x
// `chromaHeight`, full range (JFIF) or limited (BT.601), as a frame of
// `out` at outWidth x outHeight.
std::vector<uint8_t> ReferenceYuv(const PlaneAt& y, const PlaneAt& u, const PlaneAt& v, int32_t width, int32_t height,
                                  int32_t chromaWidth, int32_t chromaHeight, bool fullRange, PixelFormatType out,
                                  int32_t outWidth, int32_t outHeight);

// A YUYV picture (rows `stride` bytes apart).
std::vector<uint8_t> ReferenceYuyv(const std::vector<uint8_t>& yuyv, int32_t width, int32_t height, int32_t stride,
                                   bool fullRange, PixelFormatType out, int32_t outWidth, int32_t outHeight);

// A JPEG picture: decoded on its own with TurboJPEG into planes at the
// smallest of its scaling factors (1/1 at most) that covers the frame, then
// converted. Empty when TurboJPEG cannot read it.
std::vector<uint8_t> ReferenceJpeg(const std::vector<uint8_t>& jpeg, PixelFormatType out, int32_t outWidth,
                                   int32_t outHeight);

// The 8-bit colour of pixel i of a frame of `format` (widened from 5 and 6 bits).
void FramePixel(const std::vector<uint8_t>& frame, PixelFormatType format, size_t i, int* r, int* g, int* b);

}  // namespace v4l2test
