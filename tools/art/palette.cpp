// Median-cut palette with k-means refinement over 5-5-5 colours.
#include "palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace art {

namespace {

// Turns a picture of 0..1 colours into palette indices, working on 5-bit channels. Quantize counts
// the opaque pixels of each 5-5-5 colour and takes those colours as the palette if they fit,
// otherwise derives one by median cut and k-means. It then finds the nearest entry once per used
// colour, so the final pass over the pixels is a plain table lookup.
uint8_t Expand5(int q) { return uint8_t((q << 3) | (q >> 2)); }
int To5(float v) { return std::clamp(int(std::lround(Clamp01(v) * 31.0f)), 0, 31); }

struct Entry {
  int r, g, b;  // 0..31
  uint32_t count;
};

// A half-open range of entries with the sum of their counts. Boxes never overlap, so sorting
// inside one leaves the others intact.
struct Box {
  size_t begin, end;  // into the entry list
  uint64_t weight;
};

int Channel(const Entry& e, int c) { return c == 0 ? e.r : c == 1 ? e.g : e.b; }

// Perceptual weights for the distance (green counts most, blue least).
int64_t Distance(int r0, int g0, int b0, int r1, int g1, int b1) {
  const int64_t dr = r0 - r1, dg = g0 - g1, db = b0 - b1;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

// Rounds to the nearest of 32 levels, then repeats the top bits: 0.5 gives 15.5, rounded to 16,
// which widens to 128 | 4 = 132.
Rgb Snap555(Vec3 c) { return {Expand5(To5(c.x)), Expand5(To5(c.y)), Expand5(To5(c.z))}; }

IndexedBitmap Quantize(const Picture& picture, Rgb key) {
  IndexedBitmap out;
  out.width = picture.width();
  out.height = picture.height();
  out.pixels.assign(size_t(out.width) * out.height, 0);

  // Histogram of the 5-5-5 colours in use.
  std::vector<uint32_t> histogram(32768, 0);
  // Transparent pixels keep code 0, the same as opaque black, so the last loop has to ask Opaque
  // again.
  std::vector<uint16_t> code(out.pixels.size(), 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      if (!picture.Opaque(x, y)) continue;
      const Vec3 c = picture.Colour(x, y);
      const uint16_t v = uint16_t((To5(c.x) << 10) | (To5(c.y) << 5) | To5(c.z));
      code[size_t(y) * out.width + x] = v;
      ++histogram[v];
    }
  std::vector<Entry> entries;
  // Ascending codes give distinct entries sorted by red, green, blue.
  for (int v = 0; v < 32768; ++v)
    if (histogram[v]) entries.push_back({v >> 10, (v >> 5) & 31, v & 31, histogram[v]});

  // Index 0 belongs to the key, which leaves 255 of a byte's 256 values.
  constexpr size_t kMaxColours = 255;
  std::vector<std::array<int, 3>> palette;
  if (entries.size() <= kMaxColours) {
    for (const Entry& e : entries) palette.push_back({e.r, e.g, e.b});
  } else {
    // Median cut: split the heaviest box with some spread along its widest
    // channel at the weighted median.
    std::vector<Box> boxes;
    uint64_t total = 0;
    for (const Entry& e : entries) total += e.count;
    boxes.push_back({0, entries.size(), total});
    while (boxes.size() < kMaxColours) {
      int best = -1;
      double bestScore = 0;
      int bestChannel = 0;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (box.end - box.begin < 2) continue;
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        for (size_t k = box.begin; k < box.end; ++k)
          for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(entries[k], c));
            hi[c] = std::max(hi[c], Channel(entries[k], c));
          }
        // Uses the same channel weights as Distance. Ranges of 10, 8 and 15 give 30, 32 and 30, so
        // green is cut; on a tie green goes first, then red.
        const int spread[3] = {(hi[0] - lo[0]) * 3, (hi[1] - lo[1]) * 4, (hi[2] - lo[2]) * 2};
        const int channel = spread[1] >= spread[0] && spread[1] >= spread[2] ? 1 : spread[0] >= spread[2] ? 0 : 2;
        // The square root damps the pixel count: four times the pixels only doubles the score, so
        // a small area of varied colour can still win a split.
        const double score = double(spread[channel]) * std::sqrt(double(box.weight));
        if (score > bestScore) {
          bestScore = score;
          best = int(i);
          bestChannel = channel;
        }
      }
      if (best < 0) break;
      // A copy, because the element is overwritten below before the old end and weight are used
      // for the second half.
      Box box = boxes[size_t(best)];
      std::stable_sort(
          entries.begin() + long(box.begin), entries.begin() + long(box.end),
          [bestChannel](const Entry& a, const Entry& b) { return Channel(a, bestChannel) < Channel(b, bestChannel); });
      const uint64_t half = box.weight / 2;
      uint64_t running = 0;
      size_t split = box.begin + 1;
      // Stops short of the last entry so that neither half is empty. Counts 5, 1, 1, 1 have half =
      // 4, reached at the first entry, so the split is 5 against 3.
      for (size_t k = box.begin; k < box.end - 1; ++k) {
        running += entries[k].count;
        split = k + 1;
        if (running >= half) break;
      }
      uint64_t left = 0;
      for (size_t k = box.begin; k < split; ++k) left += entries[k].count;
      boxes[size_t(best)] = {box.begin, split, left};
      boxes.push_back({split, box.end, box.weight - left});
    }
    for (const Box& box : boxes) {
      double s[3] = {0, 0, 0};
      for (size_t k = box.begin; k < box.end; ++k)
        for (int c = 0; c < 3; ++c) s[c] += double(Channel(entries[k], c)) * entries[k].count;
      palette.push_back({int(std::lround(s[0] / box.weight)), int(std::lround(s[1] / box.weight)),
                         int(std::lround(s[2] / box.weight))});
    }
    // K-means refinement over the histogram.
    for (int round = 0; round < 6; ++round) {
      std::vector<std::array<double, 4>> sums(palette.size(), {0, 0, 0, 0});
      for (const Entry& e : entries) {
        size_t nearest = 0;
        int64_t bestDistance = std::numeric_limits<int64_t>::max();
        for (size_t p = 0; p < palette.size(); ++p) {
          const int64_t d = Distance(e.r, e.g, e.b, palette[p][0], palette[p][1], palette[p][2]);
          if (d < bestDistance) {
            bestDistance = d;
            nearest = p;
          }
        }
        sums[nearest][0] += double(e.r) * e.count;
        sums[nearest][1] += double(e.g) * e.count;
        sums[nearest][2] += double(e.b) * e.count;
        sums[nearest][3] += e.count;
      }
      // An entry that attracted no colour keeps its value, which also avoids dividing by zero.
      for (size_t p = 0; p < palette.size(); ++p)
        if (sums[p][3] > 0)
          palette[p] = {int(std::lround(sums[p][0] / sums[p][3])), int(std::lround(sums[p][1] / sums[p][3])),
                        int(std::lround(sums[p][2] / sums[p][3]))};
    }
    // Rounding can bring two entries to the same colour; unique only drops neighbours, hence the
    // sort.
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  }

  // Map every used 5-5-5 colour to its palette entry (index + 1).
  std::vector<uint8_t> lookup(32768, 0);
  for (const Entry& e : entries) {
    size_t nearest = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t p = 0; p < palette.size(); ++p) {
      const int64_t d = Distance(e.r, e.g, e.b, palette[p][0], palette[p][1], palette[p][2]);
      if (d < bestDistance) {
        bestDistance = d;
        nearest = p;
      }
    }
    // Packs the channels as the histogram did; nearest + 1 is at most 255, so it fits the byte.
    lookup[size_t((e.r << 10) | (e.g << 5) | e.b)] = uint8_t(nearest + 1);
  }
  out.palette.push_back(key);
  for (const auto& p : palette) out.palette.push_back({Expand5(p[0]), Expand5(p[1]), Expand5(p[2])});
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      if (picture.Opaque(x, y)) out.pixels[size_t(y) * out.width + x] = lookup[code[size_t(y) * out.width + x]];
  return out;
}

}  // namespace art
