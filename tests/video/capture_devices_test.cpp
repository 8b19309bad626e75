// The capture driver list, the Windows version rule and the mapper's
// selection in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/capture.h"
#include "os/environment.h"
#include "os/headless/fake_capture.h"
#include "os/headless/fake_system_version.h"
#include "platform/registry_key.h"
#include "video/capture_devices.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::FakeSystemVersion;

TEST(CaptureDrivers, TheFakeList) {
  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Cam A", "1.2");
  FakeCaptureDrivers::Set(2, "A rather long camera name", "");
  FakeCaptureDrivers::Set(10, "ignored");
  char name[8], version[4];
  EXPECT_TRUE(os::CaptureDriverDescription(0, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "Cam A");
  EXPECT_STREQ(version, "1.2");
  EXPECT_FALSE(os::CaptureDriverDescription(1, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(os::CaptureDriverDescription(2, name, sizeof name, nullptr, 0));
  EXPECT_STREQ(name, "A rathe");  // cut to the buffer
  EXPECT_FALSE(os::CaptureDriverDescription(10, name, sizeof name, version, sizeof version));
  FakeCaptureDrivers::Remove(0);
  EXPECT_FALSE(os::CaptureDriverDescription(0, name, sizeof name, version, sizeof version));
  FakeCaptureDrivers::Uninstall();
}

TEST(CaptureDrivers, ThePlatformListStopsAtNine) {
  char name[256], version[128];
  EXPECT_FALSE(os::CaptureDriverDescription(10, name, sizeof name, version, sizeof version));
  EXPECT_FALSE(os::CaptureDriverDescription(0xFFFFFFFFu, name, sizeof name, version, sizeof version));
  // Whatever the machine has at 0..9 comes with a terminated name.
  for (unsigned i = 0; i <= 9; ++i) {
    if (os::CaptureDriverDescription(i, name, sizeof name, version, sizeof version)) {
      EXPECT_LT(std::strlen(name), sizeof name);
    }
  }
}

TEST(CaptureDrivers, TheEnvironmentCanChooseTheHeadlessList) {
  EXPECT_EQ(os::FindCaptureBackend("headless"), &FakeCaptureDrivers::Backend());
  EXPECT_EQ(os::FindCaptureBackend("platform"), &os::PlatformCapture());
  EXPECT_EQ(os::FindCaptureBackend("other"), nullptr);
  os::PutEnvironment("HV_CAPTURE=headless");
  FakeCaptureDrivers::Clear();
  FakeCaptureDrivers::Set(4, "From a test");
  char name[64], version[64];
  EXPECT_TRUE(os::CaptureDriverDescription(4, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "From a test");
  os::PutEnvironment("HV_CAPTURE=");
}

TEST(CaptureDevices, Windows98OrLater) {
  struct Row {
    uint32_t platform, major, minor;
    int expect;
  };
  const Row rows[] = {
      {1, 4, 0, 0},  {1, 4, 9, 0},  {1, 4, 10, 1}, {1, 4, 90, 1}, {1, 5, 0, 1},
      {2, 4, 10, 0}, {2, 6, 1, 0},  {0, 4, 10, 0}, {os::kPlatformPosix, 6, 1, 0},
  };
  for (const Row& r : rows) {
    FakeSystemVersion::Install(r.platform, r.major, r.minor);
    EXPECT_EQ(IsWindows98OrLater(), r.expect) << r.platform << " " << r.major << "." << r.minor;
  }
  FakeSystemVersion::Uninstall();
  // This machine: Linux, or the NT family that Wine reports.
  EXPECT_EQ(IsWindows98OrLater(), 0);
}

TEST(CaptureDevices, TheMapperDriver) {
  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Cam A");
  FakeCaptureDrivers::Set(1, "MICROSOFT WDM IMAGE CAPTURE");
  FakeCaptureDrivers::Set(2, "Microsoft WDM Image Capture (Win32)");
  EXPECT_EQ(IsWdmMapperDriver(0), 0);
  EXPECT_EQ(IsWdmMapperDriver(1), 1);
  EXPECT_EQ(IsWdmMapperDriver(2), 0);
  EXPECT_EQ(IsWdmMapperDriver(3), 0);
  FakeCaptureDrivers::Uninstall();
}

TEST(CaptureDevices, SelectingAndClearingTheMappersDevice) {
  CRegistryKey target;
  target.SetPath("System\\CurrentControlSet\\Control\\MediaResources\\msvideo\\MSVideo.VFWWDM");
  ClearWdmDeviceSelection();
  EXPECT_EQ(ClearWdmDeviceSelection(), 0);  // nothing to delete
  EXPECT_EQ(SelectWdmDevice("Cam 100%"), 1);
  char name[256];
  EXPECT_EQ(target.ReadString("TargetDeviceFriendlyName", "", name, sizeof name), 1);
  EXPECT_STREQ(name, "Cam 100%");
  uint32_t exclusive = 0;
  EXPECT_EQ(target.ReadDword("TargetDeviceOpenExclusively", 0, &exclusive), 1);
  EXPECT_EQ(exclusive, 1u);
  EXPECT_EQ(ClearWdmDeviceSelection(), 1);
  EXPECT_EQ(target.ReadString("TargetDeviceFriendlyName", "gone", name, sizeof name), 0);
  EXPECT_EQ(target.ReadDword("TargetDeviceOpenExclusively", 0, &exclusive), 0);
}

TEST(CaptureDevices, TheIntelCamera) {
  CRegistryKey kit;
  kit.SetPath("SOFTWARE\\Intel\\Creativity Kit");
  CRegistryKey image;
  image.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
  kit.DeleteValue("SKU");
  image.DeleteValue("DriverDesc");
  EXPECT_EQ(IsIntelCameraKitInstalled(), 0);
  const struct {
    const char* sku;
    int expect;
  } skus[] = {{"usb", 1}, {"USB", 1}, {"usb2", 0}, {"", 0}};
  for (const auto& s : skus) {
    kit.WriteString("SKU", s.sku);
    EXPECT_EQ(IsIntelCameraKitInstalled(), s.expect) << s.sku;
  }
  kit.DeleteValue("SKU");

  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Cam A");
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);
  image.WriteString("DriverDesc", "INTEL USB Video Camera II");
  EXPECT_EQ(IsIntelUsbCameraPresent(), 1);
  image.DeleteValue("DriverDesc");
  FakeCaptureDrivers::Set(1, kWdmMapperName);
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);  // the mapper with no WDM camera seen behind it
  FakeCaptureDrivers::Uninstall();
}

}  // namespace
