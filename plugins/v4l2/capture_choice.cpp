#include "v4l2/capture_choice.h"

#include <errno.h>
#include <linux/videodev2.h>

#include <cstring>

#include "common/frame_pool.h"
#include "v4l2/device_calls.h"
#include "video/video_device_api.h"

namespace v4l2video {
namespace {

// Bounds on the camera's lists: a driver that never ends one is cut off.
constexpr uint32_t kMaxListed = 64;

struct Candidate {
  CaptureChoice choice;
  uint64_t area;
};

// Step-aligned value of [low, high] at `want` or above; 0 when none.
uint32_t Covering(uint32_t want, uint32_t low, uint32_t high, uint32_t step) {
  if (step == 0) step = 1;
  uint32_t v = want < low ? low : want;
  const uint32_t over = (v - low) % step;
  if (over != 0) v += step - over;
  return v <= high ? v : 0;
}

// Better, in the order the header gives.
bool Better(const Candidate& a, const Candidate& b) {
  if (a.choice.exact != b.choice.exact) return a.choice.exact;
  if (a.choice.meetsRate != b.choice.meetsRate) return a.choice.meetsRate;
  const bool aRaw = !IsJpegPixelFormat(a.choice.pixelFormat), bRaw = !IsJpegPixelFormat(b.choice.pixelFormat);
  if (aRaw != bRaw) return aRaw;
  return a.area < b.area;
}

// The size of `format` closest to the wanted one; false when the camera
// lists sizes and none covers it. An error of the device itself ends in *error.
bool ChooseSize(int fd, uint32_t format, uint32_t width, uint32_t height, Candidate* out, int32_t* error) {
  bool found = false;
  for (uint32_t index = 0; index < kMaxListed; ++index) {
    v4l2_frmsizeenum size;
    std::memset(&size, 0, sizeof size);
    size.index = index;
    size.pixel_format = format;
    if (RetryIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
      if (errno == EINVAL || errno == ENOTTY) {
        if (index == 0) {  // no list: ask for the wanted size
          out->choice = CaptureChoice{format, width, height, true, true};
          out->area = static_cast<uint64_t>(width) * height;
          return true;
        }
        break;  // the end of the list
      }
      *error = DeviceError(errno, kVideoErrorSettings);
      return false;
    }
    uint32_t w = 0, h = 0;
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      w = size.discrete.width;
      h = size.discrete.height;
      if (w < width || h < height) continue;
    } else {
      const v4l2_frmsize_stepwise& s = size.stepwise;
      w = Covering(width, s.min_width, s.max_width, size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_width);
      h = Covering(height, s.min_height, s.max_height, size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_height);
      if (w == 0 || h == 0) continue;
    }
    if (w > static_cast<uint32_t>(kMaxPluginFrameSide) || h > static_cast<uint32_t>(kMaxPluginFrameSide)) continue;
    const Candidate c{CaptureChoice{format, w, h, w == width && h == height, false}, static_cast<uint64_t>(w) * h};
    if (!found || (c.choice.exact && !out->choice.exact) ||
        (c.choice.exact == out->choice.exact && c.area < out->area)) {
      *out = c;
      found = true;
    }
    if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;  // one entry describes them all
  }
  return found;
}

// Whether the camera lists `rate` (or more) for the format at that size; a
// camera that lists no rates is taken at its word.
bool MeetsRate(int fd, uint32_t format, uint32_t width, uint32_t height, uint32_t rate) {
  for (uint32_t index = 0; index < kMaxListed; ++index) {
    v4l2_frmivalenum interval;
    std::memset(&interval, 0, sizeof interval);
    interval.index = index;
    interval.pixel_format = format;
    interval.width = width;
    interval.height = height;
    if (RetryIoctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) return index == 0;
    // Frames per second = denominator / numerator of the shortest interval.
    const v4l2_fract f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
    if (f.numerator != 0 && static_cast<uint64_t>(f.denominator) >= static_cast<uint64_t>(rate) * f.numerator)
      return true;
    if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) return false;
  }
  return false;
}

}  // namespace

bool IsJpegPixelFormat(uint32_t pixelFormat) {
  return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

bool IsConvertedPixelFormat(uint32_t pixelFormat) {
  return pixelFormat == V4L2_PIX_FMT_YUYV || IsJpegPixelFormat(pixelFormat);
}

int32_t DeviceError(int error, int32_t otherwise) {
  switch (error) {
    case EBUSY:
    case EACCES:
    case EPERM:
      return kVideoErrorOpen;
    case ENODEV:
    case ENXIO:
    case EIO:
      return kVideoErrorDisconnected;
    case ENOMEM:
      return kVideoErrorMemory;
    default:
      return otherwise;
  }
}

int32_t ChooseCapture(int fd, uint32_t width, uint32_t height, uint32_t rate, CaptureChoice* choice) {
  bool anyFormat = false, anySize = false;
  Candidate best{};
  for (uint32_t index = 0; index < kMaxListed; ++index) {
    v4l2_fmtdesc format;
    std::memset(&format, 0, sizeof format);
    format.index = index;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (RetryIoctl(fd, VIDIOC_ENUM_FMT, &format) != 0) {
      if (errno == EINVAL) break;  // the end of the list
      return DeviceError(errno, kVideoErrorSettings);
    }
    if (!IsConvertedPixelFormat(format.pixelformat)) continue;
    anyFormat = true;
    Candidate c{};
    int32_t error = kVideoOk;
    if (!ChooseSize(fd, format.pixelformat, width, height, &c, &error)) {
      if (error != kVideoOk) return error;
      continue;
    }
    c.choice.meetsRate = MeetsRate(fd, c.choice.pixelFormat, c.choice.width, c.choice.height, rate);
    if (!anySize || Better(c, best)) best = c;
    anySize = true;
  }
  if (!anyFormat) return kVideoErrorFormat;
  if (!anySize) return kVideoErrorSize;
  *choice = best.choice;
  return kVideoOk;
}

}  // namespace v4l2video
