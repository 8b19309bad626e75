// HV_ClipVideo: a YUV4MPEG2 clip played as a camera, so that people can try
// the saver and tests can drive it with real recorded motion. It takes the
// device only when a clip is configured ($HV_CLIP_FILE, else the value
// "File" of HKEY_LOCAL_MACHINE\SOFTWARE\Halvard\Clip Video) and valid; it scales
// and converts every frame to what the format block asks, loops at the end
// and paces frames by the clip's own rate. A clip file cut short while it
// plays (or that cannot be read) stops the device with kVideoErrorStopped.
// A host that exports HVHostClipReport hears of every frame handed out.
#include <cstdio>
#include <cstring>
#include <new>

#include "clip/clip_report.h"
#include "clip/y4m_reader.h"
#include "common/yuv_convert.h"
#include "common/device_table.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/libraries.h"
#include "platform/registry_key.h"
#include "video/video_device_api.h"

namespace {

struct ClipDevice {
  Y4mReader* reader;  // owned
  FramePool* pool;    // owned
  YuvScaler* scaler;  // owned
  char path[kMaxClipPath + 2];
  bool started;
  bool stopped;  // the clip cannot go on: a camera that stopped sending pictures
  uint32_t startMs;
  uint64_t delivered;  // frames handed out since startMs
};

DeviceTable<ClipDevice> gDevices;

// A clip's path with room for one character more than is taken, so that a
// longer one shows as such instead of being cut to another file's name.
struct ClipPath {
  char text[kMaxClipPath + 2];
};

// Says once per clip and reason why a clip is not played (or stopped).
void Refuse(const char* path, const char* reason) {
  static char lastPath[kMaxClipPath + 2];
  static char lastReason[160];
  if (std::strcmp(lastPath, path) == 0 && std::strcmp(lastReason, reason) == 0) return;
  std::snprintf(lastPath, sizeof lastPath, "%s", path);
  std::snprintf(lastReason, sizeof lastReason, "%s", reason);
  std::fprintf(stderr, "HV_ClipVideo: %s: %s\n", path, reason);
  std::fflush(stderr);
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
      char* large = new (std::nothrow) char[0xFFFF];
      if (large != nullptr && key.ReadString("File", "", large, 0xFFFF) != 0 && std::strlen(large) > kMaxClipPath) {
        std::snprintf(text, size, "%s", large);
        named = true;
      }
      delete[] large;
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

void Destroy(ClipDevice* device) {
  delete device->reader;
  delete device->pool;
  delete device->scaler;
  *device = ClipDevice{};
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
    const ClipReport clip{device.path, device.reader->FrameIndex(), stopped};
    report(&clip);
  }
}

// Milliseconds at which frame n of the clip is due after the start.
uint64_t DueMs(const Y4mHeader& h, uint64_t n) {
  return n * 1000u * h.rateDenominator / h.rateNumerator;
}

int32_t HV_PLUGIN_CALL Probe(uint16_t, const VideoFormatBlock*) {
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

int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t, VideoDeviceHandle* handle) {
  ClipPath path;
  if (handle == nullptr || !ConfiguredClip(&path)) return kVideoErrorOpen;
  ClipDevice* device = gDevices.Add(handle);
  if (device == nullptr) return kVideoErrorOpen;
  device->reader = new (std::nothrow) Y4mReader;
  char reason[160];
  if (device->reader == nullptr || !device->reader->Open(path.text, reason, sizeof reason)) {
    if (device->reader != nullptr) Refuse(path.text, reason);
    Destroy(device);
    gDevices.Remove(*handle);
    return kVideoErrorOpen;
  }
  std::snprintf(device->path, sizeof device->path, "%s", path.text);
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle handle, const VideoFormatBlock* format) {
  ClipDevice* device = gDevices.Find(handle);
  if (device == nullptr) return kVideoErrorUnexpected;
  if (format == nullptr || ScreenFormBytes(static_cast<PixelFormatType>(format->outputFormat)) == 0)
    return kVideoErrorFormat;
  if (format->outputWidth <= 0 || format->outputHeight <= 0 || format->outputWidth > kMaxPluginFrameSide ||
      format->outputHeight > kMaxPluginFrameSide)
    return kVideoErrorSize;
  const Y4mHeader& h = device->reader->Header();
  device->pool = new (std::nothrow) FramePool;
  device->scaler = new (std::nothrow) YuvScaler;
  if (device->pool == nullptr || device->scaler == nullptr || !device->reader->AllocateFrame() ||
      !device->pool->Allocate(static_cast<PixelFormatType>(format->outputFormat), format->outputWidth,
                              format->outputHeight) ||
      !device->scaler->Prepare(h.width, h.height, format->outputWidth, format->outputHeight))
    return kVideoErrorMemory;
  device->startMs = os::Milliseconds();
  device->delivered = 0;
  device->started = true;
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle handle, int32_t* ready) {
  ClipDevice* device = gDevices.Find(handle);
  if (device == nullptr || ready == nullptr) return kVideoErrorUnexpected;
  *ready = 0;
  if (device->stopped) return kVideoErrorStopped;
  if (!device->started || device->pool->Free() == nullptr) return kVideoOk;
  const uint32_t elapsed = os::Milliseconds() - device->startMs;
  *ready = elapsed >= DueMs(device->reader->Header(), device->delivered);
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle handle, VideoFrame** frame) {
  ClipDevice* device = gDevices.Find(handle);
  if (device == nullptr || frame == nullptr) return kVideoErrorUnexpected;
  VideoFrame* free = device->started && !device->stopped ? device->pool->Free() : nullptr;
  if (free == nullptr) return kVideoErrorStopped;
  const uint8_t* planes = device->reader->NextFrame();
  if (planes == nullptr) {
    // Cut short, unreadable: the clip has ended for good, as a camera that
    // stopped sending pictures.
    device->stopped = true;
    Refuse(device->path, device->reader->Failure());
    Report(*device, device->reader->Failure());
    return kVideoErrorStopped;
  }
  device->scaler->Convert(planes, free);
  Report(*device, nullptr);
  // Pace by the clip's rate; when far behind (the host paused), start the
  // rhythm again from now rather than rushing to catch up.
  const Y4mHeader& h = device->reader->Header();
  ++device->delivered;
  const uint32_t elapsed = os::Milliseconds() - device->startMs;
  if (elapsed > DueMs(h, device->delivered) + 1000u) {
    device->startMs = os::Milliseconds();
    device->delivered = 0;
  }
  free->refCount = 1;
  *frame = free;
  return kVideoOk;
}

void HV_PLUGIN_CALL Stop(VideoDeviceHandle handle) {
  if (ClipDevice* device = gDevices.Find(handle)) device->started = false;
}

void HV_PLUGIN_CALL Close(VideoDeviceHandle handle) {
  if (ClipDevice* device = gDevices.Find(handle)) Destroy(device);
  gDevices.Remove(handle);
}

VideoDeviceAPI gApi = {Probe, nullptr, Open, nullptr, nullptr, Start, IsFrameReady, GetFrame, Stop, Close};

}  // namespace

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  if (table != nullptr) *table = &gApi;
  if (version != nullptr) *version = kVideoDeviceApiVersion;
}
