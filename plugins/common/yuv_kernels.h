// The row loops behind YuvScaler and the V4L2 camera's converter: a
// plane's rows blended vertically and sampled horizontally at the bilinear
// taps, rows of Y, U and V turned into a screen form (limited range, and
// full range for decoded JPEG pictures), and packed 4:2:2 rows sorted into
// planes. Each has an SSE2 form (every x86 build may assume it) and an AVX2
// form used only when the processor reports AVX2; both give the bytes of
// the portable per-pixel loops (yuv_convert.cpp, v4l2/yuv_picture.cpp),
// which stay the reference. The level is chosen once per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/owned_buffer.h"
#include "common/resample.h"
#include "pipeline/pixel_format.h"

// Instruction-set levels of the conversion, lowest first.
enum YuvLevel : int32_t {
  kYuvPlain = 0,  // the portable per-pixel loop
  kYuvSse2 = 1,   // x86 baseline
  kYuvAvx2 = 2,   // chosen at run time when the processor has AVX2
};

// The highest level this build and this processor can run.
YuvLevel SupportedYuvLevel();
// The level in use; SupportedYuvLevel() until SetYuvLevel is called.
YuvLevel GetYuvLevel();
// Selects a level (for tests and benchmarks), lowered to what is supported;
// returns the level now in use.
YuvLevel SetYuvLevel(YuvLevel level);

// The horizontal taps of one plane in the forms the row kernels read. The
// kernels sample a column of vertically blended values (see BlendRows) at
// `first` and `first + 1` with the weights (256 - w, w); a tap whose second
// sample is its first has weight 0, so the column only needs one value of
// padding at its end. Outputs are padded up to a multiple of kGroup with
// copies of the last tap.
class RowTaps {
 public:
  static constexpr int32_t kGroup = 16;               // outputs per step of the widest kernel
  static constexpr int32_t kWindow = 8;               // column values one window load covers
  static constexpr int32_t kColumnPadding = kWindow;  // values a column needs beyond its samples

  RowTaps() = default;
  RowTaps(const RowTaps&) = delete;
  RowTaps& operator=(const RowTaps&) = delete;

  // The taps of `out` outputs over `in` samples (both > 0) as ResampleTaps
  // makes them. False, with nothing kept, when memory runs out.
  bool Prepare(const ResampleTap* taps, int32_t out, int32_t in);
  // The taps of as many outputs over another `in`, in the memory already
  // held; false when nothing is prepared.
  bool Refill(const ResampleTap* taps, int32_t in);
  void Release();

  int32_t Outputs() const { return outputs_; }  // before padding
  int32_t Padded() const { return padded_; }
  const int32_t* First() const { return first_.get(); }      // Padded() sample indices
  const int16_t* Weights() const { return weights_.get(); }  // Padded() pairs (256 - w, w)
  // Per four outputs: the first column value of an 8-value window holding
  // both samples of all four, and the 16 byte indices that pick the four
  // pairs out of it. Valid only when Windowed().
  const int32_t* WindowBase() const { return windowBase_.get(); }
  const uint8_t* WindowShuffle() const { return windowShuffle_.get(); }
  bool Windowed() const { return windowed_; }
  // Every output takes its own sample alone (out == in, no weights).
  bool Identity() const { return identity_; }
  // Output o is the even mean of samples 2o and 2o + 1 (in == 2 out).
  bool Halving() const { return halving_; }

 private:
  int32_t outputs_ = 0, padded_ = 0;
  OwnedBuffer<int32_t> first_;
  OwnedBuffer<int16_t> weights_;
  OwnedBuffer<int32_t> windowBase_;
  OwnedBuffer<uint8_t> windowShuffle_;
  bool windowed_ = false;
  bool identity_ = false;
  bool halving_ = false;
};

// The kernels of each level, behind the scaler's dispatch. The conversions
// read and write exactly the pixels they are given; the sampling reads and
// writes the padding of its own column and row buffers as well.
#if defined(__SSE2__)
#define HV_YUV_SSE2 1
namespace yuv_sse2 {
// column[i] = a[i] * (256 - w) + b[i] * w - 32768 for i < n (w in 0..255).
void BlendRows(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column);
// out[o] = the column at the taps of o, weighted and rounded, for every
// o < taps.Padded(); the column holds the tapped samples and
// RowTaps::kColumnPadding values more.
void SampleRow(const int16_t* column, const RowTaps& taps, uint8_t* out);
// Two rows halved both ways: out[o] = (a[2o] + a[2o + 1] + b[2o] + b[2o + 1]
// + 2) >> 2 for o < n, which is what the taps of a halving with the
// weights 128 give.
void HalveRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
// n pixels of `format` (2, 3 or 6) from full rows of Y, U and V.
void ConvertRow(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out);
// The same with U and V at half width: pixel x takes u[x / 2], v[x / 2].
void ConvertRowHalfChroma(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                          uint8_t* out);
// The two conversions with full-range (JFIF) samples, as JfifYuvToRgb.
void ConvertRowFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                    uint8_t* out);
void ConvertRowHalfChromaFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                              uint8_t* out);
// `pairs` packed 4:2:2 pairs (Y0 U Y1 V) sorted into 2 * pairs luma and
// `pairs` U and V samples.
void SplitYuyv(const uint8_t* yuyv, int32_t pairs, uint8_t* y, uint8_t* u, uint8_t* v);
// out[i] = (a[i] + b[i] + 1) >> 1 for i < n: two rows blended with the
// weight 128, which the taps give as (256 a + 256 b) * 128 rounded.
void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
}  // namespace yuv_sse2
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(HV_YUV_SSE2)
#define HV_YUV_AVX2 1
namespace yuv_avx2 {
bool Available();
void BlendRows(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column);
void SampleRow(const int16_t* column, const RowTaps& taps, uint8_t* out);
void HalveRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
void ConvertRow(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out);
void ConvertRowHalfChroma(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                          uint8_t* out);
void ConvertRowFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                    uint8_t* out);
void ConvertRowHalfChromaFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                              uint8_t* out);
void SplitYuyv(const uint8_t* yuyv, int32_t pairs, uint8_t* y, uint8_t* u, uint8_t* v);
void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out);
}  // namespace yuv_avx2
#endif
