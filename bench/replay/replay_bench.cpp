// Pictures per CPU-second of the host's replay of a clip through the real
// module (the clip plug-in, the scene, the report of every picture), for
// three clip sizes and camera windows, and beside it the cost of each stage
// of a picture against its floor: memcpy of as many bytes as the stage must
// read and write (a memcpy of n bytes reads n and writes n), all measured
// in the same run.
//
//   clip read     the clip plug-in's read of one frame (Y4mReader)
//   conversion    4:2:0 to the screen's 5-6-5, scaled to the window (YuvScaler)
//   vision chain  intensity, motion mask and noise vote of one picture
//   report        the replay's line: the mask's hash and moving pixels
//   the rest      the replay less the stages above: composition of the
//                 screen, tracker, object, scheduler and fault guard
//                 (floor: the camera window copied onto the screen)
//
// The clips are demo clips made at build time; 352 x 288 is the camera
// window of a 352 x 288 camera, 320 x 240 that of any other.
//
//   build/<dir>/bin/replay_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clip/y4m_reader.h"
#include "common/yuv_convert.h"
#include "host/host_api.h"
#include "mask_report.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "replay.h"
#include "vision/gray_converter.h"
#include "vision/motion_detector.h"
#include "vision/noise_filter.h"
#include "vision/vision_kernels.h"

// The module this program loads reads its clock and draws on its screen,
// and tells the replay of its pictures; the clip plug-in of its frames.
HV_DEFINE_HOST_CLOCK()
HV_DEFINE_HOST_SCREEN()
namespace {

// The size of the last picture, to check the camera window.
int32_t gPictureWidth = 0, gPictureHeight = 0;
void OnPicture(const os::PictureReport* report) {
  if (report != nullptr) {
    gPictureWidth = report->width;
    gPictureHeight = report->height;
  }
  hostapp::OnPicture(report);
}

}  // namespace

HV_DEFINE_HOST_PICTURE_REPORT(OnPicture)
HV_DEFINE_HOST_CLIP_REPORT(hostapp::OnClip)

namespace {

constexpr uint8_t kThreshold = 20;  // the default "Sensitivity" of 60
constexpr int kFrames = 16;         // clip frames the stage benchmarks cycle through

struct Case {
  const char* name;
  const char* clip;
  int32_t windowWidth, windowHeight;
};
const Case kCases[] = {
    {"320x240->320x240", HV_BENCH_CLIP_320, 320, 240},
    {"352x288->352x288", HV_BENCH_CLIP_352, 352, 288},
    {"640x480->320x240", HV_BENCH_CLIP_640, 320, 240},
};

FILE* Discard() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

size_t PictureBytes(const Case& c) { return static_cast<size_t>(c.windowWidth) * c.windowHeight * 2; }
size_t MaskBytes(const Case& c) { return static_cast<size_t>(c.windowWidth) * c.windowHeight; }

size_t FrameBytes(const Case& c) {
  Y4mReader reader;
  char reason[160];
  return reader.Open(c.clip, reason, sizeof reason) ? reader.FrameBytes() : 0;
}

// A directory of its own for a session's registry and system directory.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    path_ = std::filesystem::temp_directory_path(error) / ("hv-replay-bench-" + std::to_string(os::Milliseconds()));
    std::filesystem::create_directories(path_, error);
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The registry and camera list the module reads at load: a 352 x 288
// camera gets the 352 x 288 window, none the 320 x 240 one.
void StoreCamera(const Scratch& scratch, const Case& c) {
  std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n";
  if (c.windowWidth == 352) {
    text +=
        "\"Capture Device Index\"=dword:00000000\n\"Capture Driver Name\"=\"Cam A\"\n"
        "\"PixelFormat\"=dword:00000003\n\"ResolutionX\"=dword:00000160\n\"ResolutionY\"=dword:00000120\n";
  }
  const std::string path = scratch.File("registry.reg");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  os::PutEnvironment(("HV_REGISTRY_FILE=" + path).c_str());
  os::PutEnvironment(("HV_SYSTEM_DIR=" + scratch.File("system")).c_str());
  os::PutEnvironment("HV_CAPTURE=headless");
  os::PutEnvironment("HV_CAPTURE_DRIVERS=Cam A|1.0");
  os::PutEnvironment("HV_DIALOGS=headless");
}

// The real module replaying a clip for as long as it is asked, as kaleido
// replays it, its lines going nowhere.
class Session {
 public:
  explicit Session(const Case& c) : case_(c) {
    StoreCamera(scratch_, c);
    library_ = os::LoadLibraryByPath(HV_BENCH_MODULE);
    auto getAppAPI = library_ != nullptr ? reinterpret_cast<GetAppAPIFn>(os::FindSymbol(library_, "GetAppAPI"))
                                         : nullptr;
    if (getAppAPI == nullptr) return;
    getAppAPI(&api_);
    api_->AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
    api_->AppSavePrevInstance(nullptr);
    api_->AppSaveCmdLine("replay");
    api_->AppSaveCmdShow(1);
    replay_.SetOutput(Discard());
    ok_ = replay_.Prepare(c.clip, "", LONG_MAX / 8) == 0 && replay_.Start(*api_) == 0;
  }
  ~Session() {
    if (ok_) {
      replay_.Stop();
      replay_.Finish();
    }
    if (library_ != nullptr) os::FreeLibrary(library_);
  }
  bool ok() const { return ok_; }
  const Case& which() const { return case_; }
  bool Picture() { return replay_.Step(); }

 private:
  Case case_;
  Scratch scratch_;
  os::LibraryHandle library_ = nullptr;
  HVAppAPI* api_ = nullptr;
  hostapp::Replay replay_;
  bool ok_ = false;
};

// One session at a time, kept from one repetition to the next.
Session* SessionFor(const Case& c) {
  static std::unique_ptr<Session> session;
  if (!session || std::strcmp(session->which().name, c.name) != 0) {
    session.reset();
    session = std::make_unique<Session>(c);
  }
  return session->ok() ? session.get() : nullptr;
}

void Replay(benchmark::State& st, const Case& c) {
  Session* session = SessionFor(c);
  if (session == nullptr) {
    st.SkipWithError("the module cannot replay the clip");
    return;
  }
  // Past the start, when every picture goes through the whole chain.
  for (int i = 0; i < 30; ++i) session->Picture();
  if (gPictureWidth != c.windowWidth || gPictureHeight != c.windowHeight) {
    st.SkipWithError("the pictures are not of the camera window's size");
    return;
  }
  const long before = hostapp::PictureCount();
  for (auto _ : st) {
    if (!session->Picture()) {
      st.SkipWithError("the replay ended");
      break;
    }
  }
  const long pictures = hostapp::PictureCount() - before;
  st.SetItemsProcessed(pictures);
  st.counters["pictures/step"] = benchmark::Counter(static_cast<double>(pictures) /
                                                    static_cast<double>(st.iterations()));
}

void Read(benchmark::State& st, const Case& c) {
  Y4mReader reader;
  char reason[160];
  if (!reader.Open(c.clip, reason, sizeof reason)) {
    st.SkipWithError(reason);
    return;
  }
  for (auto _ : st) {
    const uint8_t* planes = reader.NextFrame();
    benchmark::DoNotOptimize(planes);
  }
}

// The first clip frames as the plug-in reads them.
std::vector<std::vector<uint8_t>> ClipFrames(const Case& c) {
  std::vector<std::vector<uint8_t>> frames;
  Y4mReader reader;
  char reason[160];
  if (!reader.Open(c.clip, reason, sizeof reason)) return frames;
  for (int k = 0; k < kFrames; ++k) {
    const uint8_t* planes = reader.NextFrame();
    if (planes == nullptr) break;
    frames.emplace_back(planes, planes + reader.FrameBytes());
  }
  return frames;
}

void Convert(benchmark::State& st, const Case& c) {
  Y4mReader reader;
  char reason[160];
  const auto frames = ClipFrames(c);
  if (frames.empty() || !reader.Open(c.clip, reason, sizeof reason)) {
    st.SkipWithError("the clip cannot be read");
    return;
  }
  YuvScaler scaler;
  scaler.Prepare(reader.Header().width, reader.Header().height, c.windowWidth, c.windowHeight);
  std::vector<uint8_t> pixels(PictureBytes(c)), intensity(MaskBytes(c));
  VideoFrame frame{1, PF_RGB565, c.windowWidth, c.windowHeight, pixels.data(), intensity.data()};
  size_t k = 0;
  for (auto _ : st) {
    // As in the plug-in, the planes were just read.
    scaler.Convert(frames[k++ % frames.size()].data(), &frame);
    benchmark::ClobberMemory();
  }
}

// The clip's first frames in the window's size and 5-6-5, and the masks
// the vision chain makes of them.
struct Pictures {
  std::vector<std::vector<uint8_t>> pixels, masks;
};
const Pictures& PicturesOf(const Case& c) {
  static std::map<std::string, Pictures> made;
  Pictures& p = made[c.name];
  if (!p.pixels.empty()) return p;
  Y4mReader reader;
  char reason[160];
  if (!reader.Open(c.clip, reason, sizeof reason)) return p;
  YuvScaler scaler;
  scaler.Prepare(reader.Header().width, reader.Header().height, c.windowWidth, c.windowHeight);
  CGrayConverter gray(Luminance);
  CMotionDetector motion(c.windowWidth, c.windowHeight, kThreshold);
  CNoiseFilter noise;
  motion.Start();
  for (const auto& planes : ClipFrames(c)) {
    std::vector<uint8_t> pixels(PictureBytes(c)), mask(MaskBytes(c));
    VideoFrame frame{1, PF_RGB565, c.windowWidth, c.windowHeight, pixels.data(), mask.data()};
    scaler.Convert(planes.data(), &frame);
    gray.OnReceive(&frame);
    motion.OnReceive(&frame);
    noise.Receive(&frame);
    noise.Run();
    p.pixels.push_back(std::move(pixels));
    p.masks.push_back(std::move(mask));
  }
  motion.Close();
  return p;
}

void Vision(benchmark::State& st, const Case& c) {
  const Pictures& p = PicturesOf(c);
  if (p.pixels.empty()) {
    st.SkipWithError("the clip cannot be read");
    return;
  }
  CGrayConverter gray(Luminance);
  auto motion = std::make_unique<CMotionDetector>(c.windowWidth, c.windowHeight, kThreshold);
  CNoiseFilter noise;
  motion->Start();
  std::vector<uint8_t> intensity(MaskBytes(c));
  VideoFrame frame{
      1, PF_RGB565, c.windowWidth, c.windowHeight, const_cast<uint8_t*>(p.pixels[0].data()), intensity.data()};
  size_t k = 0;
  for (auto _ : st) {
    frame.pixels = const_cast<uint8_t*>(p.pixels[k++ % p.pixels.size()].data());
    gray.OnReceive(&frame);
    motion->OnReceive(&frame);
    noise.Receive(&frame);
    noise.Run();
    benchmark::ClobberMemory();
  }
  motion->Close();
}

void Report(benchmark::State& st, const Case& c) {
  const Pictures& p = PicturesOf(c);
  if (p.masks.empty()) {
    st.SkipWithError("the clip cannot be read");
    return;
  }
  size_t k = 0;
  for (auto _ : st) {
    const std::vector<uint8_t>& mask = p.masks[k++ % p.masks.size()];
    std::fprintf(Discard(), "%zu %016llx %zu %d %d %.1f %.1f %d %s\n", k,
                 static_cast<unsigned long long>(hostapp::MaskHash(mask.data(), mask.size())),
                 hostapp::CountMoving(mask.data(), mask.size()), 100, 100, 30.0, 35.0, 0, "-");
  }
}

void Memcpy(benchmark::State& st, size_t bytes) {
  std::vector<uint8_t> source(bytes, 3), target(bytes);
  for (auto _ : st) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

// What each stage must read and write, for its floor.
struct Stage {
  const char* key;
  const char* what;
  size_t (*floor)(const Case& c);  // bytes of the memcpy that moves as much
};
const Stage kStages[] = {
    {"read", "clip read", [](const Case& c) { return FrameBytes(c); }},
    {"convert", "conversion", [](const Case& c) { return (FrameBytes(c) + PictureBytes(c)) / 2; }},
    {"vision", "vision chain", [](const Case& c) { return (PictureBytes(c) + MaskBytes(c)) / 2; }},
    {"report", "report", [](const Case& c) { return MaskBytes(c) / 2; }},
};
size_t RestFloor(const Case& c) { return PictureBytes(c); }

std::string MemcpyName(size_t bytes) { return "memcpy/" + std::to_string(bytes); }

// Collects the medians (CPU time) and prints the table after the usual one.
class StageReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      const size_t cut = name.find("_median");
      if (cut != std::string::npos) name = name.substr(0, cut);
      medians_[name] = r.GetAdjustedCPUTime() * 1e-3;  // us of CPU time, as the machine may be shared
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nMedian CPU time a picture in microseconds, against memcpy of the bytes each stage must read and\n"
        "write (same run; the conversion is whichever the plug-in links)\n");
    for (const Case& c : kCases) {
      const double picture = Get(std::string("replay/") + c.name);
      std::printf("\n%s: %.0f pictures per CPU-second (%.1f us a picture)\n", c.name, picture > 0 ? 1e6 / picture : 0.0,
                  picture);
      std::printf("  %-14s %10s %16s %10s %9s\n", "stage", "us", "floor: memcpy of", "us", "x floor");
      double stages = 0;
      for (const Stage& s : kStages) {
        const double us = Get(std::string(s.key) + "/" + c.name);
        const size_t bytes = s.floor(c);
        const double floor = Get(MemcpyName(bytes));
        stages += us;
        std::printf("  %-14s %10.1f %10zu bytes %10.2f %9.1f\n", s.what, us, bytes, floor,
                    floor > 0 ? us / floor : 0.0);
      }
      const double rest = picture - stages;
      const double floor = Get(MemcpyName(RestFloor(c)));
      std::printf("  %-14s %10.1f %10zu bytes %10.2f %9.1f\n", "the rest", rest, RestFloor(c), floor,
                  floor > 0 ? rest / floor : 0.0);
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
  std::vector<size_t> floors;
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("replay/") + c.name).c_str(), Replay, c);
    benchmark::RegisterBenchmark((std::string("read/") + c.name).c_str(), Read, c);
    benchmark::RegisterBenchmark((std::string("convert/") + c.name).c_str(), Convert, c);
    benchmark::RegisterBenchmark((std::string("vision/") + c.name).c_str(), Vision, c);
    benchmark::RegisterBenchmark((std::string("report/") + c.name).c_str(), Report, c);
    for (const Stage& s : kStages) floors.push_back(s.floor(c));
    floors.push_back(RestFloor(c));
  }
  std::sort(floors.begin(), floors.end());
  floors.erase(std::unique(floors.begin(), floors.end()), floors.end());
  for (size_t bytes : floors) benchmark::RegisterBenchmark(MemcpyName(bytes).c_str(), Memcpy, bytes);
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
  static char rep[] = "--benchmark_repetitions=5";
  static char agg[] = "--benchmark_report_aggregates_only=true";
  static char min[] = "--benchmark_min_time=0.2";
  if (!repetitions) {
    args.push_back(rep);
    args.push_back(agg);
  }
  if (!minTime) args.push_back(min);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  RegisterAll();
  StageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
