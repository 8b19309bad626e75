// SSE2 forms of the conversion's row loops (the x86 baseline). They give
// the bytes of the portable loop in yuv_convert.cpp for every input.
#include "common/yuv_kernels.h"

#if defined(HV_YUV_SSE2)

#include <emmintrin.h>

#include <cstring>

#include "common/pixel_writer.h"
#include "common/yuv_convert.h"

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Load8(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Red, green and blue of eight pixels as signed words, not yet clamped.
struct Rgb {
  __m128i r, g, b;
};

// YuvToRgb on eight pixels of Y, U and V words (0..255). The 32-bit sums of
// the portable form are split so that every step fits a signed word, with
// y' = y - 16, d = u - 128, e = v - 128:
//   (298 y' + 409 e + 128) >> 8          = y' + e  + ((42 y' + 153 e + 128) >> 8)
//   (298 y' - 100 d - 208 e + 128) >> 8  = y' - e  + ((42 y' - 100 d + 48 e + 128) >> 8)
//   (298 y' + 516 d + 128) >> 8          = y' + 2d + ((42 y' + 4 d + 128) >> 8)
// (the parts taken out are multiples of 256, so the floors agree); the sums
// in brackets lie within -20128..29597.
inline Rgb ToRgb(__m128i y, __m128i u, __m128i v) {
  const __m128i yp = _mm_sub_epi16(y, _mm_set1_epi16(16));
  const __m128i d = _mm_sub_epi16(u, _mm_set1_epi16(128));
  const __m128i e = _mm_sub_epi16(v, _mm_set1_epi16(128));
  const __m128i c = _mm_add_epi16(_mm_mullo_epi16(yp, _mm_set1_epi16(42)), _mm_set1_epi16(128));
  const __m128i sr = _mm_add_epi16(c, _mm_mullo_epi16(e, _mm_set1_epi16(153)));
  const __m128i sg = _mm_add_epi16(
      c, _mm_add_epi16(_mm_mullo_epi16(d, _mm_set1_epi16(-100)), _mm_mullo_epi16(e, _mm_set1_epi16(48))));
  const __m128i sb = _mm_add_epi16(c, _mm_slli_epi16(d, 2));
  Rgb o;
  o.r = _mm_add_epi16(_mm_add_epi16(yp, e), _mm_srai_epi16(sr, 8));
  o.g = _mm_add_epi16(_mm_sub_epi16(yp, e), _mm_srai_epi16(sg, 8));
  o.b = _mm_add_epi16(_mm_add_epi16(yp, _mm_add_epi16(d, d)), _mm_srai_epi16(sb, 8));
  return o;
}

// (kd d + ke e + 32768) >> 16 of the (d, e) pairs lo and hi, as words.
inline __m128i FullRest(__m128i lo, __m128i hi, int16_t kd, int16_t ke) {
  const __m128i k = _mm_set1_epi32(
      static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(ke)) << 16) | static_cast<uint16_t>(kd)));
  const __m128i half = _mm_set1_epi32(32768);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, k), half), 16),
                         _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, k), half), 16));
}

// JfifYuvToRgb on eight pixels. The 16.16 coefficients are split into a
// whole part and a rest that fits a signed word, with d = u - 128, e = v - 128:
//   91881 e             = 65536 e      + 26345 e
//   -22554 d - 46802 e  = -65536 e     + (-22554 d + 18734 e)
//   116130 d            = 2 * 65536 d  - 14942 d
// The rests, rounded, are taken as exact 32-bit sums of (d, e) pairs and
// shifted down; the whole multiples are added to y afterwards (the floors agree).
inline Rgb ToRgbFull(__m128i y, __m128i u, __m128i v) {
  const __m128i d = _mm_sub_epi16(u, _mm_set1_epi16(128));
  const __m128i e = _mm_sub_epi16(v, _mm_set1_epi16(128));
  const __m128i lo = _mm_unpacklo_epi16(d, e), hi = _mm_unpackhi_epi16(d, e);
  Rgb o;
  o.r = _mm_add_epi16(_mm_add_epi16(y, e), FullRest(lo, hi, 0, 26345));
  o.g = _mm_add_epi16(_mm_sub_epi16(y, e), FullRest(lo, hi, -22554, 18734));
  o.b = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(d, d)), FullRest(lo, hi, -14942, 0));
  return o;
}

template <bool kFull>
inline Rgb ToRgbOf(__m128i y, __m128i u, __m128i v) {
  if constexpr (kFull) {
    return ToRgbFull(y, u, v);
  } else {
    return ToRgb(y, u, v);
  }
}

// Four pixels of (B, G, R, 0) as 12 bytes at `out`.
inline void StoreBgr4(uint8_t* out, __m128i p) {
  const __m128i low = _mm_and_si128(p, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
  const int top = static_cast<int>(0xFF000000u);
  const __m128i high = _mm_and_si128(_mm_srli_epi64(p, 8), _mm_set_epi32(0x0000FFFF, top, 0x0000FFFF, top));
  const __m128i pairs = _mm_or_si128(low, high);  // six bytes in each half
  const __m128i packed = _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
  std::memcpy(out + 8, &last, 4);
}

// Sixteen pixels (lo: 0..7, hi: 8..15) in the screen form F at `out`.
template <PixelFormatType F>
inline void Store16(uint8_t* out, const Rgb& lo, const Rgb& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i r = _mm_packus_epi16(lo.r, hi.r);  // clamped to 0..255
  const __m128i g = _mm_packus_epi16(lo.g, hi.g);
  const __m128i b = _mm_packus_epi16(lo.b, hi.b);
  if constexpr (F == PF_RGB24) {
    const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
    StoreBgr4(out, _mm_unpacklo_epi16(bg0, r0));
    StoreBgr4(out + 12, _mm_unpackhi_epi16(bg0, r0));
    StoreBgr4(out + 24, _mm_unpacklo_epi16(bg1, r1));
    StoreBgr4(out + 36, _mm_unpackhi_epi16(bg1, r1));
  } else {
    for (int half = 0; half < 2; ++half) {
      const __m128i rw = half == 0 ? _mm_unpacklo_epi8(zero, r) : _mm_unpackhi_epi8(zero, r);  // red << 8
      const __m128i gw = half == 0 ? _mm_unpacklo_epi8(g, zero) : _mm_unpackhi_epi8(g, zero);
      const __m128i bw = half == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
      __m128i word;
      if constexpr (F == PF_RGB565) {
        word = _mm_or_si128(_mm_and_si128(rw, _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                            _mm_slli_epi16(_mm_and_si128(gw, _mm_set1_epi16(0xFC)), 3));
      } else {
        word = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(rw, 1), _mm_set1_epi16(0x7C00)),
                            _mm_slli_epi16(_mm_and_si128(gw, _mm_set1_epi16(0xF8)), 2));
      }
      Store(out + ptrdiff_t{16} * half, _mm_or_si128(word, _mm_srli_epi16(bw, 3)));
    }
  }
}

constexpr int BytesOf(PixelFormatType f) { return f == PF_RGB24 ? 3 : 2; }

// The portable conversion of one pixel, for the ends of the rows.
template <bool kFull>
inline void PixelPlain(PixelFormatType f, int y, int u, int v, uint8_t* out) {
  uint8_t r, g, b;
  if constexpr (kFull) {
    JfifYuvToRgb(y, u, v, &r, &g, &b);
  } else {
    YuvToRgb(y, u, v, &r, &g, &b);
  }
  WritePixel(f, out, r, g, b);
}

template <PixelFormatType F, bool kHalfChroma, bool kFull>
void Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i yy = Load(y + x);
    __m128i uu, vv;
    if constexpr (kHalfChroma) {
      const __m128i u8 = Load8(u + x / 2), v8 = Load8(v + x / 2);
      uu = _mm_unpacklo_epi8(u8, u8);
      vv = _mm_unpacklo_epi8(v8, v8);
    } else {
      uu = Load(u + x);
      vv = Load(v + x);
    }
    const Rgb lo = ToRgbOf<kFull>(_mm_unpacklo_epi8(yy, zero), _mm_unpacklo_epi8(uu, zero),
                                  _mm_unpacklo_epi8(vv, zero));
    const Rgb hi = ToRgbOf<kFull>(_mm_unpackhi_epi8(yy, zero), _mm_unpackhi_epi8(uu, zero),
                                  _mm_unpackhi_epi8(vv, zero));
    Store16<F>(out + static_cast<size_t>(x) * BytesOf(F), lo, hi);
  }
  for (; x < n; ++x) {
    const int32_t c = kHalfChroma ? x / 2 : x;
    PixelPlain<kFull>(F, y[x], u[c], v[c], out + static_cast<size_t>(x) * BytesOf(F));
  }
}

template <bool kHalfChroma, bool kFull = false>
void RowOfForm(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out) {
  switch (format) {
    case PF_RGB555:
      return Row<PF_RGB555, kHalfChroma, kFull>(y, u, v, n, out);
    case PF_RGB565:
      return Row<PF_RGB565, kHalfChroma, kFull>(y, u, v, n, out);
    case PF_RGB24:
      return Row<PF_RGB24, kHalfChroma, kFull>(y, u, v, n, out);
    default:
      return;
  }
}

inline int32_t Pair(const int16_t* at) {
  int32_t p;
  std::memcpy(&p, at, 4);
  return p;
}

}  // namespace

namespace yuv_sse2 {

void BlendRows(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - w)), wb = _mm_set1_epi16(static_cast<int16_t>(w));
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  int32_t i = 0;
  // The sums reach 65280: exact as unsigned words, then moved down by 32768.
  for (; i + 16 <= n; i += 16) {
    const __m128i va = Load(a + i), vb = Load(b + i);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
    Store(column + i, _mm_xor_si128(lo, flip));
    Store(column + i + 8, _mm_xor_si128(hi, flip));
  }
  for (; i < n; ++i) column[i] = static_cast<int16_t>(a[i] * (256 - w) + b[i] * w - 32768);
}

void SampleRow(const int16_t* column, const RowTaps& taps, uint8_t* out) {
  const int32_t* first = taps.First();
  const int16_t* weights = taps.Weights();
  // The column is 32768 below the blend, and the weights of a tap sum to 256.
  const __m128i bias = _mm_set1_epi32(32768 * 256 + 32768);
  for (int32_t o = 0; o < taps.Padded(); o += RowTaps::kGroup) {
    __m128i q[4];
    for (int j = 0; j < 4; ++j) {
      const int32_t* f = first + o + ptrdiff_t{4} * j;
      const __m128i pairs = _mm_setr_epi32(Pair(column + f[0]), Pair(column + f[1]), Pair(column + f[2]),
                                           Pair(column + f[3]));
      q[j] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, Load(weights + ptrdiff_t{2} * (o + 4 * j))), bias), 16);
    }
    Store(out + o, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
  }
}

void HalveRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out) {
  const __m128i low = _mm_set1_epi16(0x00FF), two = _mm_set1_epi16(2);
  int32_t o = 0;
  for (; o + 16 <= n; o += 16) {
    __m128i half[2];
    for (int j = 0; j < 2; ++j) {
      const __m128i va = Load(a + ptrdiff_t{2} * o + ptrdiff_t{16} * j),
                    vb = Load(b + ptrdiff_t{2} * o + ptrdiff_t{16} * j);
      const __m128i pairs = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(va, low), _mm_srli_epi16(va, 8)),
                                          _mm_add_epi16(_mm_and_si128(vb, low), _mm_srli_epi16(vb, 8)));
      half[j] = _mm_srli_epi16(_mm_add_epi16(pairs, two), 2);
    }
    Store(out + o, _mm_packus_epi16(half[0], half[1]));
  }
  for (; o < n; ++o)
    out[o] = static_cast<uint8_t>((a[ptrdiff_t{2} * o] + a[2 * o + 1] + b[ptrdiff_t{2} * o] + b[2 * o + 1] + 2) >> 2);
}

void ConvertRow(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out) {
  RowOfForm<false>(format, y, u, v, n, out);
}

void ConvertRowHalfChroma(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                          uint8_t* out) {
  RowOfForm<true>(format, y, u, v, n, out);
}

void ConvertRowFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                    uint8_t* out) {
  RowOfForm<false, true>(format, y, u, v, n, out);
}

void ConvertRowHalfChromaFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                              uint8_t* out) {
  RowOfForm<true, true>(format, y, u, v, n, out);
}

void SplitYuyv(const uint8_t* yuyv, int32_t pairs, uint8_t* y, uint8_t* u, uint8_t* v) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  int32_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const uint8_t* at = yuyv + 4 * static_cast<size_t>(i);
    const __m128i a = Load(at), b = Load(at + 16), c = Load(at + 32), d = Load(at + 48);
    Store(y + 2 * static_cast<ptrdiff_t>(i), _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    Store(y + 2 * static_cast<ptrdiff_t>(i) + 16, _mm_packus_epi16(_mm_and_si128(c, low), _mm_and_si128(d, low)));
    // U V U V ... of the sixteen pairs, then each on its own.
    const __m128i uv0 = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    const __m128i uv1 = _mm_packus_epi16(_mm_srli_epi16(c, 8), _mm_srli_epi16(d, 8));
    Store(u + i, _mm_packus_epi16(_mm_and_si128(uv0, low), _mm_and_si128(uv1, low)));
    Store(v + i, _mm_packus_epi16(_mm_srli_epi16(uv0, 8), _mm_srli_epi16(uv1, 8)));
  }
  for (; i < pairs; ++i) {
    const uint8_t* at = yuyv + 4 * static_cast<size_t>(i);
    y[2 * static_cast<ptrdiff_t>(i)] = at[0];
    u[i] = at[1];
    y[2 * i + 1] = at[2];
    v[i] = at[3];
  }
}

void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) Store(out + i, _mm_avg_epu8(Load(a + i), Load(b + i)));
  for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

}  // namespace yuv_sse2

#endif
