#include "mask_report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The hash as the library publishes it, compiled in here whole.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hostapp {

uint64_t MaskHash(const uint8_t* mask, size_t length) { return XXH3_64bits(mask, length); }

size_t CountMovingPlain(const uint8_t* mask, size_t length) {
  size_t moving = 0;
  for (size_t i = 0; i < length; ++i) moving += mask[i] == 0xFF;
  return moving;
}

size_t CountMoving(const uint8_t* mask, size_t length) {
  size_t moving = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i zero = _mm_setzero_si128();
  const auto moved = [&](size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at)), all);
  };
  // Four counters of sixteen byte lanes, 64 bytes a step; a lane counts up
  // to 255 steps, then the lanes are summed. What is left goes sixteen
  // bytes, then one byte at a time.
  while (length - i >= 64) {
    size_t steps = (length - i) / 64;
    if (steps > 255) steps = 255;
    __m128i a = zero, b = zero, c = zero, d = zero;
    for (size_t s = 0; s < steps; ++s, i += 64) {
      a = _mm_sub_epi8(a, moved(i));
      b = _mm_sub_epi8(b, moved(i + 16));
      c = _mm_sub_epi8(c, moved(i + 32));
      d = _mm_sub_epi8(d, moved(i + 48));
    }
    const __m128i sums = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                                       _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
    // Each half holds at most 4 * 16 * 255 = 16320.
    moving += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
  for (; length - i >= 16; i += 16) {
    const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, moved(i)), zero);
    moving += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  return moving + CountMovingPlain(mask + i, length - i);
}

}  // namespace hostapp
