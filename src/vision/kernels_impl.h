// The kernels of each instruction-set level, behind the dispatch of
// vision_kernels.cpp. Not for use outside src/vision and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vision/vision_kernels.h"

namespace plain {
int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count);
void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold);
}  // namespace plain

#if defined(__SSE2__)
#define HV_VISION_SSE2 1
namespace sse2 {
int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count);
void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold);
// The exact vote on a mask of only 0x00 and 0xFF, border clearing included:
// 1 when done. Without changing the mask it returns 0 when the mask is
// narrower than kVoteMinWidth or larger than the scratch, and -1 when it
// holds a byte other than 0x00 and 0xFF.
constexpr uint32_t kVoteMinWidth = 129;
int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch);
}  // namespace sse2
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(HV_VISION_SSE2)
#define HV_VISION_AVX2 1
namespace avx2 {
bool Available();
// 0 for modes and formats this level leaves to SSE2.
int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count);
void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold);
constexpr uint32_t kVoteMinWidth = 257;
int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch);
}  // namespace avx2

// Only the vote has an AVX-512 form; the conversions and the marking stay AVX2.
#define HV_VISION_AVX512 1
namespace avx512 {
bool Available();
constexpr uint32_t kVoteMinWidth = 257;
int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch);
}  // namespace avx512
#endif
