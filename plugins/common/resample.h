// Bilinear resampling on sample centres, shared by the plug-ins that scale
// pictures: output pixel o samples the source at (o + 0.5) * in / out - 0.5,
// with weights in 1/256 and the edges held.
#pragma once

#include <cstddef>
#include <cstdint>

struct ResampleTap {
  int32_t first;   // index of the left (upper) sample
  int32_t second;  // of the right (lower) one
  int32_t weight;  // of the second, 0..256
};

// The taps of `out` output pixels over `in` source pixels (both > 0).
void ResampleTaps(ResampleTap* taps, int32_t out, int32_t in);

// Two rows of two samples blended by the horizontal and vertical weights, rounded.
inline int Blend(int a0, int a1, int b0, int b1, int32_t wx, int32_t wy) {
  const int top = a0 * (256 - wx) + a1 * wx;
  const int bottom = b0 * (256 - wx) + b1 * wx;
  return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

// One byte plane sampled at the taps x and y.
inline int SamplePlane(const uint8_t* plane, int32_t stride, const ResampleTap& x, const ResampleTap& y) {
  const uint8_t* r0 = plane + static_cast<size_t>(y.first) * stride;
  const uint8_t* r1 = plane + static_cast<size_t>(y.second) * stride;
  return Blend(r0[x.first], r0[x.second], r1[x.first], r1[x.second], x.weight, y.weight);
}
