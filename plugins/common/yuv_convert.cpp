#include "common/yuv_convert.h"

#include <new>

#include "common/pixel_writer.h"

bool YuvScaler::Prepare(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  Release();
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  lumaX_ = new (std::nothrow) ResampleTap[outWidth];
  lumaY_ = new (std::nothrow) ResampleTap[outHeight];
  chromaX_ = new (std::nothrow) ResampleTap[outWidth];
  chromaY_ = new (std::nothrow) ResampleTap[outHeight];
  if (!lumaX_ || !lumaY_ || !chromaX_ || !chromaY_) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  ResampleTaps(lumaX_, outWidth, width);
  ResampleTaps(lumaY_, outHeight, height);
  ResampleTaps(chromaX_, outWidth, (width + 1) / 2);
  ResampleTaps(chromaY_, outHeight, (height + 1) / 2);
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

void YuvScaler::Convert(const uint8_t* planes, VideoFrame* frame) const {
  const uint8_t* uPlane = planes + static_cast<size_t>(width_) * height_;
  Convert(planes, uPlane, uPlane + static_cast<size_t>((width_ + 1) / 2) * ((height_ + 1) / 2), frame);
}

void YuvScaler::Convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                        VideoFrame* frame) const {
  if (frame->width != outWidth_ || frame->height != outHeight_ || lumaX_ == nullptr) return;
  const int bytes = ScreenFormBytes(frame->format);
  if (bytes == 0) return;
  const int32_t chromaWidth = (width_ + 1) / 2;
  const bool same = width_ == outWidth_ && height_ == outHeight_;
  uint8_t* out = frame->pixels;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    const ResampleTap& ly = lumaY_[oy];
    const ResampleTap& cy = chromaY_[oy];
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      int y, u, v;
      if (same) {
        y = yPlane[static_cast<size_t>(oy) * width_ + ox];
        const size_t c = static_cast<size_t>(oy / 2) * chromaWidth + ox / 2;
        u = uPlane[c];
        v = vPlane[c];
      } else {
        y = SamplePlane(yPlane, width_, lumaX_[ox], ly);
        u = SamplePlane(uPlane, chromaWidth, chromaX_[ox], cy);
        v = SamplePlane(vPlane, chromaWidth, chromaX_[ox], cy);
      }
      uint8_t r, g, b;
      YuvToRgb(y, u, v, &r, &g, &b);
      WritePixel(frame->format, out, r, g, b);
    }
  }
}
