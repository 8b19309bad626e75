// The per-pixel loops behind the vision elements: intensity conversion,
// frame differencing and the 3x3 noise vote, each in a portable form, an
// SSE2 form (every x86 build may assume it) and AVX2 and AVX-512 forms that
// are used only when the processor reports them. Every form gives the same bytes for
// every input; the elements call the form chosen here once per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/pixel_format.h"

// Instruction-set levels of the kernels, lowest first.
enum VisionLevel : int32_t {
  kVisionPlain = 0,   // portable C++
  kVisionSse2 = 1,    // x86 baseline
  kVisionAvx2 = 2,    // chosen at run time when the processor has AVX2
  kVisionAvx512 = 3,  // AVX2 with an AVX-512 (BW, VL, DQ) vote, when the processor has them
};

// The highest level this build and this processor can run.
VisionLevel SupportedVisionLevel();
// The level in use; SupportedVisionLevel() until SetVisionLevel is called.
VisionLevel GetVisionLevel();
// Selects a level (for tests and benchmarks), lowered to what is supported;
// returns the level now in use.
VisionLevel SetVisionLevel(VisionLevel level);

// Reductions of a camera pixel to one byte (the converter's mode). Any other
// value converts as Luminance.
enum GrayMode : int32_t {
  Luminance = 0,    // 2*(B + 2G + R) of 5-bit channels; (B>>2) + 2*(G>>2) + (R>>2) of 8-bit ones
  BlueExcess = 1,   // how far blue exceeds the larger of red and green
  GreenExcess = 2,  // how far green exceeds the larger of red and blue
};

// Writes one intensity byte per pixel for `count` pixels of `format`
// (PF_RGB555, PF_RGB565 or PF_RGB24) into `out`. Returns 0, writing
// nothing, for any other format.
int ConvertToIntensity(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count);

// Turns `count` intensity bytes into the motion mask in place: 0xFF where
// the difference from `previous` exceeds `threshold`, else 0x00; `previous`
// takes the current intensities.
void MarkMotion(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold);

// Working memory of the fast vote: the mask as one bit per pixel.
struct VoteScratch {
  static constexpr uint32_t kMaxPixels = 720u * 576u;  // larger masks take the plain vote
  uint64_t words[kMaxPixels / 64 + 16];
};

// The noise vote over a width x height mask (width, height >= 3), in place:
// the sequential 3x3 vote at every offset of the linear run, then the
// border cleared. Masks of only 0x00 and 0xFF take the fast route when
// `scratch` is given and large enough; anything else takes the plain one.
void VoteMotionMask(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch);

// The pieces of the vote, for the kernels and the tests.
namespace vote {
// The general vote of the windows centred at positions from..to (inclusive)
// of the linear run, on whatever bytes the mask holds.
void PlainRange(uint8_t* mask, uint32_t width, size_t from, size_t to);
// Clears the first and last rows and the first and last column of every row.
void ClearBorder(uint8_t* mask, uint32_t width, uint32_t height);
// First and last window centres.
inline size_t FirstCentre(uint32_t width) { return size_t{width} + 1; }
inline size_t LastCentre(uint32_t width, uint32_t height) { return size_t{height - 1} * width - 2; }
}  // namespace vote
