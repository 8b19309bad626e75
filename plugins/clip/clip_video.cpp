// HV_ClipVideo: a YUV4MPEG2 clip played as a camera, so that people can try
// the saver and tests can drive it with real recorded motion. It takes the
// device only when a clip is configured ($HV_CLIP_FILE, else the value
// "File" of HKEY_LOCAL_MACHINE\SOFTWARE\Halvard\Clip Video) and valid; it scales
// and converts every frame to what the format block asks, loops at the end
// and paces frames by the clip's own rate.
#include <cstdio>
#include <cstring>
#include <new>

#include "clip/y4m_reader.h"
#include "common/yuv_convert.h"
#include "common/device_table.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "os/clock.h"
#include "os/environment.h"
#include "platform/registry_key.h"
#include "video/video_device_api.h"

namespace {

struct ClipDevice {
  Y4mReader* reader;  // owned
  FramePool* pool;    // owned
  YuvScaler* scaler;  // owned
  uint8_t* planes;    // owned: one source picture
  bool started;
  uint32_t startMs;
  uint64_t delivered;  // frames handed out since startMs
};

DeviceTable<ClipDevice> gDevices;

// The configured clip, or false when none is.
bool ConfiguredClip(char* path, size_t size) {
  if (os::GetEnvironment("HV_CLIP_FILE", path, size) && path[0] != '\0') return true;
  CRegistryKey key;
  key.SetPath("SOFTWARE\\Halvard\\Clip Video");
  return key.ReadString("File", "", path, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size)) != 0 &&
         path[0] != '\0';
}

// Says once per clip and reason why a clip is not played.
void Refuse(const char* path, const char* reason) {
  static char lastPath[512];
  static char lastReason[160];
  if (std::strcmp(lastPath, path) == 0 && std::strcmp(lastReason, reason) == 0) return;
  std::snprintf(lastPath, sizeof lastPath, "%s", path);
  std::snprintf(lastReason, sizeof lastReason, "%s", reason);
  std::fprintf(stderr, "HV_ClipVideo: %s: %s\n", path, reason);
  std::fflush(stderr);
}

void Destroy(ClipDevice* device) {
  delete device->reader;
  delete device->pool;
  delete device->scaler;
  delete[] device->planes;
  *device = ClipDevice{};
}

// Milliseconds at which frame n of the clip is due after the start.
uint64_t DueMs(const Y4mHeader& h, uint64_t n) {
  return n * 1000u * h.rateDenominator / h.rateNumerator;
}

int32_t HV_PLUGIN_CALL Probe(uint16_t, const VideoFormatBlock*) {
  char path[512];
  if (!ConfiguredClip(path, sizeof path)) return 0;
  Y4mReader reader;
  char reason[160];
  if (!reader.Open(path, reason, sizeof reason)) {
    Refuse(path, reason);
    return 0;
  }
  return 1;
}

int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t, VideoDeviceHandle* handle) {
  char path[512];
  if (handle == nullptr || !ConfiguredClip(path, sizeof path)) return kVideoErrorOpen;
  ClipDevice* device = gDevices.Add(handle);
  if (device == nullptr) return kVideoErrorOpen;
  device->reader = new (std::nothrow) Y4mReader;
  char reason[160];
  if (device->reader == nullptr || !device->reader->Open(path, reason, sizeof reason)) {
    if (device->reader != nullptr) Refuse(path, reason);
    Destroy(device);
    gDevices.Remove(*handle);
    return kVideoErrorOpen;
  }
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
  device->planes = new (std::nothrow) uint8_t[device->reader->FrameBytes()];
  if (device->pool == nullptr || device->scaler == nullptr || device->planes == nullptr ||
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
  if (!device->started || device->pool->Free() == nullptr) return kVideoOk;
  const uint32_t elapsed = os::Milliseconds() - device->startMs;
  *ready = elapsed >= DueMs(device->reader->Header(), device->delivered);
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle handle, VideoFrame** frame) {
  ClipDevice* device = gDevices.Find(handle);
  if (device == nullptr || frame == nullptr) return kVideoErrorUnexpected;
  VideoFrame* free = device->started ? device->pool->Free() : nullptr;
  if (free == nullptr) return kVideoErrorStopped;
  if (!device->reader->NextFrame(device->planes)) return kVideoErrorStopped;
  device->scaler->Convert(device->planes, free);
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
