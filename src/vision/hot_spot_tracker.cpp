/*
 * Measures, for each registered sprite and each frame, what share of the sprite's opaque pixels
 * lies over motion and where the middle of that motion is. The frame's intensity buffer is read as
 * a motion mask, non-zero meaning moving, so the elements before this one must have left such a
 * mask there. MeasureSprite clips the sprite to the video window, has the overlap counted per
 * column and per row, and takes the median of each set of counts. The results are stored in the
 * sprite itself.
 */
#include "vision/hot_spot_tracker.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The measured part of a sprite frame, in region-local columns 0..cols-1
// and rows 0..rows-1: the opacity mask and the motion mask at its top-left
// pixel, each with its row stride.
struct Region {
  const uint8_t* mask;
  size_t maskStride;
  const uint8_t* motion;
  size_t motionStride;
  uint32_t cols, rows;
};

// Totals over a region. Motion is counted on opaque pixels only, so it cannot exceed opaque and
// the percentage stays within 0..100.
struct Tally {
  uint32_t opaque = 0;
  uint32_t motion = 0;
};

// Counts opaque pixels, and moving ones per column and per row.
Tally CountPlain(const Region& r, uint32_t* colCount, uint32_t* rowCount) {
  Tally t;
  std::fill(colCount, colCount + r.cols, 0u);
  for (uint32_t row = 0; row < r.rows; ++row) {
    const uint8_t* m = r.mask + row * r.maskStride;
    const uint8_t* f = r.motion + row * r.motionStride;
    uint32_t moving = 0;
    for (uint32_t k = 0; k < r.cols; ++k) {
      // Motion under a transparent pixel does not count.
      if (m[k] == 0) continue;
      ++t.opaque;
      if (f[k] != 0) {
        ++colCount[k];
        ++moving;
      }
    }
    rowCount[row] = moving;
    t.motion += moving;
  }
  return t;
}

#if defined(__SSE2__)
// The same counts sixteen columns at a time: per-column byte counters,
// emptied into colCount every 255 rows; a row whose width is not a multiple
// of 16 ends with a load that overlaps the one before it, its repeated
// lanes masked off. Regions narrower than 16 columns are counted plainly.
Tally CountSse2(const Region& r, uint32_t* colCount, uint32_t* rowCount) {
  // One accumulator for each full 16 columns and one more for the overlapping tail.
  constexpr uint32_t kChunks = CHotSpotTracker::kCounterCapacity / 16 + 1;
  if (r.cols < 16 || r.cols > CHotSpotTracker::kCounterCapacity) return CountPlain(r, colCount, rowCount);
  const uint32_t full = r.cols / 16;
  const uint32_t rem = r.cols % 16;
  const uint32_t tailBase = r.cols - 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i one8 = _mm_set1_epi8(1);
  const __m128i lane = _mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Keeps the last rem lanes. With 40 columns, full is 2, rem 8 and tailBase 24: the tail loads
  // columns 24..39, and lanes above 7 leave 32..39, since 24..31 were counted by the second full
  // chunk.
  const __m128i tailKeep = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(15 - rem)));
  __m128i colAcc[kChunks];
  for (uint32_t c = 0; c <= full; ++c) colAcc[c] = zero;
  std::fill(colCount, colCount + r.cols, 0u);
  auto flush = [&] {
    alignas(16) uint8_t bytes[16];
    for (uint32_t c = 0; c <= full; ++c) {
      if (c == full && rem == 0) break;
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), colAcc[c]);
      // The tail's lanes start at tailBase; its masked lanes hold 0 and add nothing to columns
      // already counted.
      uint32_t* dst = colCount + (c < full ? 16 * c : tailBase);
      for (int l = 0; l < 16; ++l) dst[l] += bytes[l];
      colAcc[c] = zero;
    }
  };
  __m128i opaqueAcc = zero;
  uint32_t sinceFlush = 0;
  Tally t;
  for (uint32_t row = 0; row < r.rows; ++row) {
    const uint8_t* m = r.mask + row * r.maskStride;
    const uint8_t* f = r.motion + row * r.motionStride;
    __m128i rowAcc = zero;
    auto chunk = [&](uint32_t at, __m128i keep, __m128i* acc) {
      const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + at)), zero);
      const __m128i still = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + at)), zero);
      const __m128i opaque = _mm_and_si128(_mm_andnot_si128(clear, ones), keep);
      // A lane that is opaque, not still and kept is 0xFF, which is -1, so subtracting it raises
      // that column's counter by one.
      const __m128i moving = _mm_andnot_si128(_mm_or_si128(clear, still), keep);
      *acc = _mm_sub_epi8(*acc, moving);
      // The sum of absolute differences against zero adds up the ones, as two 64-bit halves of
      // eight lanes each; they are joined after the row.
      rowAcc = _mm_add_epi64(rowAcc, _mm_sad_epu8(_mm_and_si128(moving, one8), zero));
      opaqueAcc = _mm_add_epi64(opaqueAcc, _mm_sad_epu8(_mm_and_si128(opaque, one8), zero));
    };
    for (uint32_t c = 0; c < full; ++c) chunk(16 * c, ones, &colAcc[c]);
    if (rem != 0) chunk(tailBase, tailKeep, &colAcc[full]);
    const uint32_t moving = static_cast<uint32_t>(_mm_cvtsi128_si32(rowAcc)) +
                            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(rowAcc, 8)));
    rowCount[row] = moving;
    t.motion += moving;
    // A row adds at most 1 to a byte counter, so 255 rows just fit; one more could wrap it to 0.
    if (++sinceFlush == 255) {
      flush();
      sinceFlush = 0;
    }
  }
  // Brings in the rows counted since the last flush.
  flush();
  t.opaque = static_cast<uint32_t>(_mm_cvtsi128_si32(opaqueAcc)) +
             static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(opaqueAcc, 8)));
  return t;
}
#endif

// The smallest k whose counts 0..k add up to more than `half`.
uint32_t Median(const uint32_t* counts, uint32_t n, uint32_t half) {
  // With counts 1, 0, 3, 1 the total is 5 and half is 2; the sums run 1, 1, 4, so the answer is 2.
  uint32_t sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    sum += counts[k];
    if (sum > half) return k;
  }
  // Not reached when half is a non-zero total shifted right by one, as the full sum is then larger
  // than half.
  return n - 1;
}

}  // namespace

int CHotSpotTracker::AddSprite(CSprite* sprite) {
  // A full table refuses the sprite. Only the pointer is kept, so the sprite must stay valid while
  // frames arrive.
  if (spriteCount >= kMaxSprites) return 0;
  sprites[spriteCount++] = sprite;
  return 1;
}

int CHotSpotTracker::Start() {
  CFilter::Start();
  // -1 asks for a centred window: screen 800 and video 320 give 240. The result replaces the -1,
  // so a later Start keeps it.
  if (windowX == -1)
    windowX = static_cast<int32_t>((static_cast<uint32_t>(screenWidth) - static_cast<uint32_t>(videoWidth)) >> 1);
  if (windowY == -1) {
    windowY = static_cast<int32_t>((static_cast<uint32_t>(screenHeight) - static_cast<uint32_t>(videoHeight)) >> 1);
  }
  return 1;
}

int CHotSpotTracker::OnReceive(VideoFrame* frame) {
  for (uint32_t i = 0; i < spriteCount; ++i) MeasureSprite(frame, sprites[i]);
  return 0;
}

void CHotSpotTracker::MeasureSprite(VideoFrame* frame, CSprite* sprite) {
  const uint8_t* op = sprite->GetMask();
  const uint32_t stride = sprite->GetSheetWidth();
  const uint32_t w = sprite->GetFrameWidth();
  const uint32_t h = sprite->GetFrameHeight();
  const uint32_t x = static_cast<uint32_t>(sprite->GetX());
  const uint32_t y = static_cast<uint32_t>(sprite->GetY());
  // Cleared before any early return, so a sprite that cannot be measured reports no motion instead
  // of the previous frame's values.
  sprite->motionPercent = 0;
  sprite->motionColumn = 0;
  sprite->motionRow = 0;
  if (op == nullptr || w == 0 || h == 0) return;
  if (frame == nullptr || frame->intensity == nullptr || frame->width <= 0 || frame->height <= 0) return;

  // The window and the sprite, compared unsigned.
  const uint32_t frameW = static_cast<uint32_t>(frame->width);
  const uint32_t frameH = static_cast<uint32_t>(frame->height);
  const uint32_t wx = static_cast<uint32_t>(windowX);
  const uint32_t wy = static_cast<uint32_t>(windowY);
  // The last column and row the window covers, both inclusive.
  const uint32_t x1 = wx + frameW - 1;
  const uint32_t y1 = wy + frameH - 1;
  if (x > x1 || y > y1 || x + w < wx || y + h < wy) return;
  // Last bounds start one past the sprite's end; the minimum with w - 1 and h - 1 below makes them
  // inclusive.
  uint32_t colFirst = 0, colLast = w, rowFirst = 0, rowLast = h;
  if (x < wx) colFirst = wx - x;
  if (x + w > x1) colLast = x1 - x;
  if (y < wy) rowFirst = wy - y;
  if (y + h > y1) rowLast = y1 - y;

  // Sprite pixels inside: within those bounds and the frame's own size, and
  // (where the unsigned sums above wrap round) over pixels of the frame only.
  const int64_t dx = int64_t{x} - int64_t{wx};  // frame column of sprite column 0
  const int64_t dy = int64_t{y} - int64_t{wy};
  // With the window at 240, a frame 320 wide and a sprite 64 wide at 220, dx is -20, so i0 is 20
  // and i1 is 63: 44 columns, starting at frame column 0.
  const int64_t i0 = std::max<int64_t>(colFirst, -dx);
  const int64_t i1 = std::min<int64_t>(std::min<int64_t>(colLast, int64_t{w} - 1), int64_t{frameW} - 1 - dx);
  const int64_t j0 = std::max<int64_t>(rowFirst, -dy);
  const int64_t j1 = std::min<int64_t>(std::min<int64_t>(rowLast, int64_t{h} - 1), int64_t{frameH} - 1 - dy);
  if (i0 > i1 || j0 > j1) return;

  Region region;
  region.mask = op + static_cast<size_t>(j0) * stride + static_cast<size_t>(i0);
  region.maskStride = stride;
  region.motion = frame->intensity + static_cast<size_t>(dy + j0) * frameW + static_cast<size_t>(dx + i0);
  region.motionStride = frameW;
  region.cols = static_cast<uint32_t>(i1 - i0 + 1);
  region.rows = static_cast<uint32_t>(j1 - j0 + 1);

  uint32_t colStack[kCounterCapacity];
  uint32_t rowStack[kCounterCapacity];
  uint32_t* colCount = colStack;
  uint32_t* rowCount = rowStack;
  std::unique_ptr<uint32_t[]> colHeap, rowHeap;
  // Sprites larger than the stack arrays count on the heap, judged by the whole sprite, not by the
  // clipped part. If that memory is missing, the results stay 0.
  if (w > kCounterCapacity || h > kCounterCapacity) {
    colHeap = std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[w]);
    rowHeap = std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[h]);
    if (colHeap == nullptr || rowHeap == nullptr) return;
    colCount = colHeap.get();
    rowCount = rowHeap.get();
  }
#if defined(__SSE2__)
  const Tally t = CountSse2(region, colCount, rowCount);
#else
  const Tally t = CountPlain(region, colCount, rowCount);
#endif
  // Motion above zero implies opaque above zero, so the division has a divisor.
  if (t.motion != 0) {
    const uint32_t half = t.motion >> 1;
    // The median is local to the region; adding i0 and j0 turns it into a column and row of the
    // sprite frame.
    sprite->motionColumn = static_cast<int32_t>(i0 + Median(colCount, region.cols, half));
    sprite->motionRow = static_cast<int32_t>(j0 + Median(rowCount, region.rows, half));
    // The product is formed in 64 bits, as the count times 100 may not fit 32. The share is
    // rounded down: 1 moving pixel of 300 gives 0, though column and row are set.
    sprite->motionPercent = static_cast<int32_t>(uint64_t{t.motion} * 100 / t.opaque);
  }
}
