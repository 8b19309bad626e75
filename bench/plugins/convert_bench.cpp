// Speed of the plug-ins' 4:2:0 conversion (YuvScaler::Convert), same size
// and scaled, into every screen form, at every level, as ratios to two
// baselines measured in the same run: the floor, a memcpy moving as many
// bytes as the conversion reads and writes together ((planes + frame) / 2
// bytes copied), and the plain per-pixel loop. Where the V4L2 camera's
// conversion is built (YuvConverter::Convert), the same for its YUYV
// pictures (limited range) and the planes of decoded MJPEG pictures (4:2:2
// and 4:2:0, full range).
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
#if defined(HV_BENCH_CAMERA)
#include "v4l2/yuv_picture.h"
#endif

namespace {

// Pictures() and Frames both make this many entries, and the timed loops index them with k %
// kPictures, so the two must stay equal.
constexpr int kPictures = 8;

// Size of the source picture and of the frame it is converted into; the conversion scales when the
// two differ.
struct Size {
  int32_t width, height, outWidth, outHeight;
};
// The order matters: the scaling table in Finalize takes kSizes[0] as the same-size case and
// kSizes[2] as the scaled one, under a heading that names both sizes.
constexpr Size kSizes[] = {{320, 240, 320, 240}, {352, 288, 352, 288}, {640, 480, 320, 240}};
constexpr PixelFormatType kForms[] = {PF_RGB555, PF_RGB565, PF_RGB24};

// These short names become parts of the benchmark names, and the reporter finds its results by the
// same text, so two values must not share a name.
const char* FormName(PixelFormatType f) { return f == PF_RGB555 ? "555" : (f == PF_RGB565 ? "565" : "rgb24"); }
const char* LevelName(YuvLevel l) { return l == kYuvAvx2 ? "avx2" : (l == kYuvSse2 ? "sse2" : "plain"); }
std::string SizeName(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "->" + std::to_string(s.outWidth) + "x" +
         std::to_string(s.outHeight);
}

// Luma plane plus two chroma planes of half the width and height, rounded up so that an odd edge
// still has its chroma sample. For 320 x 240 that is 76800 + 2 * 160 * 120 = 115200 bytes; for 5 x
// 3 it is 15 + 2 * 3 * 2 = 27.
size_t PlaneBytes(const Size& s) {
  return static_cast<size_t>(s.width) * s.height + 2 * static_cast<size_t>((s.width + 1) / 2) * ((s.height + 1) / 2);
}
// Rows are packed without padding: 320 x 240 takes 153600 bytes at two bytes a pixel and 230400 in
// PF_RGB24.
size_t FrameBytes(const Size& s, PixelFormatType f) {
  return static_cast<size_t>(s.outWidth) * s.outHeight * (f == PF_RGB24 ? 3 : 2);
}

// Pictures of a size, planes back to back.
const std::vector<std::vector<uint8_t>>& Pictures(const Size& s) {
  // Kept for the whole run, so the references handed out stay valid while other sizes are added; a
  // std::map does not move its entries. The key leaves out the output size, since the planes
  // depend on the source size alone.
  static std::map<std::string, std::vector<std::vector<uint8_t>>> all;
  auto& pictures = all[std::to_string(s.width) + "x" + std::to_string(s.height)];
  if (pictures.empty()) {
    // A fixed seed for each size gives the same pictures in every run, while the state carries on
    // from picture to picture so that their grain differs.
    uint32_t state = 12345;
    for (int k = 0; k < kPictures; ++k) {
      std::vector<uint8_t> p(PlaneBytes(s));
      const int32_t cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
      auto grain = [&state]() {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The top three
        // bits give 0 to 7, so the grain lies between -4 and 3.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 29) - 4;
      };
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // A ramp from left to right, a three-step texture that k shifts from picture to picture, and
      // grain. At x = 160 of 320 the ramp gives 30 + 90 = 120, to which the texture adds 0, 12 or
      // 24.
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          p[static_cast<size_t>(y) * s.width + x] = clamp(30 + (x * 180) / s.width + ((x / 7 + y / 5 + k) % 3) * 12 +
                                                          grain());
      // U follows the luma directly and V follows U, the layout that PlaneBytes counts and
      // CameraPictures takes apart again.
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

// The output side of a conversion. Each VideoFrame holds bare pointers into pixels and masks, so a
// Frames must outlive every use of its frames, and a copy of it would still point into the
// original's buffers.
struct Frames {
  std::vector<std::vector<uint8_t>> pixels, masks;
  std::vector<VideoFrame> frames;
  Frames(const Size& s, PixelFormatType f) {
    for (int k = 0; k < kPictures; ++k) {
      pixels.emplace_back(FrameBytes(s, f));
      // One mask byte for each output pixel, whatever the screen form.
      masks.emplace_back(static_cast<size_t>(s.outWidth) * s.outHeight);
    }
    for (int k = 0; k < kPictures; ++k)
      frames.push_back(VideoFrame{1, f, s.outWidth, s.outHeight, pixels[k].data(), masks[k].data()});
  }
};

// The floor's copy: `bytes` of each source in turn into a target of its own.
void CopyPictures(benchmark::State& st, const std::vector<std::vector<uint8_t>>& sources, size_t bytes) {
  // As many targets as sources, so the copy cycles through its destinations as the conversion
  // cycles through its frames.
  std::vector<std::vector<uint8_t>> targets(sources.size(), std::vector<uint8_t>(bytes));
  size_t k = 0;
  for (auto _ : st) {
    // Every source must hold at least `bytes` bytes; the callers size them so.
    std::memcpy(targets[k % sources.size()].data(), sources[k % sources.size()].data(), bytes);
    ++k;
    benchmark::ClobberMemory();
  }
  // The rate counts each copied byte once, although memcpy both reads and writes it.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void Floor(benchmark::State& st, Size s, PixelFormatType f) {
  const auto& pictures = Pictures(s);
  Frames out(s, f);
  // A memcpy of n bytes touches 2n, hence the half. For 320 x 240 into 5-6-5 this is (115200 +
  // 153600) / 2 = 134400 bytes.
  const size_t bytes = (PlaneBytes(s) + FrameBytes(s, f)) / 2;
  // Copies of the pictures long enough for the floor's copy.
  std::vector<std::vector<uint8_t>> sources;
  for (const auto& p : pictures) {
    std::vector<uint8_t> source(p);
    // This can lengthen or shorten the copy: 115200 bytes of planes grow to 134400 with zeros at
    // the same size, while the 460800 bytes of a 640 x 480 picture are cut to 307200 for a 320 x
    // 240 frame in 5-6-5.
    source.resize(bytes);
    sources.push_back(std::move(source));
  }
  CopyPictures(st, sources, bytes);
}

void Convert(benchmark::State& st, Size s, PixelFormatType f, YuvLevel level) {
  // Run only if the level asked for is the one SetYuvLevel returns; otherwise another level's time
  // would be filed under this name. A run skipped with an error is left out of the reporter's
  // medians.
  if (SetYuvLevel(level) != level) {
    st.SkipWithError("level not supported here");
    return;
  }
  // Pictures, frames and scaler are all made before the loop, so none of that is timed.
  const auto& pictures = Pictures(s);
  Frames out(s, f);
  YuvScaler scaler;
  if (!scaler.Prepare(s.width, s.height, s.outWidth, s.outHeight)) {
    st.SkipWithError("no memory");
    return;
  }
  size_t k = 0;
  for (auto _ : st) {
    // Picture and frame share an index, so each picture goes into the same frame each time round.
    scaler.Convert(pictures[k % kPictures].data(), &out.frames[k % kPictures]);
    ++k;
    benchmark::ClobberMemory();
  }
  // Puts back the best level this machine supports, not the level that was set on entry.
  SetYuvLevel(SupportedYuvLevel());
}

// Registration and the reporter both build their names here, for example
// "convert/640x480->320x240/565" with "/avx2" added. A name that differs between them raises no
// error: the lookup just yields 0.
std::string Key(const char* what, const Size& s, PixelFormatType f) {
  return std::string(what) + "/" + SizeName(s) + "/" + FormName(f);
}

#if defined(HV_BENCH_CAMERA)
// The camera's pictures: YUYV, or planes with chroma of half the width and
// the full height (4:2:2) or half the height (4:2:0).
enum class Camera { kYuyv, kPlanes422, kPlanes420 };
struct CameraCase {
  Camera camera;
  Size size;
};
constexpr CameraCase kCameraCases[] = {
    {Camera::kYuyv, {320, 240, 320, 240}},      {Camera::kYuyv, {640, 480, 320, 240}},
    {Camera::kYuyv, {352, 288, 352, 288}},      {Camera::kPlanes422, {320, 240, 320, 240}},
    {Camera::kPlanes422, {640, 480, 320, 240}}, {Camera::kPlanes420, {320, 240, 320, 240}},
};

const char* CameraName(Camera c) {
  return c == Camera::kYuyv ? "yuyv" : (c == Camera::kPlanes422 ? "planes422" : "planes420");
}
// YUYV carries chroma on every row, so it counts as full height along with 4:2:2; only 4:2:0
// halves it, rounding up.
int32_t ChromaHeight(const CameraCase& c) {
  return c.camera == Camera::kPlanes420 ? (c.size.height + 1) / 2 : c.size.height;
}
// For 320 x 240, YUYV and 4:2:2 both come to 153600 bytes and 4:2:0 to 115200.
size_t CameraBytes(const CameraCase& c) {
  const Size& s = c.size;
  if (c.camera == Camera::kYuyv) return static_cast<size_t>(s.width) * s.height * 2;
  return static_cast<size_t>(s.width) * s.height + 2 * static_cast<size_t>((s.width + 1) / 2) * ChromaHeight(c);
}
std::string CameraKey(const CameraCase& c, PixelFormatType f) {
  return std::string("camera/") + CameraName(c.camera) + "/" + SizeName(c.size) + "/" + FormName(f);
}

// The content of Pictures() laid out as the camera's: chroma sample (x, y)
// of the 4:2:0 planes serves pixels (2x.., 2y..).
const std::vector<std::vector<uint8_t>>& CameraPictures(const CameraCase& c) {
  static std::map<std::string, std::vector<std::vector<uint8_t>>> all;
  const Size& s = c.size;
  // The layout belongs in the key, because one size is stored differently for each kind of camera.
  auto& pictures = all[std::string(CameraName(c.camera)) + std::to_string(s.width) + "x" + std::to_string(s.height)];
  if (!pictures.empty()) return pictures;
  const int32_t cw = (s.width + 1) / 2, ch = ChromaHeight(c);
  for (const std::vector<uint8_t>& p : Pictures(s)) {
    const uint8_t* y = p.data();
    const uint8_t* u = y + static_cast<size_t>(s.width) * s.height;
    // The source is always the 4:2:0 picture, so V is found with the halved height here and not
    // with ch, which is the chroma height of the output.
    const uint8_t* v = u + static_cast<size_t>(cw) * ((s.height + 1) / 2);
    std::vector<uint8_t> out(CameraBytes(c));
    for (int32_t row = 0; row < s.height; ++row) {
      for (int32_t x = 0; x < s.width; ++x) {
        const size_t at = static_cast<size_t>(row) * s.width + x;
        // The pixel at x = 5, row 3 of a 320-wide picture uses sample 1 * 160 + 2 = 162.
        const size_t chroma = static_cast<size_t>(row / 2) * cw + x / 2;
        if (c.camera == Camera::kYuyv) {
          out[2 * at] = y[at];
          // Even pixels carry U and odd ones V, giving the byte order Y U Y V. Both pixels of a
          // pair have the same x / 2, so their U and V come from one chroma position.
          out[2 * at + 1] = (x % 2 == 0 ? u : v)[chroma];
        } else {
          out[at] = y[at];
        }
      }
    }
    if (c.camera != Camera::kYuyv) {
      uint8_t* ou = out.data() + static_cast<size_t>(s.width) * s.height;
      uint8_t* ov = ou + static_cast<size_t>(cw) * ch;
      for (int32_t row = 0; row < ch; ++row) {
        // For 4:2:2 each chroma row is written twice: rows 6 and 7 both come from source row 3.
        const int32_t from = c.camera == Camera::kPlanes420 ? row : row / 2;
        std::memcpy(ou + static_cast<size_t>(row) * cw, u + static_cast<size_t>(from) * cw, cw);
        std::memcpy(ov + static_cast<size_t>(row) * cw, v + static_cast<size_t>(from) * cw, cw);
      }
    }
    pictures.push_back(std::move(out));
  }
  return pictures;
}

void CameraFloor(benchmark::State& st, CameraCase c, PixelFormatType f) {
  const size_t bytes = (CameraBytes(c) + FrameBytes(c.size, f)) / 2;
  // Filled with a constant, since only the number of bytes matters to a memcpy; no camera pictures
  // need to be made for the floor.
  std::vector<std::vector<uint8_t>> sources(kPictures, std::vector<uint8_t>(bytes, 77));
  CopyPictures(st, sources, bytes);
}

void CameraConvert(benchmark::State& st, CameraCase c, PixelFormatType f, YuvLevel level) {
  if (SetYuvLevel(level) != level) {
    st.SkipWithError("level not supported here");
    return;
  }
  const Size& s = c.size;
  const auto& pictures = CameraPictures(c);
  Frames out(s, f);
  const int32_t cw = (s.width + 1) / 2, ch = ChromaHeight(c);
  v4l2video::YuvConverter converter;
  if (!converter.Prepare(s.width, s.height, cw, ch, f, s.outWidth, s.outHeight)) {
    st.SkipWithError("no memory");
    return;
  }
  // These only point into the pictures, which the static cache in CameraPictures keeps alive. They
  // are built ahead of the loop to stay out of the timing.
  std::vector<v4l2video::YuvPlanes> planes;
  for (const auto& p : pictures) {
    if (c.camera == Camera::kYuyv) {
      planes.push_back(v4l2video::YuyvPlanes(p.data(), 2 * s.width));
    } else {
      const uint8_t* u = p.data() + static_cast<size_t>(s.width) * s.height;
      // V starts cw * ch bytes after U, so ch must be the same chroma height that CameraPictures
      // used to lay out the planes.
      planes.push_back(v4l2video::YuvPlanes{p.data(), 1, s.width, u, u + static_cast<size_t>(cw) * ch, 1, cw});
    }
  }
  const v4l2video::YuvRange range = c.camera == Camera::kYuyv ? v4l2video::YuvRange::kLimited
                                                              : v4l2video::YuvRange::kFull;
  size_t k = 0;
  for (auto _ : st) {
    converter.Convert(planes[k % kPictures], range, &out.frames[k % kPictures]);
    ++k;
    benchmark::ClobberMemory();
  }
  SetYuvLevel(SupportedYuvLevel());
}
#endif

// Collects the medians and prints the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Of the aggregates only the median is kept. Plain runs pass as well, so a single
      // repetition, which has no median, still fills the tables.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      // The library adds "_median" to the aggregate's name; cutting it off leaves the registered
      // name that Get is asked for.
      const size_t cut = name.find("_median");
      if (cut != std::string::npos) name = name.substr(0, cut);
      // The factor holds only while the benchmarks are registered with the default time unit of
      // nanoseconds.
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
          // Zero means there is no result, because the level is not supported here or was filtered
          // out, and its column is omitted. With floor 10, plain 200 and t 20 the column shows
          // 2.00x floor and 0.100 of plain.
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
        // Both cases write a 320 x 240 frame, so the ratio shows what reading a source of four
        // times the pixels and scaling it adds.
        const double same = Get(Key("convert", kSizes[0], f) + "/" + LevelName(l));
        const double scaled = Get(Key("convert", kSizes[2], f) + "/" + LevelName(l));
        if (same > 0 && scaled > 0) std::printf(" | %s %.2fx", LevelName(l), scaled / same);
      }
      std::printf("\n");
    }
#if defined(HV_BENCH_CAMERA)
    std::printf("\nThe camera's conversion (YUYV limited range, MJPEG planes full range)\n");
    for (const CameraCase& c : kCameraCases) {
      for (PixelFormatType f : kForms) {
        const std::string key = CameraKey(c, f);
        const double floor = Get("floor/" + key);
        const double plain = Get(key + "/plain");
        if (plain <= 0) continue;  // not run (filtered out)
        std::printf("%-9s %-18s %-5s floor %6.1f | plain %7.1f (%5.1fx floor)", CameraName(c.camera),
                    SizeName(c.size).c_str(), FormName(f), floor, plain, plain / floor);
        for (YuvLevel l : {kYuvSse2, kYuvAvx2}) {
          const double t = Get(key + "/" + LevelName(l));
          if (t > 0) std::printf(" | %s %6.1f (%4.2fx floor, %5.3f of plain)", LevelName(l), t, t / floor, t / plain);
        }
        std::printf("\n");
      }
    }
#endif
  }

 private:
  // Returns 0.0 for a name without a result, which callers test for before printing a level's
  // column.
  double Get(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }
  // Median CPU time in microseconds by registered name; a later result of the same name replaces
  // the earlier one.
  std::map<std::string, double> medians_;
};

void RegisterAll() {
  for (const Size& s : kSizes) {
    for (PixelFormatType f : kForms) {
      benchmark::RegisterBenchmark(Key("floor", s, f).c_str(), Floor, s, f);
      for (YuvLevel l : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
        // This relies on the levels being ordered from plain upwards. Levels left out here have no
        // entry in the medians, so the tables skip them.
        if (l > SupportedYuvLevel()) continue;
        benchmark::RegisterBenchmark((Key("convert", s, f) + "/" + LevelName(l)).c_str(), Convert, s, f, l);
      }
    }
  }
#if defined(HV_BENCH_CAMERA)
  for (const CameraCase& c : kCameraCases) {
    for (PixelFormatType f : kForms) {
      // The floor's name is "floor/" before the whole camera key, as Finalize looks it up.
      benchmark::RegisterBenchmark(("floor/" + CameraKey(c, f)).c_str(), CameraFloor, c, f);
      for (YuvLevel l : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
        if (l > SupportedYuvLevel()) continue;
        benchmark::RegisterBenchmark((CameraKey(c, f) + "/" + LevelName(l)).c_str(), CameraConvert, c, f, l);
      }
    }
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Medians of several repetitions unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool repetitions = false, minTime = false;
  for (int i = 1; i < argc; ++i) {
    // Comparing only the first 23 characters, the length of the flag's name, lets any value after
    // it match, as in "--benchmark_repetitions=5".
    repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    minTime |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
  }
  // Writable arrays, because the argument list holds char* and a string literal does not convert
  // to that.
  static char rep[] = "--benchmark_repetitions=9";
  static char agg[] = "--benchmark_report_aggregates_only=true";
  static char min[] = "--benchmark_min_time=0.05";
  // Showing aggregates only goes with the default repetitions; a caller who sets the number also
  // sees the single runs unless asking otherwise.
  if (!repetitions) {
    args.push_back(rep);
    args.push_back(agg);
  }
  if (!minTime) args.push_back(min);
  // Counted before the closing null is added, so that n leaves it out, as argc does for argv.
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Initialize takes the library's flags out of the list and must come before the run for them to
  // count; RegisterAll must also come first, or there would be nothing to run.
  benchmark::Initialize(&n, args.data());
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
