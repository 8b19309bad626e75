#include "v4l2/camera_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

#include "common/frame_pacer.h"
#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "common/plugin_skeleton.h"
#include "os/wake.h"
#include "v4l2/capture_choice.h"
#include "v4l2/device_calls.h"
#include "v4l2/mjpeg_decoder.h"
#include "v4l2/yuv_picture.h"

namespace v4l2video {
namespace {

constexpr unsigned kMaxIndex = 9;
constexpr uint32_t kRequestedBuffers = 4;
constexpr uint32_t kMaxBuffers = 16;
constexpr int kAgainRetries = 4;
// A picture that the saver's rhythm asks for and the camera has not sent
// yet is looked for again this much later.
constexpr uint32_t kLatePictureMs = 2;
// The camera's next picture is looked for this much before the time its
// last gaps say it comes.
constexpr uint32_t kEarlyMs = 3;

struct Mapping {
  void* start;
  std::size_t length;
};

struct CameraDevice {
  int fd = -1;  // -1 when none
  uint16_t index = 0;
  bool started = false;    // between Start and Stop
  bool streaming = false;  // the camera's stream is on
  bool gone = false;       // unplugged: nothing more is asked of it
  uint32_t bufferCount = 0;
  Mapping buffers[kMaxBuffers] = {};
  CaptureChoice choice = {};
  uint32_t stride = 0;      // bytes per row of a YUYV picture
  uint32_t leastBytes = 0;  // a picture shorter than this is not used
  YuvRange range = YuvRange::kLimited;
  bool jpeg = false;   // the pictures are MJPEG ones, for `mjpeg`; else YUYV ones, for `yuyv`
  FramePool pool;      // from Start to the stream's end
  YuvConverter yuyv;   // for YUYV pictures
  MjpegDecoder mjpeg;  // for MJPEG pictures
  FramePacer pacer;
  // When the last picture was taken and the camera's count of it, and the
  // camera's gap between two of its pictures as the last ones came (a
  // running mean; 0 until two have come, or for a camera that counts none).
  bool tookOne = false;
  uint32_t lastPictureMs = 0;
  uint32_t lastSequence = 0;
  uint32_t gapMs = 0;
};

enum class Notice : char { kPermission = 'p', kFormat = 'f', kSize = 's' };

// Says once per process, device and kind why a camera is not used.
void Say(unsigned index, Notice kind, const char* text) {
  const char key[3] = {static_cast<char>(kind), static_cast<char>('0' + index), '\0'};
  SayOnce("HVCapVideo", key, text);
}

int OpenDevice(const char* path) {
  for (int interrupted = 0;; ++interrupted) {
    const int fd = Calls().open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR || interrupted >= 64) return fd;
  }
}

// The capabilities of the node; false when it is no V4L2 device, or one
// that cannot stream pictures in (a metadata or output node).
bool QueryCapture(int fd, v4l2_capability* caps) {
  std::memset(caps, 0, sizeof *caps);
  if (RetryIoctl(fd, VIDIOC_QUERYCAP, caps) != 0) return false;
  const uint32_t node = (caps->capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps->device_caps : caps->capabilities;
  return (node & V4L2_CAP_VIDEO_CAPTURE) != 0 && (node & V4L2_CAP_STREAMING) != 0;
}

// The name a notice gives the camera: its path and card name.
void Describe(const CameraDevice& device, char* out, std::size_t size) {
  char path[32];
  DevicePath(device.index, path, sizeof path);
  v4l2_capability caps;
  char card[40] = "";
  std::memset(&caps, 0, sizeof caps);
  if (RetryIoctl(device.fd, VIDIOC_QUERYCAP, &caps) == 0) CardName(caps.card, card, sizeof card);
  std::snprintf(out, size, card[0] != '\0' ? "%s (%s)" : "%s", path, card);
}

bool Queue(CameraDevice* device, uint32_t index) {
  v4l2_buffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  buffer.index = index;
  if (RetryIoctl(device->fd, VIDIOC_QBUF, &buffer) == 0) return true;
  if (DeviceError(errno, kVideoErrorStopped) == kVideoErrorDisconnected) device->gone = true;
  return false;
}

void FreeConversion(CameraDevice* device) {
  device->pool.Release();
  device->yuyv.Release();
  device->mjpeg.Release();
}

// Ends the stream and gives every buffer back to the driver.
void ReleaseStream(CameraDevice* device) {
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (device->streaming && !device->gone) RetryIoctl(device->fd, VIDIOC_STREAMOFF, &type);
  device->streaming = false;
  device->started = false;
  for (uint32_t i = 0; i < device->bufferCount; ++i) {
    if (device->buffers[i].start != nullptr) Calls().munmap(device->buffers[i].start, device->buffers[i].length);
    device->buffers[i] = Mapping{};
  }
  if (device->bufferCount > 0 && !device->gone) {
    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    RetryIoctl(device->fd, VIDIOC_REQBUFS, &request);
  }
  device->bufferCount = 0;
  FreeConversion(device);
}

// Sets the camera to the choice: 0, or the error number.
int32_t SetFormat(CameraDevice* device, const CaptureChoice& choice) {
  v4l2_format format;
  std::memset(&format, 0, sizeof format);
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = choice.width;
  format.fmt.pix.height = choice.height;
  format.fmt.pix.pixelformat = choice.pixelFormat;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (RetryIoctl(device->fd, VIDIOC_S_FMT, &format) != 0) return DeviceError(errno, kVideoErrorFormat);
  if (format.fmt.pix.pixelformat != choice.pixelFormat) return kVideoErrorFormat;
  if (format.fmt.pix.width != choice.width || format.fmt.pix.height != choice.height) return kVideoErrorSize;
  device->choice = choice;
  if (IsJpegPixelFormat(choice.pixelFormat)) {
    device->stride = 0;
    device->leastBytes = 2;  // the decoder tells the rest
    device->range = YuvRange::kFull;
  } else {
    const uint32_t row = (choice.width + 1) / 2 * 4;  // every pair's Y0 U Y1 V, an odd width's last too
    device->stride = format.fmt.pix.bytesperline >= row ? format.fmt.pix.bytesperline : row;
    device->leastBytes = device->stride * (choice.height - 1) + row;
    device->range = format.fmt.pix.quantization == V4L2_QUANTIZATION_FULL_RANGE ? YuvRange::kFull : YuvRange::kLimited;
  }
  return kVideoOk;
}

// Asks for `rate` frames per second. A camera that cannot say its rate
// keeps its own; only one that is gone or taken is an error.
int32_t SetRate(CameraDevice* device, uint32_t rate) {
  v4l2_streamparm parm;
  std::memset(&parm, 0, sizeof parm);
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = 1;
  parm.parm.capture.timeperframe.denominator = rate;
  if (RetryIoctl(device->fd, VIDIOC_S_PARM, &parm) == 0) return kVideoOk;
  const int32_t error = DeviceError(errno, kVideoOk);
  return error == kVideoErrorMemory ? kVideoOk : error;
}

int32_t PrepareConversion(CameraDevice* device, PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  const CaptureChoice& c = device->choice;
  const auto w = static_cast<int32_t>(c.width), h = static_cast<int32_t>(c.height);
  bool ready = device->pool.Allocate(out, outWidth, outHeight);
  device->jpeg = IsJpegPixelFormat(c.pixelFormat);
  if (device->jpeg) {
    ready = ready && device->mjpeg.Prepare(w, h, out, outWidth, outHeight);
  } else {
    ready = ready && device->yuyv.Prepare(w, h, (w + 1) / 2, h, out, outWidth, outHeight);
  }
  if (ready) return kVideoOk;
  FreeConversion(device);
  return kVideoErrorMemory;
}

// The buffers requested, mapped and queued, and the stream on.
int32_t StartStream(CameraDevice* device) {
  v4l2_requestbuffers request;
  std::memset(&request, 0, sizeof request);
  request.count = kRequestedBuffers;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (RetryIoctl(device->fd, VIDIOC_REQBUFS, &request) != 0) return DeviceError(errno, kVideoErrorStart);
  device->bufferCount = request.count < kMaxBuffers ? request.count : kMaxBuffers;
  if (request.count == 0 || request.count > kMaxBuffers) return kVideoErrorMemory;
  for (uint32_t i = 0; i < device->bufferCount; ++i) {
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (RetryIoctl(device->fd, VIDIOC_QUERYBUF, &buffer) != 0) return DeviceError(errno, kVideoErrorStart);
    if (buffer.length < device->leastBytes) return kVideoErrorStart;
    void* start = Calls().mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, device->fd, buffer.m.offset);
    if (start == MAP_FAILED) return DeviceError(errno, kVideoErrorMemory);
    device->buffers[i] = Mapping{start, buffer.length};
  }
  for (uint32_t i = 0; i < device->bufferCount; ++i) {
    if (!Queue(device, i)) return device->gone ? kVideoErrorDisconnected : DeviceError(errno, kVideoErrorStart);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (RetryIoctl(device->fd, VIDIOC_STREAMON, &type) != 0) {
    // No room left on the bus for the pictures at this rate.
    return errno == ENOSPC ? kVideoErrorRate : DeviceError(errno, kVideoErrorStart);
  }
  device->streaming = true;
  return kVideoOk;
}

// Bytes of a dequeued picture.
std::size_t PictureBytes(const CameraDevice& device, const v4l2_buffer& buffer) {
  const std::size_t length = device.buffers[buffer.index].length;
  return buffer.bytesused != 0 && buffer.bytesused < length ? buffer.bytesused : length;
}

bool ConvertPicture(CameraDevice* device, uint32_t index, std::size_t bytes, VideoFrame* frame) {
  const auto* picture = static_cast<const uint8_t*>(device->buffers[index].start);
  if (device->jpeg) return device->mjpeg.Decode(picture, bytes, frame);
  return device->yuyv.Convert(YuyvPlanes(picture, static_cast<int32_t>(device->stride)), device->range, frame);
}

int32_t Probe(uint16_t deviceIndex, const VideoFormatBlock* format) {
  if (format == nullptr || ScreenFormBytes(static_cast<PixelFormatType>(format->outputFormat)) == 0) return 0;
  if (deviceIndex > kMaxIndex) return 0;
  char path[32];
  DevicePath(deviceIndex, path, sizeof path);
  const int fd = OpenDevice(path);
  if (fd < 0) {
    // A node that is there but will not open (in use, no permission) is
    // still this plug-in's: Open reports why.
    return errno == ENOENT || errno == ENODEV || errno == ENXIO || errno == ENOTDIR ? 0 : 1;
  }
  v4l2_capability caps;
  const bool capture = QueryCapture(fd, &caps);
  Calls().close(fd);
  return capture ? 1 : 0;
}

int32_t Open(CameraDevice* device, HINSTANCE, uint16_t deviceIndex) {
  if (deviceIndex > kMaxIndex) return kVideoErrorOpen;
  device->index = deviceIndex;
  char path[32];
  DevicePath(deviceIndex, path, sizeof path);
  const int fd = OpenDevice(path);
  int32_t result = kVideoOk;
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s: permission denied. To use the camera, add yourself to the `video` group "
                    "(sudo usermod -aG video $USER), then log out and in again.",
                    path);
      Say(deviceIndex, Notice::kPermission, text);
    }
    result = kVideoErrorOpen;
  } else {
    v4l2_capability caps;
    if (!QueryCapture(fd, &caps)) {
      result = DeviceError(errno, kVideoErrorDriver) == kVideoErrorDisconnected ? kVideoErrorOpen : kVideoErrorDriver;
      Calls().close(fd);
    } else {
      device->fd = fd;
    }
  }
  return result;
}

int32_t Start(CameraDevice* device, const VideoFormatBlock& format) {
  const auto out = static_cast<PixelFormatType>(format.outputFormat);
  ReleaseStream(device);  // what an earlier Start left
  if (device->gone) return kVideoErrorDisconnected;
  // The capture size the settings name, else the window's.
  const bool named = format.captureWidth > 0 && format.captureHeight > 0;
  const int32_t width = named ? format.captureWidth : format.outputWidth;
  const int32_t height = named ? format.captureHeight : format.outputHeight;
  if (width > kMaxPluginFrameSide || height > kMaxPluginFrameSide) return kVideoErrorSize;
  const uint32_t rate = format.frameRate != 0 ? format.frameRate : 30;

  CaptureChoice choice{};
  int32_t result = ChooseCapture(device->fd, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rate,
                                 &choice);
  if (result == kVideoOk) result = SetFormat(device, choice);
  if (result == kVideoErrorFormat || result == kVideoErrorSize) {
    char name[96], text[256];
    Describe(*device, name, sizeof name);
    if (result == kVideoErrorFormat) {
      std::snprintf(text, sizeof text, "%s: the camera offers no picture format the saver reads (YUYV, MJPEG).", name);
    } else {
      std::snprintf(text, sizeof text, "%s: the camera offers no picture size of %dx%d or larger.", name,
                    static_cast<int>(width), static_cast<int>(height));
    }
    Say(device->index, result == kVideoErrorFormat ? Notice::kFormat : Notice::kSize, text);
  }
  if (result == kVideoOk) result = SetRate(device, rate);
  if (result == kVideoOk) result = PrepareConversion(device, out, format.outputWidth, format.outputHeight);
  if (result == kVideoOk) result = StartStream(device);
  if (result != kVideoOk) {
    if (result == kVideoErrorDisconnected) device->gone = true;
    ReleaseStream(device);
    return result;
  }
  device->pacer.Start(rate);
  device->tookOne = false;
  device->gapMs = 0;
  return kVideoOk;
}

int32_t IsFrameReady(CameraDevice* device, int32_t* ready) {
  if (device->gone) return kVideoErrorDisconnected;
  if (!device->started) return kVideoOk;
  if (!device->pacer.Due() || device->pool.Free() == nullptr) {
    device->pacer.SayWhenDue();
    return kVideoOk;
  }
  pollfd watch{device->fd, POLLIN, 0};
  int result = -1;
  for (int attempt = 0; attempt <= 64; ++attempt) {
    result = Calls().poll(&watch, 1, 0);
    if (result >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  if (result < 0) return DeviceError(errno, kVideoErrorUnexpected);
  if (result == 0) {
    // Due by the saver's rhythm, not sent by the camera yet.
    os::WorkDueIn(kLatePictureMs);
    return kVideoOk;
  }
  if ((watch.revents & (POLLHUP | POLLNVAL)) != 0) {
    device->gone = true;
    return kVideoErrorDisconnected;
  }
  // A picture, or an error of the stream that GetFrame's dequeue names.
  *ready = (watch.revents & (POLLIN | POLLERR)) != 0;
  return kVideoOk;
}

int32_t GetFrame(CameraDevice* device, VideoFrame** frame) {
  if (device->gone) return kVideoErrorDisconnected;
  if (!device->started) return kVideoErrorStopped;
  VideoFrame* free = device->pool.Free();
  if (free == nullptr) return kVideoErrorUnexpected;  // only after IsFrameReady said so

  // Every picture that is ready: the newest is kept, the others go back.
  int64_t newest = -1;
  uint32_t newestSequence = 0;
  std::size_t newestBytes = 0;
  bool unusable = false;
  int again = 0;
  for (uint32_t taken = 0; taken <= device->bufferCount;) {
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (IoctlNoAgain(device->fd, VIDIOC_DQBUF, &buffer) != 0) {
      if (errno == EAGAIN) {
        if (newest < 0 && ++again <= kAgainRetries) continue;
        break;
      }
      const int32_t error = DeviceError(errno, kVideoErrorStopped);
      if (error == kVideoErrorDisconnected) {
        device->gone = true;
      } else if (newest >= 0) {
        Queue(device, static_cast<uint32_t>(newest));
      }
      return error;
    }
    ++taken;
    if (buffer.index >= device->bufferCount) continue;  // not one of ours
    const std::size_t bytes = PictureBytes(*device, buffer);
    if ((buffer.flags & V4L2_BUF_FLAG_ERROR) != 0 || bytes < device->leastBytes) {
      unusable = true;
      Queue(device, buffer.index);
      continue;
    }
    if (newest >= 0) Queue(device, static_cast<uint32_t>(newest));
    newest = buffer.index;
    newestSequence = buffer.sequence;
    newestBytes = bytes;
  }
  if (newest < 0) {
    if (device->gone) return kVideoErrorDisconnected;
    return unusable ? kVideoErrorConvert : kVideoErrorStopped;
  }
  const bool converted = ConvertPicture(device, static_cast<uint32_t>(newest), newestBytes, free);
  Queue(device, static_cast<uint32_t>(newest));
  if (!converted) return kVideoErrorConvert;
  device->pacer.Delivered();
  // The camera keeps time by its own clock, a little slower or faster than
  // the rate asked for: the host is told to look again just before the
  // camera's next picture should come, not every few milliseconds from the
  // moment the saver's own rhythm would want it. The gap is the time since
  // the last picture taken over the pictures the camera counted since, so
  // that pictures passed over while the host was held up do not stretch it
  // (a stretched gap would make the host skip pictures, and so keep it
  // stretched); a camera that does not count its pictures gets no gap.
  const uint32_t now = os::Milliseconds();
  if (device->tookOne) {
    const uint32_t elapsed = now - device->lastPictureMs;
    const uint32_t pictures = newestSequence - device->lastSequence;
    if (pictures == 0 || pictures > 1000) {
      device->gapMs = 0;
    } else if (elapsed < 2000) {
      const uint32_t gap = elapsed / pictures;
      device->gapMs = device->gapMs == 0 ? gap : (3 * device->gapMs + gap) / 4;
    }
  }
  device->tookOne = true;
  device->lastPictureMs = now;
  device->lastSequence = newestSequence;
  if (device->gapMs > kEarlyMs) device->pacer.NotBefore(now + device->gapMs - kEarlyMs);
  *frame = free;
  return kVideoOk;
}

void Stop(CameraDevice* device) {
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (device->streaming && !device->gone) RetryIoctl(device->fd, VIDIOC_STREAMOFF, &type);
  device->streaming = false;
}

void Close(CameraDevice* device) {
  ReleaseStream(device);
  if (device->fd >= 0) Calls().close(device->fd);
}

constexpr DeviceOperations<CameraDevice> kCameraDevice = {
    .probe = Probe,
    .open = Open,
    .start = Start,
    .isFrameReady = IsFrameReady,
    .getFrame = GetFrame,
    .stop = Stop,
    .close = Close,
};

}  // namespace

VideoDeviceAPI* Api() { return VideoPluginTable<CameraDevice, kCameraDevice>(); }

void DevicePath(unsigned index, char* path, std::size_t size) { std::snprintf(path, size, "/dev/video%u", index); }

void CardName(const unsigned char (&card)[32], char* name, std::size_t size) {
  if (name == nullptr || size == 0) return;
  std::size_t length = 0;
  while (length < sizeof card && card[length] != '\0') ++length;
  if (length > size - 1) length = size - 1;
  std::memcpy(name, card, length);
  name[length] = '\0';
}

}  // namespace v4l2video
