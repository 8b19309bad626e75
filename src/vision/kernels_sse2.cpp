// SSE2 forms of the vision kernels: the baseline of every x86 build (the
// x86-64 ABI and the Windows build's -msse2). Each gives the same bytes as
// the portable form for every input.
#include "vision/kernels_impl.h"

#if defined(HV_VISION_SSE2)

#include <emmintrin.h>

#include <cstring>

#include "vision/vote_bits.h"

namespace {

// How far ahead of the conversion the camera pixels are fetched: a capture
// buffer is rarely in the nearest caches.
constexpr size_t kPrefetch = 2048;

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }

// ---- intensity of 16-bit pixels ------------------------------------------

// 2*(B + 2G + R) of eight words, the channel positions given by the shifts
// that bring 2B, 4G and 2R to bits 1-5, 2-6 and 1-5.
template <int kGreenShift, int kRedShift>
inline __m128i Luma16(__m128i v) {
  const __m128i m3e = _mm_set1_epi16(0x3E);
  const __m128i m7c = _mm_set1_epi16(0x7C);
  const __m128i b2 = _mm_and_si128(_mm_add_epi16(v, v), m3e);
  const __m128i g4 = _mm_and_si128(_mm_srli_epi16(v, kGreenShift), m7c);
  const __m128i r2 = _mm_and_si128(_mm_srli_epi16(v, kRedShift), m3e);
  return _mm_add_epi16(_mm_add_epi16(b2, g4), r2);
}

// K - (hi >> 1) - (lo >> 1) where K > hi = max(P, Q), else 0, on words.
inline __m128i Excess16(__m128i k, __m128i p, __m128i q) {
  const __m128i hi = _mm_max_epi16(p, q);
  const __m128i lo = _mm_min_epi16(p, q);
  const __m128i d = _mm_sub_epi16(_mm_sub_epi16(k, _mm_srli_epi16(hi, 1)), _mm_srli_epi16(lo, 1));
  return _mm_and_si128(_mm_cmpgt_epi16(k, hi), d);
}

// One pixel word vector by mode; green at bit 5 (5-5-5) or 6 (5-6-5), red
// at bit 10 or 11.
template <int32_t kMode, int kGreenBit, int kRedBit>
inline __m128i Pixel16(__m128i v) {
  const __m128i m31 = _mm_set1_epi16(31);
  if (kMode == BlueExcess || kMode == GreenExcess) {
    const __m128i b = _mm_and_si128(v, m31);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, kGreenBit), m31);
    const __m128i r = _mm_and_si128(_mm_srli_epi16(v, kRedBit), m31);
    return kMode == BlueExcess ? Excess16(b, r, g) : Excess16(g, r, b);
  }
  return Luma16<kGreenBit - 2, kRedBit - 1>(v);
}

template <int32_t kMode, int kGreenBit, int kRedBit>
size_t Run16(const uint8_t* px, uint8_t* out, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(px + 2 * i + kPrefetch), _MM_HINT_T0);
    const __m128i lo = Pixel16<kMode, kGreenBit, kRedBit>(Load(px + 2 * i));
    const __m128i hi = Pixel16<kMode, kGreenBit, kRedBit>(Load(px + 2 * i + 16));
    Store(out + i, _mm_packus_epi16(lo, hi));
  }
  return i;
}

template <int kGreenBit, int kRedBit>
void Convert16(int32_t mode, const uint8_t* px, uint8_t* out, size_t count, PixelFormatType format) {
  size_t i;
  if (mode == BlueExcess) {
    i = Run16<BlueExcess, kGreenBit, kRedBit>(px, out, count);
  } else if (mode == GreenExcess) {
    i = Run16<GreenExcess, kGreenBit, kRedBit>(px, out, count);
  } else {
    i = Run16<Luminance, kGreenBit, kRedBit>(px, out, count);
  }
  if (i < count) plain::Convert(mode, format, px + 2 * i, out + i, count - i);
}

// ---- intensity of 24-bit pixels ------------------------------------------

// Luminance of four pixels a..a+3 whose bytes start at p = 3a: two 8-byte
// loads from one byte before pixels a and a+2, so that each 64-bit lane
// holds [x B G R | B G R x]. With every byte reduced to q = byte >> 2, one
// multiply-add per 32-bit lane leaves qB + 2qG + qR in its bits 8-15:
//   (x, B, G, R) * (1, 513):   (x + G) + 256 (B + 2G + R) + 2^17 R
//   (B, G, R, x) * (258, 256): 2B + 256 (B + 2G + R) + 2^16 (G + x)
// and the parts below bit 8 stay under 256.
inline __m128i Luma24x4(const uint8_t* p) {
  const __m128i m3f = _mm_set1_epi8(0x3F);
  const __m128i weights = _mm_set_epi16(256, 258, 513, 1, 256, 258, 513, 1);
  const __m128i mff = _mm_set1_epi32(0xFF);
  __m128i v = _mm_unpacklo_epi64(Load64(p - 1), Load64(p + 5));
  v = _mm_and_si128(_mm_srli_epi16(v, 2), m3f);
  return _mm_and_si128(_mm_srli_epi32(_mm_madd_epi16(v, weights), 8), mff);
}

// One round of the byte shuffle that, applied four times, turns 16 pixels
// of interleaved B, G, R (48 bytes in a, b, c) into the three planes.
inline void DeinterleaveRound(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i t0 = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
  const __m128i t1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
  const __m128i t2 = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
  a = t0;
  b = t1;
  c = t2;
}

inline __m128i Half8(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)); }

// The excess formula on unsigned bytes.
inline __m128i Excess8(__m128i k, __m128i p, __m128i q) {
  const __m128i hi = _mm_max_epu8(p, q);
  const __m128i lo = _mm_min_epu8(p, q);
  const __m128i notAbove = _mm_cmpeq_epi8(_mm_subs_epu8(k, hi), _mm_setzero_si128());
  const __m128i d = _mm_sub_epi8(_mm_sub_epi8(k, Half8(hi)), Half8(lo));
  return _mm_andnot_si128(notAbove, d);
}

void Convert24(int32_t mode, const uint8_t* px, uint8_t* out, size_t count) {
  size_t i = 0;
  if (mode == BlueExcess || mode == GreenExcess) {
    for (; i + 16 <= count; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(px + 3 * i + kPrefetch), _MM_HINT_T0);
      __m128i b = Load(px + 3 * i), g = Load(px + 3 * i + 16), r = Load(px + 3 * i + 32);
      for (int round = 0; round < 4; ++round) DeinterleaveRound(b, g, r);
      Store(out + i, mode == BlueExcess ? Excess8(b, r, g) : Excess8(g, r, b));
    }
  } else if (count > 0) {
    // Pixel 0 has no byte before it; the loads of 16 pixels reach 17 pixels on.
    plain::Convert(mode, PF_RGB24, px, out, 1);
    for (i = 1; i + 17 <= count; i += 16) {
      const uint8_t* p = px + 3 * i;
      _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetch), _MM_HINT_T0);
      const __m128i w0 = _mm_packs_epi32(Luma24x4(p), Luma24x4(p + 12));
      const __m128i w1 = _mm_packs_epi32(Luma24x4(p + 24), Luma24x4(p + 36));
      Store(out + i, _mm_packus_epi16(w0, w1));
    }
  }
  if (i < count) plain::Convert(mode, PF_RGB24, px + 3 * i, out + i, count - i);
}

// ---- the fast vote ---------------------------------------------------------

// Expands 64 bits into 64 bytes of 0x00 / 0xFF, bit i to byte i.
inline void ExpandBits(const uint64_t* bits, uint8_t* dst) {
  const __m128i sel = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  __m128i x = Load64(bits);
  x = _mm_unpacklo_epi8(x, x);
  const __m128i lo = _mm_unpacklo_epi16(x, x);
  const __m128i hi = _mm_unpackhi_epi16(x, x);
  const __m128i parts[4] = {_mm_shuffle_epi32(lo, 0x50), _mm_shuffle_epi32(lo, 0xFA), _mm_shuffle_epi32(hi, 0x50),
                            _mm_shuffle_epi32(hi, 0xFA)};
  for (int k = 0; k < 4; ++k) Store(dst + ptrdiff_t{16} * k, _mm_cmpeq_epi8(_mm_and_si128(parts[k], sel), sel));
}

// Lane selections by a 2-bit number: lane k all ones when bit k is set.
alignas(16) const uint64_t kLaneMasks[4][2] = {{0, 0}, {~0ull, 0}, {0, ~0ull}, {~0ull, ~0ull}};

// A tap of the window as a 128-bit fetch from the bit array.
struct Tap {
  ptrdiff_t word;
  __m128i right, left;
};

inline Tap MakeTap(ptrdiff_t offset) {
  const votebits::Shift s = votebits::SplitOffset(offset);
  return Tap{s.word, _mm_cvtsi32_si128(s.bit), _mm_cvtsi32_si128(64 - s.bit)};
}

inline __m128i Fetch(const uint64_t* w, const Tap& t) {
  const uint64_t* p = w + t.word;
  return _mm_or_si128(_mm_srl_epi64(Load(p), t.right), _mm_sll_epi64(Load(p + 1), t.left));
}

// Packs the mask into bits; 0 when some byte is neither 0x00 nor 0xFF.
int PackMask(const uint8_t* mask, const votebits::Layout& lay, uint64_t* words) {
  const __m128i one = _mm_set1_epi8(1);
  // Per byte, byte + 1 is 1 for 0x00, 0 for 0xFF and at least 2 otherwise.
  __m128i worst = _mm_setzero_si128();
  int ok = votebits::PackEdges(mask, lay, words);
  for (size_t j = lay.fullFirst; j < lay.fullEnd; ++j) {
    const uint8_t* p = mask + (64 * j - lay.pad);
    const __m128i v0 = Load(p), v1 = Load(p + 16), v2 = Load(p + 32), v3 = Load(p + 48);
    worst = _mm_max_epu8(worst, _mm_max_epu8(_mm_add_epi8(v0, one), _mm_add_epi8(v1, one)));
    worst = _mm_max_epu8(worst, _mm_max_epu8(_mm_add_epi8(v2, one), _mm_add_epi8(v3, one)));
    const uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(v0)) | static_cast<uint32_t>(_mm_movemask_epi8(v1))
                                                                           << 16;
    const uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(v2)) | static_cast<uint32_t>(_mm_movemask_epi8(v3))
                                                                           << 16;
    words[j] = uint64_t{lo} | uint64_t{hi} << 32;
  }
  const __m128i above1 = _mm_subs_epu8(worst, one);
  return ok && _mm_movemask_epi8(_mm_cmpeq_epi8(above1, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

namespace sse2 {

int Convert(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count) {
  switch (format) {
    case PF_RGB555:
      Convert16<5, 10>(mode, pixels, out, count, format);
      return 1;
    case PF_RGB565:
      Convert16<6, 11>(mode, pixels, out, count, format);
      return 1;
    case PF_RGB24:
      Convert24(mode, pixels, out, count);
      return 1;
    default:
      return 0;
  }
}

void Mark(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold) {
  size_t i = 0;
  if (threshold == 0xFF) {
    // No difference of two bytes exceeds 255.
    std::memcpy(previous, intensity, count);
    std::memset(intensity, 0, count);
    return;
  }
  // d > t exactly when t + 1 - d saturates to 0.
  const __m128i limit = _mm_set1_epi8(static_cast<char>(threshold + 1));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i c = Load(intensity + i);
    const __m128i p = Load(previous + i);
    const __m128i d = _mm_or_si128(_mm_subs_epu8(c, p), _mm_subs_epu8(p, c));
    Store(previous + i, c);
    Store(intensity + i, _mm_cmpeq_epi8(_mm_subs_epu8(limit, d), zero));
  }
  if (i < count) plain::Mark(intensity + i, previous + i, count - i, threshold);
}

int Vote(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch) {
  if (scratch == nullptr || width < kVoteMinWidth || height < 3) return 0;
  votebits::Layout lay;
  if (!votebits::Plan(width, height, &lay)) return 0;
  uint64_t* words = scratch->words;
  if (!PackMask(mask, lay, words)) return -1;

  const ptrdiff_t w = width;
  const Tap a1 = MakeTap(-w - 1), a2 = MakeTap(-w), a3 = MakeTap(-w + 1);
  const Tap b2 = MakeTap(1), b3 = MakeTap(w - 1), b4 = MakeTap(w), b5 = MakeTap(w + 1);
  size_t j = lay.firstWord;
  uint64_t carry = words[j - 1] >> 63;  // the byte left of the first centre, never voted
  // Two words (128 centres) a step; the row above must lie wholly before
  // them. In the last step the bits past the last centre keep their values
  // (the step still lies inside the mask: it ends more than a row before
  // the mask does).
  for (; 64 * j <= lay.last + lay.pad; j += 2) {
    const uint64_t* at = words + j;
    const __m128i x1 = Fetch(at, a1), x2 = Fetch(at, a2), x3 = Fetch(at, a3);
    const __m128i c1 = Load(at), c2 = Fetch(at, b2);
    const __m128i y1 = Fetch(at, b3), y2 = Fetch(at, b4), y3 = Fetch(at, b5);
    // Count the eight neighbours other than the left one, bit-sliced.
    const __m128i ax = _mm_xor_si128(x1, x2);
    const __m128i as0 = _mm_xor_si128(ax, x3);
    const __m128i as1 = _mm_or_si128(_mm_and_si128(x1, x2), _mm_and_si128(ax, x3));
    const __m128i bx = _mm_xor_si128(y1, y2);
    const __m128i bs0 = _mm_xor_si128(bx, y3);
    const __m128i bs1 = _mm_or_si128(_mm_and_si128(y1, y2), _mm_and_si128(bx, y3));
    const __m128i d0 = _mm_xor_si128(c1, c2);
    const __m128i d1 = _mm_and_si128(c1, c2);
    const __m128i u0 = _mm_xor_si128(as0, bs0);
    const __m128i k0 = _mm_and_si128(as0, bs0);
    const __m128i ux = _mm_xor_si128(as1, bs1);
    const __m128i u1 = _mm_xor_si128(ux, k0);
    const __m128i u2 = _mm_or_si128(_mm_and_si128(as1, bs1), _mm_and_si128(ux, k0));
    const __m128i v0 = _mm_xor_si128(u0, d0);
    const __m128i k1 = _mm_and_si128(u0, d0);
    const __m128i vx = _mm_xor_si128(u1, d1);
    const __m128i v1 = _mm_xor_si128(vx, k1);
    const __m128i k2 = _mm_or_si128(_mm_and_si128(u1, d1), _mm_and_si128(vx, k1));
    const __m128i v2 = _mm_xor_si128(u2, k2);
    const __m128i v3 = _mm_and_si128(u2, k2);
    const __m128i low = _mm_or_si128(v0, v1);
    const __m128i prop = _mm_andnot_si128(low, v2);                // exactly 4: the left neighbour decides
    const __m128i gen = _mm_or_si128(v3, _mm_and_si128(v2, low));  // 5 or more
    // Both words resolved for both values of the centre before each; which
    // one holds follows from their last bits.
    const __m128i sum0 = _mm_add_epi64(gen, _mm_or_si128(gen, prop));
    const __m128i sum1 = _mm_sub_epi64(sum0, _mm_set1_epi32(-1));
    const __m128i r0 = _mm_or_si128(gen, _mm_andnot_si128(sum0, prop));
    const __m128i r1 = _mm_or_si128(gen, _mm_andnot_si128(sum1, prop));
    const uint64_t last0 = static_cast<uint64_t>(_mm_movemask_pd(_mm_castsi128_pd(r0)));
    const uint64_t last1 = static_cast<uint64_t>(_mm_movemask_pd(_mm_castsi128_pd(r1)));
    uint64_t laneCarry = carry;
    const uint64_t lastBits = votebits::Resolve(last0, last1 & ~last0, &laneCarry) & 3;
    const uint64_t carryIn = ((lastBits << 1) | carry) & 3;
    carry = lastBits >> 1;
    const __m128i pick = Load(kLaneMasks[carryIn]);
    __m128i result = _mm_or_si128(_mm_andnot_si128(pick, r0), _mm_and_si128(pick, r1));
    if (64 * (j + 2) > lay.last + lay.pad + 1) {
      alignas(16) const uint64_t keep[2] = {votebits::CentreBits(lay, 64 * j, 0), votebits::CentreBits(lay, 64 * j, 1)};
      const __m128i centres = Load(keep);
      result = _mm_or_si128(_mm_and_si128(centres, result), _mm_andnot_si128(centres, c1));
    }
    Store(words + j, result);
    // Only words whose bits changed need their bytes rewritten.
    const __m128i same32 = _mm_cmpeq_epi32(result, c1);
    const __m128i same64 = _mm_and_si128(same32, _mm_shuffle_epi32(same32, 0xB1));
    const int changed = ~_mm_movemask_pd(_mm_castsi128_pd(same64)) & 3;
    if (changed & 1) ExpandBits(&words[j], mask + (64 * j - lay.pad));
    if (changed & 2) ExpandBits(&words[j + 1], mask + (64 * (j + 1) - lay.pad));
  }
  votebits::Finish(mask, width, height, lay, 64 * j - lay.pad);
  return 1;
}

}  // namespace sse2

#endif  // HV_VISION_SSE2
