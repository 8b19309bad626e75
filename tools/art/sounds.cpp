// The impact click: a short noise burst and three damped resonances, the
// sound of a light object knocking on something hollow.
#include "sounds.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, uint32_t(4 + 8 + 16 + 8 + samples.size() + (samples.size() & 1)));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kImpactRate);
  Put32(out, kImpactRate);  // bytes per second
  Put16(out, 1);            // block align
  Put16(out, 8);            // bits per sample
  PutTag(out, "data");
  Put32(out, uint32_t(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  if (samples.size() & 1) out.push_back(0);
  return out;
}

}  // namespace

std::vector<double> ClickShape() {
  const double pi = 3.14159265358979323846;
  std::vector<double> s(kImpactSamples, 0.0);
  uint32_t seed = 0x2545F491u;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
  };
  struct Mode {
    double hz, decayMs, gain, phase;
  };
  const Mode modes[] = {{820, 6.0, 1.0, pi}, {2150, 3.2, 0.7, pi * 0.9}, {4300, 1.4, 0.45, pi * 1.2}};
  for (int n = 0; n < kImpactSamples; ++n) {
    const double t = double(n) / kImpactRate;
    const double ms = t * 1000.0;
    // A 0.2 ms rise keeps the attack sharp without a step.
    const double attack = std::min(1.0, ms / 0.2);
    double v = 0;
    for (const Mode& m : modes) v += m.gain * std::exp(-ms / m.decayMs) * std::sin(2 * pi * m.hz * t + m.phase);
    v += 0.6 * std::exp(-ms / 0.8) * noise();
    s[size_t(n)] = v * attack;
  }
  // Fade the last 3 ms to silence and remove any DC.
  const int fade = int(kImpactRate * 0.003);
  for (int n = 0; n < fade; ++n) s[size_t(kImpactSamples - 1 - n)] *= double(n) / fade;
  double mean = 0;
  for (double v : s) mean += v;
  mean /= kImpactSamples;
  for (int n = 0; n < kImpactSamples; ++n) {
    const double w = std::sin(pi * double(n) / (kImpactSamples - 1));  // spread the correction where there is sound
    s[size_t(n)] -= mean * w * pi / 2;
  }
  // The loudest sample must be a trough, so that full scale (128) can be
  // reached downwards in unsigned 8 bits.
  double peakPositive = 0, peakNegative = 0;
  for (double v : s) {
    peakPositive = std::max(peakPositive, v);
    peakNegative = std::max(peakNegative, -v);
  }
  if (peakPositive > peakNegative) {
    for (double& v : s) v = -v;
    std::swap(peakPositive, peakNegative);
  }
  for (double& v : s) v /= peakNegative;
  return s;
}

std::vector<ImpactSound> MakeImpactSounds() {
  const int ids[10] = {111, 103, 104, 105, 106, 107, 108, 109, 110, 101};
  const int peaks[10] = {16, 20, 25, 32, 40, 51, 64, 80, 100, 128};
  const std::vector<double> shape = ClickShape();
  std::vector<ImpactSound> out;
  for (int i = 0; i < 10; ++i) {
    std::vector<uint8_t> samples(shape.size());
    int peak = 0;
    for (size_t n = 0; n < shape.size(); ++n) {
      const int v = std::clamp(128 + int(std::lround(shape[n] * peaks[i])), 0, 255);
      samples[n] = uint8_t(v);
      peak = std::max(peak, std::abs(v - 128));
    }
    out.push_back({ids[i], peak, WaveFile(samples)});
  }
  return out;
}

}  // namespace art
