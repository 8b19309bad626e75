// The bit-array form of the noise vote shared by the SSE2 and AVX2 kernels.
//
// The mask is packed one bit per pixel, with `pad` leading bits so that the
// first window centre starts a 64-bit word. For a 0x00/0xFF mask a window's
// sum is minus the number of set bytes, so the centre becomes set when at
// least five of its nine bytes are set. Counting the eight bytes other than
// the left neighbour (the row above already voted, the rest as they were)
// gives per centre: five or more, set; exactly four, the left neighbour's
// new value; fewer, clear. That is a carry chain: "generate" where five or
// more, "propagate" where four, and one 64-bit addition resolves a word.
//
// The helpers have internal linkage: the AVX2 kernels compile their own
// copies with wider instructions, which must never stand in for the
// baseline ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vision/vision_kernels.h"

namespace votebits {

struct Layout {
  size_t pixels = 0;     // width * height
  size_t pad = 0;        // bit index = pixel index + pad
  size_t words = 0;      // words holding pixels
  size_t fullFirst = 0;  // words fullFirst..fullEnd-1 lie wholly inside the mask
  size_t fullEnd = 0;
  size_t firstWord = 0;  // the word that starts at the first centre
  size_t last = 0;       // the last centre
};

// 0 when the mask does not fit the scratch.
static inline int Plan(uint32_t width, uint32_t height, Layout* lay) {
  const uint64_t pixels = uint64_t{width} * height;
  if (pixels > VoteScratch::kMaxPixels) return 0;
  lay->pixels = static_cast<size_t>(pixels);
  lay->pad = (64 - (size_t{width} + 1) % 64) % 64;
  lay->words = (lay->pixels + lay->pad + 63) / 64;
  lay->fullFirst = lay->pad > 0 ? 1 : 0;
  lay->fullEnd = (lay->pixels + lay->pad) / 64;
  lay->firstWord = (vote::FirstCentre(width) + lay->pad) / 64;
  lay->last = vote::LastCentre(width, height);
  return 1;
}

struct Shift {
  ptrdiff_t word;  // floor(offset / 64)
  int bit;         // offset - 64 * word, 0..63
};

static inline Shift SplitOffset(ptrdiff_t offset) {
  const ptrdiff_t word = offset >= 0 ? offset / 64 : -((-offset + 63) / 64);
  return Shift{word, static_cast<int>(offset - 64 * word)};
}

// Packs the words that reach over either end of the mask and clears the
// padding words after it; 0 when one of those bytes is neither 0x00 nor 0xFF.
static inline int PackEdges(const uint8_t* mask, const Layout& lay, uint64_t* words) {
  int ok = 1;
  auto pack = [&](size_t j) {
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
      const ptrdiff_t x = static_cast<ptrdiff_t>(64 * j + i) - static_cast<ptrdiff_t>(lay.pad);
      if (x < 0 || static_cast<size_t>(x) >= lay.pixels) continue;
      const uint8_t v = mask[x];
      if (v == 0xFF) {
        bits |= uint64_t{1} << i;
      } else if (v != 0) {
        ok = 0;
      }
    }
    words[j] = bits;
  };
  for (size_t j = 0; j < lay.fullFirst; ++j) pack(j);
  for (size_t j = lay.fullEnd; j < lay.words; ++j) pack(j);
  for (size_t j = lay.words; j < lay.words + 8; ++j) words[j] = 0;
  return ok;
}

// One word of new values from its generate and propagate bits and the new
// value of the centre before it (0 or 1, updated to this word's last bit).
static inline uint64_t Resolve(uint64_t generate, uint64_t propagate, uint64_t* carry) {
  const uint64_t sum = generate + (generate | propagate) + *carry;
  const uint64_t result = generate | (propagate & ~sum);
  *carry = result >> 63;
  return result;
}

// Bits of word `lane` of a step starting at bit `first` that are window
// centres (at most `lay.last`): all ones except in the run's last words.
static inline uint64_t CentreBits(const Layout& lay, size_t first, size_t lane) {
  const size_t end = lay.last + lay.pad + 1;  // one past the last centre's bit
  const size_t begin = first + 64 * lane;
  if (end >= begin + 64) return ~uint64_t{0};
  if (end <= begin) return 0;
  return (uint64_t{1} << (end - begin)) - 1;
}

// The windows from `from` to the last centre by the general vote, then the border.
static inline void Finish(uint8_t* mask, uint32_t width, uint32_t height, const Layout& lay, size_t from) {
  if (from <= lay.last) vote::PlainRange(mask, width, from, lay.last);
  vote::ClearBorder(mask, width, height);
}

}  // namespace votebits
