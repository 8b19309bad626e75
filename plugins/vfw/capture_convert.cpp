#include "vfw/capture_convert.h"

#include <new>

#include "clip/yuv_convert.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"

namespace {

// 5 and 6 bits widened to 8 by repeating their top bits, so that a round
// trip through the same form gives back the same word.
inline uint8_t Widen5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
inline uint8_t Widen6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

inline int Blend(int a0, int a1, int b0, int b1, int32_t wx, int32_t wy) {
  const int top = a0 * (256 - wx) + a1 * wx;
  const int bottom = b0 * (256 - wx) + b1 * wx;
  return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

inline int SamplePlane(const uint8_t* plane, int32_t stride, int32_t x0, int32_t x1, int32_t wx, int32_t y0,
                       int32_t y1, int32_t wy) {
  const uint8_t* r0 = plane + static_cast<size_t>(y0) * stride;
  const uint8_t* r1 = plane + static_cast<size_t>(y1) * stride;
  return Blend(r0[x0], r0[x1], r1[x0], r1[x1], wx, wy);
}

}  // namespace

void CCaptureConverter::Taps(Tap* taps, int32_t out, int32_t in) {
  // Output pixel o samples the source at (o + 0.5) * in / out - 0.5.
  for (int32_t o = 0; o < out; ++o) {
    const int64_t at = ((2 * static_cast<int64_t>(o) + 1) * in * 256) / (2 * static_cast<int64_t>(out)) - 128;
    int64_t first = at >> 8;
    int32_t weight = static_cast<int32_t>(at & 255);
    if (at < 0) {
      first = 0;
      weight = 0;
    }
    int64_t second = first + 1;
    if (first >= in - 1) {
      first = in - 1;
      second = in - 1;
      weight = 0;
    }
    taps[o] = Tap{static_cast<int32_t>(first), static_cast<int32_t>(second), weight};
  }
}

bool CCaptureConverter::Prepare(const CaptureLayout& in, PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  Release();
  if (ScreenFormBytes(out) == 0 || !IsConvertibleCaptureFormat(in.format)) return false;
  if (outWidth <= 0 || outHeight <= 0 || outWidth > kMaxPluginFrameSide || outHeight > kMaxPluginFrameSide) return false;
  if (in.width <= 0 || in.height <= 0 || in.width > kMaxPluginFrameSide || in.height > kMaxPluginFrameSide) return false;
  lumaX_ = new (std::nothrow) Tap[outWidth];
  lumaY_ = new (std::nothrow) Tap[outHeight];
  chromaX_ = new (std::nothrow) Tap[outWidth];
  chromaY_ = new (std::nothrow) Tap[outHeight];
  rows_[0] = new (std::nothrow) uint8_t[static_cast<size_t>(in.width) * 3];
  rows_[1] = new (std::nothrow) uint8_t[static_cast<size_t>(in.width) * 3];
  if (!lumaX_ || !lumaY_ || !chromaX_ || !chromaY_ || !rows_[0] || !rows_[1]) {
    Release();
    return false;
  }
  in_ = in;
  out_ = out;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  pictureBytes_ = CaptureImageBytes(in);
  Taps(lumaX_, outWidth, in.width);
  Taps(lumaY_, outHeight, in.height);
  Taps(chromaX_, outWidth, (in.width + 1) / 2);
  Taps(chromaY_, outHeight, (in.height + 1) / 2);
  return true;
}

void CCaptureConverter::Release() {
  delete[] lumaX_;
  delete[] lumaY_;
  delete[] chromaX_;
  delete[] chromaY_;
  delete[] rows_[0];
  delete[] rows_[1];
  lumaX_ = lumaY_ = chromaX_ = chromaY_ = nullptr;
  rows_[0] = rows_[1] = nullptr;
  rowIndex_[0] = rowIndex_[1] = -1;
  out_ = PF_NONE;
  outWidth_ = outHeight_ = 0;
  pictureBytes_ = 0;
}

bool CCaptureConverter::Convert(const uint8_t* picture, uint32_t size, VideoFrame* frame) {
  if (!IsPrepared() || picture == nullptr || frame == nullptr || frame->pixels == nullptr) return false;
  if (frame->format != out_ || frame->width != outWidth_ || frame->height != outHeight_) return false;
  if (size < pictureBytes_) return false;
  if (in_.format == PF_YV12 || in_.format == PF_I420 || in_.format == PF_IYUV) {
    ConvertPlanar(picture, frame);
  } else {
    rowIndex_[0] = rowIndex_[1] = -1;  // a new picture
    ConvertRgb(picture, frame);
  }
  return true;
}

void CCaptureConverter::DecodeRow(const uint8_t* picture, int32_t row, uint8_t* rgb) const {
  const int32_t stored = in_.bottomUp ? in_.height - 1 - row : row;
  const uint8_t* p = picture + static_cast<size_t>(stored) * in_.rowBytes;
  const int32_t w = in_.width;
  switch (in_.format) {
    case PF_RGB8:
    case PF_RGB6:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        const uint8_t* entry = in_.palette[p[x]];
        rgb[0] = entry[2];
        rgb[1] = entry[1];
        rgb[2] = entry[0];
      }
      break;
    case PF_RGB4:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        const uint8_t pair = p[x >> 1];
        const uint8_t* entry = in_.palette[(x & 1) != 0 ? pair & 15 : pair >> 4];  // the left pixel in the high half
        rgb[0] = entry[2];
        rgb[1] = entry[1];
        rgb[2] = entry[0];
      }
      break;
    case PF_RGB555:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        const unsigned v = p[2 * x] | p[2 * x + 1] << 8;
        rgb[0] = Widen5(v >> 10 & 31);
        rgb[1] = Widen5(v >> 5 & 31);
        rgb[2] = Widen5(v & 31);
      }
      break;
    case PF_RGB565:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        const unsigned v = p[2 * x] | p[2 * x + 1] << 8;
        rgb[0] = Widen5(v >> 11 & 31);
        rgb[1] = Widen6(v >> 5 & 63);
        rgb[2] = Widen5(v & 31);
      }
      break;
    case PF_RGB24:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        rgb[0] = p[3 * x + 2];
        rgb[1] = p[3 * x + 1];
        rgb[2] = p[3 * x];
      }
      break;
    default:
      break;
  }
}

const uint8_t* CCaptureConverter::Decoded(const uint8_t* picture, int32_t row, int32_t keep) {
  for (int i = 0; i < 2; ++i) {
    if (rowIndex_[i] == row) return rows_[i];
  }
  const int slot = rowIndex_[0] == keep ? 1 : 0;
  DecodeRow(picture, row, rows_[slot]);
  rowIndex_[slot] = row;
  return rows_[slot];
}

void CCaptureConverter::ConvertRgb(const uint8_t* picture, VideoFrame* frame) {
  const int bytes = ScreenFormBytes(out_);
  uint8_t* out = frame->pixels;
  const bool same = in_.width == outWidth_ && in_.height == outHeight_;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    if (same) {
      const uint8_t* rgb = Decoded(picture, oy, -1);
      for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes, rgb += 3) WritePixel(out_, out, rgb[0], rgb[1], rgb[2]);
      continue;
    }
    const Tap ty = lumaY_[oy];
    const uint8_t* a = Decoded(picture, ty.first, -1);
    const uint8_t* b = Decoded(picture, ty.second, ty.first);
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      const Tap tx = lumaX_[ox];
      const uint8_t* a0 = a + 3 * tx.first;
      const uint8_t* a1 = a + 3 * tx.second;
      const uint8_t* b0 = b + 3 * tx.first;
      const uint8_t* b1 = b + 3 * tx.second;
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(Blend(a0[k], a1[k], b0[k], b1[k], tx.weight, ty.weight));
      WritePixel(out_, out, c[0], c[1], c[2]);
    }
  }
}

void CCaptureConverter::ConvertPlanar(const uint8_t* picture, VideoFrame* frame) const {
  const int bytes = ScreenFormBytes(out_);
  const int32_t w = in_.width, h = in_.height;
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* yPlane = picture;
  const uint8_t* first = yPlane + static_cast<size_t>(w) * h;
  const uint8_t* second = first + static_cast<size_t>(cw) * ch;
  // "YV12" stores V before U; "I420" and "IYUV" U before V.
  const uint8_t* uPlane = in_.format == PF_YV12 ? second : first;
  const uint8_t* vPlane = in_.format == PF_YV12 ? first : second;
  const bool same = w == outWidth_ && h == outHeight_;
  uint8_t* out = frame->pixels;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    const Tap ly = lumaY_[oy];
    const Tap cy = chromaY_[oy];
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      int y, u, v;
      if (same) {
        y = yPlane[static_cast<size_t>(oy) * w + ox];
        const size_t c = static_cast<size_t>(oy / 2) * cw + ox / 2;
        u = uPlane[c];
        v = vPlane[c];
      } else {
        const Tap lx = lumaX_[ox];
        const Tap cx = chromaX_[ox];
        y = SamplePlane(yPlane, w, lx.first, lx.second, lx.weight, ly.first, ly.second, ly.weight);
        u = SamplePlane(uPlane, cw, cx.first, cx.second, cx.weight, cy.first, cy.second, cy.weight);
        v = SamplePlane(vPlane, cw, cx.first, cx.second, cx.weight, cy.first, cy.second, cy.weight);
      }
      uint8_t r, g, b;
      YuvToRgb(y, u, v, &r, &g, &b);
      WritePixel(out_, out, r, g, b);
    }
  }
}
