// The tap tables of the row kernels, and the choice of their level once per
// process.
#include "common/yuv_kernels.h"

namespace {

YuvLevel Detect() {
#if defined(HV_YUV_AVX2)
  // AVX2 needs a run-time check even when built in; SSE2, once built in, is taken without one.
  if (yuv_avx2::Available()) return kYuvAvx2;
#endif
#if defined(HV_YUV_SSE2)
  return kYuvSse2;
#else
  return kYuvPlain;
#endif
}

// The process-wide level in use, starting at the best supported one. It is returned by reference
// so that SetYuvLevel can replace it.
YuvLevel& Current() {
  static YuvLevel level = SupportedYuvLevel();
  return level;
}

}  // namespace

YuvLevel SupportedYuvLevel() {
  static const YuvLevel best = Detect();
  return best;
}

YuvLevel GetYuvLevel() { return Current(); }

// Clamps the request between plain and the best supported level and returns what was set, so
// callers must look at the result. This relies on the levels being numbered in rising order.
YuvLevel SetYuvLevel(YuvLevel level) {
  const YuvLevel best = SupportedYuvLevel();
  Current() = level < kYuvPlain ? kYuvPlain : (level > best ? best : level);
  return Current();
}

bool RowTaps::Prepare(const ResampleTap* taps, int32_t out, int32_t in) {
  Release();
  if (taps == nullptr || out <= 0 || in <= 0) return false;
  // Rounded up to whole groups, so kernels can work without a partial last group.
  const int32_t padded = (out + kGroup - 1) / kGroup * kGroup;
  const int32_t groups = padded / 4;
  first_ = NewBuffer<int32_t>(static_cast<size_t>(padded));
  weights_ = NewBuffer<int16_t>(2 * static_cast<size_t>(padded));
  windowBase_ = NewBuffer<int32_t>(static_cast<size_t>(groups));
  windowShuffle_ = NewBuffer<uint8_t>(16 * static_cast<size_t>(groups));
  if (first_ == nullptr || weights_ == nullptr || windowBase_ == nullptr || windowShuffle_ == nullptr) {
    Release();
    return false;
  }
  outputs_ = out;
  padded_ = padded;
  return Refill(taps, in);
}

// Rebuilds the tables for another source width while keeping the buffers; `taps` must still hold
// outputs_ entries.
bool RowTaps::Refill(const ResampleTap* taps, int32_t in) {
  if (first_ == nullptr || taps == nullptr || in <= 0) return false;
  const int32_t out = outputs_, padded = padded_;
  const int32_t groups = padded / 4;
  identity_ = out == in;
  halving_ = in == 2 * out;
  for (int32_t o = 0; o < padded; ++o) {
    // Padding outputs repeat the last real tap, which keeps their reads at a valid position.
    const ResampleTap& t = taps[o < out ? o : out - 1];
    first_[o] = t.first;
    // Weights lie in pairs that sum to 256: a tap weight of 64 is stored as 192, 64.
    weights_[size_t{2} * o] = static_cast<int16_t>(256 - t.weight);
    weights_[2 * o + 1] = static_cast<int16_t>(t.weight);
    // Equal widths alone are not enough: one tap that is shifted or blended rules the shortcut
    // out.
    if (o < out && (t.first != o || t.weight != 0)) identity_ = false;
    if (o < out && (t.first != 2 * o || t.second != 2 * o + 1 || t.weight != 128)) halving_ = false;
  }
  // The taps only move forwards, so a group fits its window when its last
  // pair does.
  windowed_ = true;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t base = first_[size_t{4} * g];
    windowBase_[g] = base;
    for (int k = 0; k < 4; ++k) {
      const int32_t at = first_[4 * g + k] - base;
      if (at < 0 || at + 1 >= kWindow) windowed_ = false;
      // Byte positions of two neighbouring 16-bit samples, relative to the group's base: at = 3
      // gives 6, 7, 8, 9. They are usable only while windowed_ holds.
      for (int b = 0; b < 4; ++b) windowShuffle_[16 * g + 4 * k + b] = static_cast<uint8_t>((2 * at + b) & 0xFF);
    }
  }
  return true;
}

void RowTaps::Release() {
  first_.reset();
  weights_.reset();
  windowBase_.reset();
  windowShuffle_.reset();
  outputs_ = padded_ = 0;
  windowed_ = identity_ = halving_ = false;
}
