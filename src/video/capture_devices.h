// The capture driver list seen from the saver: the Windows version rule for
// the Video-for-Windows to WDM mapper, the mapper's selection in the
// registry, the list of devices the video setup dialog offers (drivers and
// the WDM cameras behind the mapper), and the tests that find the Intel USB
// camera to choose it by default.
#pragma once

#include <cstdint>

#include "video/video_settings.h"

// The name of the system's Video-for-Windows to WDM mapper driver.
constexpr const char* kWdmMapperName = "Microsoft WDM Image Capture";
// The camera that an installed Intel camera kit chooses by default.
constexpr const char* kIntelUsbCameraName = "Intel USB Video Camera II";

// 1 only on Windows 98 and ME (platform 1, version 4.10 or later): only
// there does the driver list hold the mapper with WDM cameras behind it.
int IsWindows98OrLater();
// 1 when the driver list knows the index and its name is the mapper's
// (ignoring case).
int IsWdmMapperDriver(uint16_t index);
// Points the mapper at a WDM device: "TargetDeviceFriendlyName" = the name,
// then "TargetDeviceOpenExclusively" = 1; the result of the second write.
int SelectWdmDevice(const char* friendlyName);
// Deletes both values; the result of the second deletion.
int ClearWdmDeviceSelection();
// 1 when "SKU" of "SOFTWARE\Intel\Creativity Kit" is "usb" (ignoring case).
int IsIntelCameraKitInstalled();
// 1 when the Intel USB camera is the image device, or stands behind the
// mapper among the drivers up to the first index the list does not know.
int IsIntelUsbCameraPresent();
// 1 when the walk over the WDM video input devices sees the Intel USB camera
// (it stops there); silent.
int FindIntelUsbCamera();

// The devices a user can choose from, in the order they were found: each a
// text to show and the settings record of that choice (device index and
// names; format and size 0 until the dialog fills them). The list owns the
// records; they stay where they are until Clear or the list's end.
class CaptureDeviceList {
 public:
  static constexpr int kCapacity = 32;
  static constexpr unsigned kTextSize = 256;

  CaptureDeviceList() = default;
  CaptureDeviceList(const CaptureDeviceList&) = delete;
  CaptureDeviceList& operator=(const CaptureDeviceList&) = delete;

  // A new entry (text and both names cut to 255 characters); false, with
  // nothing added, once the list holds kCapacity entries.
  bool Add(const char* text, int32_t deviceIndex, const char* captureDriverName, const char* wdmDriverName);
  void Clear() { count_ = 0; }

  int Count() const { return count_; }
  // Entry i (0 <= i < Count()).
  const char* Text(int i) const { return entries_[i].text; }
  VideoSettings* Record(int i) { return &entries_[i].record; }
  const VideoSettings* Record(int i) const { return &entries_[i].record; }

 private:
  struct Entry {
    char text[kTextSize];
    VideoSettings record;
  };
  Entry entries_[kCapacity];
  int count_ = 0;
};

// Fills the list from the driver indices 0 to 9: one entry per driver the
// list knows, except that on Windows 98 and ME the mapper is replaced by the
// WDM cameras behind it (ListWdmDevices). Entries are added after those
// already in the list.
void ListCaptureDevices(CaptureDeviceList* list);
// Walks the WDM video input devices and adds one entry per camera: its
// friendly name, with the mapper's index and name and the camera's name as
// the WDM device. Writes one line per device and every failure to standard
// output. 1 when at least one entry was added or the category is empty; 0
// when none was added or the walk could not run.
int ListWdmDevices(CaptureDeviceList* list, uint16_t mapperIndex);
