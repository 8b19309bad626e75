#include "vfw/cap_device.h"

#include <cstdlib>

#include "common/frame_pacer.h"
#include "common/frame_pool.h"
#include "common/owned_buffer.h"
#include "common/pixel_writer.h"
#include "common/plugin_skeleton.h"
#include "os/capture.h"
#include "os/capture_window.h"
#include "os/clock.h"
#include "vfw/capture_convert.h"
#include "vfw/capture_layout.h"

namespace capvideo {
namespace {

// A driver's format: the header and a colour table of at most 256 entries,
// with room to spare for drivers that append more.
constexpr uint32_t kMaxFormatBytes = 64 * 1024;

struct CapDevice {
  os::CaptureWindow window = nullptr;
  FramePool pool;              // from Start to Close
  CaptureConverter converter;  // from Start to Close
  bool started = false;
  FramePacer pacer;
  VideoFrame* target = nullptr;   // the frame the grab in progress fills
  int32_t grabResult = kVideoOk;  // what the frame callback made of the grabbed picture
};

// The driver's current format, in a buffer of its own.
class DriverFormat {
 public:
  // 0, or the error number.
  int32_t Read(os::CaptureWindow window) {
    bytes_.reset();
    size_ = os::CaptureFormatSize(window);
    if (size_ < kBitmapHeaderSize || size_ > kMaxFormatBytes) return kVideoErrorSettings;
    bytes_ = NewZeroedBuffer<uint8_t>(size_);
    if (bytes_ == nullptr) return kVideoErrorMemory;
    if (!os::GetCaptureFormat(window, bytes_.get(), size_)) return kVideoErrorSettings;
    BitmapHeader header;
    return ReadBitmapHeader(bytes_.get(), size_, &header) ? kVideoOk : kVideoErrorSettings;
  }
  const uint8_t* Bytes() const { return bytes_.get(); }
  uint8_t* Bytes() { return bytes_.get(); }
  uint32_t Size() const { return size_; }
  BitmapHeader Header() const {
    BitmapHeader header{};
    ReadBitmapHeader(bytes_.get(), size_, &header);
    return header;
  }

 private:
  OwnedBuffer<uint8_t> bytes_;
  uint32_t size_ = 0;
};

// The driver's current format asked to become `format` at width x height;
// true when it took it.
bool Request(os::CaptureWindow window, const DriverFormat& current, PixelFormatType format, int32_t width,
             int32_t height) {
  const OwnedBuffer<uint8_t> request = NewBuffer<uint8_t>(current.Size());
  if (request == nullptr) return false;
  for (uint32_t i = 0; i < current.Size(); ++i) request[i] = current.Bytes()[i];
  return WriteCaptureRequest(request.get(), current.Size(), format, width, height) &&
         os::SetCaptureFormat(window, request.get(), current.Size());
}

// Sets the driver to what the block asks: its capture format and size, each
// kept as the driver has it when the block leaves it 0. 0, or the error
// number: 3 when the driver refuses the format, 4 when it takes the format
// but not the size (its own format is then put back).
int32_t SetDriverFormat(os::CaptureWindow window, const VideoFormatBlock& block) {
  DriverFormat current;
  if (const int32_t error = current.Read(window)) return error;
  const BitmapHeader now = current.Header();
  const int32_t nowHeight = static_cast<int32_t>(std::abs(static_cast<int64_t>(now.height)));
  auto format = static_cast<PixelFormatType>(block.captureFormat);
  const bool keepSize = block.captureWidth <= 0 || block.captureHeight <= 0;
  if (format == PF_NONE && keepSize) return kVideoOk;
  if (format == PF_NONE) {
    CaptureLayout layout;
    if (!ReadCaptureLayout(current.Bytes(), current.Size(), false, &layout)) return kVideoErrorFormat;
    format = layout.format;
  }
  if (!IsConvertibleCaptureFormat(format)) return kVideoErrorFormat;
  if (!keepSize && (block.captureWidth > kMaxPluginFrameSide || block.captureHeight > kMaxPluginFrameSide))
    return kVideoErrorSize;
  const int32_t width = keepSize ? now.width : block.captureWidth;
  const int32_t height = keepSize ? nowHeight : block.captureHeight;
  const CaptureFormatHeader wanted = GetCaptureFormatHeader(format);
  const bool sameForm = now.compression == wanted.compression && now.bitCount == wanted.bitCount;
  if (sameForm && now.width == width && nowHeight == height) return kVideoOk;  // already so
  if (Request(window, current, format, width, height)) return kVideoOk;
  // Refused: is it the size? Try the format at the driver's own size.
  if (now.width == width && nowHeight == height) return kVideoErrorFormat;
  if (sameForm) return kVideoErrorSize;
  if (now.width <= 0 || nowHeight <= 0 || !Request(window, current, format, now.width, nowHeight))
    return kVideoErrorFormat;
  os::SetCaptureFormat(window, current.Bytes(), current.Size());
  return kVideoErrorSize;
}

void OnFrame(void* context, const uint8_t* data, uint32_t size) {
  auto* device = static_cast<CapDevice*>(context);
  if (device->target == nullptr) return;  // a picture outside a grab of ours
  device->grabResult = device->converter.Convert(data, size, device->target) ? kVideoOk : kVideoErrorConvert;
  device->target = nullptr;
}

void FreeBuffers(CapDevice* device) {
  device->pool.Release();
  device->converter.Release();
}

int32_t Probe(uint16_t deviceIndex, const VideoFormatBlock* format) {
  if (format == nullptr || ScreenFormBytes(static_cast<PixelFormatType>(format->outputFormat)) == 0) return 0;
  char name[256];
  char version[128];
  return os::CaptureDriverDescription(deviceIndex, name, sizeof name, version, sizeof version) ? 1 : 0;
}

int32_t Open(CapDevice* device, HINSTANCE, uint16_t deviceIndex) {
  device->window = os::CreateCaptureWindow(kWindowTitle, nullptr, 320, 240);
  int32_t result = kVideoOk;
  if (device->window == nullptr) {
    result = kVideoErrorDriver;
  } else if (!os::ConnectCaptureDriver(device->window, deviceIndex)) {
    os::DestroyCaptureWindow(device->window);
    result = kVideoErrorOpen;
  }
  return result;
}

int32_t Start(CapDevice* device, const VideoFormatBlock& format) {
  const auto out = static_cast<PixelFormatType>(format.outputFormat);
  if (const int32_t error = SetDriverFormat(device->window, format)) return error;

  // What the driver delivers now.
  DriverFormat taken;
  if (const int32_t error = taken.Read(device->window)) return error;
  CaptureLayout layout;
  if (!ReadCaptureLayout(taken.Bytes(), taken.Size(), format.captureFormat == PF_RGB565, &layout))
    return kVideoErrorFormat;
  if (!device->converter.Prepare(layout, out, format.outputWidth, format.outputHeight) ||
      !device->pool.Allocate(out, format.outputWidth, format.outputHeight)) {
    FreeBuffers(device);
    return kVideoErrorMemory;
  }
  if (!os::SetCaptureFrameCallback(device->window, OnFrame, device)) {
    FreeBuffers(device);
    return kVideoErrorStart;
  }
  device->pacer.Start(format.frameRate);
  return kVideoOk;
}

int32_t IsFrameReady(CapDevice* device, int32_t* ready) {
  *ready = device->started && device->pacer.Due() && device->pool.Free() != nullptr;
  if (*ready == 0 && device->started) device->pacer.SayWhenDue();
  return kVideoOk;
}

int32_t GetFrame(CapDevice* device, VideoFrame** frame) {
  if (!device->started) return kVideoErrorStopped;
  // Only after IsFrameReady said so: a free frame is there.
  VideoFrame* free = device->pool.Free();
  if (free == nullptr) return kVideoErrorUnexpected;
  device->target = free;
  device->grabResult = kVideoErrorStopped;  // stays when no picture comes
  const bool grabbed = os::GrabCaptureFrame(device->window);
  device->target = nullptr;
  if (!grabbed) return kVideoErrorStopped;
  if (device->grabResult != kVideoOk) return device->grabResult;
  device->pacer.Delivered();
  *frame = free;
  return kVideoOk;
}

void Stop(CapDevice* device) { os::SetCaptureFrameCallback(device->window, nullptr, nullptr); }

void Close(CapDevice* device) {
  os::DisconnectCaptureDriver(device->window);
  os::DestroyCaptureWindow(device->window);
}

constexpr DeviceOperations<CapDevice> kCapDevice = {
    .probe = Probe,
    .open = Open,
    .start = Start,
    .isFrameReady = IsFrameReady,
    .getFrame = GetFrame,
    .stop = Stop,
    .close = Close,
};

}  // namespace

VideoDeviceAPI* Api() { return VideoPluginTable<CapDevice, kCapDevice>(); }

}  // namespace capvideo
