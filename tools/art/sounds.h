// The ten impact clicks: one click shape at ten loudness levels, as WAVE files.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

struct ImpactSound {
  int id = 0;                 // WAVE resource id
  int peak = 0;               // largest distance of a sample from 128
  std::vector<uint8_t> wave;  // the whole .wav file
};

constexpr int kImpactSamples = 594;
constexpr int kImpactRate = 22050;

// Index 0 (softest, resource 111) to 9 (loudest, resource 101).
std::vector<ImpactSound> MakeImpactSounds();

// The click before scaling: kImpactSamples values in -1..1 whose largest
// magnitude is exactly 1, reached by a negative sample, with a zero mean.
std::vector<double> ClickShape();

}  // namespace art
