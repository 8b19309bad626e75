// HVCapVideo in the browser: the camera that the page opens through
// getUserMedia. The page's host (Module.hvCamera, site/ricochet.js) asks for
// the camera when the user starts the saver, and while a device of this
// plug-in is started it draws every new video frame (requestVideoFrameCallback)
// into an off-screen canvas of the frame's size, reads it with getImageData
// into this device's RGBA staging buffer and calls HVCapVideo_Deliver, which
// converts it into a free frame of the pool, in the screen's form. The
// saver takes the newest one; none is ever waited for.
//
// The camera's state as the page knows it decides the results:
//   "live"     a stream plays: the device opens and delivers;
//   "none"     the browser has no camera: the library does not take the
//              device (Probe 0), so the null device stands in, and the saver
//              says there is no camera;
//   "refused"  the user (or the page's settings) refused it, and "pending"
//              while the question is open: Open fails with kVideoErrorOpen,
//              the null device stands in, and the search six seconds later
//              picks the camera up once it is given;
//   "ended"    the stream stopped (unplugged, permission taken back):
//              a started device reports kVideoErrorDisconnected.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "common/device_table.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "video/video_device_api.h"

EM_JS(int, hv_camera_state, (void), {
  var camera = Module['hvCamera'];
  if (!camera) return 0;
  switch (camera.state()) {
    case 'live': return 1;
    case 'refused': return 2;
    case 'pending': return 3;
    case 'ended': return 4;
    default: return 0;  // 'none', or no camera service at all
  }
});

EM_JS(int, hv_camera_start, (uint32_t device, uint8_t* staging, int width, int height, int captureWidth,
                             int captureHeight, int rate), {
  var camera = Module['hvCamera'];
  return camera ? (camera.start(device, staging, width, height, captureWidth, captureHeight, rate) ? 1 : 0) : 0;
});

EM_JS(void, hv_camera_stop, (uint32_t device), {
  var camera = Module['hvCamera'];
  if (camera) camera.stop(device);
});

namespace {

enum CameraState { kNone = 0, kLive = 1, kRefused = 2, kPending = 3, kEnded = 4 };

struct CameraDevice {
  FramePool* pool;    // owned
  uint8_t* staging;   // owned: one RGBA picture of the frame's size
  PixelFormatType format;
  int32_t width, height;
  bool started;
  VideoFrame* newest;  // delivered and not taken yet
};

DeviceTable<CameraDevice> gDevices;

void Release(CameraDevice* device) {
  delete device->pool;
  std::free(device->staging);
  *device = CameraDevice{};
}

int32_t HV_PLUGIN_CALL Probe(uint16_t deviceIndex, const VideoFormatBlock*) {
  return deviceIndex == 0 && hv_camera_state() != kNone ? 1 : 0;
}

int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t deviceIndex, VideoDeviceHandle* handle) {
  if (handle == nullptr) return kVideoErrorUnexpected;
  *handle = 0;
  if (deviceIndex != 0 || hv_camera_state() != kLive) return kVideoErrorOpen;
  return gDevices.Add(handle) != nullptr ? kVideoOk : kVideoErrorOpen;
}

int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle handle, const VideoFormatBlock* format) {
  CameraDevice* device = gDevices.Find(handle);
  if (device == nullptr || device->started) return kVideoErrorUnexpected;
  if (format == nullptr) return kVideoErrorFormat;
  const auto out = static_cast<PixelFormatType>(format->outputFormat);
  if (ScreenFormBytes(out) == 0) return kVideoErrorFormat;
  if (format->outputWidth <= 0 || format->outputHeight <= 0 || format->outputWidth > kMaxPluginFrameSide ||
      format->outputHeight > kMaxPluginFrameSide)
    return kVideoErrorSize;
  device->pool = new FramePool;
  device->staging =
      static_cast<uint8_t*>(std::malloc(static_cast<size_t>(format->outputWidth) * format->outputHeight * 4));
  if (device->staging == nullptr || !device->pool->Allocate(out, format->outputWidth, format->outputHeight)) {
    Release(device);
    return kVideoErrorMemory;
  }
  device->format = out;
  device->width = format->outputWidth;
  device->height = format->outputHeight;
  const int captureWidth = format->captureWidth > 0 ? format->captureWidth : format->outputWidth;
  const int captureHeight = format->captureHeight > 0 ? format->captureHeight : format->outputHeight;
  if (!hv_camera_start(handle, device->staging, device->width, device->height, captureWidth, captureHeight,
                       format->frameRate)) {
    Release(device);
    return hv_camera_state() == kEnded ? kVideoErrorDisconnected : kVideoErrorStart;
  }
  device->started = true;
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle handle, int32_t* ready) {
  CameraDevice* device = gDevices.Find(handle);
  if (device == nullptr || ready == nullptr) return kVideoErrorUnexpected;
  *ready = 0;
  if (device->started && device->newest == nullptr && hv_camera_state() == kEnded) return kVideoErrorDisconnected;
  *ready = device->started && device->newest != nullptr;
  return kVideoOk;
}

int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle handle, VideoFrame** frame) {
  CameraDevice* device = gDevices.Find(handle);
  if (device == nullptr || frame == nullptr) return kVideoErrorUnexpected;
  if (!device->started || device->newest == nullptr) return kVideoErrorStopped;
  VideoFrame* newest = device->newest;
  device->newest = nullptr;
  newest->refCount = 1;
  *frame = newest;
  return kVideoOk;
}

void HV_PLUGIN_CALL Stop(VideoDeviceHandle handle) {
  CameraDevice* device = gDevices.Find(handle);
  if (device == nullptr || !device->started) return;
  hv_camera_stop(handle);
  device->started = false;
  device->newest = nullptr;
}

void HV_PLUGIN_CALL Close(VideoDeviceHandle handle) {
  Stop(handle);
  if (CameraDevice* device = gDevices.Find(handle)) Release(device);
  gDevices.Remove(handle);
}

VideoDeviceAPI gApi = {Probe, nullptr, Open, nullptr, nullptr, Start, IsFrameReady, GetFrame, Stop, Close};

}  // namespace

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  if (table != nullptr) *table = &gApi;
  if (version != nullptr) *version = kVideoDeviceApiVersion;
}

// The page: the staging buffer of a started device holds a new picture.
// 1 when it became the newest frame; 0 when the device is not started or
// the saver holds every frame (the picture is dropped).
extern "C" EMSCRIPTEN_KEEPALIVE int HVCapVideo_Deliver(uint32_t handle) {
  CameraDevice* device = gDevices.Find(handle);
  if (device == nullptr || !device->started) return 0;
  VideoFrame* target = device->newest != nullptr ? device->newest : device->pool->Free();
  if (target == nullptr) return 0;
  const int bytes = ScreenFormBytes(device->format);
  const size_t count = static_cast<size_t>(device->width) * device->height;
  const uint8_t* in = device->staging;
  uint8_t* out = target->pixels;
  for (size_t i = 0; i < count; ++i, in += 4, out += bytes) WritePixel(device->format, out, in[0], in[1], in[2]);
  device->newest = target;
  return 1;
}
