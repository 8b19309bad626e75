// The fast vote with AVX-512 (BW, VL, DQ), used only when the processor
// reports them: 64 mask bytes pack into one mask register and expand back
// from one, three-input logic halves the bit-sliced count, and mask
// registers pick each word's carry. The steps stay 256 centres wide, as the
// row above must lie wholly before a step. Same bits as the other forms.
#include "vision/kernels_impl.h"

#if defined(HV_VISION_AVX512)

#include <immintrin.h>

#include "vision/vote_bits.h"

#define HV_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))

namespace {

// Three-input logic functions, as truth tables of (a, b, c).
constexpr int kXor3 = 0x96;         // a ^ b ^ c
constexpr int kMajority = 0xE8;     // at least two of a, b, c
constexpr int kOnlyA = 0x10;        // a & ~b & ~c
constexpr int kAOrBAndC = 0xF8;     // a | (b & c)
constexpr int kAOrBNotC = 0xF4;     // a | (b & ~c)
constexpr int kAThenBElseC = 0xCA;  // a ? b : c, bit by bit

struct Tap {
  ptrdiff_t word;
  __m128i right, left;
};

HV_AVX512 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

HV_AVX512 inline Tap MakeTap(ptrdiff_t offset) {
  const votebits::Shift s = votebits::SplitOffset(offset);
  return Tap{s.word, _mm_cvtsi32_si128(s.bit), _mm_cvtsi32_si128(64 - s.bit)};
}

HV_AVX512 inline __m256i Fetch(const uint64_t* w, const Tap& t) {
  const uint64_t* p = w + t.word;
  return _mm256_or_si256(_mm256_srl_epi64(Load(p), t.right), _mm256_sll_epi64(Load(p + 1), t.left));
}

HV_AVX512 int PackMask(const uint8_t* mask, const votebits::Layout& lay, uint64_t* words) {
  const __m512i one = _mm512_set1_epi8(1);
  __m512i worst = _mm512_setzero_si512();  // byte + 1: 1 for 0x00, 0 for 0xFF, 2 or more otherwise
  const int ok = votebits::PackEdges(mask, lay, words);
  for (size_t j = lay.fullFirst; j < lay.fullEnd; ++j) {
    const __m512i v = _mm512_loadu_si512(mask + (64 * j - lay.pad));
    worst = _mm512_max_epu8(worst, _mm512_add_epi8(v, one));
    _store_mask64(reinterpret_cast<__mmask64*>(&words[j]), _mm512_movepi8_mask(v));
  }
  return ok && _mm512_cmpgt_epu8_mask(worst, one) == 0;
}

}  // namespace

namespace avx512 {

bool Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}

HV_AVX512 int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch) {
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
  for (; 64 * j <= lay.last + lay.pad; j += 4) {
    const uint64_t* at = words + j;
    const __m256i x1 = Fetch(at, a1), x2 = Fetch(at, a2), x3 = Fetch(at, a3);
    const __m256i c1 = Load(at), c2 = Fetch(at, b2);
    const __m256i y1 = Fetch(at, b3), y2 = Fetch(at, b4), y3 = Fetch(at, b5);
    // The eight neighbours other than the left one, counted bit-sliced.
    const __m256i as0 = _mm256_ternarylogic_epi64(x1, x2, x3, kXor3);
    const __m256i as1 = _mm256_ternarylogic_epi64(x1, x2, x3, kMajority);
    const __m256i bs0 = _mm256_ternarylogic_epi64(y1, y2, y3, kXor3);
    const __m256i bs1 = _mm256_ternarylogic_epi64(y1, y2, y3, kMajority);
    const __m256i d0 = _mm256_xor_si256(c1, c2);
    const __m256i d1 = _mm256_and_si256(c1, c2);
    const __m256i u0 = _mm256_xor_si256(as0, bs0);
    const __m256i k0 = _mm256_and_si256(as0, bs0);
    const __m256i u1 = _mm256_ternarylogic_epi64(as1, bs1, k0, kXor3);
    const __m256i u2 = _mm256_ternarylogic_epi64(as1, bs1, k0, kMajority);
    const __m256i v0 = _mm256_xor_si256(u0, d0);
    const __m256i k1 = _mm256_and_si256(u0, d0);
    const __m256i v1 = _mm256_ternarylogic_epi64(u1, d1, k1, kXor3);
    const __m256i k2 = _mm256_ternarylogic_epi64(u1, d1, k1, kMajority);
    const __m256i v2 = _mm256_xor_si256(u2, k2);
    const __m256i v3 = _mm256_and_si256(u2, k2);
    const __m256i prop = _mm256_ternarylogic_epi64(v2, v0, v1, kOnlyA);                         // exactly 4
    const __m256i gen = _mm256_ternarylogic_epi64(v3, v2, _mm256_or_si256(v0, v1), kAOrBAndC);  // 5 or more
    // Each word for both values of the centre before it, then the carries.
    const __m256i sum0 = _mm256_add_epi64(gen, _mm256_or_si256(gen, prop));
    const __m256i sum1 = _mm256_sub_epi64(sum0, _mm256_set1_epi64x(-1));
    const __m256i r0 = _mm256_ternarylogic_epi64(gen, prop, sum0, kAOrBNotC);
    const __m256i r1 = _mm256_ternarylogic_epi64(gen, prop, sum1, kAOrBNotC);
    const uint64_t last0 = _cvtmask8_u32(_mm256_movepi64_mask(r0));
    const uint64_t last1 = _cvtmask8_u32(_mm256_movepi64_mask(r1));
    uint64_t laneCarry = carry;
    const uint64_t lastBits = votebits::Resolve(last0, last1 & ~last0, &laneCarry) & 15;
    const uint64_t carryIn = ((lastBits << 1) | carry) & 15;
    carry = lastBits >> 3;
    __m256i result = _mm256_mask_blend_epi64(_cvtu32_mask8(static_cast<uint32_t>(carryIn)), r0, r1);
    if (64 * (j + 4) > lay.last + lay.pad + 1) {
      const size_t first = 64 * j;
      const __m256i centres = _mm256_setr_epi64x(static_cast<int64_t>(votebits::CentreBits(lay, first, 0)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 1)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 2)),
                                                 static_cast<int64_t>(votebits::CentreBits(lay, first, 3)));
      result = _mm256_ternarylogic_epi64(centres, result, c1, kAThenBElseC);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + j), result);
    uint32_t changed = _cvtmask8_u32(_mm256_cmpneq_epi64_mask(result, c1));
    while (changed != 0) {
      const int lane = __builtin_ctz(changed);
      changed &= changed - 1;
      const __mmask64 bits = _load_mask64(reinterpret_cast<__mmask64*>(&words[j + lane]));
      _mm512_storeu_si512(mask + (64 * (j + lane) - lay.pad), _mm512_movm_epi8(bits));
    }
  }
  votebits::Finish(mask, width, height, lay, 64 * j - lay.pad);
  return 1;
}

}  // namespace avx512

#endif  // HV_VISION_AVX512
