// A host program can watch every picture the saver makes: when the main
// program exports HVHostPictureReport (see HV_DEFINE_HOST_PICTURE_REPORT),
// the saver calls it once for every frame that goes on to the screen, with
// the frame, its cleaned motion mask and the flying object's state. The
// host's replay of a clip prints and dumps what it is told here. Without
// the export nothing is called.
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

struct PictureReport {
  // The camera picture as the device delivered it, and its layout.
  const uint8_t* pixels;
  int32_t format;  // PixelFormatType
  int32_t width, height;
  // The motion mask the tracker measured (width * height bytes).
  const uint8_t* mask;
  // The object: position of its top-left corner and velocity, as the
  // physics holds them, and the share of it over motion.
  double x, y, vx, vy;
  int32_t motionPercent;
  // The impact sound played with this frame (0..9), or -1.
  int32_t soundIndex;
};

using PictureReportFn = void (*)(const PictureReport* report);

// The main program's HVHostPictureReport, looked up once; null when it has none.
PictureReportFn HostPictureReport();

}  // namespace os

#define HV_DEFINE_HOST_PICTURE_REPORT(function) \
  extern "C" HV_EXPORT void HVHostPictureReport(const ::os::PictureReport* report) { function(report); }
