// The committed impact sounds, read as files: format, length, loudness by
// index, and the shape of a click (sharp attack, quick decay, no offset).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "resources/art_files.h"
#include "support/test_support.h"

namespace {

// Index 0 (softest) to 9 (loudest): resource id and peak distance from 128.
const int kIds[10] = {111, 103, 104, 105, 106, 107, 108, 109, 110, 101};
const int kPeaks[10] = {16, 20, 25, 32, 40, 51, 64, 80, 100, 128};

const std::map<int, arttest::Wave>& Sounds() {
  static const std::map<int, arttest::Wave> sounds = [] {
    std::map<int, arttest::Wave> out;
    std::vector<arttest::ResourceLine> lines;
    std::string error;
    EXPECT_TRUE(
        arttest::ParseResourceScript(hvtest::ReadText(arttest::SourceFile("resources/HVKRC.rc")), &lines, &error))
        << error;
    for (const auto& line : lines) {
      if (line.type != "WAVE") continue;
      arttest::Wave w;
      EXPECT_TRUE(arttest::DecodeWave(hvtest::ReadBytes(arttest::SourceFile("resources/" + line.path)), &w, &error))
          << line.path << ": " << error;
      EXPECT_EQ(out.count(line.id), 0u);
      out[line.id] = w;
    }
    return out;
  }();
  return sounds;
}

TEST(ImpactSounds, TenClicksOfPcmMonoUnsigned8BitAt22050Hz) {
  ASSERT_EQ(Sounds().size(), 10u);
  for (int id : kIds) {
    SCOPED_TRACE("wave " + std::to_string(id));
    ASSERT_EQ(Sounds().count(id), 1u);
    const arttest::Wave& w = Sounds().at(id);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.byteRate, 22050);
    EXPECT_EQ(w.blockAlign, 1);
    EXPECT_EQ(w.samples.size(), 594u);
  }
}

TEST(ImpactSounds, PeaksGrowByIndexAndTheLoudestReachesFullScaleDownwards) {
  for (int i = 0; i < 10; ++i) {
    const arttest::Wave& w = Sounds().at(kIds[i]);
    int peak = 0;
    for (uint8_t s : w.samples) peak = std::max(peak, std::abs(int(s) - 128));
    EXPECT_EQ(peak, kPeaks[i]) << "wave " << kIds[i];
  }
  bool zero = false;
  for (uint8_t s : Sounds().at(101).samples) zero |= s == 0;
  EXPECT_TRUE(zero);
}

TEST(ImpactSounds, AClickHasASharpAttackAQuickDecayAndNoOffset) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("wave " + std::to_string(kIds[i]));
    const auto& s = Sounds().at(kIds[i]).samples;
    // Starts and ends at rest: no step that would add a click of its own.
    EXPECT_LE(std::abs(int(s.front()) - 128), 1);
    for (size_t n = s.size() - 20; n < s.size(); ++n) EXPECT_LE(std::abs(int(s[n]) - 128), 1);
    // The loudest sample comes within the first 3 ms.
    size_t at = 0;
    for (size_t n = 0; n < s.size(); ++n)
      if (std::abs(int(s[n]) - 128) > std::abs(int(s[at]) - 128)) at = n;
    EXPECT_LT(at, 66u);
    // Most of the energy lies in the first third.
    double early = 0, total = 0, sum = 0;
    for (size_t n = 0; n < s.size(); ++n) {
      const double v = double(s[n]) - 128.0;
      total += v * v;
      if (n < s.size() / 3) early += v * v;
      sum += v;
    }
    EXPECT_GT(early, 0.9 * total);
    // No DC: the mean is within rounding of the mid level.
    EXPECT_LT(std::fabs(sum / double(s.size())), 0.5);
  }
}

TEST(ImpactSounds, AllTenAreTheSameClickScaled) {
  const auto& loudest = Sounds().at(101).samples;
  for (int i = 0; i < 9; ++i) {
    const auto& s = Sounds().at(kIds[i]).samples;
    for (size_t n = 0; n < s.size(); ++n) {
      const double scaled = (double(loudest[n]) - 128.0) * kPeaks[i] / 128.0;
      EXPECT_LE(std::fabs(double(s[n]) - 128.0 - scaled), 1.5) << "wave " << kIds[i] << " sample " << n;
    }
  }
}

}  // namespace
