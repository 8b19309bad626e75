#include "replay.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "clip/y4m_reader.h"
#include "mask_report.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "pipeline/pixel_format.h"
#include "run_end.h"

namespace hostapp {
namespace {

using os::headless::FakeClock;

// A fixed start, so that every replay sees the same times.
constexpr uint32_t kStartMs = 1000;
constexpr int64_t kStartSeconds = 1797500000;
// Passes per clip frame: a frame takes three passes from the device to the screen.
constexpr int kPassesPerFrame = 3;
// Clip frames whose passes still run once the clip has stopped, for the
// pictures of the frames already handed out.
constexpr int kFramesAfterStop = 2;

FILE* gOut = nullptr;  // standard output unless told
long gPictures = 0;
long gBefore = 0;  // pictures before the replay started
bool gReplaying = false;
std::string gDump;
Y4mHeader gHeader;
long gLimit = 0;
// One playing of the clip (no number of pictures asked).
bool gWholeClip = false;

// What the clip plug-in said of the replay's clip.
std::string gClipPath;
long gClipFrames = 0;       // frames handed out
long gPlayedThrough = 0;    // the clip started again after this many frames, before its end
std::string gClipStopped;   // why the clip stopped for good
bool gOtherDevice = false;  // a picture came before any frame of the clip

const char* FormatName(int32_t format) {
  switch (format) {
    case PF_RGB555:
      return "rgb555";
    case PF_RGB565:
      return "rgb565";
    case PF_RGB24:
      return "rgb24";
    default:
      return "unknown";
  }
}

void Write(const std::string& path, const void* header, size_t headerLength, const uint8_t* bytes, size_t length) {
  const std::string temporary = path + ".part";
  if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
    const bool ok = std::fwrite(header, 1, headerLength, f) == headerLength &&
                    std::fwrite(bytes, 1, length, f) == length;
    if (std::fclose(f) == 0 && ok) {
      std::error_code error;
      std::filesystem::rename(temporary, path, error);
      if (!error) return;
    }
  }
  std::fprintf(stderr, "kaleido: cannot write %s\n", path.c_str());
}

void Dump(long picture, const os::PictureReport& r) {
  const size_t pixels = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  char name[128];
  std::snprintf(name, sizeof name, "picture-%05ld-%s-%dx%d.raw", picture, FormatName(r.format), r.width, r.height);
  Write((std::filesystem::path(gDump) / name).string(), "", 0, r.pixels,
        BytesForPixels(static_cast<uint32_t>(pixels), GetBitsPerPixel(static_cast<PixelFormatType>(r.format))));
  std::snprintf(name, sizeof name, "mask-%05ld.pgm", picture);
  char header[64];
  const int n = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", r.width, r.height);
  Write((std::filesystem::path(gDump) / name).string(), header, static_cast<size_t>(n), r.mask, pixels);
}

}  // namespace

void OnPicture(const os::PictureReport* report) {
  ++gPictures;
  if (!gReplaying || report == nullptr || gPictures - gBefore > gLimit) return;
  // Only pictures of the clip are the replay's.
  if (gClipFrames == 0) {
    gOtherDevice = true;
    return;
  }
  const os::PictureReport& r = *report;
  const size_t bytes = r.width > 0 && r.height > 0 && r.mask != nullptr
                           ? static_cast<size_t>(r.width) * static_cast<size_t>(r.height)
                           : 0;
  char sound[16] = "-";
  if (r.soundIndex >= 0) std::snprintf(sound, sizeof sound, "%d", r.soundIndex);
  std::fprintf(gOut != nullptr ? gOut : stdout, "%ld %016" PRIx64 " %zu %d %d %.1f %.1f %d %s\n", gPictures - gBefore,
               MaskHash(r.mask, bytes), CountMoving(r.mask, bytes), static_cast<int>(r.x), static_cast<int>(r.y), r.vx,
               r.vy, r.motionPercent, sound);
  if (!gDump.empty() && bytes > 0 && r.pixels != nullptr) Dump(gPictures - gBefore, r);
}

void OnClip(const ClipReport* report) {
  if (!gReplaying || report == nullptr || report->path == nullptr || gClipPath != report->path) return;
  if (report->stopped != nullptr) {
    gClipStopped = report->stopped;
    return;
  }
  // The clip starts again before the frames it was counted to have: a
  // frame the reader cannot take (a damaged frame line, say) ended it
  // early. Its playing is what the replay shows.
  if (report->frameIndex == 0 && gClipFrames > 0 && gWholeClip && gClipFrames < gLimit && gPlayedThrough == 0) {
    gPlayedThrough = gClipFrames;
    gLimit = gClipFrames;
  }
  ++gClipFrames;
}

long PictureCount() { return gPictures; }

bool MakeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

void Replay::SetOutput(FILE* out) { gOut = out; }

bool Replay::Stopped() const { return stopped_ || StopRequested(); }

int Replay::Prepare(const std::string& clip, const std::string& dump, long pictures) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(clip, error).string();
  Y4mReader reader;
  char reason[160];
  // The clip plug-in takes paths of up to kMaxClipPath characters.
  if (!error && path.size() > kMaxClipPath)
    std::snprintf(reason, sizeof reason, "the clip's path is longer than %u characters",
                  static_cast<unsigned>(kMaxClipPath));
  if (error || path.size() > kMaxClipPath || !reader.Open(path.c_str(), reason, sizeof reason)) {
    std::fprintf(stderr, "kaleido: %s: %s\n", clip.c_str(), error ? "no such clip" : reason);
    return 1;
  }
  gHeader = reader.Header();
  // One playing of the clip, unless a number of pictures was asked.
  gWholeClip = pictures <= 0;
  gLimit = gWholeClip ? static_cast<long>(reader.FrameCount()) : pictures;
  if (gLimit <= 0) {
    std::fprintf(stderr, "kaleido: %s: %s\n", clip.c_str(), "the clip cannot be read");
    return 1;
  }
  if (!dump.empty() && !MakeDirectory(dump)) {
    std::fprintf(stderr, "kaleido: cannot create %s\n", dump.c_str());
    return 2;
  }
  gDump = dump;
  clip_ = clip;
  gClipPath = path;
  os::PutEnvironment(("HV_CLIP_FILE=" + path).c_str());
  os::SelectScreen("headless");
  FakeClock::Install();
  FakeClock::SetMilliseconds(kStartMs);
  FakeClock::SetCalendarSeconds(kStartSeconds);
  return 0;
}

int Replay::Run(HVAppAPI& api) {
  if (int code = Start(api)) return code;
  while (Step()) {
  }
  return Finish();
}

int Replay::Start(HVAppAPI& api) {
  api_ = &api;
  wallStart_ = os::PlatformClock().milliseconds();
  logBefore_ = ErrorLogSize();
  if (api.AppInitialize(1, 0) == 0) {
    api.AppReportError();
    std::fprintf(stderr, "kaleido: the saver could not start%s\n", ErrorLogNote(logBefore_, false).c_str());
    return 1;
  }
  gReplaying = true;
  gBefore = gPictures;
  gClipFrames = gPlayedThrough = 0;
  gClipStopped.clear();
  gOtherDevice = false;
  frame_ = 0;
  failed_ = false;
  afterStop_ = 0;
  stopped_ = false;
  return 0;
}

bool Replay::Step() {
  // Every clip frame: the passes that carry it to the screen, then the
  // clock moves on to the next frame's time.
  if (gPictures - gBefore >= gLimit || failed_ || gOtherDevice || Stopped() ||
      frame_ >= static_cast<uint64_t>(gLimit) * 4)
    return false;
  // Once the clip has stopped, only the frames already handed out are to come.
  if (!gClipStopped.empty() && (gPictures - gBefore >= gClipFrames || afterStop_++ >= kFramesAfterStop)) return false;
  ++frame_;
  HVAppAPI& api = *api_;
  for (int pass = 0; pass < kPassesPerFrame && !failed_; ++pass) {
    while (api.AppWinMessageAvailable() != 0) api.AppDispatchWinMessage();
    failed_ = api.AppMainLoop() == 0;
  }
  const uint64_t ms = frame_ * 1000u * gHeader.rateDenominator / gHeader.rateNumerator;
  FakeClock::SetMilliseconds(kStartMs + static_cast<uint32_t>(ms));
  FakeClock::SetCalendarSeconds(kStartSeconds + static_cast<int64_t>(ms / 1000));
  return true;
}

int Replay::Finish() {
  HVAppAPI& api = *api_;
  gReplaying = false;
  api.AppTerminate(0);
  api.AppReportError();
  const double seconds = (os::PlatformClock().milliseconds() - wallStart_) / 1000.0;
  const long pictures = gOtherDevice ? 0 : gPictures - gBefore < gLimit ? gPictures - gBefore : gLimit;
  std::fflush(gOut != nullptr ? gOut : stdout);
  std::fprintf(stderr, "kaleido: replay: %ld pictures in %.2f s of wall time: %.1f pictures per second\n", pictures,
               seconds, seconds > 0 ? pictures / seconds : 0.0);
  if (failed_) {
    std::fprintf(stderr, "kaleido: a pass of the saver failed%s\n", ErrorLogNote(logBefore_, true).c_str());
    return 1;
  }
  const char* clip = clip_.c_str();
  if (gOtherDevice || (gClipFrames == 0 && !Stopped())) {
    std::fprintf(stderr,
                 gOtherDevice ? "kaleido: %s: the clip was not played: the clip plug-in HV_ClipVideo could not be "
                                "loaded or did not take the clip, and the saver ran on another device\n"
                              : "kaleido: %s: the clip was not played: the clip plug-in HV_ClipVideo could not be "
                                "loaded or did not take the clip, and no picture came\n",
                 clip);
    return 1;
  }
  if (pictures < gLimit && !Stopped()) {
    if (!gClipStopped.empty()) {
      std::fprintf(stderr, "kaleido: %s: the replay ended after %ld of its %ld pictures: the clip stopped: %s\n", clip,
                   pictures, gLimit, gClipStopped.c_str());
    } else {
      std::fprintf(stderr,
                   "kaleido: %s: the replay ended after %ld of its %ld pictures: the saver showed no more "
                   "of the %ld clip frames it was given\n",
                   clip, pictures, gLimit, gClipFrames);
    }
    return 1;
  }
  if (gPlayedThrough > 0)
    std::fprintf(stderr, "kaleido: %s: frame %ld of the clip cannot be read as a frame: the clip was played up to it\n",
                 clip, gPlayedThrough + 1);
  return 0;
}

}  // namespace hostapp
