// Turns a 4:2:0 picture into a frame of a screen form, scaled to the
// frame's size: bilinear on every plane, BT.601 limited range, rounded.
// The work is done row by row by the vector kernels of the level in use
// (common/yuv_kernels.h); the portable per-pixel loop gives the same bytes
// and is what the kernels are tested against.
#pragma once

#include <cstdint>

#include "common/resample.h"
#include "common/yuv_kernels.h"
#include "pipeline/video_frame.h"

// BT.601 limited range to RGB, the rounded 8-bit integer form.
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline void YuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  *r = ClampByte((c + 409 * e) >> 8);
  *g = ClampByte((c - 100 * d - 208 * e) >> 8);
  *b = ClampByte((c + 516 * d) >> 8);
}

// JFIF (full-range BT.601) to RGB in 16.16 fixed point, rounded.
inline void JfifYuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int d = u - 128;
  const int e = v - 128;
  // 1.402, 0.344136, 0.714136 and 1.772 in 1/65536.
  *r = ClampByte(y + ((91881 * e + 32768) >> 16));
  *g = ClampByte(y + ((-22554 * d - 46802 * e + 32768) >> 16));
  *b = ClampByte(y + ((116130 * d + 32768) >> 16));
}

class YuvScaler {
 public:
  YuvScaler() = default;
  YuvScaler(const YuvScaler&) = delete;
  YuvScaler& operator=(const YuvScaler&) = delete;

  // Prepares the sampling tables for a source of width x height (chroma
  // planes of half the size, rounded up) and an output of outWidth x outHeight.
  bool Prepare(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight);
  void Release();

  // Writes the picture whose planes lie back to back (Y, U, V) into the
  // frame's pixels, in the frame's format (2, 3 or 6). Nothing for a frame
  // of another size or format. One scaler converts one picture at a time:
  // its row buffers are shared by the calls.
  void Convert(const uint8_t* planes, VideoFrame* frame) const;
  // The same with the three planes where they are.
  void Convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, VideoFrame* frame) const;

 private:
  struct Kernels;
  // The portable per-pixel loop.
  void ConvertPlain(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, VideoFrame* frame) const;
  // Row `tap` of a plane of `width` samples, scaled by `taps`: the plane's
  // own row when nothing is to be blended, else `row` filled.
  const uint8_t* ScaledRow(const Kernels& k, const uint8_t* plane, int32_t width, const ResampleTap& tap,
                           const RowTaps& taps, uint8_t* row) const;

  int32_t width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
  OwnedBuffer<ResampleTap> lumaX_;
  OwnedBuffer<ResampleTap> lumaY_;
  OwnedBuffer<ResampleTap> chromaX_;
  OwnedBuffer<ResampleTap> chromaY_;
  // The kernels' tables and row buffers, for a picture that is scaled.
  RowTaps lumaTaps_, chromaTaps_;
  OwnedBuffer<int16_t> column_;  // one plane row blended vertically, with the taps' padding
  OwnedBuffer<uint8_t> rows_;    // the scaled Y, U and V rows, each lumaTaps_.Padded() bytes
};
