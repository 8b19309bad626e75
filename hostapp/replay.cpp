#include "replay.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "clip/y4m_reader.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "run_end.h"
#include "video/pixel_format.h"

namespace hostapp {
namespace {

using os::headless::FakeClock;

// A fixed start, so that every replay sees the same times.
constexpr uint32_t kStartMs = 1000;
constexpr int64_t kStartSeconds = 1797500000;
// Passes per clip frame: a frame takes three passes from the device to the screen.
constexpr int kPassesPerFrame = 3;

long gPictures = 0;
bool gReplaying = false;
std::string gDump;
Y4mHeader gHeader;
long gLimit = 0;

uint64_t Fnv1a64(const uint8_t* bytes, size_t length) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

const char* FormatName(int32_t format) {
  switch (format) {
    case PF_RGB555: return "rgb555";
    case PF_RGB565: return "rgb565";
    case PF_RGB24: return "rgb24";
    default: return "unknown";
  }
}

void Write(const std::string& path, const void* header, size_t headerLength, const uint8_t* bytes, size_t length) {
  const std::string temporary = path + ".part";
  if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
    const bool ok = std::fwrite(header, 1, headerLength, f) == headerLength && std::fwrite(bytes, 1, length, f) == length;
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
  if (!gReplaying || report == nullptr || gPictures > gLimit) return;
  const os::PictureReport& r = *report;
  const size_t bytes = r.width > 0 && r.height > 0 && r.mask != nullptr
                           ? static_cast<size_t>(r.width) * static_cast<size_t>(r.height)
                           : 0;
  size_t moving = 0;
  for (size_t i = 0; i < bytes; ++i) moving += r.mask[i] == 0xFF;
  char sound[16] = "-";
  if (r.soundIndex >= 0) std::snprintf(sound, sizeof sound, "%d", r.soundIndex);
  std::printf("%ld %016" PRIx64 " %zu %d %d %.1f %.1f %d %s\n", gPictures, Fnv1a64(r.mask, bytes), moving,
              static_cast<int>(r.x), static_cast<int>(r.y), r.vx, r.vy, r.motionPercent, sound);
  if (!gDump.empty() && bytes > 0 && r.pixels != nullptr) Dump(gPictures, r);
}

long PictureCount() { return gPictures; }

bool MakeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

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
  gLimit = pictures > 0 ? pictures : static_cast<long>(reader.FrameCount());
  if (gLimit <= 0) {
    std::fprintf(stderr, "kaleido: %s: the clip cannot be read\n", clip.c_str());
    return 1;
  }
  if (!dump.empty() && !MakeDirectory(dump)) {
    std::fprintf(stderr, "kaleido: cannot create %s\n", dump.c_str());
    return 2;
  }
  gDump = dump;
  os::PutEnvironment(("HV_CLIP_FILE=" + path).c_str());
  os::SelectScreen("headless");
  FakeClock::Install();
  FakeClock::SetMilliseconds(kStartMs);
  FakeClock::SetCalendarSeconds(kStartSeconds);
  return 0;
}

int Replay::Run(HVAppAPI& api) {
  const uint32_t wallStart = os::PlatformClock().milliseconds();
  const int64_t logBefore = ErrorLogSize();
  if (api.AppInitialize(1, 0) == 0) {
    api.AppReportError();
    std::fprintf(stderr, "kaleido: the saver could not start%s\n", ErrorLogNote(logBefore, false).c_str());
    return 1;
  }
  gReplaying = true;
  const long before = gPictures;
  bool failed = false;
  // Every clip frame: the passes that carry it to the screen, then the
  // clock moves on to the next frame's time.
  for (uint64_t frame = 1; gPictures - before < gLimit && !failed && !StopRequested() &&
                           frame <= static_cast<uint64_t>(gLimit) * 4; ++frame) {
    for (int pass = 0; pass < kPassesPerFrame && !failed; ++pass) {
      while (api.AppWinMessageAvailable() != 0) api.AppDispatchWinMessage();
      failed = api.AppMainLoop() == 0;
    }
    const uint64_t ms = frame * 1000u * gHeader.rateDenominator / gHeader.rateNumerator;
    FakeClock::SetMilliseconds(kStartMs + static_cast<uint32_t>(ms));
    FakeClock::SetCalendarSeconds(kStartSeconds + static_cast<int64_t>(ms / 1000));
  }
  gReplaying = false;
  api.AppTerminate(0);
  api.AppReportError();
  const double seconds = (os::PlatformClock().milliseconds() - wallStart) / 1000.0;
  const long pictures = gPictures - before;
  std::fflush(stdout);
  std::fprintf(stderr, "kaleido: replay: %ld pictures in %.2f s of wall time: %.1f pictures per second\n", pictures,
               seconds, seconds > 0 ? pictures / seconds : 0.0);
  if (failed) {
    std::fprintf(stderr, "kaleido: a pass of the saver failed%s\n", ErrorLogNote(logBefore, true).c_str());
    return 1;
  }
  return 0;
}

}  // namespace hostapp
