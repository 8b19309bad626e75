// AVX2 forms of the hot kernels (Luminance conversion, motion marking and
// the fast vote), compiled for AVX2 function by function and called only
// when the processor reports AVX2. Each gives the same bytes as the SSE2 and
// portable forms; what they leave over goes to the SSE2 forms.
#include "vision/kernels_impl.h"

#if defined(HV_VISION_AVX2)

#include <immintrin.h>

#include "vision/vote_bits.h"

#define HV_AVX2 __attribute__((target("avx2")))

namespace {

// How far ahead of the conversion the camera pixels are fetched: a capture
// buffer is rarely in the nearest caches.
constexpr size_t kPrefetch = 2048;

HV_AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
HV_AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
HV_AVX2 inline __m256i Load2x128(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// 2*(B + 2G + R) of sixteen words (see the SSE2 form).
template <int kGreenShift, int kRedShift>
HV_AVX2 inline __m256i Luma16(__m256i v) {
  const __m256i m3e = _mm256_set1_epi16(0x3E);
  const __m256i m7c = _mm256_set1_epi16(0x7C);
  const __m256i b2 = _mm256_and_si256(_mm256_add_epi16(v, v), m3e);
  const __m256i g4 = _mm256_and_si256(_mm256_srli_epi16(v, kGreenShift), m7c);
  const __m256i r2 = _mm256_and_si256(_mm256_srli_epi16(v, kRedShift), m3e);
  return _mm256_add_epi16(_mm256_add_epi16(b2, g4), r2);
}

template <int kGreenShift, int kRedShift>
HV_AVX2 size_t Luma16Run(const uint8_t* px, uint8_t* out, size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    _mm_prefetch(reinterpret_cast<const char*>(px + 2 * i + kPrefetch), _MM_HINT_T0);
    const __m256i lo = Luma16<kGreenShift, kRedShift>(Load(px + 2 * i));
    const __m256i hi = Luma16<kGreenShift, kRedShift>(Load(px + 2 * i + 32));
    // The pack works per 128-bit lane; put the four quarters back in order.
    Store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
  }
  return i;
}

// Luminance of eight pixels from 24 bytes: each 128-bit lane takes four
// pixels, reduces every byte to q = byte >> 2, lays them out as
// (qB qG qR qG) and sums: the byte pairs by one multiply-add, the word
// pairs by another, leaving qB + 2qG + qR per 32-bit lane.
HV_AVX2 inline __m256i Luma24x8(const uint8_t* p) {
  const __m256i order = _mm256_setr_epi8(0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10,  //
                                         0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10);
  __m256i v = Load2x128(p, p + 12);
  v = _mm256_and_si256(_mm256_srli_epi16(v, 2), _mm256_set1_epi8(0x3F));
  v = _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, order), _mm256_set1_epi8(1));
  return _mm256_madd_epi16(v, _mm256_set1_epi16(1));
}

HV_AVX2 size_t Luma24Run(const uint8_t* px, uint8_t* out, size_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  // The last load of a step reads 16 bytes from pixel i + 28 on.
  for (; i + 34 <= count; i += 32) {
    const uint8_t* p = px + 3 * i;
    _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetch + 64), _MM_HINT_T0);
    const __m256i w0 = _mm256_packs_epi32(Luma24x8(p), Luma24x8(p + 24));
    const __m256i w1 = _mm256_packs_epi32(Luma24x8(p + 48), Luma24x8(p + 72));
    Store(out + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w0, w1), order));
  }
  return i;
}

// ---- the fast vote ---------------------------------------------------------

struct Tap {
  ptrdiff_t word;
  __m128i right, left;
};

HV_AVX2 inline Tap MakeTap(ptrdiff_t offset) {
  const votebits::Shift s = votebits::SplitOffset(offset);
  return Tap{s.word, _mm_cvtsi32_si128(s.bit), _mm_cvtsi32_si128(64 - s.bit)};
}

HV_AVX2 inline __m256i Fetch(const uint64_t* w, const Tap& t) {
  const uint64_t* p = w + t.word;
  return _mm256_or_si256(_mm256_srl_epi64(Load(p), t.right), _mm256_sll_epi64(Load(p + 1), t.left));
}

// 64 bits to 64 bytes of 0x00 / 0xFF, bit i to byte i.
HV_AVX2 inline void ExpandBits(const uint64_t* bits, uint8_t* dst) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                          2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i sel = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
  const uint32_t* half = reinterpret_cast<const uint32_t*>(bits);
  for (int k = 0; k < 2; ++k) {
    uint32_t part;
    __builtin_memcpy(&part, half + k, 4);
    const __m256i x = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(part)), spread);
    Store(dst + ptrdiff_t{32} * k, _mm256_cmpeq_epi8(_mm256_and_si256(x, sel), sel));
  }
}

HV_AVX2 int PackMask(const uint8_t* mask, const votebits::Layout& lay, uint64_t* words) {
  const __m256i one = _mm256_set1_epi8(1);
  __m256i worst = _mm256_setzero_si256();  // byte + 1: 1 for 0x00, 0 for 0xFF, 2 or more otherwise
  const int ok = votebits::PackEdges(mask, lay, words);
  for (size_t j = lay.fullFirst; j < lay.fullEnd; ++j) {
    const uint8_t* p = mask + (64 * j - lay.pad);
    const __m256i v0 = Load(p), v1 = Load(p + 32);
    worst = _mm256_max_epu8(worst, _mm256_max_epu8(_mm256_add_epi8(v0, one), _mm256_add_epi8(v1, one)));
    words[j] = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v0))} |
               uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v1))} << 32;
  }
  const __m256i above1 = _mm256_subs_epu8(worst, one);
  return ok && _mm256_movemask_epi8(_mm256_cmpeq_epi8(above1, _mm256_setzero_si256())) == -1;
}

}  // namespace

namespace avx2 {

bool Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

HV_AVX2 int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count) {
  if (mode == BlueExcess || mode == GreenExcess) return 0;
  size_t i;
  switch (format) {
    case PF_RGB555:
      i = Luma16Run<3, 9>(pixels, out, count);
      break;
    case PF_RGB565:
      i = Luma16Run<4, 10>(pixels, out, count);
      break;
    case PF_RGB24:
      i = Luma24Run(pixels, out, count);
      break;
    default:
      return 0;
  }
  if (i < count) {
    const size_t bytes = format == PF_RGB24 ? 3 : 2;
    sse2::Convert(mode, format, pixels + bytes * i, out + i, count - i);
  }
  return 1;
}

HV_AVX2 void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold) {
  if (threshold == 0xFF) return sse2::Mark(intensity, previous, count, threshold);
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(threshold + 1));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i c = Load(intensity + i);
    const __m256i p = Load(previous + i);
    const __m256i d = _mm256_or_si256(_mm256_subs_epu8(c, p), _mm256_subs_epu8(p, c));
    Store(previous + i, c);
    Store(intensity + i, _mm256_cmpeq_epi8(_mm256_subs_epu8(limit, d), zero));
  }
  if (i < count) sse2::Mark(intensity + i, previous + i, count - i, threshold);
}

HV_AVX2 int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch) {
  if (scratch == nullptr || width < kVoteMinWidth || height < 3) return 0;
  votebits::Layout lay;
  if (!votebits::Plan(width, height, &lay)) return 0;
  uint64_t* words = scratch->words;
  if (!PackMask(mask, lay, words)) return -1;

  const ptrdiff_t w = width;
  const Tap a1 = MakeTap(-w - 1), a2 = MakeTap(-w), a3 = MakeTap(-w + 1);
  const Tap b2 = MakeTap(1), b3 = MakeTap(w - 1), b4 = MakeTap(w), b5 = MakeTap(w + 1);
  size_t j = lay.firstWord;
  uint64_t carry = words[j - 1] >> 63;
  // Four words (256 centres) a step; the row above must lie wholly before
  // them. In the last step the bits past the last centre keep their values
  // (the step still lies inside the mask: it ends more than a row before
  // the mask does).
  for (; 64 * j <= lay.last + lay.pad; j += 4) {
    const uint64_t* at = words + j;
    const __m256i x1 = Fetch(at, a1), x2 = Fetch(at, a2), x3 = Fetch(at, a3);
    const __m256i c1 = Load(at), c2 = Fetch(at, b2);
    const __m256i y1 = Fetch(at, b3), y2 = Fetch(at, b4), y3 = Fetch(at, b5);
    const __m256i ax = _mm256_xor_si256(x1, x2);
    const __m256i as0 = _mm256_xor_si256(ax, x3);
    const __m256i as1 = _mm256_or_si256(_mm256_and_si256(x1, x2), _mm256_and_si256(ax, x3));
    const __m256i bx = _mm256_xor_si256(y1, y2);
    const __m256i bs0 = _mm256_xor_si256(bx, y3);
    const __m256i bs1 = _mm256_or_si256(_mm256_and_si256(y1, y2), _mm256_and_si256(bx, y3));
    const __m256i d0 = _mm256_xor_si256(c1, c2);
    const __m256i d1 = _mm256_and_si256(c1, c2);
    const __m256i u0 = _mm256_xor_si256(as0, bs0);
    const __m256i k0 = _mm256_and_si256(as0, bs0);
    const __m256i ux = _mm256_xor_si256(as1, bs1);
    const __m256i u1 = _mm256_xor_si256(ux, k0);
    const __m256i u2 = _mm256_or_si256(_mm256_and_si256(as1, bs1), _mm256_and_si256(ux, k0));
    const __m256i v0 = _mm256_xor_si256(u0, d0);
    const __m256i k1 = _mm256_and_si256(u0, d0);
    const __m256i vx = _mm256_xor_si256(u1, d1);
    const __m256i v1 = _mm256_xor_si256(vx, k1);
    const __m256i k2 = _mm256_or_si256(_mm256_and_si256(u1, d1), _mm256_and_si256(vx, k1));
    const __m256i v2 = _mm256_xor_si256(u2, k2);
    const __m256i v3 = _mm256_and_si256(u2, k2);
    const __m256i low = _mm256_or_si256(v0, v1);
    const __m256i prop = _mm256_andnot_si256(low, v2);                   // exactly 4: the left neighbour decides
    const __m256i gen = _mm256_or_si256(v3, _mm256_and_si256(v2, low));  // 5 or more
    // Each word resolved for both values of the centre before it; which one
    // holds follows from the words' last bits, a carry chain of four.
    const __m256i sum0 = _mm256_add_epi64(gen, _mm256_or_si256(gen, prop));
    const __m256i sum1 = _mm256_sub_epi64(sum0, _mm256_set1_epi64x(-1));
    const __m256i r0 = _mm256_or_si256(gen, _mm256_andnot_si256(sum0, prop));
    const __m256i r1 = _mm256_or_si256(gen, _mm256_andnot_si256(sum1, prop));
    const uint64_t last0 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(r0)));
    const uint64_t last1 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(r1)));
    uint64_t laneCarry = carry;
    const uint64_t lastBits = votebits::Resolve(last0, last1 & ~last0, &laneCarry) & 15;  // last bit of each word
    const uint64_t carryIn = ((lastBits << 1) | carry) & 15;                              // into each word
    carry = lastBits >> 3;
    const __m256i laneBit = _mm256_setr_epi64x(1, 2, 4, 8);
    const __m256i pick = _mm256_cmpeq_epi64(
        _mm256_and_si256(_mm256_set1_epi64x(static_cast<int64_t>(carryIn)), laneBit), laneBit);
    __m256i result = _mm256_blendv_epi8(r0, r1, pick);
    if (64 * (j + 4) > lay.last + lay.pad + 1) {
      const size_t first = 64 * j;
      const __m256i centres = _mm256_setr_epi64x(static_cast<int64_t>(votebits::CentreBits(lay, first, 0)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 1)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 2)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 3)));
      result = _mm256_or_si256(_mm256_and_si256(centres, result), _mm256_andnot_si256(centres, c1));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + j), result);
    // Only words whose bits changed need their bytes rewritten.
    uint32_t changed = ~static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(result, c1)))) &
                       15;
    while (changed != 0) {
      const int lane = __builtin_ctz(changed);
      changed &= changed - 1;
      ExpandBits(&words[j + lane], mask + (64 * (j + lane) - lay.pad));
    }
  }
  votebits::Finish(mask, width, height, lay, 64 * j - lay.pad);
  return 1;
}

}  // namespace avx2

#endif  // HV_VISION_AVX2
