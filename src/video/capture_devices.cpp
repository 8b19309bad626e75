#include "video/capture_devices.h"

#include "os/capture.h"
#include "os/system_info.h"
#include "platform/registry_key.h"

namespace {

constexpr const char* kMapperSelectionKey =
    "System\\CurrentControlSet\\Control\\MediaResources\\msvideo\\MSVideo.VFWWDM";

bool SameIgnoringCase(const char* a, const char* b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

CRegistryKey MapperSelection() {
  CRegistryKey key;
  key.SetPath(kMapperSelectionKey);
  return key;
}

}  // namespace

int IsWindows98OrLater() {
  os::SystemVersion version;
  if (!os::GetSystemVersion(&version)) return 0;
  return version.platform == os::kPlatformWindows9x &&
                 (version.major > 4 || (version.major == 4 && version.minor >= 10))
             ? 1
             : 0;
}

int IsWdmMapperDriver(uint16_t index) {
  char name[256];
  char version[128];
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
    if (!os::CaptureDriverDescription(index, name, sizeof name, version, sizeof version)) break;
    if (SameIgnoringCase(name, kWdmMapperName)) return FindIntelUsbCamera();
  }
  return 0;
}

int FindIntelUsbCamera() {
  // The walk over the system's WDM video input devices arrives with the
  // device list of the video setup dialog; until then no WDM device is seen.
  return 0;
}
