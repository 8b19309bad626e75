/*
 * Converts YUV pictures to RGB frames from tables computed ahead. Prepare allocates all buffers
 * and fills the luma taps, then SetChromaSize fills the chroma taps, which may change between
 * pictures without a new Prepare. Convert picks the kernels for the vector level in use and tries
 * ConvertByRows; when there are no kernels or the layout is refused, ConvertRows does the picture
 * pixel by pixel from the same taps. The row buffers belong to the converter and are overwritten
 * as each output row is made.
 */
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
  // Scaling maps output positions straight onto the chroma plane, whatever its size relative to
  // luma.
  if (!same) {
    ResampleTaps(taps, out, chroma);
    return;
  }
  for (int32_t o = 0; o < out; ++o) {
    // Rounds down, in 64 bits before the division: 5 pixels over 3 chroma samples take samples 0,
    // 0, 1, 1, 2.
    const int32_t c = static_cast<int32_t>(static_cast<int64_t>(o) * chroma / luma);
    taps[o] = ResampleTap{c, c, 0};
  }
}

// Reads the four samples around one output position, in the two rows of the y tap and the two
// columns of the x tap, and blends them by both weights. The step lets the same code walk packed
// YUYV and separate planes.
inline int Sample(const uint8_t* base, int32_t step, int32_t stride, const ResampleTap& x, const ResampleTap& y) {
  const uint8_t* r0 = base + static_cast<ptrdiff_t>(y.first) * stride;
  const uint8_t* r1 = base + static_cast<ptrdiff_t>(y.second) * stride;
  const ptrdiff_t x0 = static_cast<ptrdiff_t>(x.first) * step, x1 = static_cast<ptrdiff_t>(x.second) * step;
  return Blend(r0[x0], r0[x1], r1[x0], r1[x1], x.weight, y.weight);
}

}  // namespace

void FullRangeYuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b) { JfifYuvToRgb(y, u, v, r, g, b); }

// The row kernels of one level, the conversions already of the picture's range.
struct YuvConverter::Kernels {
  // First half of a general scaled row: mixes rows a and b by weight w into 16-bit values, which
  // sample then reads to make the output bytes horizontally.
  void (*blend)(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column);
  void (*sample)(const int16_t* column, const RowTaps& taps, uint8_t* out);
  void (*halve)(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
  void (*average)(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
  void (*split)(const uint8_t* yuyv, int32_t pairs, uint8_t* y, uint8_t* u, uint8_t* v);
  void (*row)(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out);
  // Takes chroma rows of half the width, one sample for two pixels, so the caller need not widen
  // them first.
  void (*halfChromaRow)(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                        uint8_t* out);
};

// The rows of a picture's three planes as runs of bytes: a plane's own row
// where its samples lie side by side, else (YUYV) the row sorted into one
// of two slots, which keep the last two rows sorted.
class YuvConverter::Rows {
 public:
  // Keeps references to the kernels and the planes, so both must outlive this object; the slots
  // are borrowed from the converter.
  Rows(const Kernels& k, const YuvPlanes& p, bool yuyv, int32_t pairs, uint8_t* slots)
      : k_(k), p_(p), yuyv_(yuyv), pairs_(pairs), slots_(slots) {}

  // The slot of source row `row`, sorting it into the slot not holding `keep`.
  const uint8_t* Slot(int32_t row, int32_t keep) {
    for (int s = 0; s < 2; ++s) {
      if (held_[s] == row) return slots_ + static_cast<size_t>(s) * SlotBytes();
    }
    // The row named by keep is the other one the caller needs for this output row, so its slot
    // must not be overwritten. Moving from rows 3 and 4 to rows 4 and 5 finds 4 already sorted and
    // replaces 3. This holds in whichever order the compiler evaluates the two calls.
    const int s = held_[0] == keep ? 1 : 0;
    uint8_t* at = slots_ + static_cast<size_t>(s) * SlotBytes();
    // A slot holds 2 * pairs luma bytes, then pairs bytes of U, then pairs of V; the offsets in U
    // and V below rely on this layout.
    k_.split(p_.y + static_cast<ptrdiff_t>(row) * p_.yStride, pairs_, at, at + 2 * static_cast<ptrdiff_t>(pairs_),
             at + 3 * static_cast<ptrdiff_t>(pairs_));
    held_[s] = row;
    return at;
  }
  const uint8_t* Y(int32_t row, int32_t keep) {
    return yuyv_ ? Slot(row, keep) : p_.y + static_cast<ptrdiff_t>(row) * p_.yStride;
  }
  const uint8_t* U(int32_t row, int32_t keep) {
    return yuyv_ ? Slot(row, keep) + 2 * static_cast<ptrdiff_t>(pairs_)
                 : p_.u + static_cast<ptrdiff_t>(row) * p_.chromaStride;
  }
  const uint8_t* V(int32_t row, int32_t keep) {
    return yuyv_ ? Slot(row, keep) + 3 * static_cast<ptrdiff_t>(pairs_)
                 : p_.v + static_cast<ptrdiff_t>(row) * p_.chromaStride;
  }

 private:
  size_t SlotBytes() const { return 4 * static_cast<size_t>(pairs_); }
  const Kernels& k_;
  const YuvPlanes& p_;
  const bool yuyv_;
  const int32_t pairs_;
  uint8_t* const slots_;
  // No source row is numbered -1, so both slots start out empty.
  int32_t held_[2] = {-1, -1};
};

// Luma is every second byte and each chroma sample comes once in four bytes, which gives steps of
// 2 and 4 from offsets 0, 1 and 3. ConvertByRows recognises YUYV by exactly these values.
YuvPlanes YuyvPlanes(const uint8_t* buffer, int32_t stride) {
  return YuvPlanes{buffer, 2, stride, buffer + 1, buffer + 3, 4, stride};
}

bool YuvConverter::Prepare(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight,
                           PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  // Starting from nothing also zeroes the chroma size, without which SetChromaSize could take the
  // new size for the old one and skip filling the tables.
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
  // Two YUYV rows of (width + 1) / 2 pairs, each sorted into 2 Y, U and V per pair.
  split_ = NewBuffer<uint8_t>(8 * (static_cast<size_t>(width) + 1) / 2);
  bool ready = split_ != nullptr;
  if (same_) {
    rows_ = NewBuffer<uint8_t>(2 * static_cast<size_t>(outWidth));
  } else if (ready && lumaTaps_.Prepare(lumaX_.get(), outWidth, width) &&
             chromaTaps_.Prepare(lumaX_.get(), outWidth, width)) {
    // Zeroed once: the padding is read (with weight 0) but never written.
    column_ = NewZeroedBuffer<int16_t>(static_cast<size_t>(width) + RowTaps::kColumnPadding);
    // One row each for Y, U and V, spaced by the padded length because the kernels work on padded
    // rows.
    rows_ = NewBuffer<uint8_t>(3 * static_cast<size_t>(lumaTaps_.Padded()));
    ready = column_ != nullptr;
  } else {
    ready = false;
  }
  if (!ready || rows_ == nullptr) {
    Release();
    return false;
  }
  // Must come after the sizes and same_ are stored, as it reads them. Its result can be ignored:
  // the chroma size passed the same bounds above.
  SetChromaSize(chromaWidth, chromaHeight);
  return true;
}

bool YuvConverter::SetChromaSize(int32_t chromaWidth, int32_t chromaHeight) {
  if (!IsPrepared() || chromaWidth <= 0 || chromaHeight <= 0 || chromaWidth > width_ || chromaHeight > height_)
    return false;
  // A decoder calls this for each picture, so the tables are rebuilt only when the subsampling
  // really changes.
  if (chromaWidth == chromaWidth_ && chromaHeight == chromaHeight_) return true;
  chromaWidth_ = chromaWidth;
  chromaHeight_ = chromaHeight;
  ChromaTaps(chromaX_.get(), outWidth_, chromaWidth, width_, same_);
  ChromaTaps(chromaY_.get(), outHeight_, chromaHeight, height_, same_);
  // Only the scaled path uses these taps. Prepare sized them from the luma taps, so here they are
  // just refilled for the chroma width.
  if (!same_) chromaTaps_.Refill(chromaX_.get(), chromaWidth);
  return true;
}

void YuvConverter::Release() {
  // IsPrepared looks at this table alone, so clearing it is what makes Convert and SetChromaSize
  // refuse.
  lumaX_.reset();
  lumaY_.reset();
  chromaX_.reset();
  chromaY_.reset();
  lumaTaps_.Release();
  chromaTaps_.Release();
  column_.reset();
  rows_.reset();
  split_.reset();
  width_ = height_ = chromaWidth_ = chromaHeight_ = 0;
  out_ = PF_NONE;
  outWidth_ = outHeight_ = 0;
  same_ = false;
}

bool YuvConverter::Convert(const YuvPlanes& planes, YuvRange range, VideoFrame* frame) const {
  if (!IsPrepared() || frame == nullptr || frame->pixels == nullptr) return false;
  // The taps are laid out for one frame size and format; another frame would be written with the
  // wrong row length or pixel size.
  if (frame->format != out_ || frame->width != outWidth_ || frame->height != outHeight_) return false;
  const bool full = range == YuvRange::kFull;
  // Starts with null pointers, and a null row after the switch means that no kernels serve this
  // level.
  Kernels k{};
  switch (GetYuvLevel()) {
#if defined(HV_YUV_AVX2)
    case kYuvAvx2:
      k = Kernels{yuv_avx2::BlendRows,
                  yuv_avx2::SampleRow,
                  yuv_avx2::HalveRows,
                  yuv_avx2::AverageRows,
                  yuv_avx2::SplitYuyv,
                  full ? yuv_avx2::ConvertRowFull : yuv_avx2::ConvertRow,
                  full ? yuv_avx2::ConvertRowHalfChromaFull : yuv_avx2::ConvertRowHalfChroma};
      break;
#endif
#if defined(HV_YUV_SSE2)
    case kYuvSse2:
      k = Kernels{yuv_sse2::BlendRows,
                  yuv_sse2::SampleRow,
                  yuv_sse2::HalveRows,
                  yuv_sse2::AverageRows,
                  yuv_sse2::SplitYuyv,
                  full ? yuv_sse2::ConvertRowFull : yuv_sse2::ConvertRow,
                  full ? yuv_sse2::ConvertRowHalfChromaFull : yuv_sse2::ConvertRowHalfChroma};
      break;
#endif
    default:
      break;
  }
  // A refusal comes before anything is written, so the per-pixel loop can still do the whole
  // frame.
  if (k.row != nullptr && ConvertByRows(k, planes, frame)) return true;
  if (full) {
    ConvertRows<YuvRange::kFull>(planes, frame);
  } else {
    ConvertRows<YuvRange::kLimited>(planes, frame);
  }
  return true;
}

bool YuvConverter::ConvertByRows(const Kernels& k, const YuvPlanes& p, VideoFrame* frame) const {
  // YUYV as YuyvPlanes describes it, with chroma of half the width; or
  // planes whose samples lie side by side.
  const bool yuyv = p.yStep == 2 && p.chromaStep == 4 && p.u == p.y + 1 && p.v == p.y + 3 &&
                    p.chromaStride == p.yStride && chromaWidth_ == (width_ + 1) / 2 && chromaHeight_ == height_;
  // Turns away grey pictures, whose chroma step is 0, since the kernels read neighbouring bytes.
  if (!yuyv && (p.yStep != 1 || p.chromaStep != 1)) return false;
  const int32_t pairs = (width_ + 1) / 2;
  Rows rows(k, p, yuyv, pairs, split_.get());
  const size_t outRow = static_cast<size_t>(outWidth_) * ScreenFormBytes(out_);
  uint8_t* out = frame->pixels;
  if (same_) {
    // Pixel x takes the chroma sample x * chromaWidth / width: x / 2 for
    // chroma of (width + 1) / 2 samples, x for chroma as wide as luma, else
    // gathered into a row of the frame's width.
    const bool half = chromaWidth_ == pairs, whole = chromaWidth_ == width_;
    uint8_t* u = rows_.get();
    uint8_t* v = u + outWidth_;
    for (int32_t oy = 0; oy < outHeight_; ++oy, out += outRow) {
      // With 240 chroma rows for 480 luma rows, output row 101 takes chroma row 50. For YUYV the
      // chroma height equals the luma height, so cy is oy and one sorted slot serves all three
      // planes.
      const int32_t cy = chromaY_[oy].first;
      const uint8_t* yRow = rows.Y(oy, oy);
      const uint8_t* uRow = rows.U(cy, cy);
      const uint8_t* vRow = rows.V(cy, cy);
      if (half) {
        k.halfChromaRow(out_, yRow, uRow, vRow, outWidth_, out);
        continue;
      }
      // Other ratios, such as 160 chroma samples for 640 pixels, are spread out so that each pixel
      // has a sample of its own for the plain row kernel.
      if (!whole) {
        for (int32_t ox = 0; ox < outWidth_; ++ox) {
          u[ox] = uRow[chromaX_[ox].first];
          v[ox] = vRow[chromaX_[ox].first];
        }
        uRow = u;
        vRow = v;
      }
      k.row(out_, yRow, uRow, vRow, outWidth_, out);
    }
    return true;
  }
  const size_t padded = static_cast<size_t>(lumaTaps_.Padded());
  uint8_t* const yOut = rows_.get();
  for (int32_t oy = 0; oy < outHeight_; ++oy, out += outRow) {
    const ResampleTap& ly = lumaY_[oy];
    const ResampleTap& cy = chromaY_[oy];
    // The result may point into the source or a slot instead of yOut. For YUYV it stays valid
    // through the chroma calls below, because luma and chroma have equal vertical taps and ask for
    // the same two rows.
    const uint8_t* y = ScaledRow(k, rows.Y(ly.first, ly.second), rows.Y(ly.second, ly.first), ly, width_, lumaTaps_,
                                 yOut);
    const uint8_t* u = ScaledRow(k, rows.U(cy.first, cy.second), rows.U(cy.second, cy.first), cy, chromaWidth_,
                                 chromaTaps_, yOut + padded);
    const uint8_t* v = ScaledRow(k, rows.V(cy.first, cy.second), rows.V(cy.second, cy.first), cy, chromaWidth_,
                                 chromaTaps_, yOut + 2 * padded);
    k.row(out_, y, u, v, outWidth_, out);
  }
  return true;
}

const uint8_t* YuvConverter::ScaledRow(const Kernels& k, const uint8_t* a, const uint8_t* b, const ResampleTap& tap,
                                       int32_t in, const RowTaps& taps, uint8_t* row) const {
  // The plane already has the output's width, so only the vertical step is left. With weight 0 row
  // b adds nothing and row a is handed back uncopied: the 640x360 chroma of a 1280x720 4:2:0
  // picture shrunk to 640x360 goes this way, while the 640x720 chroma of 4:2:2 takes the average.
  if (taps.Identity()) {
    if (tap.weight == 0) return a;
    if (tap.weight == 128) {
      k.average(a, b, taps.Outputs(), row);
      return row;
    }
  }
  // Shrinking to exactly half in both directions, as the luma of 1280x720 to 640x360, puts each
  // output pixel midway between four samples, which one kernel handles in a single pass.
  if (tap.weight == 128 && taps.Halving()) {
    k.halve(a, b, taps.Outputs(), row);
    return row;
  }
  // The general case goes vertical first, over all input samples, then horizontal. The column
  // buffer is overwritten for each plane, so the two calls must stay together.
  k.blend(a, b, tap.weight, in, column_.get());
  k.sample(column_.get(), taps, row);
  return row;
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
    // The output pointer is never reset per row: the frame's rows follow each other without
    // padding.
    for (int32_t ox = 0; ox < outWidth_; ++ox, out += bytes) {
      int y, u, v;
      // At the same size the taps carry no blending, so each sample is read directly; a chroma
      // step of 0 keeps reading the one grey sample.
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
      // Chosen at compile time, so the loop carries no range test for each pixel.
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
