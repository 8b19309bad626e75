/*
 * Turns one captured picture into one frame of a screen form. Prepare checks formats and sizes,
 * allocates the buffers and fills the sampling tables; once it has succeeded, Convert can run for
 * picture after picture. Planar pictures go whole to the YUV scaler, while the others are decoded
 * row by row into red, green, blue bytes, blended and written pixel by pixel. The two row buffers
 * and their indices are shared state, so one converter must not run two conversions at once.
 */
#include "vfw/capture_convert.h"

#include "common/frame_pool.h"
#include "common/pixel_writer.h"

namespace {

// 5 and 6 bits widened to 8 by repeating their top bits, so that a round
// trip through the same form gives back the same word.
inline uint8_t Widen5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
inline uint8_t Widen6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

}  // namespace

bool CaptureConverter::Prepare(const CaptureLayout& in, PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  // Dropping the old setup first means that every failed return below leaves IsPrepared false, so
  // Convert refuses instead of using stale tables.
  Release();
  if (ScreenFormBytes(out) == 0 || !IsConvertibleCaptureFormat(in.format)) return false;
  if (outWidth <= 0 || outHeight <= 0 || outWidth > kMaxPluginFrameSide || outHeight > kMaxPluginFrameSide)
    return false;
  if (in.width <= 0 || in.height <= 0 || in.width > kMaxPluginFrameSide || in.height > kMaxPluginFrameSide)
    return false;
  tapsX_ = NewBuffer<ResampleTap>(static_cast<size_t>(outWidth));
  tapsY_ = NewBuffer<ResampleTap>(static_cast<size_t>(outHeight));
  // Allocated for planar input too, although only ConvertRgb reads them, because IsPrepared tests
  // rows_[0].
  rows_[0] = NewBuffer<uint8_t>(static_cast<size_t>(in.width) * 3);
  rows_[1] = NewBuffer<uint8_t>(static_cast<size_t>(in.width) * 3);
  const bool planar = in.format == PF_YV12 || in.format == PF_I420 || in.format == PF_IYUV;
  if (!tapsX_ || !tapsY_ || !rows_[0] || !rows_[1] ||
      (planar && !planar_.Prepare(in.width, in.height, outWidth, outHeight))) {
    Release();
    return false;
  }
  in_ = in;
  out_ = out;
  outWidth_ = outWidth;
  outHeight_ = outHeight;
  pictureBytes_ = CaptureImageBytes(in);
  ResampleTaps(tapsX_.get(), outWidth, in.width);
  ResampleTaps(tapsY_.get(), outHeight, in.height);
  return true;
}

void CaptureConverter::Release() {
  tapsX_.reset();
  tapsY_.reset();
  planar_.Release();
  rows_[0].reset();
  rows_[1].reset();
  rowIndex_[0] = rowIndex_[1] = -1;
  out_ = PF_NONE;
  outWidth_ = outHeight_ = 0;
  pictureBytes_ = 0;
}

bool CaptureConverter::Convert(const uint8_t* picture, uint32_t size, VideoFrame* frame) {
  if (!IsPrepared() || picture == nullptr || frame == nullptr || frame->pixels == nullptr) return false;
  if (frame->format != out_ || frame->width != outWidth_ || frame->height != outHeight_) return false;
  if (size < pictureBytes_) return false;
  if (in_.format == PF_YV12 || in_.format == PF_I420 || in_.format == PF_IYUV) {
    ConvertPlanar(picture, frame);
  } else {
    // The indices hold row numbers only, so without this reset rows of the previous picture would
    // pass for rows of this one.
    rowIndex_[0] = rowIndex_[1] = -1;  // a new picture
    ConvertRgb(picture, frame);
  }
  return true;
}

void CaptureConverter::DecodeRow(const uint8_t* picture, int32_t row, uint8_t* rgb) const {
  // Rows are asked for from the top, so with 240 rows stored bottom first, row 0 is stored row
  // 239.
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
        // The word is put together low byte first; 0x7C00 has only the red bits set and decodes to
        // 255, 0, 0.
        const unsigned v = p[ptrdiff_t{2} * x] | p[2 * x + 1] << 8;
        rgb[0] = Widen5(v >> 10 & 31);
        rgb[1] = Widen5(v >> 5 & 31);
        rgb[2] = Widen5(v & 31);
      }
      break;
    case PF_RGB565:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        const unsigned v = p[ptrdiff_t{2} * x] | p[2 * x + 1] << 8;
        rgb[0] = Widen5(v >> 11 & 31);
        rgb[1] = Widen6(v >> 5 & 63);
        rgb[2] = Widen5(v & 31);
      }
      break;
    case PF_RGB24:
      for (int32_t x = 0; x < w; ++x, rgb += 3) {
        rgb[0] = p[3 * x + 2];
        rgb[1] = p[3 * x + 1];
        rgb[2] = p[ptrdiff_t{3} * x];
      }
      break;
    default:
      break;
  }
}

// Neighbouring output rows often need the same source rows, so a row still in a buffer is returned
// without decoding. The pointer holds only until a later call reuses that buffer.
const uint8_t* CaptureConverter::Decoded(const uint8_t* picture, int32_t row, int32_t keep) {
  for (int i = 0; i < 2; ++i) {
    if (rowIndex_[i] == row) return rows_[i].get();
  }
  // With a keep of -1 either buffer may go. When enlarging, rows 0 and 1 sit in buffers 1 and 0;
  // the next pair, 1 and 2, finds row 1 in buffer 0 and decodes row 2 into buffer 1.
  const int slot = rowIndex_[0] == keep ? 1 : 0;
  DecodeRow(picture, row, rows_[slot].get());
  rowIndex_[slot] = row;
  return rows_[slot].get();
}

void CaptureConverter::ConvertRgb(const uint8_t* picture, VideoFrame* frame) {
  const int bytes = ScreenFormBytes(out_);
  // The pointer runs on from row to row without a skip, so the frame's rows are written with no
  // padding between them.
  uint8_t* out = frame->pixels;
  const bool same = in_.width == outWidth_ && in_.height == outHeight_;
  for (int32_t oy = 0; oy < outHeight_; ++oy) {
    if (same) {
      const uint8_t* rgb = Decoded(picture, oy, -1);
      for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes, rgb += 3) WritePixel(out_, out, rgb[0], rgb[1], rgb[2]);
      continue;
    }
    const ResampleTap& ty = tapsY_[oy];
    const uint8_t* a = Decoded(picture, ty.first, -1);
    // Naming the first row as the one to keep stops this call from overwriting the buffer that a
    // points to.
    const uint8_t* b = Decoded(picture, ty.second, ty.first);
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      const ResampleTap& tx = tapsX_[ox];
      const uint8_t* a0 = a + ptrdiff_t{3} * tx.first;
      const uint8_t* a1 = a + ptrdiff_t{3} * tx.second;
      const uint8_t* b0 = b + ptrdiff_t{3} * tx.first;
      const uint8_t* b1 = b + ptrdiff_t{3} * tx.second;
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(Blend(a0[k], a1[k], b0[k], b1[k], tx.weight, ty.weight));
      WritePixel(out_, out, c[0], c[1], c[2]);
    }
  }
}

void CaptureConverter::ConvertPlanar(const uint8_t* picture, VideoFrame* frame) const {
  const int32_t w = in_.width, h = in_.height;
  const uint8_t* first = picture + static_cast<size_t>(w) * h;
  // Odd sides round up: a 5 x 3 picture has 15 Y bytes and 3 x 2 = 6 bytes in each chroma plane,
  // so the second one starts at byte 21.
  const uint8_t* second = first + static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  // "YV12" stores V before U; "I420" and "IYUV" U before V.
  if (in_.format == PF_YV12) {
    planar_.Convert(picture, second, first, frame);
  } else {
    planar_.Convert(picture, first, second, frame);
  }
}
