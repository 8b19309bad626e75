/*
 * Turns planar 4:2:0 pictures into pixels of a frame's own size and format. Prepare works out
 * once, for each output column and row, which two source samples to blend and by how much. Convert
 * looks these up per pixel, or reads the samples directly when the sizes match, and writes nothing
 * until a Prepare has succeeded.
 */
#include "clip/yuv_convert.h"

#include <new>

#include "common/pixel_writer.h"

void YuvScaler::Taps(Tap* taps, int32_t out, int32_t in) {
  // Sample centres: output pixel o sits at source position (o + 0.5) * in / out - 0.5.
  for (int32_t o = 0; o < out; ++o) {
    // In 1/256 of a sample; 64 bits because the product can outgrow 32. With in = 2 and out = 4, o
    // = 1 gives 192 - 128 = 64: sample 0 with a quarter of sample 1.
    const int64_t at = ((2 * static_cast<int64_t>(o) + 1) * in * 256) / (2 * static_cast<int64_t>(out)) - 128;
    int64_t first = at >> 8;
    int32_t weight = static_cast<int32_t>(at & 255);
    // Before the first sample's centre there is nothing to blend: o = 0 above gives -64 and takes
    // sample 0 alone.
    if (at < 0) {
      first = 0;
      weight = 0;
    }
    int64_t second = first + 1;
    // Keeps second inside the plane: o = 3 above gives 320, so both become sample 1, the last.
    if (first >= in - 1) {
      first = in - 1;
      second = in - 1;
      weight = 0;
    }
    taps[o] = Tap{static_cast<int32_t>(first), static_cast<int32_t>(second), weight};
  }
}

bool YuvScaler::Prepare(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  Release();
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  lumaX_ = new (std::nothrow) Tap[outWidth];
  lumaY_ = new (std::nothrow) Tap[outHeight];
  chromaX_ = new (std::nothrow) Tap[outWidth];
  chromaY_ = new (std::nothrow) Tap[outHeight];
  if (!lumaX_ || !lumaY_ || !chromaX_ || !chromaY_) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  Taps(lumaX_, outWidth, width);
  Taps(lumaY_, outHeight, height);
  // Odd sizes round up: 5 luma columns have 3 chroma columns.
  Taps(chromaX_, outWidth, (width + 1) / 2);
  Taps(chromaY_, outHeight, (height + 1) / 2);
  return true;
}

void YuvScaler::Release() {
  delete[] lumaX_;
  delete[] lumaY_;
  delete[] chromaX_;
  delete[] chromaY_;
  lumaX_ = lumaY_ = chromaX_ = chromaY_ = nullptr;
  width_ = height_ = outWidth_ = outHeight_ = 0;
}

namespace {

inline int Sample(const uint8_t* plane, int32_t stride, int32_t x0, int32_t x1, int32_t wx, int32_t y0, int32_t y1,
                  int32_t wy) {
  const uint8_t* r0 = plane + static_cast<size_t>(y0) * stride;
  const uint8_t* r1 = plane + static_cast<size_t>(y1) * stride;
  const int top = r0[x0] * (256 - wx) + r0[x1] * wx;
  const int bottom = r1[x0] * (256 - wx) + r1[x1] * wx;
  // The two weightings together scale by 65536; adding half of that rounds to nearest.
  return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

}  // namespace

void YuvScaler::Convert(const uint8_t* planes, VideoFrame* frame) const {
  if (frame->width != outWidth_ || frame->height != outHeight_ || lumaX_ == nullptr) return;
  const int bytes = ScreenFormBytes(frame->format);
  if (bytes == 0) return;
  const int32_t chromaWidth = (width_ + 1) / 2;
  const int32_t chromaHeight = (height_ + 1) / 2;
  const uint8_t* yPlane = planes;
  const uint8_t* uPlane = yPlane + static_cast<size_t>(width_) * height_;
  const uint8_t* vPlane = uPlane + static_cast<size_t>(chromaWidth) * chromaHeight;
  const bool same = width_ == outWidth_ && height_ == outHeight_;
  // Runs on from row to row, so the frame's rows must follow each other without padding.
  uint8_t* out = frame->pixels;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    const Tap ly = lumaY_[oy];
    const Tap cy = chromaY_[oy];
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      int y, u, v;
      if (same) {
        y = yPlane[static_cast<size_t>(oy) * width_ + ox];
        // One chroma sample serves 2 by 2 pixels, unblended: column 5 of row 3 reads chroma column
        // 2 of row 1.
        const size_t c = static_cast<size_t>(oy / 2) * chromaWidth + ox / 2;
        u = uPlane[c];
        v = vPlane[c];
      } else {
        const Tap lx = lumaX_[ox];
        const Tap cx = chromaX_[ox];
        y = Sample(yPlane, width_, lx.first, lx.second, lx.weight, ly.first, ly.second, ly.weight);
        u = Sample(uPlane, chromaWidth, cx.first, cx.second, cx.weight, cy.first, cy.second, cy.weight);
        v = Sample(vPlane, chromaWidth, cx.first, cx.second, cx.weight, cy.first, cy.second, cy.weight);
      }
      uint8_t r, g, b;
      YuvToRgb(y, u, v, &r, &g, &b);
      WritePixel(frame->format, out, r, g, b);
    }
  }
}
