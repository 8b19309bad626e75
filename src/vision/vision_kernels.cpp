// Picks the kernels' instruction-set level once per process and routes each
// call to it.
#include "vision/vision_kernels.h"

#include "vision/kernels_impl.h"

namespace {

VisionLevel Detect() {
#if defined(HV_VISION_AVX512)
  // AVX2 is required too: at this level conversion and marking still run the AVX2 kernels, and the
  // vote can fall back to them.
  if (avx2::Available() && avx512::Available()) return kVisionAvx512;
#endif
#if defined(HV_VISION_AVX2)
  if (avx2::Available()) return kVisionAvx2;
#endif
#if defined(HV_VISION_SSE2)
  return kVisionSse2;
#else
  return kVisionPlain;
#endif
}

// Handing out a reference lets SetVisionLevel write the same variable the kernels read; it starts
// at the supported level on first use.
VisionLevel& Current() {
  static VisionLevel level = SupportedVisionLevel();
  return level;
}

}  // namespace

VisionLevel SupportedVisionLevel() {
  static const VisionLevel best = Detect();
  return best;
}

VisionLevel GetVisionLevel() { return Current(); }

VisionLevel SetVisionLevel(VisionLevel level) {
  const VisionLevel best = SupportedVisionLevel();
  // Clamps to kVisionPlain..best: with best at 2, a request for 3 gives 2 and one for -1 gives 0.
  Current() = level < kVisionPlain ? kVisionPlain : (level > best ? best : level);
  return Current();
}

int ConvertToIntensity(int32_t mode, PixelFormatType format, const uint8_t* pixels, uint8_t* out, size_t count) {
  const VisionLevel level = Current();
#if defined(HV_VISION_AVX2)
  // A 0 from the AVX2 form is not final: the call goes on to the SSE2 form, whose result is
  // returned as it is.
  if (level >= kVisionAvx2 && avx2::Convert(mode, format, pixels, out, count)) return 1;
#endif
#if defined(HV_VISION_SSE2)
  if (level >= kVisionSse2) return sse2::Convert(mode, format, pixels, out, count);
#endif
  (void)level;
  return plain::Convert(mode, format, pixels, out, count);
}

void MarkMotion(uint8_t* intensity, uint8_t* previous, size_t count, uint8_t threshold) {
  const VisionLevel level = Current();
#if defined(HV_VISION_AVX2)
  if (level >= kVisionAvx2) return avx2::Mark(intensity, previous, count, threshold);
#endif
#if defined(HV_VISION_SSE2)
  if (level >= kVisionSse2) return sse2::Mark(intensity, previous, count, threshold);
#endif
  (void)level;
  plain::Mark(intensity, previous, count, threshold);
}

void VoteMotionMask(uint8_t* mask, uint32_t width, uint32_t height, VoteScratch* scratch) {
  const VisionLevel level = Current();
  // 0 hands the mask to the next lower form, 1 ends the call, and any other value would skip
  // straight to the plain vote. A form that returns 0 must leave the mask as it was, since the
  // next one votes on the same bytes.
  int done = 0;
#if defined(HV_VISION_AVX512)
  if (level >= kVisionAvx512) done = avx512::Vote(mask, width, height, scratch);
#endif
#if defined(HV_VISION_AVX2)
  if (done == 0 && level >= kVisionAvx2) done = avx2::Vote(mask, width, height, scratch);
#endif
#if defined(HV_VISION_SSE2)
  if (done == 0 && level >= kVisionSse2) done = sse2::Vote(mask, width, height, scratch);
#endif
  (void)level;
  (void)scratch;
  if (done == 1) return;
  // Other byte values, or a mask the fast forms do not take.
  vote::PlainRange(mask, width, vote::FirstCentre(width), vote::LastCentre(width, height));
  vote::ClearBorder(mask, width, height);
}
