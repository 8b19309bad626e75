// The camera choice: its checks, Load's repair rules against a driver list
// that the test sets, Save, and the device comparisons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/headless/fake_capture.h"
#include "os/headless/fake_system_version.h"
#include "os/registry.h"
#include "settings/registry_key.h"
#include "video/capture_devices.h"
#include "video/video_settings.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::FakeSystemVersion;

// The six values that Save writes and Load reads. Clean goes through this list, so a value missing
// here would stay behind for the next test.
const char* const kValues[] = {"Capture Device Index", "Capture Driver Name", "WDM Driver Name",
                               "PixelFormat",          "ResolutionX",         "ResolutionY"};

// The registry values below SOFTWARE\Halvard that these tests touch are
// removed before and after each (under Wine the registry is shared).
class VideoSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    Clean();
    FakeCaptureDrivers::Install();
    // The NT family is the default, which keeps the camera kit rules and the comparison of WDM
    // names out of a test unless it installs another version.
    FakeSystemVersion::Install(os::kPlatformWindowsNT, 6, 1);
  }
  void TearDown() override {
    FakeSystemVersion::Uninstall();
    FakeCaptureDrivers::Uninstall();
    Clean();
  }
  static void Clean() {
    CRegistryKey root;
    for (const char* name : kValues) root.DeleteValue(name);
    CRegistryKey kit;
    kit.SetPath("SOFTWARE\\Intel\\Creativity Kit");
    kit.DeleteValue("SKU");
    CRegistryKey image;
    image.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
    image.DeleteValue("DriverDesc");
    // The mapper's device selection lies under a different key from the values above, so it needs
    // its own call.
    ClearWdmDeviceSelection();
  }
  // Stores a choice: index, driver name, WDM name (null: not stored), format, size.
  static void Store(int32_t index, const char* driver, const char* wdm, int32_t format = 2, int32_t x = 320,
                    int32_t y = 240) {
    // A failed ASSERT leaves this function but not the calling test, which then runs on with a
    // partly stored choice. The default format 2 and size 320 x 240 are both supported, so with
    // them the outcome of Load rests on the device.
    CRegistryKey root;
    ASSERT_EQ(root.WriteInt("Capture Device Index", index), 1);
    if (driver) {
      ASSERT_EQ(root.WriteString("Capture Driver Name", driver), 1);
    }
    if (wdm) {
      ASSERT_EQ(root.WriteString("WDM Driver Name", wdm), 1);
    }
    ASSERT_EQ(root.WriteInt("PixelFormat", format), 1);
    ASSERT_EQ(root.WriteInt("ResolutionX", x), 1);
    ASSERT_EQ(root.WriteInt("ResolutionY", y), 1);
  }
  // A discarded choice loses its format and size as well, even where the stored ones were valid,
  // because they belong to a device that is no longer known.
  static void ExpectDiscarded(const VideoSettings& s) {
    EXPECT_EQ(s.deviceIndex, 0);
    EXPECT_STREQ(s.captureDriverName, "");
    EXPECT_STREQ(s.wdmDriverName, "");
    EXPECT_EQ(s.pixelFormat, PF_NONE);
    EXPECT_EQ(s.resolutionX, 0);
    EXPECT_EQ(s.resolutionY, 0);
  }
};

TEST(VideoChecks, SupportedFormatsAndSizes) {
  // Indexed by the format's numeric value: entry 6 (PF_RGB24) is 1 and entry 4 is 0. The calls
  // after the loop try the values just outside the table, 13 and -1.
  const int supported[13] = {0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
  for (int f = 0; f <= 12; ++f) {
    EXPECT_EQ(IsSupportedCaptureFormat(static_cast<PixelFormatType>(f)), supported[f]) << f;
  }
  EXPECT_EQ(IsSupportedCaptureFormat(static_cast<PixelFormatType>(13)), 0);
  EXPECT_EQ(IsSupportedCaptureFormat(static_cast<PixelFormatType>(-1)), 0);
  struct Size {
    int w, h, ok;
  };
  // Width and height are checked as a pair, so 240 x 320 fails although both numbers occur in 320
  // x 240, and 320 x 200 fails for its height.
  const Size sizes[] = {{320, 240, 1}, {88, 72, 1},   {80, 60, 1},   {160, 120, 1}, {176, 144, 1},  {352, 288, 1},
                        {320, 200, 0}, {240, 320, 0}, {640, 480, 0}, {0, 0, 0},     {-320, -240, 0}};
  for (const Size& s : sizes) EXPECT_EQ(IsSupportedCaptureSize(s.w, s.h), s.ok) << s.w << "x" << s.h;
  // Both parts must pass: RGB32 fails at a good size, and YV12, a good format, fails at 640 x 480.
  EXPECT_EQ(IsSupportedCapture(PF_RGB555, 320, 240), 1);
  EXPECT_EQ(IsSupportedCapture(PF_RGB32, 320, 240), 0);
  EXPECT_EQ(IsSupportedCapture(PF_YV12, 640, 480), 0);
}

TEST_F(VideoSettingsTest, AnEmptyRegistryGivesAnUndeterminedChoice) {
  VideoSettings s;
  EXPECT_STREQ(s.keyPath.GetPath(), "SOFTWARE\\Halvard");
  // A driver stands at index 0, the index an unset choice has too. Load must not adopt it when no
  // name is stored.
  FakeCaptureDrivers::Set(0, "Camera Zero");
  s.Load();
  ExpectDiscarded(s);
}

TEST_F(VideoSettingsTest, TheRepairRules) {
  struct Row {
    const char* what;
    int32_t index;
    const char* driver;
    const char* wdm;
    // One slot for each driver index from 0 to 9; a shorter initializer leaves the remaining slots
    // null.
    const char* list[10];  // null: the list does not know the index
    int32_t expectIndex;   // -1: everything discarded
    const char* expectWdm;
  };
  const char* mapper = "microsoft wdm image capture";
  // Three rules are at work. A plain driver must still have the stored name, ignoring case, at the
  // stored index. Index -1 asks for a search by name from 0 that ends at the first unknown index,
  // so "Cam C" behind a gap is not found. The mapper is looked for at all indices, gaps included,
  // whatever index was stored: stored as 7 and listed at 3, it loads as 3.
  const Row rows[] = {
      {"stored index, same name", 1, "Cam B", nullptr, {"Cam A", "Cam B"}, 1, ""},
      {"stored index, name in another case", 1, "CAM b", nullptr, {"Cam A", "Cam B"}, 1, ""},
      {"stored index, the driver now has another name", 1, "Cam B", nullptr, {"Cam A", "Cam X"}, -1, ""},
      {"stored index the list does not know", 5, "Cam B", nullptr, {"Cam A", "Cam B"}, -1, ""},
      {"negative index", -7, "Cam A", nullptr, {"Cam A"}, -1, ""},
      {"no stored name", 0, nullptr, nullptr, {"Cam A"}, -1, ""},
      {"an empty listed name", 0, "", nullptr, {""}, -1, ""},
      {"index -1: found by name", -1, "Cam C", nullptr, {"Cam A", "Cam B", "Cam C"}, 2, ""},
      {"index -1: no driver has the name", -1, "Cam Q", nullptr, {"Cam A", "Cam B", "Cam C"}, -1, ""},
      {"index -1: stops at the first unknown index", -1, "Cam C", nullptr, {"Cam A", nullptr, "Cam C"}, -1, ""},
      {"the mapper, wherever it is now",
       7,
       "Microsoft WDM Image Capture",
       "Cam W",
       {"Cam A", "Cam B", "Cam C", mapper},
       3,
       "Cam W"},
      {"the mapper, past unknown indices",
       0,
       mapper,
       "Cam W",
       {"Cam A", nullptr, nullptr, nullptr, mapper},
       4,
       "Cam W"},
      {"the mapper, gone", 3, mapper, "Cam W", {"Cam A", "Cam B"}, -1, ""},
      {"the mapper on the NT family: the kit rules do not apply", 0, mapper, nullptr, {mapper}, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Clean();
    // Without this, a row with a short list would inherit drivers from the row before.
    FakeCaptureDrivers::Clear();
    for (unsigned i = 0; i < 10; ++i) {
      if (r.list[i]) FakeCaptureDrivers::Set(i, r.list[i], "1.0");
    }
    // Format 8 and 176 x 144 differ from Store's defaults and from an unset choice, so the checks
    // below show that Load read them.
    Store(r.index, r.driver, r.wdm, 8, 176, 144);
    VideoSettings s;
    s.Load();
    if (r.expectIndex < 0) {
      ExpectDiscarded(s);
      continue;
    }
    EXPECT_EQ(s.deviceIndex, r.expectIndex);
    // Load keeps the spelling that was stored and not the listed one: "CAM b" stays "CAM b"
    // although the driver calls itself "Cam B".
    EXPECT_STREQ(s.captureDriverName, r.driver);
    EXPECT_STREQ(s.wdmDriverName, r.expectWdm);
    EXPECT_EQ(s.pixelFormat, PF_YV12);
    EXPECT_EQ(s.resolutionX, 176);
    EXPECT_EQ(s.resolutionY, 144);
  }
}

TEST_F(VideoSettingsTest, ATooLongNameIsUnreadable) {
  // The same 300 characters are listed and stored at index 0, so the name's length is what leads
  // to the discard and not a missing driver.
  const std::string name(300, 'n');
  FakeCaptureDrivers::Set(0, name.c_str());
  Store(0, name.c_str(), nullptr);
  VideoSettings s;
  s.Load();
  ExpectDiscarded(s);
}

// The kit rules change the WDM name behind the mapper and nothing else. They need Windows 98 or ME
// and the USB kit. With the camera present an empty name becomes the camera's; with the camera
// absent the camera's own name is emptied. A different camera the user chose is left alone in both
// cases.
TEST_F(VideoSettingsTest, TheIntelCameraKitOnWindows98) {
  const char* mapper = "Microsoft WDM Image Capture";
  CRegistryKey kit;
  kit.SetPath("SOFTWARE\\Intel\\Creativity Kit");
  CRegistryKey image;
  image.SetPath("System\\CurrentControlSet\\Services\\Class\\Image");
  struct Row {
    const char* what;
    uint32_t platform, major, minor;
    const char* sku;
    bool cameraPresent;
    const char* stored;
    const char* expect;
  };
  const Row rows[] = {
      {"98, kit, camera: an empty name becomes the camera", 1, 4, 10, "USB", true, "", kIntelUsbCameraName},
      {"98, kit, camera: a chosen name stays", 1, 4, 10, "usb", true, "Other Cam", "Other Cam"},
      {"98, kit, no camera: the camera's name is emptied", 1, 4, 10, "usb", false, "intel usb video camera ii", ""},
      {"98, kit, no camera: another name stays", 1, 4, 10, "usb", false, "Other Cam", "Other Cam"},
      {"98, another kit", 1, 4, 10, "parallel", true, "", ""},
      {"95: no kit rules", 1, 4, 0, "usb", true, "", ""},
      {"ME", 1, 4, 90, "usb", true, "", kIntelUsbCameraName},
      {"NT family", 2, 5, 1, "usb", true, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Also deletes the SKU and the driver description, so that a row without the camera does not
    // see the one an earlier row stored.
    Clean();
    FakeSystemVersion::Install(r.platform, r.major, r.minor);
    FakeCaptureDrivers::Clear();
    FakeCaptureDrivers::Set(0, "Cam A");
    FakeCaptureDrivers::Set(1, mapper);
    ASSERT_EQ(kit.WriteString("SKU", r.sku), 1);
    if (r.cameraPresent) {
      // The description in the registry is what makes the camera count as present; no WDM device
      // has to be set up.
      ASSERT_EQ(image.WriteString("DriverDesc", kIntelUsbCameraName), 1);
    }
    Store(1, mapper, r.stored);
    VideoSettings s;
    s.Load();
    // The mapper stays where it was stored, whichever way the kit rules turned the WDM name.
    EXPECT_EQ(s.deviceIndex, 1);
    EXPECT_STREQ(s.wdmDriverName, r.expect);
  }
}

TEST_F(VideoSettingsTest, SaveWritesTheSixValuesLoadReads) {
  // Load checks the stored index and name against the driver list, so without this entry the saved
  // choice would be discarded when read back.
  FakeCaptureDrivers::Set(3, "Cam D");
  VideoSettings s;
  s.deviceIndex = 3;
  std::strcpy(s.captureDriverName, "Cam D");
  std::strcpy(s.wdmDriverName, "Behind");
  s.pixelFormat = PF_RGB24;
  s.resolutionX = 352;
  s.resolutionY = 288;
  ASSERT_EQ(s.Save(), 1);
  CRegistryKey root;
  int32_t i = 0;
  // The default -9 cannot be taken for the saved 3, and the result 1 confirms that the value was
  // found.
  EXPECT_EQ(root.ReadInt("Capture Device Index", -9, &i), 1);
  EXPECT_EQ(i, 3);
  char text[256];
  EXPECT_EQ(root.ReadString("WDM Driver Name", "", text, sizeof text), 1);
  EXPECT_STREQ(text, "Behind");
  EXPECT_EQ(root.ReadInt("PixelFormat", 0, &i), 1);
  // The format is stored as its number, which is 6 for PF_RGB24.
  EXPECT_EQ(i, 6);
  VideoSettings back;
  back.Load();
  EXPECT_EQ(back.deviceIndex, 3);
  EXPECT_STREQ(back.captureDriverName, "Cam D");
  EXPECT_EQ(back.pixelFormat, PF_RGB24);
  EXPECT_EQ(back.resolutionX, 352);
  EXPECT_EQ(back.resolutionY, 288);
}

// Makes the write of one named value fail.
struct FailOne {
  // Install sets both before it hands the backend over, since Set reads them at each write. A null
  // name would let all writes through.
  static inline const char* name = nullptr;
  static inline const os::RegistryBackend* inner = nullptr;
  static bool Set(os::RegistryKey k, const char* n, uint32_t t, const void* d, uint32_t s) {
    if (name && std::strcmp(n, name) == 0) return false;
    // Writes of other values reach the real registry, so the test can read back what was saved
    // before the failure.
    return inner->setValue(k, n, t, d, s);
  }
  static const os::RegistryBackend* Install(const char* failing) {
    inner = &os::PlatformRegistry();
    name = failing;
    // Static because the address is handed to SetRegistryBackend and is still used after Install
    // has returned.
    static os::RegistryBackend record;
    // Starting from a copy of the platform's table keeps its other operations working; the name
    // and the write are all that is replaced.
    record = *inner;
    record.name = "fail-one";
    record.setValue = Set;
    return os::SetRegistryBackend(&record);
  }
};

TEST_F(VideoSettingsTest, SaveStopsAtTheFirstFailedWrite) {
  VideoSettings s;
  s.deviceIndex = 2;
  std::strcpy(s.captureDriverName, "Cam C");
  s.pixelFormat = PF_RGB555;
  s.resolutionX = 320;
  s.resolutionY = 240;
  // The third value in Save's order fails. The index and the driver name before it stay written,
  // as nothing is rolled back, and the size and format after it are not attempted.
  FailOne::Install("WDM Driver Name");
  EXPECT_EQ(s.Save(), 0);
  // Taken out before the reads, so that they and the later cleanup do not go through the failing
  // backend.
  os::SetRegistryBackend(nullptr);
  CRegistryKey root;
  int32_t i = -1;
  EXPECT_EQ(root.ReadInt("Capture Device Index", -1, &i), 1);
  char text[64];
  EXPECT_EQ(root.ReadString("Capture Driver Name", "", text, sizeof text), 1);
  EXPECT_EQ(root.ReadString("WDM Driver Name", "", text, sizeof text), 0);
  EXPECT_EQ(root.ReadInt("ResolutionX", -1, &i), 0);
  EXPECT_EQ(root.ReadInt("ResolutionY", -1, &i), 0);
  EXPECT_EQ(root.ReadInt("PixelFormat", -1, &i), 0);
}

TEST_F(VideoSettingsTest, CopyAndCompare) {
  VideoSettings a, b;
  a.deviceIndex = 1;
  std::strcpy(a.captureDriverName, "Microsoft WDM Image Capture");
  std::strcpy(a.wdmDriverName, "Cam One");
  a.pixelFormat = PF_I420;
  a.resolutionX = 160;
  a.resolutionY = 120;
  // A path of its own beforehand lets the check below show that CopyFrom takes the choice but not
  // the registry location.
  b.keyPath.SetPath("SOFTWARE\\Elsewhere");
  b.CopyFrom(a);
  EXPECT_STREQ(b.keyPath.GetPath(), "SOFTWARE\\Elsewhere");
  EXPECT_EQ(b.deviceIndex, 1);
  EXPECT_STREQ(b.wdmDriverName, "Cam One");
  EXPECT_EQ(b.pixelFormat, PF_I420);
  EXPECT_EQ(b.resolutionY, 120);
  b.pixelFormat = PF_RGB24;  // format and size are not compared
  b.resolutionX = 352;
  // Driver names are compared ignoring case, so this spelling still means the same device.
  std::strcpy(b.captureDriverName, "MICROSOFT wdm image capture");
  EXPECT_EQ(a.IsSameDevice(b), 1);
  std::strcpy(b.wdmDriverName, "Cam Two");
  EXPECT_EQ(a.IsSameDevice(b), 1);  // the WDM name counts on Windows 98 and ME only
  // From here on the WDM name counts: "Cam Two" makes the devices differ, and "cam one" makes them
  // equal again in spite of its case.
  FakeSystemVersion::Install(os::kPlatformWindows9x, 4, 10);
  EXPECT_EQ(a.IsSameDevice(b), 0);
  std::strcpy(b.wdmDriverName, "cam one");
  EXPECT_EQ(a.IsSameDevice(b), 1);
  // Both names still match, so the index alone is what makes these two devices different.
  b.deviceIndex = 2;
  EXPECT_EQ(a.IsSameDevice(b), 0);
}

TEST_F(VideoSettingsTest, InitFormatWithAFormatKnown) {
  VideoSettings s;
  s.pixelFormat = PF_RGB555;
  // With a format already set, InitFormat succeeds even when given null. Without one, and with no
  // device chosen, it returns 0 and leaves the settings as they were.
  EXPECT_EQ(s.InitFormat(nullptr), 1);
  VideoSettings none;
  EXPECT_EQ(none.InitFormat(nullptr), 0);
  EXPECT_EQ(none.pixelFormat, PF_NONE);
  EXPECT_EQ(none.deviceIndex, 0);
}

}  // namespace
