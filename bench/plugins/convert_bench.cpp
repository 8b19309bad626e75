// Speed of the plug-ins' 4:2:0 conversion (YuvScaler::Convert), same size
// and scaled, into every screen form, at every level, as ratios to two
// baselines measured in the same run: the floor, a memcpy moving as many
// bytes as the conversion reads and writes together ((planes + frame) / 2
// bytes copied), and the plain per-pixel loop.
//
// Input: eight pictures of camera-like content (smooth gradients, texture
// and grain) converted in turn into eight frames, as the clip plug-in
// cycles its frame pool, so that a timed conversion does not find its
// picture in the nearest caches.
//
//   build/<dir>/bin/convert_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/yuv_convert.h"
#include "common/yuv_kernels.h"

namespace {

constexpr int kPictures = 8;

struct Size {
  int32_t width, height, outWidth, outHeight;
};
constexpr Size kSizes[] = {{320, 240, 320, 240}, {352, 288, 352, 288}, {640, 480, 320, 240}};
constexpr PixelFormatType kForms[] = {PF_RGB555, PF_RGB565, PF_RGB24};

const char* FormName(PixelFormatType f) { return f == PF_RGB555 ? "555" : (f == PF_RGB565 ? "565" : "rgb24"); }
const char* LevelName(YuvLevel l) { return l == kYuvAvx2 ? "avx2" : (l == kYuvSse2 ? "sse2" : "plain"); }
std::string SizeName(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "->" + std::to_string(s.outWidth) + "x" +
         std::to_string(s.outHeight);
}

size_t PlaneBytes(const Size& s) {
  return static_cast<size_t>(s.width) * s.height + 2 * static_cast<size_t>((s.width + 1) / 2) * ((s.height + 1) / 2);
}
size_t FrameBytes(const Size& s, PixelFormatType f) {
  return static_cast<size_t>(s.outWidth) * s.outHeight * (f == PF_RGB24 ? 3 : 2);
}

// Pictures of a size, planes back to back.
const std::vector<std::vector<uint8_t>>& Pictures(const Size& s) {
  static std::map<std::string, std::vector<std::vector<uint8_t>>> all;
  auto& pictures = all[std::to_string(s.width) + "x" + std::to_string(s.height)];
  if (pictures.empty()) {
    uint32_t state = 12345;
    for (int k = 0; k < kPictures; ++k) {
      std::vector<uint8_t> p(PlaneBytes(s));
      const int32_t cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
      auto grain = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 29) - 4;
      };
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          p[static_cast<size_t>(y) * s.width + x] =
              clamp(30 + (x * 180) / s.width + ((x / 7 + y / 5 + k) % 3) * 12 + grain());
      uint8_t* u = p.data() + static_cast<size_t>(s.width) * s.height;
      uint8_t* v = u + static_cast<size_t>(cw) * ch;
      for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
          u[static_cast<size_t>(y) * cw + x] = clamp(100 + (y * 60) / ch + grain());
          v[static_cast<size_t>(y) * cw + x] = clamp(150 - (x * 50) / cw + k + grain());
        }
      pictures.push_back(std::move(p));
    }
  }
  return pictures;
}

struct Frames {
  std::vector<std::vector<uint8_t>> pixels, masks;
  std::vector<VideoFrame> frames;
  Frames(const Size& s, PixelFormatType f) {
    for (int k = 0; k < kPictures; ++k) {
      pixels.emplace_back(FrameBytes(s, f));
      masks.emplace_back(static_cast<size_t>(s.outWidth) * s.outHeight);
    }
    for (int k = 0; k < kPictures; ++k)
      frames.push_back(VideoFrame{1, f, s.outWidth, s.outHeight, pixels[k].data(), masks[k].data()});
  }
};

void Floor(benchmark::State& st, Size s, PixelFormatType f) {
  const auto& pictures = Pictures(s);
  Frames out(s, f);
  const size_t bytes = (PlaneBytes(s) + FrameBytes(s, f)) / 2;
  // Copies of the pictures long enough for the floor's copy.
  std::vector<std::vector<uint8_t>> sources;
  for (const auto& p : pictures) {
    std::vector<uint8_t> source(p);
    source.resize(bytes);
    sources.push_back(std::move(source));
  }
  std::vector<std::vector<uint8_t>> targets(kPictures, std::vector<uint8_t>(bytes));
  size_t k = 0;
  for (auto _ : st) {
    std::memcpy(targets[k % kPictures].data(), sources[k % kPictures].data(), bytes);
    ++k;
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void Convert(benchmark::State& st, Size s, PixelFormatType f, YuvLevel level) {
  if (SetYuvLevel(level) != level) {
    st.SkipWithError("level not supported here");
    return;
  }
  const auto& pictures = Pictures(s);
  Frames out(s, f);
  YuvScaler scaler;
  if (!scaler.Prepare(s.width, s.height, s.outWidth, s.outHeight)) {
    st.SkipWithError("no memory");
    return;
  }
  size_t k = 0;
  for (auto _ : st) {
    scaler.Convert(pictures[k % kPictures].data(), &out.frames[k % kPictures]);
    ++k;
    benchmark::ClobberMemory();
  }
  SetYuvLevel(SupportedYuvLevel());
}

std::string Key(const char* what, const Size& s, PixelFormatType f) {
  return std::string(what) + "/" + SizeName(s) + "/" + FormName(f);
}

// Collects the medians and prints the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      const size_t cut = name.find("_median");
      if (cut != std::string::npos) name = name.substr(0, cut);
      medians_[name] = r.GetAdjustedCPUTime() * 1e-3;  // ns to us; CPU time, as the machine may be shared
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nMedian CPU times in microseconds per picture and ratios (same run)\n");
    for (const Size& s : kSizes) {
      for (PixelFormatType f : kForms) {
        const double floor = Get(Key("floor", s, f));
        const double plain = Get(Key("convert", s, f) + "/plain");
        std::printf("%-18s %-5s floor %6.1f | plain %7.1f (%5.1fx floor)", SizeName(s).c_str(), FormName(f), floor,
                    plain, plain / floor);
        for (YuvLevel l : {kYuvSse2, kYuvAvx2}) {
          const double t = Get(Key("convert", s, f) + "/" + LevelName(l));
          if (t > 0) {
            std::printf(" | %s %6.1f (%4.2fx floor, %5.3f of plain)", LevelName(l), t, t / floor, t / plain);
          }
        }
        std::printf("\n");
      }
    }
    std::printf("\nScaling 640x480 -> 320x240 against the same-size 320x240 picture\n");
    for (PixelFormatType f : kForms) {
      std::printf("%-5s", FormName(f));
      for (YuvLevel l : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
        const double same = Get(Key("convert", kSizes[0], f) + "/" + LevelName(l));
        const double scaled = Get(Key("convert", kSizes[2], f) + "/" + LevelName(l));
        if (same > 0 && scaled > 0) std::printf(" | %s %.2fx", LevelName(l), scaled / same);
      }
      std::printf("\n");
    }
  }

 private:
  double Get(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> medians_;
};

void RegisterAll() {
  for (const Size& s : kSizes) {
    for (PixelFormatType f : kForms) {
      benchmark::RegisterBenchmark(Key("floor", s, f).c_str(), Floor, s, f);
      for (YuvLevel l : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
        if (l > SupportedYuvLevel()) continue;
        benchmark::RegisterBenchmark((Key("convert", s, f) + "/" + LevelName(l)).c_str(), Convert, s, f, l);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Medians of several repetitions unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool repetitions = false, minTime = false;
  for (int i = 1; i < argc; ++i) {
    repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    minTime |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
  }
  static char rep[] = "--benchmark_repetitions=9";
  static char agg[] = "--benchmark_report_aggregates_only=true";
  static char min[] = "--benchmark_min_time=0.05";
  if (!repetitions) {
    args.push_back(rep);
    args.push_back(agg);
  }
  if (!minTime) args.push_back(min);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
