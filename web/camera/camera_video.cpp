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

#include <cstring>

#include "common/frame_pool.h"
#include "common/owned_buffer.h"
#include "common/pixel_writer.h"
#include "common/plugin_skeleton.h"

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
  FramePool pool;
  OwnedBuffer<uint8_t> staging;  // one RGBA picture of the frame's size
  PixelFormatType format = PF_NONE;
  int32_t width = 0, height = 0;
  bool started = false;
  VideoFrame* newest = nullptr;  // delivered and not taken yet
};

int32_t Probe(uint16_t deviceIndex, const VideoFormatBlock*);
int32_t Open(CameraDevice* device, HINSTANCE, uint16_t deviceIndex);
int32_t Start(CameraDevice* device, const VideoFormatBlock& format);
int32_t IsFrameReady(CameraDevice* device, int32_t* ready);
int32_t GetFrame(CameraDevice* device, VideoFrame** frame);
void Stop(CameraDevice* device);

constexpr DeviceOperations<CameraDevice> kCameraDevice = {
    .probe = Probe,
    .open = Open,
    .start = Start,
    .isFrameReady = IsFrameReady,
    .getFrame = GetFrame,
    .stop = Stop,
    .close = nullptr,
};

// The page knows a device by its handle.
using CameraPlugin = VideoPlugin<CameraDevice, kCameraDevice>;

void Release(CameraDevice* device) {
  device->pool.Release();
  device->staging.reset();
}

int32_t Probe(uint16_t deviceIndex, const VideoFormatBlock*) {
  return deviceIndex == 0 && hv_camera_state() != kNone ? 1 : 0;
}

int32_t Open(CameraDevice*, HINSTANCE, uint16_t deviceIndex) {
  return deviceIndex != 0 || hv_camera_state() != kLive ? kVideoErrorOpen : kVideoOk;
}

int32_t Start(CameraDevice* device, const VideoFormatBlock& format) {
  const auto out = static_cast<PixelFormatType>(format.outputFormat);
  device->staging = NewBuffer<uint8_t>(static_cast<size_t>(format.outputWidth) * format.outputHeight * 4);
  if (device->staging == nullptr || !device->pool.Allocate(out, format.outputWidth, format.outputHeight)) {
    Release(device);
    return kVideoErrorMemory;
  }
  device->format = out;
  device->width = format.outputWidth;
  device->height = format.outputHeight;
  const int captureWidth = format.captureWidth > 0 ? format.captureWidth : format.outputWidth;
  const int captureHeight = format.captureHeight > 0 ? format.captureHeight : format.outputHeight;
  if (!hv_camera_start(CameraPlugin::HandleOf(device), device->staging.get(), device->width, device->height,
                       captureWidth, captureHeight, format.frameRate)) {
    Release(device);
    return hv_camera_state() == kEnded ? kVideoErrorDisconnected : kVideoErrorStart;
  }
  return kVideoOk;
}

int32_t IsFrameReady(CameraDevice* device, int32_t* ready) {
  if (device->started && device->newest == nullptr && hv_camera_state() == kEnded) return kVideoErrorDisconnected;
  *ready = device->started && device->newest != nullptr;
  return kVideoOk;
}

int32_t GetFrame(CameraDevice* device, VideoFrame** frame) {
  if (!device->started || device->newest == nullptr) return kVideoErrorStopped;
  *frame = device->newest;
  device->newest = nullptr;
  return kVideoOk;
}

void Stop(CameraDevice* device) {
  hv_camera_stop(CameraPlugin::HandleOf(device));
  device->newest = nullptr;
}

}  // namespace

HV_VIDEO_PLUGIN_ENTRY((VideoPluginTable<CameraDevice, kCameraDevice>()))

// The page: the staging buffer of a started device holds a new picture.
// 1 when it became the newest frame; 0 when the device is not started or
// the saver holds every frame (the picture is dropped).
extern "C" EMSCRIPTEN_KEEPALIVE int HVCapVideo_Deliver(uint32_t handle) {
  CameraDevice* device = CameraPlugin::Find(handle);
  if (device == nullptr || !device->started) return 0;
  VideoFrame* target = device->newest != nullptr ? device->newest : device->pool.Free();
  if (target == nullptr) return 0;
  const int bytes = ScreenFormBytes(device->format);
  const size_t count = static_cast<size_t>(device->width) * device->height;
  const uint8_t* in = device->staging.get();
  uint8_t* out = target->pixels;
  for (size_t i = 0; i < count; ++i, in += 4, out += bytes) WritePixel(device->format, out, in[0], in[1], in[2]);
  device->newest = target;
  return 1;
}
