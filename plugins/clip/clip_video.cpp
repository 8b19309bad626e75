// HV_ClipVideo: a YUV4MPEG2 clip played as a camera, so that people can try
// the saver and tests can drive it with real recorded motion. It takes the
// device only when a clip is configured ($HV_CLIP_FILE, else the value
// "File" of HKEY_LOCAL_MACHINE\SOFTWARE\Halvard\Clip Video) and valid; it scales
// and converts every frame to what the format block asks, loops at the end
// and paces frames by the clip's own rate, telling the host when the next
// one is due. A clip file cut short while it plays (or that cannot be read)
// stops the device with kVideoErrorStopped.
// A host that exports HVHostClipReport hears of every frame handed out.
#include <cstdio>
#include <cstring>

#include "clip/clip_report.h"
#include "clip/y4m_reader.h"
#include "common/frame_pool.h"
#include "common/owned_buffer.h"
#include "common/pixel_writer.h"
#include "common/plugin_skeleton.h"
#include "common/yuv_convert.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/libraries.h"
#include "os/wake.h"
#include "settings/registry_key.h"
#include "video/video_device_api.h"

namespace {

struct ClipDevice {
  Y4mReader reader;
  FramePool pool;
  YuvScaler scaler;
  char path[kMaxClipPath + 2] = "";
  bool started = false;
  bool stopped = false;  // the clip cannot go on: a camera that stopped sending pictures
  uint32_t startMs = 0;
  uint64_t delivered = 0;  // frames handed out since startMs
};

// A clip's path with room for one character more than is taken, so that a
// longer one shows as such instead of being cut to another file's name.
struct ClipPath {
  char text[kMaxClipPath + 2];
};

// Says once per process, clip and reason why a clip is not played (or stopped).
void Refuse(const char* path, const char* reason) {
  char text[kMaxClipPath + 2 + 160 + 2];
  std::snprintf(text, sizeof text, "%s: %s", path, reason);
  SayOnce("HV_ClipVideo", nullptr, text);
}

// The configured clip ($HV_CLIP_FILE, else the registry), or false when
// none is or its path is longer than the plug-in takes (said on stderr).
bool ConfiguredClip(ClipPath* path) {
  char* text = path->text;
  const size_t size = sizeof path->text;
  bool named = os::GetEnvironment("HV_CLIP_FILE", text, size) && text[0] != '\0';
  if (!named) {
    CRegistryKey key;
    key.SetPath("SOFTWARE\\Halvard\\Clip Video");
    named = key.ReadString("File", "", text, static_cast<uint16_t>(size)) != 0 && text[0] != '\0';
    if (!named) {
      // A value that does not fit even this buffer: look again with room
      // for the longest value, only to tell it apart from none.
      const OwnedBuffer<char> large = NewBuffer<char>(0xFFFF);
      if (large != nullptr && key.ReadString("File", "", large.get(), 0xFFFF) != 0 &&
          std::strlen(large.get()) > kMaxClipPath) {
        std::snprintf(text, size, "%s", large.get());
        named = true;
      }
    }
  }
  if (!named) return false;
  if (std::strlen(text) > kMaxClipPath) {
    // Shown cut, as what it is.
    std::memcpy(text + kMaxClipPath - 3, "...", 4);
    char reason[80];
    std::snprintf(reason, sizeof reason, "the clip's path is longer than %u characters",
                  static_cast<unsigned>(kMaxClipPath));
    Refuse(text, reason);
    return false;
  }
  return true;
}

// The main program's HVHostClipReport, looked up once; null when it has none.
ClipReportFn HostClipReport() {
  static bool resolved = false;
  static ClipReportFn host = nullptr;
  if (!resolved) {
    resolved = true;
    void* symbol = os::FindMainProgramSymbol("HVHostClipReport");
    if (symbol != nullptr && os::ModuleOf(symbol) != os::ThisModule()) host = reinterpret_cast<ClipReportFn>(symbol);
  }
  return host;
}

void Report(const ClipDevice& device, const char* stopped) {
  if (ClipReportFn report = HostClipReport()) {
    const ClipReport clip{device.path, device.reader.FrameIndex(), stopped};
    report(&clip);
  }
}

// Milliseconds at which frame n of the clip is due after the start.
uint64_t DueMs(const Y4mHeader& h, uint64_t n) { return n * 1000u * h.rateDenominator / h.rateNumerator; }

// A time to say to the host, in the 32 bits it takes.
uint32_t SaidMs(uint64_t ms) { return ms < 0xFFFFFFFFu ? static_cast<uint32_t>(ms) : 0xFFFFFFFFu; }

int32_t Probe(uint16_t, const VideoFormatBlock*) {
  ClipPath path;
  if (!ConfiguredClip(&path)) return 0;
  Y4mReader reader;
  char reason[160];
  if (!reader.Open(path.text, reason, sizeof reason)) {
    Refuse(path.text, reason);
    return 0;
  }
  return 1;
}

int32_t Open(ClipDevice* device, HINSTANCE, uint16_t) {
  ClipPath path;
  if (!ConfiguredClip(&path)) return kVideoErrorOpen;
  char reason[160];
  if (!device->reader.Open(path.text, reason, sizeof reason)) {
    Refuse(path.text, reason);
    return kVideoErrorOpen;
  }
  std::snprintf(device->path, sizeof device->path, "%s", path.text);
  return kVideoOk;
}

// Every start makes the frames and the scaler afresh for its block, in
// place of an earlier start's.
int32_t Start(ClipDevice* device, const VideoFormatBlock& format) {
  const Y4mHeader& h = device->reader.Header();
  if (!device->reader.AllocateFrame() ||
      !device->pool.Allocate(static_cast<PixelFormatType>(format.outputFormat), format.outputWidth,
                             format.outputHeight) ||
      !device->scaler.Prepare(h.width, h.height, format.outputWidth, format.outputHeight))
    return kVideoErrorMemory;
  device->startMs = os::Milliseconds();
  device->delivered = 0;
  return kVideoOk;
}

int32_t IsFrameReady(ClipDevice* device, int32_t* ready) {
  if (device->stopped) return kVideoErrorStopped;
  if (!device->started) return kVideoOk;
  const Y4mHeader& h = device->reader.Header();
  // The host hears when to ask again (os/wake.h): when the next frame is
  // due, or, while the saver holds every frame, a frame's time from now at
  // the latest (frames come back through passes the host runs anyway).
  if (device->pool.Free() == nullptr) {
    os::WorkDueIn(SaidMs(DueMs(h, 1)));
    return kVideoOk;
  }
  const uint32_t elapsed = os::Milliseconds() - device->startMs;
  const uint64_t due = DueMs(h, device->delivered);
  *ready = elapsed >= due;
  if (*ready == 0) os::WorkDueIn(SaidMs(due - elapsed));
  return kVideoOk;
}

int32_t GetFrame(ClipDevice* device, VideoFrame** frame) {
  VideoFrame* free = device->started && !device->stopped ? device->pool.Free() : nullptr;
  if (free == nullptr) return kVideoErrorStopped;
  const uint8_t* planes = device->reader.NextFrame();
  if (planes == nullptr) {
    // Cut short, unreadable: the clip has ended for good, as a camera that
    // stopped sending pictures.
    device->stopped = true;
    Refuse(device->path, device->reader.Failure());
    Report(*device, device->reader.Failure());
    return kVideoErrorStopped;
  }
  device->scaler.Convert(planes, free);
  Report(*device, nullptr);
  // Pace by the clip's rate; when far behind (the host paused), start the
  // rhythm again from now rather than rushing to catch up.
  const Y4mHeader& h = device->reader.Header();
  ++device->delivered;
  const uint32_t elapsed = os::Milliseconds() - device->startMs;
  if (elapsed > DueMs(h, device->delivered) + 1000u) {
    device->startMs = os::Milliseconds();
    device->delivered = 0;
  }
  *frame = free;
  return kVideoOk;
}

constexpr DeviceOperations<ClipDevice> kClipDevice = {
    .probe = Probe,
    .open = Open,
    .start = Start,
    .isFrameReady = IsFrameReady,
    .getFrame = GetFrame,
    .stop = nullptr,
    .close = nullptr,
};

}  // namespace

HV_VIDEO_PLUGIN_ENTRY((VideoPluginTable<ClipDevice, kClipDevice>()))
