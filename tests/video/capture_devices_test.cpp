// The capture driver list, the Windows version rule and the mapper's
// selection in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "os/capture.h"
#include "os/environment.h"
#include "os/headless/fake_capture.h"
#include "os/headless/fake_system_version.h"
#include "os/headless/fake_wdm.h"
#include "settings/registry_key.h"
#include "video/capture_devices.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::FakeSystemVersion;
using os::headless::FakeWdmDevices;

// Walks the fake list through hits, a gap at 1, a cut name, an index past the end and a removal.
TEST(CaptureDrivers, TheFakeList) {
  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Cam A", "1.2");
  FakeCaptureDrivers::Set(2, "A rather long camera name", "");
  // Setting index 10 is no mistake: the list ends at 9, so the query for 10 below has to fail
  // although something was set there.
  FakeCaptureDrivers::Set(10, "ignored");
  // Eight bytes hold seven characters and the terminator, which is what cuts the long name to "A
  // rathe"; "1.2" with its terminator fills version exactly.
  char name[8], version[4];
  EXPECT_TRUE(os::CaptureDriverDescription(0, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "Cam A");
  EXPECT_STREQ(version, "1.2");
  EXPECT_FALSE(os::CaptureDriverDescription(1, name, sizeof name, version, sizeof version));
  // A failed query empties the name, so the "Cam A" of the query before must not show through.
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
  // The largest unsigned index would be -1 if it were taken as signed, and would then slip under
  // an upper limit of 9.
  EXPECT_FALSE(os::CaptureDriverDescription(0xFFFFFFFFu, name, sizeof name, version, sizeof version));
  // Whatever the machine has at 0..9 comes with a terminated name.
  for (unsigned i = 0; i <= 9; ++i) {
    // An index without a driver is no failure here, since the result depends on the machine.
    if (os::CaptureDriverDescription(i, name, sizeof name, version, sizeof version)) {
      EXPECT_LT(std::strlen(name), sizeof name);
    }
  }
}

TEST(CaptureDrivers, TheEnvironmentCanChooseTheHeadlessList) {
  EXPECT_EQ(os::FindCaptureBackend("headless"), &FakeCaptureDrivers::Backend());
  EXPECT_EQ(os::FindCaptureBackend("platform"), &os::PlatformCapture());
  EXPECT_EQ(os::FindCaptureBackend("other"), nullptr);
  // The fake is not installed in this test: the variable alone has to lead the query to the
  // headless list.
  os::PutEnvironment("HV_CAPTURE=headless");
  FakeCaptureDrivers::Clear();
  FakeCaptureDrivers::Set(4, "From a test");
  char name[64], version[64];
  EXPECT_TRUE(os::CaptureDriverDescription(4, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "From a test");
  // The variable belongs to the whole process, so it is emptied before other tests run.
  os::PutEnvironment("HV_CAPTURE=");
}

TEST(CaptureDevices, Windows98OrLater) {
  struct Row {
    uint32_t platform, major, minor;
    int expect;
  };
  // Major and minor count as a pair, and the minor as a number: 4.9 is too old, 4.10 is enough,
  // and 5.0 passes in spite of its smaller minor. The platform must be 1 as well, so 4.10 on
  // platform 2 or 0 gives 0.
  const Row rows[] = {
      {1, 4, 0, 0},  {1, 4, 9, 0},  {1, 4, 10, 1},
      {1, 4, 90, 1}, {1, 5, 0, 1},  {2, 4, 10, 0},
      {2, 6, 1, 0},  {0, 4, 10, 0}, {os::kPlatformPosix, 6, 1, 0},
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
  // The whole name has to match, ignoring case: index 1 does, index 2 fails for its " (Win32)"
  // ending, and index 3 has no driver.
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
  // The first call's result is not checked, because an earlier run may or may not have left a
  // selection. It brings the key to a known state for the second call.
  ClearWdmDeviceSelection();
  EXPECT_EQ(ClearWdmDeviceSelection(), 0);  // nothing to delete
  // The percent sign has to come back unchanged, which it would not if the name were used as a
  // format string.
  EXPECT_EQ(SelectWdmDevice("Cam 100%"), 1);
  char name[256];
  EXPECT_EQ(target.ReadString("TargetDeviceFriendlyName", "", name, sizeof name), 1);
  EXPECT_STREQ(name, "Cam 100%");
  uint32_t exclusive = 0;
  EXPECT_EQ(target.ReadDword("TargetDeviceOpenExclusively", 0, &exclusive), 1);
  EXPECT_EQ(exclusive, 1u);
  EXPECT_EQ(ClearWdmDeviceSelection(), 1);
  // A result of 0 tells that the value is not stored, so both halves of the selection, the name
  // and the exclusive flag, must have been deleted.
  EXPECT_EQ(target.ReadString("TargetDeviceFriendlyName", "gone", name, sizeof name), 0);
  EXPECT_EQ(target.ReadDword("TargetDeviceOpenExclusively", 0, &exclusive), 0);
}

TEST(CaptureDevices, TheIntelCamera) {
  CRegistryKey kit;
  kit.SetPath("SOFTWARE\\Intel\\Creativity Kit");
  CRegistryKey image;
  image.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
  // Both values are removed first, since the registry can outlive a test run and a leftover would
  // change the answers.
  kit.DeleteValue("SKU");
  image.DeleteValue("DriverDesc");
  EXPECT_EQ(IsIntelCameraKitInstalled(), 0);
  // The SKU must equal "usb" as a whole, in either case; "usb2" shows that a matching beginning is
  // not enough.
  const struct {
    const char* sku;
    int expect;
  } skus[] = {{"usb", 1}, {"USB", 1}, {"usb2", 0}, {"", 0}};
  for (const auto& s : skus) {
    kit.WriteString("SKU", s.sku);
    EXPECT_EQ(IsIntelCameraKitInstalled(), s.expect) << s.sku;
  }
  // With the SKU gone, the presence checks below rest on the driver list and DriverDesc, not on
  // the kit.
  kit.DeleteValue("SKU");

  FakeCaptureDrivers::Install();
  FakeCaptureDrivers::Set(0, "Cam A");
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);
  // The registry description alone is enough: the driver list still holds nothing but "Cam A".
  image.WriteString("DriverDesc", "INTEL USB Video Camera II");
  EXPECT_EQ(IsIntelUsbCameraPresent(), 1);
  image.DeleteValue("DriverDesc");
  FakeCaptureDrivers::Set(1, kWdmMapperName);
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);  // the mapper with no WDM camera seen behind it
  FakeCaptureDrivers::Uninstall();
}

// The device list on a system whose driver list, version and WDM cameras
// the test sets.
class DeviceList : public testing::Test {
 protected:
  // Windows 98 is the starting version because the mapper is replaced by its cameras there; tests
  // of other systems install their own version afterwards.
  void SetUp() override {
    FakeCaptureDrivers::Install();
    FakeWdmDevices::Install();
    Windows98();
  }
  void TearDown() override {
    FakeWdmDevices::Uninstall();
    FakeCaptureDrivers::Uninstall();
    FakeSystemVersion::Uninstall();
  }
  static void Windows98() { FakeSystemVersion::Install(os::kPlatformWindows9x, 4, 10); }
  static void WindowsNT() { FakeSystemVersion::Install(os::kPlatformWindowsNT, 5, 1); }
  // What the list holds, one "text|index|driver|wdm" line per entry.
  static std::string Entries(const CaptureDeviceList& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
      const VideoSettings& r = *list.Record(i);
      out += std::string(list.Text(i)) + "|" + std::to_string(r.deviceIndex) + "|" + r.captureDriverName + "|" +
             r.wdmDriverName + "\n";
      // Listing finds devices but chooses no capture mode, so a record's format and size must
      // still be undetermined.
      EXPECT_EQ(r.pixelFormat, PF_NONE);
      EXPECT_EQ(r.resolutionX, 0);
      EXPECT_EQ(r.resolutionY, 0);
    }
    return out;
  }
  // Fills a fresh list and returns what standard output received meanwhile.
  static std::string List(CaptureDeviceList* list) {
    // GoogleTest allows one capture of standard output at a time, so a caller must not have one
    // running around this call.
    testing::internal::CaptureStdout();
    ListCaptureDevices(list);
    return testing::internal::GetCapturedStdout();
  }
};

// The mapper itself gets no entry. Its two cameras stand at its position and both carry index 1,
// the mapper's, with its name in the standard spelling and not in the listed lower case. The empty
// indices 3 to 8 do not end the listing, as "Cam J" at 9 shows, and the printed text names the WDM
// cameras but not the plain drivers.
TEST_F(DeviceList, TheMappersCamerasTakeItsPlace) {
  FakeCaptureDrivers::Set(0, "Cam A");
  FakeCaptureDrivers::Set(1, "microsoft wdm image capture");
  FakeCaptureDrivers::Set(2, "Cam C");
  FakeCaptureDrivers::Set(9, "Cam J");
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Desk Cam");
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Door Cam");
  CaptureDeviceList list;
  EXPECT_EQ(List(&list), "Desk Cam\nDoor Cam\n");
  EXPECT_EQ(Entries(list),
            "Cam A|0|Cam A|\n"
            "Desk Cam|1|Microsoft WDM Image Capture|Desk Cam\n"
            "Door Cam|1|Microsoft WDM Image Capture|Door Cam\n"
            "Cam C|2|Cam C|\n"
            "Cam J|9|Cam J|\n");
}

TEST_F(DeviceList, BeforeWindows98TheMapperIsAPlainDriver) {
  FakeCaptureDrivers::Set(0, "Cam A");
  FakeCaptureDrivers::Set(3, kWdmMapperName);
  // A camera is ready behind the mapper, so its absence from the entries comes from the version
  // rule and not from an empty walk.
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Desk Cam");
  // One version on each side of the rule: 4.0 is the right platform but too old, and 6.1 is new
  // enough but on platform 2.
  for (const auto& version : {os::SystemVersion{os::kPlatformWindows9x, 4, 0}, os::SystemVersion{2, 6, 1}}) {
    FakeSystemVersion::Install(version.platform, version.major, version.minor);
    CaptureDeviceList list;
    EXPECT_EQ(List(&list), "");
    EXPECT_EQ(Entries(list), "Cam A|0|Cam A|\nMicrosoft WDM Image Capture|3|Microsoft WDM Image Capture|\n");
  }
  EXPECT_EQ(FakeWdmDevices::Walks(), 0) << "no WDM walk";
}

// With nothing to put in its place the mapper is dropped and not listed as a plain driver, and the
// message tells why.
TEST_F(DeviceList, TheMapperWithNoCameraBehindIt) {
  FakeCaptureDrivers::Set(0, "Cam A");
  FakeCaptureDrivers::Set(1, kWdmMapperName);
  CaptureDeviceList list;
  EXPECT_EQ(List(&list), "There are no WDM image capture devices.\n");
  EXPECT_EQ(Entries(list), "Cam A|0|Cam A|\n");
  EXPECT_EQ(FakeWdmDevices::Walks(), 1);
}

// The message about missing WDM devices belongs to the walk, and without a mapper in the driver
// list there is no walk, so nothing is printed.
TEST_F(DeviceList, NoDriversNoEntries) {
  CaptureDeviceList list;
  EXPECT_EQ(List(&list), "");
  EXPECT_EQ(list.Count(), 0);
}

// Every way the walk and a device can end, with its line and result.
TEST_F(DeviceList, TheWalksMessages) {
  // The result is not an entry count: a walk that meets no device gives 1 with 0 entries, while
  // three devices of which none can be used give 0. The failing walks have an accepted camera
  // waiting, to show that it is not reached. The name with %s and %n must be printed and stored as
  // plain text.
  const struct {
    os::WdmWalkResult failure;  // kWdmWalkDone: the walk starts
    std::vector<std::pair<os::WdmDeviceKind, const char*>> devices;
    std::string output;
    int result, entries;
  } cases[] = {
      {os::kWdmWalkNoCom, {{os::kWdmDeviceAccepted, "Cam"}}, "Failed to initialize the COM library.\n", 0, 0},
      {os::kWdmWalkNoEnumerator,
       {{os::kWdmDeviceAccepted, "Cam"}},
       "This program requires Windows 98 or later.\n",
       0,
       0},
      {os::kWdmWalkDone, {}, "There are no WDM image capture devices.\n", 1, 0},
      {os::kWdmWalkDone,
       {{os::kWdmDeviceNoProperties, ""}, {os::kWdmDeviceNoPath, ""}, {os::kWdmDeviceNoName, ""}},
       "Failed to fetch a WDM video image device's properties.\n"
       "Rejected a non-image WDM capture device\n"
       "Failed to read a WDM image capture device's description.\n",
       0,
       0},
      {os::kWdmWalkDone,
       {{os::kWdmDeviceNoPath, ""}, {os::kWdmDeviceAccepted, "Cam 100% %s %n"}},
       "Rejected a non-image WDM capture device\nCam 100% %s %n\n",
       1,
       1},
  };
  for (const auto& c : cases) {
    FakeWdmDevices::Clear();
    // Set in each round, so that kWdmWalkDone also lifts the failure a previous case left.
    FakeWdmDevices::FailWalk(c.failure);
    for (const auto& d : c.devices) FakeWdmDevices::Add(d.first, d.second);
    CaptureDeviceList list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListWdmDevices(&list, 4), c.result) << c.output;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(list.Count(), c.entries) << c.output;
  }
  // The fake still holds the last case's two devices, so this walk adds one entry. The 7 passed in
  // must arrive as the record's device index; the capture just keeps the printed lines out of the
  // test's output.
  CaptureDeviceList list;
  testing::internal::CaptureStdout();
  ListWdmDevices(&list, 7);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_STREQ(list.Text(0), "Cam 100% %s %n");
  EXPECT_EQ(list.Record(0)->deviceIndex, 7);
}

TEST_F(DeviceList, AFullListTakesNoMore) {
  CaptureDeviceList list;
  for (int i = 0; i < CaptureDeviceList::kCapacity; ++i) ASSERT_TRUE(list.Add("Cam", i, "Cam", ""));
  EXPECT_FALSE(list.Add("One too many", 0, "x", ""));
  EXPECT_EQ(list.Count(), CaptureDeviceList::kCapacity);
  // A long name is cut, and its record's names too.
  const std::string longName(400, 'n');
  // Clearing makes room again after the refused entry. Of the 400 characters 255 are kept, in the
  // text and in both names.
  list.Clear();
  ASSERT_TRUE(list.Add(longName.c_str(), 1, longName.c_str(), longName.c_str()));
  EXPECT_EQ(std::strlen(list.Text(0)), 255u);
  EXPECT_EQ(std::strlen(list.Record(0)->captureDriverName), 255u);
  EXPECT_EQ(std::strlen(list.Record(0)->wdmDriverName), 255u);
  // The walk goes on printing once the list is full.
  list.Clear();
  // Filled to capacity once more, so the walk below finds a usable camera but no room for it.
  for (int i = 0; i < CaptureDeviceList::kCapacity; ++i) list.Add("Cam", i, "Cam", "");
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Late Cam");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ListWdmDevices(&list, 1), 0) << "nothing added";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Late Cam\n");
}

TEST_F(DeviceList, TheIntelCameraBehindTheMapper) {
  CRegistryKey image;
  image.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
  // A stored description would answer the presence checks below by itself, without a look at the
  // drivers.
  image.DeleteValue("DriverDesc");
  // The device without a name stands first, so the search has to get past it to reach the others.
  FakeWdmDevices::Add(os::kWdmDeviceNoName);
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Desk Cam");
  EXPECT_EQ(FindIntelUsbCamera(), 0);
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "intel usb video camera ii");
  testing::internal::CaptureStdout();
  EXPECT_EQ(FindIntelUsbCamera(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the search is silent";

  // Drivers at 0 and 2 only: the search stops at 1, so the mapper at 2 is
  // never looked at.
  FakeCaptureDrivers::Set(0, "Cam A");
  FakeCaptureDrivers::Set(2, kWdmMapperName);
  // The searches above have already walked the devices, so the count is compared with its value
  // here and not with 0.
  const int walks = FakeWdmDevices::Walks();
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);
  EXPECT_EQ(FakeWdmDevices::Walks(), walks);
  // Filling index 1 closes the gap: the search now gets to the mapper at 2 and finds the camera
  // behind it.
  FakeCaptureDrivers::Set(1, "Cam B");
  EXPECT_EQ(IsIntelUsbCameraPresent(), 1);
  // A walk that cannot start counts as no camera, although the matching one is still in the fake's
  // list.
  FakeWdmDevices::FailWalk(os::kWdmWalkNoCom);
  EXPECT_EQ(IsIntelUsbCameraPresent(), 0);
}

TEST(WdmDevices, TheBackendsByName) {
  EXPECT_EQ(os::FindWdmBackend("headless"), &FakeWdmDevices::Backend());
  EXPECT_EQ(os::FindWdmBackend("platform"), &os::PlatformWdm());
  EXPECT_EQ(os::FindWdmBackend("devenum"), nullptr);
  // The environment can choose the headless list for a whole process.
  FakeWdmDevices::Clear();
  // Filled without installing the fake: HV_WDM has to make the walk use it.
  FakeWdmDevices::Add(os::kWdmDeviceAccepted, "Cam A");
  ASSERT_TRUE(os::PutEnvironment("HV_WDM=headless"));
  CaptureDeviceList list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ListWdmDevices(&list, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cam A\n");
  // Emptied again, as the variable would otherwise steer later tests in this process.
  os::PutEnvironment("HV_WDM=");
  FakeWdmDevices::Clear();
}

}  // namespace
