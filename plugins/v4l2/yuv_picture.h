// Turns the YUV pictures of a V4L2 camera into frames of a screen form (2, 3
// or 6), scaled to the frame's size: packed 4:2:2 (YUYV) straight from the
// camera's buffer, and the planes of a decoded MJPEG picture, whatever
// their chroma subsampling. Bilinear on sample centres with the plug-ins'
// shared taps (common/resample.h); at the same size luma is taken as it is
// and chroma from the sample that covers the pixel, as the 4:2:0 scaler
// does. Limited-range samples go through the shared BT.601 form; full-range
// ones (JPEG) through the JFIF form. The work is done row by row by the
// plug-ins' vector kernels at the level in use (common/yuv_kernels.h):
// YUYV rows sorted into planes first, then sampled and converted like the
// planes of a decoded picture. The per-pixel loop gives the same bytes; it
// serves the plain level, and layouts the kernels do not take (grey
// pictures, whose chroma is one neutral sample).
#pragma once

#include <cstdint>

#include "common/owned_buffer.h"
#include "common/resample.h"
#include "common/yuv_kernels.h"
#include "pipeline/video_frame.h"

namespace v4l2video {

// Where the samples of one picture lie: a sample (x, y) of a plane is at
// base + y * stride + x * step.
struct YuvPlanes {
  const uint8_t* y;
  int32_t yStep, yStride;
  const uint8_t* u;
  const uint8_t* v;
  int32_t chromaStep, chromaStride;
};

enum class YuvRange { kLimited, kFull };

// JFIF (full-range BT.601) to RGB in 16.16 fixed point, rounded.
void FullRangeYuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b);

// A YUYV buffer's samples: Y0 U Y1 V for every two pixels, rows `stride` bytes apart.
YuvPlanes YuyvPlanes(const uint8_t* buffer, int32_t stride);

class YuvConverter {
 public:
  YuvConverter() = default;
  YuvConverter(const YuvConverter&) = delete;
  YuvConverter& operator=(const YuvConverter&) = delete;

  // Sampling tables for pictures of width x height luma samples and
  // chromaWidth x chromaHeight chroma samples, turned into outWidth x
  // outHeight frames of `out` (2, 3 or 6). False, with nothing kept, for
  // another format, a size outside 1..4096 or a chroma plane larger than
  // the luma plane, or when memory runs out.
  bool Prepare(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight, PixelFormatType out,
               int32_t outWidth, int32_t outHeight);
  // Another chroma size for the same pictures (a decoder that met another
  // subsampling); allocates nothing. False, with the old tables kept, for
  // a size Prepare would refuse.
  bool SetChromaSize(int32_t chromaWidth, int32_t chromaHeight);
  void Release();
  bool IsPrepared() const { return lumaX_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Writes the picture into the frame's pixels; false, with the frame
  // untouched, when the frame is not of the prepared format and size.
  // Allocates nothing. One converter converts one picture at a time: its
  // row buffers are shared by the calls.
  bool Convert(const YuvPlanes& planes, YuvRange range, VideoFrame* frame) const;

 private:
  struct Kernels;
  class Rows;
  // The per-pixel loop.
  template <YuvRange kRange>
  void ConvertRows(const YuvPlanes& planes, VideoFrame* frame) const;
  // The row kernels' forms; false for a layout they do not take.
  bool ConvertByRows(const Kernels& k, const YuvPlanes& planes, VideoFrame* frame) const;
  // One scaled row of a plane from its rows a and b (the vertical tap's
  // first and second), `in` samples wide.
  const uint8_t* ScaledRow(const Kernels& k, const uint8_t* a, const uint8_t* b, const ResampleTap& tap, int32_t in,
                           const RowTaps& taps, uint8_t* row) const;

  int32_t width_ = 0, height_ = 0, chromaWidth_ = 0, chromaHeight_ = 0;
  PixelFormatType out_ = PF_NONE;
  int32_t outWidth_ = 0, outHeight_ = 0;
  bool same_ = false;  // output size = picture size
  OwnedBuffer<ResampleTap> lumaX_;
  OwnedBuffer<ResampleTap> lumaY_;
  OwnedBuffer<ResampleTap> chromaX_;
  OwnedBuffer<ResampleTap> chromaY_;
  // The kernels' tables and buffers: the horizontal taps and the column of
  // a row blended vertically, for a picture that is scaled; the rows the
  // kernels write (three scaled rows, or at the same size two chroma rows
  // of the frame's width); two YUYV rows sorted into Y, U and V.
  RowTaps lumaTaps_, chromaTaps_;
  OwnedBuffer<int16_t> column_;
  OwnedBuffer<uint8_t> rows_;
  OwnedBuffer<uint8_t> split_;
};

}  // namespace v4l2video
