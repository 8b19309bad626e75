/*
 * Reads, checks, stores and compares the user's camera choice: a driver index, two names, a pixel
 * format and a picture size. Load accepts a stored choice only when the installed driver list
 * still confirms it by name, and otherwise falls back to Discard, which empties the choice. Save
 * writes the same values back under keyPath, which CopyFrom leaves alone, so a copy still saves to
 * its own place. The IsSupported functions test a format or size against fixed lists and touch no
 * settings.
 */
#include "video/video_settings.h"

#include <cstring>

#include "os/capture.h"
#include "settings/text.h"
#include "video/capture_devices.h"

VideoSettings::VideoSettings() : deviceIndex(0), pixelFormat(PF_NONE), resolutionX(0), resolutionY(0) {
  keyPath.SetRoot();
  captureDriverName[0] = '\0';
  wdmDriverName[0] = '\0';
}

void VideoSettings::Discard() {
  deviceIndex = 0;
  captureDriverName[0] = '\0';
  wdmDriverName[0] = '\0';
  pixelFormat = PF_NONE;
  resolutionX = 0;
  resolutionY = 0;
}

void VideoSettings::Load() {
  keyPath.ReadInt("ResolutionX", resolutionX, &resolutionX);
  keyPath.ReadInt("ResolutionY", resolutionY, &resolutionY);
  int32_t format = pixelFormat;
  keyPath.ReadInt("PixelFormat", format, &format);
  pixelFormat = static_cast<PixelFormatType>(format);
  keyPath.ReadString("Capture Driver Name", "", captureDriverName, sizeof captureDriverName);

  char name[256];
  char version[128];
  if (!SameIgnoringCase(captureDriverName, kWdmMapperName)) {
    int32_t index = 0;
    keyPath.ReadInt("Capture Device Index", 0, &index);
    if (index == -1) {
      // Find the driver by its name, up to the first index the list does not know.
      for (unsigned i = 0; i <= os::kMaxCaptureDriverIndex; ++i) {
        if (!os::CaptureDriverDescription(i, name, sizeof name, version, sizeof version)) break;
        if (SameIgnoringCase(name, captureDriverName)) {
          deviceIndex = static_cast<int32_t>(i);
          return;
        }
      }
    } else {
      char listed[128];
      // The stored index counts only while the driver there still has the stored name: with index
      // 2 and name Cam A, finding Cam B at 2 ends in Discard, without a search of the other
      // indexes.
      if (index >= 0 &&
          os::CaptureDriverDescription(static_cast<unsigned>(index), listed, sizeof listed, version, sizeof version) &&
          listed[0] != '\0' && captureDriverName[0] != '\0' && SameIgnoringCase(listed, captureDriverName)) {
        deviceIndex = index;
        return;
      }
    }
  } else {
    keyPath.ReadString("WDM Driver Name", "", wdmDriverName, sizeof wdmDriverName);
    if (IsWindows98OrLater() && IsIntelCameraKitInstalled()) {
      // The camera's presence decides the stored name: present, it fills in an empty name but
      // leaves another choice; absent, it removes just its own name.
      if (IsIntelUsbCameraPresent()) {
        if (wdmDriverName[0] == '\0') BoundedCopy(wdmDriverName, sizeof wdmDriverName, kIntelUsbCameraName);
      } else if (SameIgnoringCase(wdmDriverName, kIntelUsbCameraName)) {
        wdmDriverName[0] = '\0';
      }
    }
    // The mapper wherever it is now; the stored index plays no part.
    for (unsigned i = 0; i <= os::kMaxCaptureDriverIndex; ++i) {
      // An index without a description is skipped here, while the search by name above stops at
      // it, so a gap in the list does not hide the mapper.
      if (!os::CaptureDriverDescription(i, name, sizeof name, version, sizeof version)) continue;
      if (SameIgnoringCase(name, kWdmMapperName)) {
        deviceIndex = static_cast<int32_t>(i);
        return;
      }
    }
  }
  // Reached by every path that confirmed no driver; the size and format read above are dropped
  // too.
  Discard();
}

int VideoSettings::Save() const {
  // The first write that fails ends the chain, so entries before it are already written when 0 is
  // returned.
  return keyPath.WriteInt("Capture Device Index", deviceIndex) &&
                 keyPath.WriteString("Capture Driver Name", captureDriverName) &&
                 keyPath.WriteString("WDM Driver Name", wdmDriverName) &&
                 keyPath.WriteInt("ResolutionX", resolutionX) && keyPath.WriteInt("ResolutionY", resolutionY) &&
                 keyPath.WriteInt("PixelFormat", pixelFormat)
             ? 1
             : 0;
}

void VideoSettings::CopyFrom(const VideoSettings& other) {
  if (&other == this) return;
  deviceIndex = other.deviceIndex;
  BoundedCopy(captureDriverName, sizeof captureDriverName, other.captureDriverName);
  BoundedCopy(wdmDriverName, sizeof wdmDriverName, other.wdmDriverName);
  pixelFormat = other.pixelFormat;
  resolutionX = other.resolutionX;
  resolutionY = other.resolutionY;
}

int VideoSettings::IsSameDevice(const VideoSettings& other) const {
  if (deviceIndex != other.deviceIndex || !SameIgnoringCase(captureDriverName, other.captureDriverName)) return 0;
  if (IsWindows98OrLater() && !SameIgnoringCase(wdmDriverName, other.wdmDriverName)) return 0;
  return 1;
}

int IsSupportedCaptureFormat(PixelFormatType format) {
  switch (format) {
    case PF_RGB8:
    case PF_RGB555:
    case PF_RGB565:
    case PF_RGB24:
    case PF_YV12:
    case PF_I420:
    case PF_IYUV:
    case PF_RGB4:
    case PF_RGB6:
      return 1;
    default:
      return 0;
  }
}

int IsSupportedCaptureSize(int width, int height) {
  static constexpr Resolution kSizes[] = {{80, 60}, {88, 72}, {160, 120}, {176, 144}, {320, 240}, {352, 288}};
  for (const Resolution& size : kSizes) {
    // Only exact pairs pass: 320 x 240 does, 240 x 320 does not.
    if (size.width == width && size.height == height) return 1;
  }
  return 0;
}

int IsSupportedCapture(PixelFormatType format, int width, int height) {
  return IsSupportedCaptureFormat(format) && IsSupportedCaptureSize(width, height) ? 1 : 0;
}
