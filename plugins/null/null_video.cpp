// HVNullVideo: the device that stands in for a missing camera. It takes any
// device and delivers frames of the asked size and format at the asked
// rate, all showing the same calm, dark picture, so that nothing moves.
#include "common/frame_pacer.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "common/plugin_skeleton.h"

namespace {

struct NullDevice {
  FramePool pool;
  bool started = false;
  FramePacer pacer;
};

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

int32_t Probe(uint16_t, const VideoFormatBlock*) { return 1; }

int32_t Open(NullDevice*, HINSTANCE, uint16_t) { return kVideoOk; }

int32_t Start(NullDevice* device, const VideoFormatBlock& format) {
  const auto out = static_cast<PixelFormatType>(format.outputFormat);
  if (!device->pool.Allocate(out, format.outputWidth, format.outputHeight)) return kVideoErrorMemory;
  for (int i = 0; i < FramePool::kFrames; ++i) PaintStill(device->pool.At(i));
  device->pacer.Start(format.frameRate);
  return kVideoOk;
}

int32_t IsFrameReady(NullDevice* device, int32_t* ready) {
  *ready = device->started && device->pacer.Due() && device->pool.Free() != nullptr;
  if (*ready == 0 && device->started) device->pacer.SayWhenDue();
  return kVideoOk;
}

int32_t GetFrame(NullDevice* device, VideoFrame** frame) {
  VideoFrame* free = device->started ? device->pool.Free() : nullptr;
  if (free == nullptr) return kVideoErrorStopped;
  device->pacer.Delivered();
  *frame = free;
  return kVideoOk;
}

constexpr DeviceOperations<NullDevice> kNullDevice = {
    .probe = Probe,
    .open = Open,
    .start = Start,
    .isFrameReady = IsFrameReady,
    .getFrame = GetFrame,
    .stop = nullptr,
    .close = nullptr,
};

}  // namespace

HV_VIDEO_PLUGIN_ENTRY((VideoPluginTable<NullDevice, kNullDevice>()))
