// The WDM walk on the system it runs on, through COM's system device
// enumerator: Wine's prefix reports Windows 7 by default and Windows 98
// when its version is set so (windows98.sh runs this program there with
// HV_EXPECT_WINDOWS_98=1). Neither has a WDM camera. With "--list-wdm" the
// program only runs the walk, so that its standard output can be read
// through a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/capture.h"
#include "os/environment.h"
#include "os/headless/fake_capture.h"
#include "os/system_info.h"
#include "video/capture_devices.h"

namespace {

using os::headless::FakeCaptureDrivers;

bool ExpectWindows98() {
  char value[8];
  return os::GetEnvironment("HV_EXPECT_WINDOWS_98", value, sizeof value) && std::strcmp(value, "1") == 0;
}

// Standard output as the tests capture it, without the CR of text mode.
std::string Plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

TEST(WdmWalk, TheWindowsVersion) {
  os::SystemVersion version;
  ASSERT_TRUE(os::GetSystemVersion(&version));
  if (ExpectWindows98()) {
    EXPECT_EQ(version.platform, os::kPlatformWindows9x);
    EXPECT_EQ(version.major, 4u);
    EXPECT_EQ(version.minor, 10u);
    EXPECT_EQ(IsWindows98OrLater(), 1);
  } else {
    EXPECT_EQ(version.platform, os::kPlatformWindowsNT);
    EXPECT_EQ(IsWindows98OrLater(), 0);
  }
}

TEST(WdmWalk, NoWdmCameraHere) {
  CaptureDeviceList list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ListWdmDevices(&list, 3), 1);
  EXPECT_EQ(Plain(testing::internal::GetCapturedStdout()), "There are no WDM image capture devices.\n");
  EXPECT_EQ(list.Count(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(FindIntelUsbCamera(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the search is silent";
  // Twice more: COM is initialised and uninitialised around every walk.
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStdout();
    ListWdmDevices(&list, 3);
    EXPECT_EQ(Plain(testing::internal::GetCapturedStdout()), "There are no WDM image capture devices.\n");
  }
}

// The mapper in the driver list: on Windows 98 the WDM walk takes its place
// (and finds nothing); on the NT family it is a driver like the others.
TEST(WdmWalk, TheMapperInTheDriverList) {
  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Desk Cam");
  FakeCaptureDrivers::Set(1, kWdmMapperName);
  FakeCaptureDrivers::Set(2, "Door Cam");
  CaptureDeviceList list;
  testing::internal::CaptureStdout();
  ListCaptureDevices(&list);
  const std::string said = Plain(testing::internal::GetCapturedStdout());
  std::string texts;
  for (int i = 0; i < list.Count(); ++i) texts += std::string(list.Text(i)) + "|";
  if (ExpectWindows98()) {
    EXPECT_EQ(said, "There are no WDM image capture devices.\n");
    EXPECT_EQ(texts, "Desk Cam|Door Cam|");
  } else {
    EXPECT_EQ(said, "");
    EXPECT_EQ(texts, "Desk Cam|Microsoft WDM Image Capture|Door Cam|");
  }
  // The Intel camera is looked for behind the mapper: there is none.
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);
  FakeCaptureDrivers::Uninstall();
}

// The system's own driver list (Wine lists /dev/video0-9): every driver it
// knows is an entry.
TEST(WdmWalk, TheSystemsDriverList) {
  int known = 0;
  for (unsigned i = 0; i <= os::kMaxCaptureDriverIndex; ++i) {
    char name[100], version[100];
    known += os::CaptureDriverDescription(i, name, sizeof name, version, sizeof version) ? 1 : 0;
  }
  CaptureDeviceList list;
  testing::internal::CaptureStdout();
  ListCaptureDevices(&list);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(list.Count(), known);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--list-wdm") == 0) {
    CaptureDeviceList list;
    ListWdmDevices(&list, 0);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
