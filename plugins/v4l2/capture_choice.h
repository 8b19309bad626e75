// What HVCapVideo (V4L2) asks a camera for: of the pixel formats it
// converts (YUYV, MJPEG) and the sizes and rates the camera lists, the one
// closest to the wanted capture size and rate. In order of weight: the
// wanted size itself (else the smallest listed size that covers it, shrunk
// by the conversion), a rate at least the wanted one, YUYV before MJPEG
// (nothing to decode), the smaller picture.
#pragma once

#include <cstdint>

namespace v4l2video {

struct CaptureChoice {
  uint32_t pixelFormat;  // V4L2 FOURCC
  uint32_t width, height;
  bool exact;      // the wanted size itself
  bool meetsRate;  // the camera lists the wanted rate (or lists no rates)
};

// Asks the camera on `fd` (ENUM_FMT, ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS)
// for its choice at width x height and `rate` frames per second. 0 and
// *choice set, or the error number: kVideoErrorFormat when the camera
// offers neither format, kVideoErrorSize when no size it lists covers the
// wanted one, kVideoErrorDisconnected / kVideoErrorOpen when it went away
// or is held by another program. A camera that does not list its sizes is
// asked for the wanted size.
int32_t ChooseCapture(int fd, uint32_t width, uint32_t height, uint32_t rate, CaptureChoice* choice);

// Whether the plug-in converts pictures of this V4L2 FOURCC.
bool IsConvertedPixelFormat(uint32_t pixelFormat);
bool IsJpegPixelFormat(uint32_t pixelFormat);

// The plug-in's error number for an errno of the device, `otherwise` for
// one without a meaning of its own.
int32_t DeviceError(int error, int32_t otherwise);

}  // namespace v4l2video
