#include "v4l2/yuv_picture.h"

#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "common/yuv_convert.h"

namespace v4l2video {
namespace {

bool SideInRange(int32_t side) { return side > 0 && side <= kMaxPluginFrameSide; }

// The chroma taps: bilinear over the chroma plane when scaling; at the
// same size the chroma sample that covers each pixel, unblended.
void ChromaTaps(ResampleTap* taps, int32_t out, int32_t chroma, int32_t luma, bool same) {
  if (!same) {
    ResampleTaps(taps, out, chroma);
    return;
  }
  for (int32_t o = 0; o < out; ++o) {
    const int32_t c = static_cast<int32_t>(static_cast<int64_t>(o) * chroma / luma);
    taps[o] = ResampleTap{c, c, 0};
  }
}

inline int Sample(const uint8_t* base, int32_t step, int32_t stride, const ResampleTap& x, const ResampleTap& y) {
  const uint8_t* r0 = base + static_cast<ptrdiff_t>(y.first) * stride;
  const uint8_t* r1 = base + static_cast<ptrdiff_t>(y.second) * stride;
  const ptrdiff_t x0 = static_cast<ptrdiff_t>(x.first) * step, x1 = static_cast<ptrdiff_t>(x.second) * step;
  return Blend(r0[x0], r0[x1], r1[x0], r1[x1], x.weight, y.weight);
}

}  // namespace

void FullRangeYuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int d = u - 128;
  const int e = v - 128;
  // 1.402, 0.344136, 0.714136 and 1.772 in 1/65536.
  *r = ClampByte(y + ((91881 * e + 32768) >> 16));
  *g = ClampByte(y + ((-22554 * d - 46802 * e + 32768) >> 16));
  *b = ClampByte(y + ((116130 * d + 32768) >> 16));
}

YuvPlanes YuyvPlanes(const uint8_t* buffer, int32_t stride) {
  return YuvPlanes{buffer, 2, stride, buffer + 1, buffer + 3, 4, stride};
}

bool YuvConverter::Prepare(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight,
                            PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  Release();
  if (ScreenFormBytes(out) == 0) return false;
  if (!SideInRange(width) || !SideInRange(height) || !SideInRange(outWidth) || !SideInRange(outHeight)) return false;
  if (chromaWidth <= 0 || chromaHeight <= 0 || chromaWidth > width || chromaHeight > height) return false;
  lumaX_ = NewBuffer<ResampleTap>(static_cast<size_t>(outWidth));
  lumaY_ = NewBuffer<ResampleTap>(static_cast<size_t>(outHeight));
  chromaX_ = NewBuffer<ResampleTap>(static_cast<size_t>(outWidth));
  chromaY_ = NewBuffer<ResampleTap>(static_cast<size_t>(outHeight));
  if (!lumaX_ || !lumaY_ || !chromaX_ || !chromaY_) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  out_ = out;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  same_ = width == outWidth && height == outHeight;
  ResampleTaps(lumaX_.get(), outWidth, width);
  ResampleTaps(lumaY_.get(), outHeight, height);
  SetChromaSize(chromaWidth, chromaHeight);
  return true;
}

bool YuvConverter::SetChromaSize(int32_t chromaWidth, int32_t chromaHeight) {
  if (!IsPrepared() || chromaWidth <= 0 || chromaHeight <= 0 || chromaWidth > width_ || chromaHeight > height_)
    return false;
  if (chromaWidth == chromaWidth_ && chromaHeight == chromaHeight_) return true;
  chromaWidth_ = chromaWidth;
  chromaHeight_ = chromaHeight;
  ChromaTaps(chromaX_.get(), outWidth_, chromaWidth, width_, same_);
  ChromaTaps(chromaY_.get(), outHeight_, chromaHeight, height_, same_);
  return true;
}

void YuvConverter::Release() {
  lumaX_.reset();
  lumaY_.reset();
  chromaX_.reset();
  chromaY_.reset();
  width_ = height_ = chromaWidth_ = chromaHeight_ = 0;
  out_ = PF_NONE;
  outWidth_ = outHeight_ = 0;
  same_ = false;
}

bool YuvConverter::Convert(const YuvPlanes& planes, YuvRange range, VideoFrame* frame) const {
  if (!IsPrepared() || frame == nullptr || frame->pixels == nullptr) return false;
  if (frame->format != out_ || frame->width != outWidth_ || frame->height != outHeight_) return false;
  if (range == YuvRange::kFull) {
    ConvertRows<YuvRange::kFull>(planes, frame);
  } else {
    ConvertRows<YuvRange::kLimited>(planes, frame);
  }
  return true;
}

template <YuvRange kRange>
void YuvConverter::ConvertRows(const YuvPlanes& p, VideoFrame* frame) const {
  const int bytes = ScreenFormBytes(out_);
  uint8_t* out = frame->pixels;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    const ResampleTap& ly = lumaY_[oy];
    const ResampleTap& cy = chromaY_[oy];
    const uint8_t* yRow = p.y + static_cast<ptrdiff_t>(oy) * p.yStride;
    const uint8_t* uRow = p.u + static_cast<ptrdiff_t>(cy.first) * p.chromaStride;
    const uint8_t* vRow = p.v + static_cast<ptrdiff_t>(cy.first) * p.chromaStride;
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      int y, u, v;
      if (same_) {
        const ptrdiff_t c = static_cast<ptrdiff_t>(chromaX_[ox].first) * p.chromaStep;
        y = yRow[static_cast<ptrdiff_t>(ox) * p.yStep];
        u = uRow[c];
        v = vRow[c];
      } else {
        y = Sample(p.y, p.yStep, p.yStride, lumaX_[ox], ly);
        u = Sample(p.u, p.chromaStep, p.chromaStride, chromaX_[ox], cy);
        v = Sample(p.v, p.chromaStep, p.chromaStride, chromaX_[ox], cy);
      }
      uint8_t r, g, b;
      if constexpr (kRange == YuvRange::kFull) {
        FullRangeYuvToRgb(y, u, v, &r, &g, &b);
      } else {
        YuvToRgb(y, u, v, &r, &g, &b);
      }
      WritePixel(out_, out, r, g, b);
    }
  }
}

}  // namespace v4l2video
