/*
 * Converts planar YUV pictures to screen pixels, scaling where needed. Prepare builds the sampling
 * tables, and the row buffers only when the sizes differ; Convert then picks kernels for the level
 * in use or falls back to the per-pixel loop. When scaling, each output row takes its Y, U and V
 * rows from ScaledRow and a row kernel turns them into pixels. The scratch buffers are written
 * even though Convert is const.
 */
#include "common/yuv_convert.h"

#include "common/pixel_writer.h"

// The row kernels of one level.
struct YuvScaler::Kernels {
  // Blends two source rows by the vertical weight into 16-bit samples, which the next kernel then
  // samples horizontally.
  void (*blend)(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column);
  void (*sample)(const int16_t* column, const RowTaps& taps, uint8_t* out);
  void (*halve)(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
  void (*row)(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out);
  // For unscaled pictures: the chroma rows hold half as many samples as the luma row.
  void (*halfChromaRow)(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                        uint8_t* out);
};

// Any failure leaves the scaler released, so a later Convert finds no tables and writes nothing.
bool YuvScaler::Prepare(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  Release();
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  lumaX_ = NewBuffer<ResampleTap>(static_cast<size_t>(outWidth));
  lumaY_ = NewBuffer<ResampleTap>(static_cast<size_t>(outHeight));
  chromaX_ = NewBuffer<ResampleTap>(static_cast<size_t>(outWidth));
  chromaY_ = NewBuffer<ResampleTap>(static_cast<size_t>(outHeight));
  if (!lumaX_ || !lumaY_ || !chromaX_ || !chromaY_) {
    Release();
    return false;
  }
  // Rounded up so that an odd last column keeps its chroma: width 5 has 3 chroma samples.
  const int32_t chromaWidth = (width + 1) / 2;
  ResampleTaps(lumaX_.get(), outWidth, width);
  ResampleTaps(lumaY_.get(), outHeight, height);
  ResampleTaps(chromaX_.get(), outWidth, chromaWidth);
  ResampleTaps(chromaY_.get(), outHeight, (height + 1) / 2);
  if (width != outWidth || height != outHeight) {
    if (!lumaTaps_.Prepare(lumaX_.get(), outWidth, width) ||
        !chromaTaps_.Prepare(chromaX_.get(), outWidth, chromaWidth)) {
      Release();
      return false;
    }
    // Zeroed once: the padding is read (with weight 0) but never written.
    column_ = NewZeroedBuffer<int16_t>(static_cast<size_t>(width) + RowTaps::kColumnPadding);
    // One size serves all three rows, because chroma is also scaled to outWidth samples and so is
    // padded to the same length.
    rows_ = NewBuffer<uint8_t>(3 * static_cast<size_t>(lumaTaps_.Padded()));
    if (column_ == nullptr || rows_ == nullptr) {
      Release();
      return false;
    }
  }
  width_ = width;
  height_ = height;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  return true;
}

void YuvScaler::Release() {
  lumaX_.reset();
  lumaY_.reset();
  chromaX_.reset();
  chromaY_.reset();
  lumaTaps_.Release();
  chromaTaps_.Release();
  column_.reset();
  rows_.reset();
  width_ = height_ = outWidth_ = outHeight_ = 0;
}

void YuvScaler::Convert(const uint8_t* planes, VideoFrame* frame) const {
  // The U plane follows width * height luma bytes and V follows U. For 5 x 3 the planes start at
  // 0, 15 and 21, as U takes 3 * 2 bytes.
  const uint8_t* uPlane = planes + static_cast<size_t>(width_) * height_;
  Convert(planes, uPlane, uPlane + static_cast<size_t>((width_ + 1) / 2) * ((height_ + 1) / 2), frame);
}

void YuvScaler::Convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, VideoFrame* frame) const {
  // The tables fit one output size only; lumaX_ is null until Prepare has succeeded.
  if (frame->width != outWidth_ || frame->height != outHeight_ || lumaX_ == nullptr) return;
  const int bytes = ScreenFormBytes(frame->format);
  if (bytes == 0) return;
  Kernels k{};
  switch (GetYuvLevel()) {
#if defined(HV_YUV_AVX2)
    case kYuvAvx2:
      k = Kernels{yuv_avx2::BlendRows, yuv_avx2::SampleRow, yuv_avx2::HalveRows, yuv_avx2::ConvertRow,
                  yuv_avx2::ConvertRowHalfChroma};
      break;
#endif
#if defined(HV_YUV_SSE2)
    case kYuvSse2:
      k = Kernels{yuv_sse2::BlendRows, yuv_sse2::SampleRow, yuv_sse2::HalveRows, yuv_sse2::ConvertRow,
                  yuv_sse2::ConvertRowHalfChroma};
      break;
#endif
    default:
      return ConvertPlain(yPlane, uPlane, vPlane, frame);
  }
  const int32_t chromaWidth = (width_ + 1) / 2;
  // Output rows are packed without padding: 5 pixels of 3 bytes advance by 15.
  const size_t outRow = static_cast<size_t>(outWidth_) * bytes;
  uint8_t* out = frame->pixels;
  // This path must stay ahead of the scaling one, since Prepare makes no row buffers for equal
  // sizes.
  if (width_ == outWidth_ && height_ == outHeight_) {
    for (int32_t oy = 0; oy < outHeight_; ++oy, out += outRow) {
      // Two luma rows share one chroma row: rows 6 and 7 both read chroma row 3.
      const size_t c = static_cast<size_t>(oy / 2) * chromaWidth;
      k.halfChromaRow(frame->format, yPlane + static_cast<size_t>(oy) * width_, uPlane + c, vPlane + c, outWidth_, out);
    }
    return;
  }
  const size_t padded = static_cast<size_t>(lumaTaps_.Padded());
  for (int32_t oy = 0; oy < outHeight_; ++oy, out += outRow) {
    // Each plane gets its own third of rows_, because all three rows must be ready at once for the
    // row kernel.
    const uint8_t* y = ScaledRow(k, yPlane, width_, lumaY_[oy], lumaTaps_, rows_.get());
    const uint8_t* u = ScaledRow(k, uPlane, chromaWidth, chromaY_[oy], chromaTaps_, rows_.get() + padded);
    const uint8_t* v = ScaledRow(k, vPlane, chromaWidth, chromaY_[oy], chromaTaps_, rows_.get() + 2 * padded);
    k.row(frame->format, y, u, v, outWidth_, out);
  }
}

// Tries the cheap cases first and falls back to a vertical blend followed by horizontal sampling.
// The result may point into the source plane, so it must only be read. Halving 640 x 480 to 320 x
// 240 shows both shortcuts: luma is halved, while the 320 x 240 chroma planes are returned as they
// are.
const uint8_t* YuvScaler::ScaledRow(const Kernels& k, const uint8_t* plane, int32_t width, const ResampleTap& tap,
                                    const RowTaps& taps, uint8_t* row) const {
  const uint8_t* first = plane + static_cast<size_t>(tap.first) * width;
  if (tap.weight == 0 && taps.Identity()) return first;
  // Weight 128 on neighbouring rows is an even vertical mix; with a horizontal halving, each
  // output averages a 2 x 2 block.
  if (tap.weight == 128 && tap.second == tap.first + 1 && taps.Halving()) {
    k.halve(first, first + width, taps.Outputs(), row);
    return row;
  }
  // column_ is overwritten for each plane, so its content must be sampled before the next call.
  k.blend(first, plane + static_cast<size_t>(tap.second) * width, tap.weight, width, column_.get());
  k.sample(column_.get(), taps, row);
  return row;
}

void YuvScaler::ConvertPlain(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                             VideoFrame* frame) const {
  const int bytes = ScreenFormBytes(frame->format);
  const int32_t chromaWidth = (width_ + 1) / 2;
  // Equal sizes repeat chroma over 2 x 2 blocks instead of interpolating it, as the half-chroma
  // kernels' caller does, so both paths treat such pictures alike.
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
        // Vertical taps are fixed for the row, horizontal ones change with each pixel.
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
