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
  while (length - i >= 16) {
    // Each byte lane counts up to 255 blocks, then the lanes are summed.
    size_t blocks = (length - i) / 16;
    if (blocks > 255) blocks = 255;
    __m128i lanes = zero;
    for (size_t b = 0; b < blocks; ++b, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, all));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    moving += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  return moving + CountMovingPlain(mask + i, length - i);
}

}  // namespace hostapp
