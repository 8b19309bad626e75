// AVX2 forms of the conversion's row loops, compiled for AVX2 function by
// function and called only when the processor reports it. The arithmetic
// is the SSE2 form's (see yuv_kernels_sse2.cpp) on sixteen pixels at a
// time; the horizontal sampling picks its pairs out of 8-value windows with
// byte shuffles where the taps allow, else gathers them.
#include "common/yuv_kernels.h"

#if defined(HV_YUV_AVX2)

#include <immintrin.h>

#include <cstring>

#include "common/pixel_writer.h"
#include "common/yuv_convert.h"

// Enables AVX2 for one function at a time, so the rest of the translation unit stays at the
// build's baseline. Each function here that uses a 256-bit intrinsic needs it, helpers included.
#define HV_AVX2 __attribute__((target("avx2")))

namespace {

// The unaligned forms are required throughout: rows are entered at arbitrary byte offsets, and
// 12-byte output steps do not keep 16-byte alignment.
HV_AVX2 inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
HV_AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
HV_AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
HV_AVX2 inline void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

struct Rgb {
  __m256i r, g, b;  // sixteen pixels as signed words, not yet clamped
};

// The SSE2 form's split of YuvToRgb, on sixteen pixels.
HV_AVX2 inline Rgb ToRgb(__m256i y, __m256i u, __m256i v) {
  const __m256i yp = _mm256_sub_epi16(y, _mm256_set1_epi16(16));
  const __m256i d = _mm256_sub_epi16(u, _mm256_set1_epi16(128));
  const __m256i e = _mm256_sub_epi16(v, _mm256_set1_epi16(128));
  // White as a check: y = 235 with neutral chroma gives yp = 219 and c = 219 * 42 + 128 = 9326;
  // 9326 >> 8 is 36, and 219 + 36 = 255.
  const __m256i c = _mm256_add_epi16(_mm256_mullo_epi16(yp, _mm256_set1_epi16(42)), _mm256_set1_epi16(128));
  const __m256i sr = _mm256_add_epi16(c, _mm256_mullo_epi16(e, _mm256_set1_epi16(153)));
  const __m256i sg = _mm256_add_epi16(c, _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_set1_epi16(-100)),
                                                          _mm256_mullo_epi16(e, _mm256_set1_epi16(48))));
  const __m256i sb = _mm256_add_epi16(c, _mm256_slli_epi16(d, 2));
  Rgb o;
  // The shift must be arithmetic: the bracketed sums can be negative, and only a floor matches the
  // portable form. Results may leave 0..255 here; Store16 does the clamping.
  o.r = _mm256_add_epi16(_mm256_add_epi16(yp, e), _mm256_srai_epi16(sr, 8));
  o.g = _mm256_add_epi16(_mm256_sub_epi16(yp, e), _mm256_srai_epi16(sg, 8));
  o.b = _mm256_add_epi16(_mm256_add_epi16(yp, _mm256_add_epi16(d, d)), _mm256_srai_epi16(sb, 8));
  return o;
}

// (kd d + ke e + 32768) >> 16 of the (d, e) pairs lo and hi, as words
// (unpacking and packing within lanes put them back in their order).
HV_AVX2 inline __m256i FullRest(__m256i lo, __m256i hi, int16_t kd, int16_t ke) {
  // Each 32-bit lane holds kd in its low word and ke in its high word, the order in which d and e
  // were unpacked. The casts through uint16_t keep a negative kd from sign-extending over ke.
  const __m256i k = _mm256_set1_epi32(
      static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(ke)) << 16) | static_cast<uint16_t>(kd)));
  const __m256i half = _mm256_set1_epi32(32768);
  // The signed saturation of the pack never acts, since the shifted rests are far within a word;
  // for example 26345 * 127 rounds down to 51.
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo, k), half), 16),
                            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi, k), half), 16));
}

// The SSE2 form's split of JfifYuvToRgb, on sixteen pixels.
HV_AVX2 inline Rgb ToRgbFull(__m256i y, __m256i u, __m256i v) {
  const __m256i d = _mm256_sub_epi16(u, _mm256_set1_epi16(128));
  const __m256i e = _mm256_sub_epi16(v, _mm256_set1_epi16(128));
  const __m256i lo = _mm256_unpacklo_epi16(d, e), hi = _mm256_unpackhi_epi16(d, e);
  Rgb o;
  // With v = 255, e is 127 and the rest is (26345 * 127 + 32768) >> 16 = 51, so red is y + 178,
  // the same as (91881 * 127 + 32768) >> 16 added to y. Luma is used without an offset of 16 in
  // this range.
  o.r = _mm256_add_epi16(_mm256_add_epi16(y, e), FullRest(lo, hi, 0, 26345));
  o.g = _mm256_add_epi16(_mm256_sub_epi16(y, e), FullRest(lo, hi, -22554, 18734));
  o.b = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(d, d)), FullRest(lo, hi, -14942, 0));
  return o;
}

template <bool kFull>
HV_AVX2 inline Rgb ToRgbOf(__m256i y, __m256i u, __m256i v) {
  if constexpr (kFull) {
    return ToRgbFull(y, u, v);
  } else {
    return ToRgb(y, u, v);
  }
}

// Sixteen pixels in the screen form F at `out`.
template <PixelFormatType F>
HV_AVX2 inline void Store16(uint8_t* out, const Rgb& c) {
  const __m256i zero = _mm256_setzero_si256();
  if constexpr (F == PF_RGB24) {
    // Clamped as words because the channels are merged by shift and OR next; a negative or
    // oversized value would spill into the neighbouring channel's byte.
    const __m256i top = _mm256_set1_epi16(255);
    const __m256i r = _mm256_min_epi16(_mm256_max_epi16(c.r, zero), top);
    const __m256i g = _mm256_min_epi16(_mm256_max_epi16(c.g, zero), top);
    const __m256i b = _mm256_min_epi16(_mm256_max_epi16(c.b, zero), top);
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    // Per lane: pixels 0-3 and 8-11, then 4-7 and 12-15, as (B, G, R, 0).
    const __m256i p0 = _mm256_unpacklo_epi16(bg, r), p1 = _mm256_unpackhi_epi16(bg, r);
    // Drops the zero fourth byte of each pixel and closes the gaps, leaving twelve bytes at the
    // bottom of each lane; an index of -1 writes zero.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i q0 = _mm256_shuffle_epi8(p0, squeeze), q1 = _mm256_shuffle_epi8(p1, squeeze);
    // Twelve bytes each; every 16-byte store's last four are rewritten by the next.
    Store128(out, _mm256_castsi256_si128(q0));
    // The low lanes of q0 and q1 hold pixels 0-3 and 4-7, the high lanes 8-11 and 12-15, so the
    // stores must alternate low q0, low q1, high q0, high q1.
    Store128(out + 12, _mm256_castsi256_si128(q1));
    Store128(out + 24, _mm256_extracti128_si256(q0, 1));
    const __m128i last = _mm256_extracti128_si256(q1, 1);
    // The last twelve bytes go out as 8 + 4 so that writing ends exactly at byte 48. A 16-byte
    // store would reach byte 52, past the sixteen pixels.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), last);
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(last, 8)));
    std::memcpy(out + 44, &tail, 4);
  } else {
    // Packing to bytes clamps; unpacking the lane's low half brings them back in order.
    const __m256i rw = _mm256_unpacklo_epi8(zero, _mm256_packus_epi16(c.r, c.r));  // red << 8
    const __m256i gw = _mm256_unpacklo_epi8(_mm256_packus_epi16(c.g, c.g), zero);
    const __m256i bw = _mm256_unpacklo_epi8(_mm256_packus_epi16(c.b, c.b), zero);
    __m256i word;
    // Red lands in bits 11-15, green in 5-10, blue in 0-4. For (255, 128, 64): 0xF800 | 0x80 << 3
    // | 64 >> 3 = 0xFC08.
    if constexpr (F == PF_RGB565) {
      word = _mm256_or_si256(_mm256_and_si256(rw, _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                             _mm256_slli_epi16(_mm256_and_si256(gw, _mm256_set1_epi16(0xFC)), 3));
    } else {
      // Five bits per channel with the top bit left 0; (255, 128, 64) gives 0x7C00 | 0x80 << 2 | 8
      // = 0x7E08.
      word = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(rw, 1), _mm256_set1_epi16(0x7C00)),
                             _mm256_slli_epi16(_mm256_and_si256(gw, _mm256_set1_epi16(0xF8)), 2));
    }
    // Blue needs no mask, as a byte value shifted right by 3 is already 0..31.
    Store(out, _mm256_or_si256(word, _mm256_srli_epi16(bw, 3)));
  }
}

constexpr int BytesOf(PixelFormatType f) { return f == PF_RGB24 ? 3 : 2; }

// Goes through the same portable functions as the reference loop, so the pixels at a row's end
// cannot differ from it in rounding or layout.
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
HV_AVX2 void Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n, uint8_t* out) {
  int32_t x = 0;
  // Runs only while sixteen whole pixels remain, which keeps both the loads and the store inside
  // the rows given.
  for (; x + 16 <= n; x += 16) {
    __m128i uu, vv;
    if constexpr (kHalfChroma) {
      // Exactly eight chroma samples serve sixteen pixels; a full 16-byte load could run past the
      // end of a half-width row.
      const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
      const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
      // Interleaving a register with itself doubles each sample: u0 u0 u1 u1 and so on, which is
      // u[x / 2] for every pixel.
      uu = _mm_unpacklo_epi8(u8, u8);
      vv = _mm_unpacklo_epi8(v8, v8);
    } else {
      uu = Load128(u + x);
      vv = Load128(v + x);
    }
    // This widening keeps the sixteen pixels in order across both lanes, unlike the 256-bit
    // unpacks, which work within each lane.
    const Rgb c = ToRgbOf<kFull>(_mm256_cvtepu8_epi16(Load128(y + x)), _mm256_cvtepu8_epi16(uu),
                                 _mm256_cvtepu8_epi16(vv));
    Store16<F>(out + static_cast<size_t>(x) * BytesOf(F), c);
  }
  // x is a multiple of 16 here, so the chroma pairing carries on unbroken: with n = 19, pixels 16,
  // 17 and 18 take half-width samples 8, 8 and 9.
  for (; x < n; ++x) {
    const int32_t c = kHalfChroma ? x / 2 : x;
    PixelPlain<kFull>(F, y[x], u[c], v[c], out + static_cast<size_t>(x) * BytesOf(F));
  }
}

template <bool kHalfChroma, bool kFull = false>
HV_AVX2 void RowOfForm(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                       uint8_t* out) {
  // Turns the run-time format into a template argument once per row, so the pixel loop itself has
  // no format branch. Any other format returns with `out` untouched.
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

// Eight weighted pairs summed, rounded and moved back up (see the SSE2 form).
HV_AVX2 inline __m256i Weigh(__m256i pairs, const int16_t* weights) {
  // The first term undoes the column's offset of -32768 under weights summing to 256, the second
  // rounds. Two samples of value 100 are stored as -7168; -7168 * 256 plus the bias is 6586368,
  // and >> 16 gives 100.
  const __m256i bias = _mm256_set1_epi32(32768 * 256 + 32768);
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, Load(weights)), bias), 16);
}

// Sixteen results (0..255) of two sets of eight, as bytes.
HV_AVX2 inline void StoreBytes(uint8_t* out, __m256i a, __m256i b) {
  // The 256-bit pack works per lane and yields a0-3 b0-3 | a4-7 b4-7. 0xD8 swaps the two middle
  // quarters; without it outputs 4-7 and 8-11 would change places.
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
  Store128(out, _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

}  // namespace

namespace yuv_avx2 {

bool Available() {
  // Makes the query valid even when it runs before constructors have, as from a static
  // initializer. This function is not compiled for AVX2, so it can run on a processor without it.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

HV_AVX2 void BlendRows(const uint8_t* a, const uint8_t* b, int32_t w, int32_t n, int16_t* column) {
  // Only the low 16 bits of each product are kept, which is enough because the two weights sum to
  // 256 and the blend never exceeds 255 * 256 = 65280.
  const __m256i wa = _mm256_set1_epi16(static_cast<int16_t>(256 - w)), wb = _mm256_set1_epi16(static_cast<int16_t>(w));
  // Flipping the top bit equals subtracting 32768 and makes the value a signed word, which the
  // multiply in Weigh expects. With a = 200, b = 100, w = 64 the sum is 44800 and the column gets
  // 12032.
  const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(Load128(a + i)), wa),
                                         _mm256_mullo_epi16(_mm256_cvtepu8_epi16(Load128(b + i)), wb));
    Store(column + i, _mm256_xor_si256(sum, flip));
  }
  for (; i < n; ++i) column[i] = static_cast<int16_t>(a[i] * (256 - w) + b[i] * w - 32768);
}

HV_AVX2 void SampleRow(const int16_t* column, const RowTaps& taps, uint8_t* out) {
  const int32_t* first = taps.First();
  const int16_t* weights = taps.Weights();
  // Windows are usable only if both samples of four neighbouring outputs fit in eight column
  // values; RowTaps decides that for the whole row, and the gather loop below covers the other
  // case.
  if (taps.Windowed()) {
    const int32_t* base = taps.WindowBase();
    const uint8_t* shuffle = taps.WindowShuffle();
    // Padded() is a multiple of kGroup, so no scalar tail is needed, but `out` must have room for
    // the padded count and not just Outputs().
    for (int32_t o = 0; o < taps.Padded(); o += RowTaps::kGroup) {
      __m256i s[2];
      for (int j = 0; j < 2; ++j) {
        const int32_t g = (o + 8 * j) / 4;  // two groups of four
        // Each lane gets its own window since the byte shuffle cannot cross lanes. For o = 16 and
        // j = 1, g is 6, and groups 6 and 7 serve outputs 24 to 31.
        const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(column + base[g])),
                                                       Load128(column + base[g + 1]), 1);
        s[j] = Weigh(_mm256_shuffle_epi8(window, Load(shuffle + ptrdiff_t{16} * g)),
                     weights + ptrdiff_t{2} * (o + 8 * j));
      }
      StoreBytes(out + o, s[0], s[1]);
    }
    return;
  }
  for (int32_t o = 0; o < taps.Padded(); o += RowTaps::kGroup) {
    __m256i s[2];
    for (int j = 0; j < 2; ++j) {
      const __m256i at = Load(first + o + ptrdiff_t{8} * j);
      // The scale of 2 makes the indices count 16-bit values, while each fetch takes 32 bits: the
      // sample at `first` and the one after it, ready as a pair. That is why the last tap needs
      // padding behind it.
      s[j] = Weigh(_mm256_i32gather_epi32(reinterpret_cast<const int*>(column), at, 2),
                   weights + ptrdiff_t{2} * (o + 8 * j));
    }
    StoreBytes(out + o, s[0], s[1]);
  }
}

HV_AVX2 void HalveRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out) {
  const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
  int32_t o = 0;
  for (; o + 32 <= n; o += 32) {
    __m256i half[2];
    for (int j = 0; j < 2; ++j) {
      // Multiplying by one and adding neighbours gives sums up to 510, and up to 1020 over both
      // rows, so nothing saturates. Samples 10, 11, 12 and 14 sum to 47, and (47 + 2) >> 2 = 12.
      const __m256i pairs = _mm256_add_epi16(
          _mm256_maddubs_epi16(Load(a + ptrdiff_t{2} * o + ptrdiff_t{32} * j), ones),
          _mm256_maddubs_epi16(Load(b + ptrdiff_t{2} * o + ptrdiff_t{32} * j), ones));
      half[j] = _mm256_srli_epi16(_mm256_add_epi16(pairs, two), 2);
    }
    Store(out + o, _mm256_permute4x64_epi64(_mm256_packus_epi16(half[0], half[1]), 0xD8));
  }
  for (; o < n; ++o)
    out[o] = static_cast<uint8_t>((a[ptrdiff_t{2} * o] + a[2 * o + 1] + b[ptrdiff_t{2} * o] + b[2 * o + 1] + 2) >> 2);
}

HV_AVX2 void ConvertRow(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                        uint8_t* out) {
  RowOfForm<false>(format, y, u, v, n, out);
}

// u and v must hold (n + 1) / 2 samples, because an odd last pixel still reads one of its own.
HV_AVX2 void ConvertRowHalfChroma(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  int32_t n, uint8_t* out) {
  RowOfForm<true>(format, y, u, v, n, out);
}

HV_AVX2 void ConvertRowFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t n,
                            uint8_t* out) {
  RowOfForm<false, true>(format, y, u, v, n, out);
}

HV_AVX2 void ConvertRowHalfChromaFull(PixelFormatType format, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                      int32_t n, uint8_t* out) {
  RowOfForm<true, true>(format, y, u, v, n, out);
}

HV_AVX2 void SplitYuyv(const uint8_t* yuyv, int32_t pairs, uint8_t* y, uint8_t* u, uint8_t* v) {
  // Per lane: the sixteen bytes sorted into Y (8), U (4), V (4); the lanes' pieces then gathered.
  const __m256i sort = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15,  //
                                        0, 2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15);
  int32_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const uint8_t* at = yuyv + 4 * static_cast<size_t>(i);
    // Each lane four pairs: a holds pairs 0-3 | 4-7, b 8-11 | 12-15, each lane as 8 Y, 4 U, 4 V.
    const __m256i a = _mm256_shuffle_epi8(Load(at), sort), b = _mm256_shuffle_epi8(Load(at + 32), sort);
    // The Y quarters of pairs 0-3, 8-11 | 4-7, 12-15, put in order.
    Store(y + 2 * static_cast<ptrdiff_t>(i), _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8));
    // The U-V quarters the same way: pairs 0-3, 4-7 | 8-11, 12-15, each as U U U U V V V V.
    const __m256i uv = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
    // Swaps the middle two groups of four bytes in each lane, bringing the eight U samples
    // together ahead of the eight V samples.
    const __m256i split = _mm256_shuffle_epi8(
        uv, _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7,
                             12, 13, 14, 15));
    // Lanes U0-7 V0-7 | U8-15 V8-15, then U0-15 | V0-15.
    const __m256i uu = _mm256_permute4x64_epi64(split, 0xD8);
    Store128(u + i, _mm256_castsi256_si128(uu));
    Store128(v + i, _mm256_extracti128_si256(uu, 1));
  }
  // The fewer than sixteen pairs left go to the SSE2 form, with luma advanced by two samples per
  // pair and chroma by one.
  if (i < pairs)
    yuv_sse2::SplitYuyv(yuyv + 4 * static_cast<size_t>(i), pairs - i, y + 2 * static_cast<ptrdiff_t>(i), u + i, v + i);
}

HV_AVX2 void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out) {
  int32_t i = 0;
  // The byte average rounds up, (a + b + 1) >> 1, with a wider intermediate, so 255 and 254 give
  // 255 without overflow.
  for (; i + 32 <= n; i += 32) Store(out + i, _mm256_avg_epu8(Load(a + i), Load(b + i)));
  // Up to 31 samples can remain; the SSE2 form takes sixteen of them at once if it can and the
  // rest singly.
  if (i < n) yuv_sse2::AverageRows(a + i, b + i, n - i, out + i);
}

}  // namespace yuv_avx2

#endif
