/*
 * Finds out which capture devices there are and steers the driver that stands in front of the WDM
 * cameras. The listing asks for driver descriptions by index; where a name is the mapper's and the
 * Windows version fits, it hands over to a walk of the WDM devices, whose callback prints names
 * and adds entries. The search for the Intel camera runs the same walk with a callback that stops
 * at the first match. What a walk finds travels through its context pointer, so two walks share no
 * state here.
 */
#include "video/capture_devices.h"

#include <cstdio>

#include "os/capture.h"
#include "os/system_info.h"
#include "os/wdm.h"
#include "settings/registry_key.h"
#include "settings/text.h"

namespace {

constexpr const char* kMapperSelectionKey =
    "System\\CurrentControlSet\\Control\\MediaResources\\msvideo\\MSVideo.VFWWDM";

CRegistryKey MapperSelection() {
  CRegistryKey key;
  key.SetPath(kMapperSelectionKey);
  return key;
}

}  // namespace

int IsWindows98OrLater() {
  os::SystemVersion version;
  if (!os::GetSystemVersion(&version)) return 0;
  // Major and minor are judged together: 4.0 gives 0, 4.10 and 4.90 give 1, and a major above 4
  // passes whatever its minor is.
  return version.platform == os::kPlatformWindows9x &&
                 (version.major > 4 || (version.major == 4 && version.minor >= 10))
             ? 1
             : 0;
}

int IsWdmMapperDriver(uint16_t index) {
  char name[256];
  char version[128];
  // The name is compared only after the call has succeeded; until then the buffer is
  // uninitialised.
  return os::CaptureDriverDescription(index, name, sizeof name, version, sizeof version) &&
                 SameIgnoringCase(name, kWdmMapperName)
             ? 1
             : 0;
}

int SelectWdmDevice(const char* friendlyName) {
  const CRegistryKey key = MapperSelection();
  key.WriteString("TargetDeviceFriendlyName", friendlyName);
  return key.WriteDword("TargetDeviceOpenExclusively", 1);
}

int ClearWdmDeviceSelection() {
  const CRegistryKey key = MapperSelection();
  key.DeleteValue("TargetDeviceFriendlyName");
  return key.DeleteValue("TargetDeviceOpenExclusively");
}

int IsIntelCameraKitInstalled() {
  CRegistryKey key;
  key.SetPath("SOFTWARE\\Intel\\Creativity Kit");
  char sku[256];
  key.ReadString("SKU", "", sku, sizeof sku);
  return SameIgnoringCase(sku, "usb") ? 1 : 0;
}

int IsIntelUsbCameraPresent() {
  CRegistryKey key;
  key.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
  char description[256];
  key.ReadString("DriverDesc", "", description, sizeof description);
  if (SameIgnoringCase(description, kIntelUsbCameraName)) return 1;
  for (unsigned index = 0; index <= os::kMaxCaptureDriverIndex; ++index) {
    char name[100];
    char version[100];
    // The first unknown index ends this search, whereas ListCaptureDevices skips such gaps and
    // goes on.
    if (!os::CaptureDriverDescription(index, name, sizeof name, version, sizeof version)) break;
    // The first mapper settles the answer: the walk's result is returned even when it is 0, and
    // later indices are not tried.
    if (SameIgnoringCase(name, kWdmMapperName)) return FindIntelUsbCamera();
  }
  return 0;
}

namespace {

// What ListWdmDevices' walk carries from device to device.
struct WdmListing {
  CaptureDeviceList* list;
  uint16_t mapperIndex;
  int added;
};

void Say(const char* text) { std::fputs(text, stdout); }

// Callback of ListWdmDevices' walk. It returns true for rejected devices too, so one unreadable
// camera does not hide those after it.
bool ListWdmDevice(os::WdmDeviceKind kind, const char* friendlyName, void* context) {
  auto* listing = static_cast<WdmListing*>(context);
  switch (kind) {
    case os::kWdmDeviceNoProperties:
      Say("Failed to fetch a WDM video image device's properties.\n");
      break;
    case os::kWdmDeviceNoPath:
      Say("Rejected a non-image WDM capture device\n");
      break;
    case os::kWdmDeviceNoName:
      Say("Failed to read a WDM image capture device's description.\n");
      break;
    case os::kWdmDeviceAccepted:
      // The name as it stands: a '%' in it is text, not a format.
      Say(friendlyName);
      Say("\n");
      // Without a list the names are still printed, but nothing is counted; a full list refuses
      // the entry and leaves the count alone as well.
      if (listing->list != nullptr &&
          listing->list->Add(friendlyName, listing->mapperIndex, kWdmMapperName, friendlyName)) {
        ++listing->added;
      }
      break;
  }
  return true;
}

bool LooksForIntelCamera(os::WdmDeviceKind kind, const char* friendlyName, void* context) {
  if (kind != os::kWdmDeviceAccepted || !SameIgnoringCase(friendlyName, kIntelUsbCameraName)) return true;
  *static_cast<bool*>(context) = true;
  return false;  // found: the walk ends here
}

}  // namespace

bool CaptureDeviceList::Add(const char* text, int32_t deviceIndex, const char* captureDriverName,
                            const char* wdmDriverName) {
  if (count_ >= kCapacity) return false;
  // Clear resets only the count, so this slot may still hold an earlier choice; that is why format
  // and size are reset below along with the names.
  Entry& entry = entries_[count_++];
  BoundedCopy(entry.text, sizeof entry.text, text != nullptr ? text : "");
  VideoSettings& record = entry.record;
  record.deviceIndex = deviceIndex;
  BoundedCopy(record.captureDriverName, sizeof record.captureDriverName,
              captureDriverName != nullptr ? captureDriverName : "");
  BoundedCopy(record.wdmDriverName, sizeof record.wdmDriverName, wdmDriverName != nullptr ? wdmDriverName : "");
  record.pixelFormat = PF_NONE;
  record.resolutionX = 0;
  record.resolutionY = 0;
  return true;
}

void ListCaptureDevices(CaptureDeviceList* list) {
  if (list == nullptr) return;
  for (unsigned index = 0; index <= os::kMaxCaptureDriverIndex; ++index) {
    char name[100];
    char version[100];
    if (!os::CaptureDriverDescription(index, name, sizeof name, version, sizeof version)) continue;
    if (SameIgnoringCase(name, kWdmMapperName) && IsWindows98OrLater()) {
      // The walk's result is not needed: if it fails, the list simply gets no entry for this
      // index.
      ListWdmDevices(list, static_cast<uint16_t>(index));
    } else {
      list->Add(name, static_cast<int32_t>(index), name, "");
    }
  }
}

int ListWdmDevices(CaptureDeviceList* list, uint16_t mapperIndex) {
  WdmListing listing{list, mapperIndex, 0};
  int result = 0;
  switch (os::WalkWdmDevices(ListWdmDevice, &listing)) {
    case os::kWdmWalkNoCom:
      Say("Failed to initialize the COM library.\n");
      break;
    case os::kWdmWalkNoEnumerator:
      Say("This program requires Windows 98 or later.\n");
      break;
    case os::kWdmWalkNoDevices:
      Say("There are no WDM image capture devices.\n");
      // An empty category is a completed walk, not a failure, so it yields 1 although nothing was
      // added.
      result = 1;
      break;
    case os::kWdmWalkDone:
      result = listing.added > 0 ? 1 : 0;
      break;
  }
  std::fflush(stdout);
  return result;
}

int FindIntelUsbCamera() {
  bool found = false;
  // A walk that cannot run leaves found false, so failure and absence both give 0.
  os::WalkWdmDevices(LooksForIntelCamera, &found);
  return found ? 1 : 0;
}
