// Speed of the vision chain (intensity + motion + noise vote) and of the
// tracker's measurement, as ratios to baselines measured in the same run:
// the memcpy of a frame's pixels, the plain reference implementation and,
// when built with HV_BENCH_OPENCV, a general image library's comparable
// chain on one thread.
//
// Input: we have no recorded clip, so the frames come from the synthetic
// camera of the tests (textured room, a person walking and waving, camera
// grain and hot pixels), 48 frames rendered before timing and played in a
// loop, so that every timed step reads a frame that is not in the nearest
// caches, as a capture buffer would be.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "synthetic_scene.h"
#include "vision/gray_converter.h"
#include "vision/hot_spot_tracker.h"
#include "vision/motion_detector.h"
#include "vision/noise_filter.h"
#include "vision/vision_kernels.h"
#include "vision_reference.h"
#include "vision_test_support.h"

#if defined(HV_BENCH_OPENCV)
#include "opencv_chain.h"
#endif

namespace {

// At 320x240 and two bytes a pixel the clip is 48 x 153,600 bytes, about 7.4 MB.
constexpr int kClipFrames = 48;
constexpr uint8_t kThreshold = 20;  // the default "Sensitivity" of 60

// The three vectors run in step: masks[i] and voted[i] are the reference results for frames[i],
// which is the scene at time i + 1.
struct Clip {
  int32_t w, h;
  PixelFormatType format;
  size_t bytes;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> masks;  // after detection, before the vote
  std::vector<std::vector<uint8_t>> voted;  // after the vote
};

// Renders a clip at the first request for its size and format and keeps it until the process ends.
// The benchmarks call this before their timed loop, so rendering is not measured. Each clip is
// held by pointer in a static map, so the returned reference stays valid when others are added.
const Clip& GetClip(int32_t w, int32_t h, PixelFormatType format) {
  static std::map<std::string, std::unique_ptr<Clip>> clips;
  const std::string key = std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(format);
  auto& slot = clips[key];
  if (!slot) {
    slot = std::make_unique<Clip>();
    Clip& c = *slot;
    c.w = w;
    c.h = h;
    c.format = format;
    c.bytes = BytesForPixels(uint32_t(w * h), GetBitsPerPixel(format));
    visiontest::SyntheticScene scene(w, h, 11);
    visionref::Detector detector(w, h, kThreshold);
    detector.Start();
    // Renders one frame more than the clip holds: time 0 only gives the detector something to
    // compare with, and times 1 to 48 are stored.
    for (int t = 0; t <= kClipFrames; ++t) {
      std::vector<uint8_t> px(c.bytes), mask(size_t(w) * h);
      scene.Render(t, format, px.data());
      // The frame's intensity plane is the mask buffer itself: Convert writes the grey image there
      // and the detector then turns it into the mask in place.
      VideoFrame f{1, format, w, h, px.data(), mask.data()};
      visionref::Convert(Luminance, f);
      detector.OnReceive(mask.data());
      if (t == 0) continue;  // the priming frame
      c.frames.push_back(std::move(px));
      // Copied, not moved, because the vote on the next line changes the same buffer and masks
      // must keep the state before it.
      c.masks.push_back(mask);
      visionref::Vote(mask.data(), w, h);
      c.voted.push_back(std::move(mask));
    }
  }
  return *slot;
}

const char* FormatName(PixelFormatType f) { return f == PF_RGB555 ? "555" : (f == PF_RGB565 ? "565" : "rgb24"); }
// Builds the names under which benchmarks are registered and, in the reporter, looked up again,
// for example "chain/320x240/565". A level is appended as "/sse2". A change here reaches both
// sides; a name spelled differently at one of them would read as no result.
std::string Key(const char* what, int32_t w, int32_t h, PixelFormatType f) {
  return std::string(what) + "/" + std::to_string(w) + "x" + std::to_string(h) + "/" + FormatName(f);
}

// The baseline of the ratios: copies the camera pixels of a frame, at their full size in the given
// format, without looking at them.
void Memcpy(benchmark::State& st, int32_t w, int32_t h, PixelFormatType format) {
  const Clip& clip = GetClip(w, h, format);
  std::vector<uint8_t> dst(clip.bytes);
  size_t k = 0;
  for (auto _ : st) {
    std::memcpy(dst.data(), clip.frames[k++ % kClipFrames].data(), clip.bytes);
    // Makes the compiler treat the written memory as read by someone, so that it can't drop a copy
    // whose result nothing uses.
    benchmark::ClobberMemory();
  }
}

// The elements, called as the pipeline calls them, at a kernel level.
void Chain(benchmark::State& st, int32_t w, int32_t h, PixelFormatType format, VisionLevel level) {
  const Clip& clip = GetClip(w, h, format);
  // The call returns the level really in force. If that is another one, the run is marked as an
  // error, which the reporter leaves out, rather than timed under the wrong name.
  if (SetVisionLevel(level) != level) {
    st.SkipWithError("level not supported here");
    return;
  }
  CGrayConverter gray(Luminance);
  auto motion = std::make_unique<CMotionDetector>(w, h, kThreshold);
  auto noise = std::make_unique<CNoiseFilter>();
  motion->Start();
  std::vector<uint8_t> intensity(size_t(w) * h);
  VideoFrame frame{1, format, w, h, const_cast<uint8_t*>(clip.frames[0].data()), intensity.data()};
  gray.OnReceive(&frame);
  motion->OnReceive(&frame);  // primes
  // Frame 0 was used for priming, so timing begins with frame 1 and compares neighbours. After
  // frame 47 the index wraps to 0, and that one step in 48 sees a jump in the scene.
  size_t k = 1;
  for (auto _ : st) {
    frame.pixels = const_cast<uint8_t*>(clip.frames[k++ % kClipFrames].data());
    gray.OnReceive(&frame);
    motion->OnReceive(&frame);
    noise->Receive(&frame);
    noise->Run();
    benchmark::ClobberMemory();
  }
  motion->Close();
  // The level is shared by the whole process. Putting the highest supported one back lets
  // benchmarks that choose none, such as Tracker, start from it.
  SetVisionLevel(SupportedVisionLevel());
}

// The same work as Chain with the reference functions: same clip, threshold and priming, so that
// the two times differ by the implementation alone. Conversion, detection and vote all work in the
// one intensity buffer.
void PlainChain(benchmark::State& st, int32_t w, int32_t h, PixelFormatType format) {
  const Clip& clip = GetClip(w, h, format);
  visionref::Detector detector(w, h, kThreshold);
  detector.Start();
  std::vector<uint8_t> intensity(size_t(w) * h);
  VideoFrame frame{1, format, w, h, const_cast<uint8_t*>(clip.frames[0].data()), intensity.data()};
  visionref::Convert(Luminance, frame);
  detector.OnReceive(intensity.data());
  size_t k = 1;
  for (auto _ : st) {
    frame.pixels = const_cast<uint8_t*>(clip.frames[k++ % kClipFrames].data());
    visionref::Convert(Luminance, frame);
    detector.OnReceive(intensity.data());
    visionref::Vote(intensity.data(), w, h);
    benchmark::ClobberMemory();
  }
}

#if defined(HV_BENCH_OPENCV)
void OpenCv(benchmark::State& st, int32_t w, int32_t h, PixelFormatType format) {
  const Clip& clip = GetClip(w, h, format);
  OpenCvChain chain(w, h, format, kThreshold);
  // Untimed: it replaces the black reference image of a new chain by frame 0, as the other chains
  // are primed.
  chain.Run(clip.frames[0].data());
  size_t k = 1;
  for (auto _ : st) {
    chain.Run(clip.frames[k++ % kClipFrames].data());
    benchmark::ClobberMemory();
  }
}
#endif

// The stages one by one, for the breakdown.
void Convert(benchmark::State& st, int32_t w, int32_t h, PixelFormatType format, VisionLevel level) {
  const Clip& clip = GetClip(w, h, format);
  SetVisionLevel(level);
  std::vector<uint8_t> out(size_t(w) * h);
  // Conversion looks at one frame alone, so there is nothing to prime and timing starts at frame
  // 0.
  size_t k = 0;
  for (auto _ : st) {
    ConvertToIntensity(Luminance, format, clip.frames[k++ % kClipFrames].data(), out.data(), out.size());
    benchmark::ClobberMemory();
  }
  SetVisionLevel(SupportedVisionLevel());
}

void Detect(benchmark::State& st, int32_t w, int32_t h, VisionLevel level) {
  SetVisionLevel(level);
  const Clip& clip = GetClip(w, h, PF_RGB565);
  // Intensity images of consecutive frames.
  std::vector<std::vector<uint8_t>> images;
  // Converted beforehand, so that the loop times detection and the copy of its input, not the
  // conversion.
  for (int t = 0; t < 8; ++t) {
    std::vector<uint8_t> img(size_t(w) * h);
    ConvertToIntensity(Luminance, PF_RGB565, clip.frames[t].data(), img.data(), img.size());
    images.push_back(std::move(img));
  }
  // The reference starts as a copy of image 0, which is why the loop begins with image 1.
  std::vector<uint8_t> work(size_t(w) * h), previous = images[0];
  size_t k = 1;
  for (auto _ : st) {
    const std::vector<uint8_t>& img = images[k++ % images.size()];
    std::memcpy(work.data(), img.data(), work.size());  // in place: the image first
    MarkMotion(work.data(), previous.data(), work.size(), kThreshold);
    benchmark::ClobberMemory();
  }
  SetVisionLevel(SupportedVisionLevel());
}

// Measures the copy that Detect and Vote must make in each step. All three copy w * h bytes, so
// the reporter can subtract this time from theirs.
void MaskCopy(benchmark::State& st, int32_t w, int32_t h) {
  const Clip& clip = GetClip(w, h, PF_RGB565);
  std::vector<uint8_t> work(size_t(w) * h);
  size_t k = 0;
  for (auto _ : st) {
    std::memcpy(work.data(), clip.masks[k++ % kClipFrames].data(), work.size());
    benchmark::ClobberMemory();
  }
}

void Vote(benchmark::State& st, int32_t w, int32_t h, VisionLevel level) {
  const Clip& clip = GetClip(w, h, PF_RGB565);
  SetVisionLevel(level);
  // Allocated once, outside the loop, so that the vote is timed without the cost of its working
  // memory.
  auto scratch = std::make_unique<VoteScratch>();
  std::vector<uint8_t> work(size_t(w) * h);
  size_t k = 0;
  for (auto _ : st) {
    // The vote overwrites its input. Without a fresh copy the next step would vote on a mask
    // already voted on, not on a detector's output.
    std::memcpy(work.data(), clip.masks[k++ % kClipFrames].data(), work.size());  // in place: the mask first
    VoteMotionMask(work.data(), uint32_t(w), uint32_t(h), scratch.get());
    benchmark::ClobberMemory();
  }
  SetVisionLevel(SupportedVisionLevel());
}

// A ball of the saver's object sizes (one frame of a 4 x 16 sheet), placed
// over the moving figure: for each clip frame the place under which the
// most motion lies.
struct TrackerInput {
  std::unique_ptr<visiontest::TestSprite> sprite;
  // One place for each clip frame, by the same index, in coordinates of the 640x480 screen.
  std::vector<std::pair<int, int>> places;
};

// Builds the sprite and its places once for each size; later calls return the stored entry, whose
// sprite the benchmark moves about. A null sprite marks an entry the map has just created.
const TrackerInput& GetTrackerInput(uint32_t size) {
  static std::map<uint32_t, TrackerInput> inputs;
  TrackerInput& in = inputs[size];
  if (!in.sprite) {
    in.sprite = std::make_unique<visiontest::TestSprite>(size * 4, size * 16, 4, 16);
    // For size 48 the radius is 23. Offsets from the cell's centre run from -24 to 23, so the disc
    // stays inside its cell and leaves the corners empty.
    const int r = int(size) / 2 - 1;
    for (uint32_t j = 0; j < size * 16; ++j)
      for (uint32_t i = 0; i < size * 4; ++i) {
        const int dx = int(i % size) - int(size) / 2, dy = int(j % size) - int(size) / 2;
        in.sprite->At(i, j) = dx * dx + dy * dy <= r * r ? 1 : 0;
      }
    in.sprite->Place(0, 0, 5);
    const Clip& clip = GetClip(320, 240, PF_RGB565);
    for (int t = 0; t < kClipFrames; ++t) {
      // Starting below zero makes the first place count even when the mask is empty. Later ties
      // don't replace it, so the choice is the same in every run.
      int best = -1, bx = 0, by = 0;
      // Tries places on a grid of 8 pixels that keep the whole square inside the image: for size
      // 48, x up to 272 and y up to 192, 35 x 25 places.
      for (int y = 0; y + int(size) <= 240; y += 8)
        for (int x = 0; x + int(size) <= 320; x += 8) {
          int n = 0;
          // Samples every fourth pixel both ways, 144 for size 48. It counts over the square, not
          // the disc, which is enough to find the busiest place.
          for (uint32_t j = 0; j < size; j += 4)
            for (uint32_t i = 0; i < size; i += 4) n += clip.voted[t][size_t(y + j) * 320 + x + i] != 0;
          if (n > best) {
            best = n;
            bx = x;
            by = y;
          }
        }
      // Moves from camera to screen coordinates: a 320x240 window centred in 640x480 begins at
      // (160, 120).
      in.places.emplace_back(160 + bx, 120 + by);
    }
  }
  return in;
}

void Tracker(benchmark::State& st, uint32_t size, bool plain) {
  const Clip& clip = GetClip(320, 240, PF_RGB565);
  const TrackerInput& in = GetTrackerInput(size);
  visiontest::TestSprite& sprite = *in.sprite;
  CHotSpotTracker tracker(640, 480, 320, 240);
  tracker.Start();
  std::vector<VideoFrame> frames;
  frames.reserve(kClipFrames);
  for (int t = 0; t < kClipFrames; ++t) {
    // Without camera pixels: the measurement is given the voted mask in the intensity plane and
    // nothing else.
    frames.push_back(VideoFrame{1, PF_RGB565, 320, 240, nullptr, const_cast<uint8_t*>(clip.voted[t].data())});
  }
  size_t k = 0;
  int64_t moving = 0;
  for (auto _ : st) {
    const size_t t = k++ % kClipFrames;
    // Placing the sprite is inside the timing for both variants, so it adds the same work to each.
    sprite.Place(in.places[t].first, in.places[t].second, 5);
    if (plain) {
      const visionref::Measurement m = visionref::Measure(
          tracker.windowX, tracker.windowY, frames[t],
          {sprite.GetMask(), sprite.GetSheetWidth(), sprite.GetFrameWidth(), sprite.GetFrameHeight(), sprite.GetX(),
           sprite.GetY()});
      // Keeps the whole result alive; otherwise the compiler could leave out the parts of the
      // measurement that the sum below doesn't use.
      benchmark::DoNotOptimize(m);
      moving += m.percent;
    } else {
      tracker.MeasureSprite(&frames[t], &sprite);
      moving += sprite.motionPercent;
    }
    benchmark::ClobberMemory();
  }
  // The mean over all steps shows that the ball really lay on motion. The lower bound of 1 avoids
  // dividing by zero when no step ran.
  st.counters["motion%"] = benchmark::Counter(double(moving) / double(std::max<size_t>(k, 1)));
}

// Collects the medians and prints the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Drops means and deviations but keeps ordinary runs: with a single repetition there is no
      // median, and the run's own time stands in for it.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      // Cuts the suffix the library adds, so that "chain/320x240/565/sse2_median" is stored under
      // the name it was registered with.
      const size_t cut = name.find("_median");
      if (cut != std::string::npos) name = name.substr(0, cut);
      medians_[name] = r.GetAdjustedCPUTime() * 1e-3;  // ns to us; CPU time, as the machine may be shared
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nMedian CPU times in microseconds and ratios (same run)\n");
    const std::string best = LevelTag(SupportedVisionLevel());
    for (auto [w, h] : {std::pair{320, 240}, std::pair{352, 288}}) {
      for (PixelFormatType f : {PF_RGB555, PF_RGB565, PF_RGB24}) {
        const double copy = Get(Key("memcpy", w, h, f));
        const double fast = Get(Key("chain", w, h, f) + "/" + best);
        const double sse2 = Get(Key("chain", w, h, f) + "/sse2");
        const double plain = Get(Key("plain_chain", w, h, f));
        // Zero when the library's chain was not built in; the columns that need it are then left
        // out.
        const double cv = Get(Key("opencv_chain", w, h, f));
        std::printf("%dx%d %-5s memcpy %6.1f | chain %s %6.1f (%.2fx memcpy", w, h, FormatName(f), copy, best.c_str(),
                    fast, fast / copy);
        if (cv > 0) std::printf(", %.3f of opencv", fast / cv);
        const double avx2 = Get(Key("chain", w, h, f) + "/avx2");
        // Adds the avx2 column only where a higher level is the best one; where avx2 is the best,
        // the first column already shows it.
        if (best != "avx2" && avx2 > 0) {
          std::printf(") | chain avx2 %6.1f (%.2fx memcpy", avx2, avx2 / copy);
          if (cv > 0) std::printf(", %.3f of opencv", avx2 / cv);
        }
        std::printf(") | chain sse2 %6.1f (%.2fx memcpy", sse2, sse2 / copy);
        if (cv > 0) std::printf(", %.3f of opencv", sse2 / cv);
        std::printf(") | plain %6.1f (%.1fx memcpy)", plain, plain / copy);
        if (cv > 0) std::printf(" | opencv %6.1f (%.2fx memcpy)", cv, cv / copy);
        std::printf("\n");
      }
    }
    std::printf("\nStages (convert; detect and vote less the copy of their input)\n");
    for (auto [w, h] : {std::pair{320, 240}, std::pair{352, 288}}) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      const double copy = Get("mask_copy/" + size);
      // These names must match the suffixes given in RegisterAll. A convert time of 0.0 means that
      // the level has no result.
      for (const char* level : {"plain", "sse2", "avx2", "avx512"}) {
        std::printf(
            "%s %-5s convert 555 %6.1f 565 %6.1f rgb24 %6.1f | detect %6.1f | vote %6.1f\n", size.c_str(), level,
            Get(Key("convert", w, h, PF_RGB555) + "/" + level), Get(Key("convert", w, h, PF_RGB565) + "/" + level),
            Get(Key("convert", w, h, PF_RGB24) + "/" + level), Get("copy_and_detect/" + size + "/" + level) - copy,
            Get("copy_and_vote/" + size + "/" + level) - copy);
      }
    }
    std::printf("\n");
    for (uint32_t size : {48u, 72u}) {
      const double fast = Get("tracker/" + std::to_string(size) + "/elements");
      const double plain = Get("tracker/" + std::to_string(size) + "/plain");
      std::printf("tracker %ux%u: %.3f us, plain %.3f us: %.3f of the plain time\n", size, size, fast, plain,
                  fast / plain);
    }
  }

 private:
  // Must give the same words as the table in RegisterAll, since the tag becomes part of the name
  // looked up.
  static std::string LevelTag(VisionLevel l) {
    return l == kVisionAvx512 ? "avx512" : (l == kVisionAvx2 ? "avx2" : (l == kVisionSse2 ? "sse2" : "plain"));
  }
  // Returns 0 for a benchmark that was not registered, was filtered out or ended in an error, so
  // callers test for > 0 before printing an optional column.
  double Get(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> medians_;
};

// Registers by name whatever Finalize looks up later, so sizes, formats and name parts have to
// agree between the two.
void RegisterAll() {
  const std::pair<VisionLevel, const char*> levels[] = {
      {kVisionPlain, "plain"}, {kVisionSse2, "sse2"}, {kVisionAvx2, "avx2"}, {kVisionAvx512, "avx512"}};
  for (auto [w, h] : {std::pair{320, 240}, std::pair{352, 288}}) {
    for (PixelFormatType f : {PF_RGB555, PF_RGB565, PF_RGB24}) {
      benchmark::RegisterBenchmark(Key("memcpy", w, h, f).c_str(), Memcpy, w, h, f);
      for (auto [level, name] : levels) {
        // The chain is left out at the plain level, as plain_chain gives the unaccelerated figure
        // from the reference code. Comparing levels with > relies on their values rising with
        // capability.
        if (level == kVisionPlain || level > SupportedVisionLevel()) continue;
        benchmark::RegisterBenchmark((Key("chain", w, h, f) + "/" + name).c_str(), Chain, w, h, f, level);
      }
      benchmark::RegisterBenchmark(Key("plain_chain", w, h, f).c_str(), PlainChain, w, h, f);
#if defined(HV_BENCH_OPENCV)
      benchmark::RegisterBenchmark(Key("opencv_chain", w, h, f).c_str(), OpenCv, w, h, f);
#endif
      for (auto [level, name] : levels) {
        if (level > SupportedVisionLevel()) continue;
        benchmark::RegisterBenchmark((Key("convert", w, h, f) + "/" + name).c_str(), Convert, w, h, f, level);
      }
    }
    for (auto [level, name] : levels) {
      if (level > SupportedVisionLevel()) continue;
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      benchmark::RegisterBenchmark(("copy_and_detect/" + size + "/" + name).c_str(), Detect, w, h, level);
      benchmark::RegisterBenchmark(("copy_and_vote/" + size + "/" + name).c_str(), Vote, w, h, level);
    }
    benchmark::RegisterBenchmark(("mask_copy/" + std::to_string(w) + "x" + std::to_string(h)).c_str(), MaskCopy, w, h);
  }
  for (uint32_t size : {48u, 72u}) {
    benchmark::RegisterBenchmark(("tracker/" + std::to_string(size) + "/elements").c_str(), Tracker, size, false);
    benchmark::RegisterBenchmark(("tracker/" + std::to_string(size) + "/plain").c_str(), Tracker, size, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Medians of several repetitions unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool repetitions = false, minTime = false;
  for (int i = 1; i < argc; ++i) {
    // Compares just the flag's name, 23 characters, so that any value after it counts as the
    // user's choice.
    repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    minTime |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
  }
  // Writable arrays rather than literals, because the argument list holds char*; static, so that
  // they outlast the list.
  static char rep[] = "--benchmark_repetitions=9";
  static char agg[] = "--benchmark_report_aggregates_only=true";
  static char min[] = "--benchmark_min_time=0.05";
  // Both flags go together: whoever sets the repetitions also decides whether single runs are
  // shown.
  if (!repetitions) {
    args.push_back(rep);
    args.push_back(agg);
  }
  if (!minTime) args.push_back(min);
  // Counted before the closing null is added, as argc doesn't include it either.
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
