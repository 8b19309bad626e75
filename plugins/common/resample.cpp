/*
 * Works out, in 1/256 steps, which two source samples each output pixel blends. Enlarging 2 to 4,
 * o = 1 gives 192 - 128 = 64: samples 0 and 1, weight 64.
 */
#include "common/resample.h"

void ResampleTaps(ResampleTap* taps, int32_t out, int32_t in) {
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
    taps[o] = ResampleTap{static_cast<int32_t>(first), static_cast<int32_t>(second), weight};
  }
}
