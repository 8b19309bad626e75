/*
 * Builds, copies and resets the record that the device search fills in and that carries the format
 * block to a plug-in. The constructor takes its own copies of the names and numbers, so the
 * settings may change afterwards. Copying duplicates the library and device handles without
 * opening anything, so a copy that starts its own search calls Reset first.
 */
#include "video/video_driver_info.h"

#include <cstring>

namespace {

void BoundedCopy(char* out, std::size_t size, const char* text) {
  // Size must be at least 1; with size 4, abcdef becomes abc and a terminator.
  std::size_t n = 0;
  while (n + 1 < size && text[n] != '\0') ++n;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

CVideoDriverInfo::CVideoDriverInfo(unsigned short frameRate, HINSTANCE moduleInstance, VideoSettings* settings,
                                   Resolution output, PixelFormatType outputFormat)
    : probed(0),
      instance(moduleInstance),
      module(nullptr),
      deviceIndex(static_cast<uint16_t>(settings->deviceIndex)),
      api(nullptr),
      device(0),
      format{},
      opened(0),
      nullDevice(0) {
  BoundedCopy(captureDriverName, sizeof captureDriverName, settings->captureDriverName);
  BoundedCopy(wdmDriverName, sizeof wdmDriverName, settings->wdmDriverName);
  format.captureFormat = settings->pixelFormat;
  format.outputFormat = outputFormat;
  format.captureWidth = settings->resolutionX;
  format.captureHeight = settings->resolutionY;
  format.outputWidth = output.width;
  format.outputHeight = output.height;
  format.frameRate = frameRate;
  format.padding = 0;
}

CVideoDriverInfo::CVideoDriverInfo(CVideoDriverInfo& other) { *this = other; }

CVideoDriverInfo& CVideoDriverInfo::operator=(const CVideoDriverInfo& other) {
  // memcpy must not be given overlapping ranges, so copying onto itself stops here.
  if (&other == this) return *this;
  probed = other.probed;
  instance = other.instance;
  module = other.module;
  deviceIndex = other.deviceIndex;
  std::memcpy(captureDriverName, other.captureDriverName, sizeof captureDriverName);
  std::memcpy(wdmDriverName, other.wdmDriverName, sizeof wdmDriverName);
  api = other.api;
  device = other.device;
  format = other.format;
  opened = other.opened;
  nullDevice = other.nullDevice;
  return *this;
}

void CVideoDriverInfo::Reset() {
  opened = 0;
  module = nullptr;
  nullDevice = 0;
}
