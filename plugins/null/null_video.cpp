// HVNullVideo: the device that stands in for a missing camera. It takes any
// device and delivers frames of the asked size and format at the asked
// rate, all showing the same calm, dark picture, so that nothing moves.
#include <cstring>

#include "common/device_table.h"
#include "common/frame_pacer.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "os/clock.h"
#include "video/video_device_api.h"

namespace {

struct NullDevice {
  FramePool* pool;  // owned; a pointer so that the table's slots stay trivially resettable
  bool started;
  FramePacer pacer;
};

DeviceTable<NullDevice> gDevices;

// A dark slate gradient, lighter in the middle: still and without noise.
void PaintStill(VideoFrame* frame) {
  const int bytes = ScreenFormBytes(frame->format);
  const int w = frame->width;
  const int h = frame->height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = 2 * x - w;
      const int dy = 2 * y - h;
      const int distance = (dx * dx) / (w > 0 ? w : 1) + (dy * dy) / (h > 0 ? h : 1);  // 0 .. ~2*side
      const int fade = distance * 12 / (w + h > 0 ? (w + h) / 2 : 1);
      const int r = 22 - fade / 3, g = 30 - fade / 2, b = 44 - fade;
      WritePixel(frame->format, frame->pixels + (static_cast<size_t>(y) * w + x) * bytes,
                 static_cast<uint8_t>(r < 6 ? 6 : r), static_cast<uint8_t>(g < 8 ? 8 : g),
                 static_cast<uint8_t>(b < 12 ? 12 : b));
    }
  }
}

int32_t HV_PLUGIN_CALL Probe(uint16_t, const VideoFormatBlock*) { return 1; }

int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t, VideoDeviceHandle* handle) {
  if (handle == nullptr) return kVideoErrorOpen;
  NullDevice* device = gDevices.Add(handle);
  if (device == nullptr) return kVideoErrorOpen;
  device->pool = new FramePool;
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle handle, const VideoFormatBlock* format) {
  NullDevice* device = gDevices.Find(handle);
  if (device == nullptr) return kVideoErrorUnexpected;
  if (format == nullptr) return kVideoErrorFormat;
  const auto out = static_cast<PixelFormatType>(format->outputFormat);
  if (ScreenFormBytes(out) == 0) return kVideoErrorFormat;
  if (format->outputWidth <= 0 || format->outputHeight <= 0 || format->outputWidth > kMaxPluginFrameSide ||
      format->outputHeight > kMaxPluginFrameSide)
    return kVideoErrorSize;
  if (!device->pool->Allocate(out, format->outputWidth, format->outputHeight)) return kVideoErrorMemory;
  for (int i = 0; i < FramePool::kFrames; ++i) PaintStill(device->pool->At(i));
  device->pacer.Start(format->frameRate);
  device->started = true;
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle handle, int32_t* ready) {
  NullDevice* device = gDevices.Find(handle);
  if (device == nullptr || ready == nullptr) return kVideoErrorUnexpected;
  *ready = device->started && device->pacer.Due() && device->pool->Free() != nullptr;
  if (*ready == 0 && device->started) device->pacer.SayWhenDue();
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle handle, VideoFrame** frame) {
  NullDevice* device = gDevices.Find(handle);
  if (device == nullptr || frame == nullptr) return kVideoErrorUnexpected;
  VideoFrame* free = device->started ? device->pool->Free() : nullptr;
  if (free == nullptr) return kVideoErrorStopped;
  device->pacer.Delivered();
  free->refCount = 1;
  *frame = free;
  return kVideoOk;
}

void HV_PLUGIN_CALL Stop(VideoDeviceHandle handle) {
  if (NullDevice* device = gDevices.Find(handle)) device->started = false;
}

void HV_PLUGIN_CALL Close(VideoDeviceHandle handle) {
  if (NullDevice* device = gDevices.Find(handle)) delete device->pool;
  gDevices.Remove(handle);
}

VideoDeviceAPI gApi = {Probe, nullptr, Open, nullptr, nullptr, Start, IsFrameReady, GetFrame, Stop, Close};

}  // namespace

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  if (table != nullptr) *table = &gApi;
  if (version != nullptr) *version = kVideoDeviceApiVersion;
}
