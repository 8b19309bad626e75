// HVCapVideo.DLL as built, under Wine, where no capture window can be
// created: loaded by itself, it refuses or fails cleanly; beside the real
// module, the saver then runs on the null device, and afterwards neither
// the plug-in nor a capture window is left behind.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "localization/localization.h"
#include "os/capture.h"
#include "os/capture_window.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "settings/registry_key.h"
#include "support/test_support.h"
#include "vfw/cap_device.h"
#include "video/video_device_api.h"

namespace {

int gPictures = 0;
int gWrongPictures = 0;

void OnPicture(const os::PictureReport* r) {
  ++gPictures;
  if (r->width != 320 || r->height != 240 || r->pixels == nullptr) ++gWrongPictures;
}

}  // namespace

// This program is the host: the module draws on its (off-screen) screen and
// tells it of every picture.
HV_DEFINE_HOST_SCREEN()
HV_DEFINE_HOST_PICTURE_REPORT(OnPicture)

namespace {

using os::headless::FakeClock;

std::string Beside(const char* fileName) {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&Beside)), self, sizeof self);
  const std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1) + fileName;
}

// A plug-in loaded by full path, as the video source loads it.
struct Plugin {
  explicit Plugin(const char* name) : library(os::LoadLibraryByPath(Beside(name).c_str())) {
    if (library == nullptr) return;
    auto entry = reinterpret_cast<GetHVVideoDeviceAPIFn>(os::FindSymbol(library, kVideoDeviceEntryPoint));
    if (entry != nullptr) entry(&api, &version);
  }
  ~Plugin() { os::FreeLibrary(library); }
  os::LibraryHandle library;
  VideoDeviceAPI* api = nullptr;
  uint32_t version = 0;
};

// An address inside the plug-in's file while it is loaded (it loads where
// it prefers, so it would be found there again).
const void* AddressInside(const char* name) {
  Plugin plugin(name);
  return plugin.api;
}

// Whether the library of that file is what lies at the address.
bool Loaded(const void* inside, const char* fileName) {
  const HINSTANCE module = os::ModuleOf(inside);
  char path[1024];
  if (module == nullptr || os::ModuleFilePath(module, path, sizeof path) == 0) return false;
  const std::string p = path, name = fileName;
  if (p.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(p[p.size() - name.size() + i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

bool SystemKnowsDriver(unsigned index) {
  char name[256], version[128];
  return os::CaptureDriverDescription(index, name, sizeof name, version, sizeof version);
}

TEST(CapVideoPlugin, ItsTable) {
  Plugin plugin(HV_CAP_PLUGIN);
  ASSERT_NE(plugin.library, nullptr) << Beside(HV_CAP_PLUGIN);
  ASSERT_NE(plugin.api, nullptr);
  EXPECT_EQ(plugin.version, kVideoDeviceApiVersion);
  const VideoDeviceAPI& api = *plugin.api;
  EXPECT_NE(api.Probe, nullptr);
  EXPECT_NE(api.Open, nullptr);
  EXPECT_NE(api.Start, nullptr);
  EXPECT_NE(api.IsFrameReady, nullptr);
  EXPECT_NE(api.GetFrame, nullptr);
  EXPECT_NE(api.Stop, nullptr);
  EXPECT_NE(api.Close, nullptr);
}

TEST(CapVideoPlugin, NoCaptureWindowNoDevice) {
  const void* inside = nullptr;
  {
    Plugin plugin(HV_CAP_PLUGIN);
    ASSERT_NE(plugin.api, nullptr);
    inside = plugin.api;
    const VideoDeviceAPI& api = *plugin.api;
    const VideoFormatBlock block{PF_RGB555, PF_RGB565, 320, 240, 320, 240, 30, 0};
    // The plug-in takes the drivers the system lists (none here, unless the
    // machine has a camera).
    EXPECT_EQ(api.Probe(0, &block), SystemKnowsDriver(0) ? 1 : 0);
    VideoDeviceHandle device = 77;
    const int32_t opened = api.Open(nullptr, 0, &device);
    if (opened == kVideoOk) {
      api.Close(device);
      GTEST_SKIP() << "this system can open capture windows";
    }
    EXPECT_EQ(opened, kVideoErrorDriver) << "no capture window";
    EXPECT_EQ(device, 0u);
    EXPECT_FALSE(os::CaptureWindowExists(capvideo::kWindowTitle));
    // Nothing was opened, so nothing answers.
    int32_t ready = 1;
    VideoFrame* frame = nullptr;
    for (VideoDeviceHandle h : {0u, 1u}) {
      EXPECT_EQ(api.Start(h, &block), kVideoErrorUnexpected);
      EXPECT_EQ(api.IsFrameReady(h, &ready), kVideoErrorUnexpected);
      EXPECT_EQ(api.GetFrame(h, &frame), kVideoErrorUnexpected);
      api.Stop(h);
      api.Close(h);
    }
  }
  EXPECT_FALSE(Loaded(inside, HV_CAP_PLUGIN)) << "the plug-in is unloaded";
}

// The real module with HVCapVideo.DLL and HVNullVideo.DLL beside it.
class SaverWithCapVideo : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::SelectScreen("headless"));
    gPictures = gWrongPictures = 0;
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeClock::SetCalendarSeconds(kStartSeconds);
    Env("HV_DIALOGS=headless");
    Env("HV_MESSAGE_LOG=" + boxes);
    hvtest::RemoveLog();
    ClearVideoSettings();
    capInside = AddressInside(HV_CAP_PLUGIN);
    nullInside = AddressInside(HV_NULL_PLUGIN);
    ASSERT_NE(capInside, nullptr);
    ASSERT_NE(nullInside, nullptr);
    ASSERT_FALSE(Loaded(capInside, HV_CAP_PLUGIN));
  }
  void TearDown() override {
    if (library != nullptr) os::FreeLibrary(library);
    for (const char* name : {"HV_DIALOGS", "HV_MESSAGE_LOG", "HV_CAPTURE", "HV_CAPTURE_DRIVERS"})
      Env(std::string(name) + "=");
    FakeClock::Uninstall();
    hvtest::RemoveLog();
    ClearVideoSettings();
  }
  static void Env(const std::string& assignment) { ASSERT_TRUE(os::PutEnvironment(assignment.c_str())); }
  static void ClearVideoSettings() {
    CRegistryKey root;
    for (const char* name : {"Capture Device Index", "Capture Driver Name", "WDM Driver Name", "PixelFormat",
                             "ResolutionX", "ResolutionY"})
      root.DeleteValue(name);
  }
  void Load() {
    library = os::LoadLibraryByPath(Beside(HV_MODULE_FILE).c_str());
    ASSERT_NE(library, nullptr);
    auto getAppAPI = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(library, "GetAppAPI"));
    ASSERT_NE(getAppAPI, nullptr);
    getAppAPI(&api);
    ASSERT_NE(api, nullptr);
    api->AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
    api->AppSavePrevInstance(nullptr);
    api->AppSaveCmdLine("");
    api->AppSaveCmdShow(1);
  }
  // Passes, with messages dispatched between them, for `ms` of simulated time.
  void RunFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += kStepMs) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      FakeClock::AdvanceMilliseconds(kStepMs);
      elapsed += kStepMs;
      FakeClock::SetCalendarSeconds(kStartSeconds + elapsed / 1000);
    }
  }
  // The run over and the module unloaded: nothing of the camera plug-in stays.
  void ExpectNothingLeft() {
    os::FreeLibrary(library);
    library = nullptr;
    EXPECT_FALSE(Loaded(capInside, HV_CAP_PLUGIN)) << "HVCapVideo is still loaded";
    EXPECT_FALSE(Loaded(nullInside, HV_NULL_PLUGIN)) << "HVNullVideo is still loaded";
    EXPECT_FALSE(os::CaptureWindowExists(capvideo::kWindowTitle));
  }
  std::vector<std::string> Boxes() const { return hvtest::Lines(hvtest::ReadText(boxes)); }

  static constexpr int64_t kStartSeconds = 1797500000;
  static constexpr uint32_t kStepMs = 11;
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  int64_t elapsed = 0;
  hvtest::ScratchDir scratch;
  std::string boxes = scratch.File("boxes.txt");
  const void* capInside = nullptr;
  const void* nullInside = nullptr;
};

// No camera in the list: HVCapVideo refuses the device, and the null device
// runs with nothing to report, through the renewed search six seconds on.
TEST_F(SaverWithCapVideo, NoCameraRunsOnTheNullDevice) {
  if (SystemKnowsDriver(0)) GTEST_SKIP() << "this system lists a camera";
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  api->AppReportError();
  EXPECT_TRUE(Boxes().empty()) << "nothing pending after the start";
  RunFor(7000);
  EXPECT_GT(gPictures, 50);
  EXPECT_EQ(gWrongPictures, 0);
  EXPECT_FALSE(Loaded(capInside, HV_CAP_PLUGIN)) << "refused, HVCapVideo was let go";
  EXPECT_TRUE(Loaded(nullInside, HV_NULL_PLUGIN)) << "the null device is open";
  api->AppTerminate(0);
  api->AppReportError();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(hvtest::ReadText(hvtest::LogPath()), "");
  ExpectNothingLeft();
}

// A camera in the list that cannot be opened (no capture window): the
// plug-in's error stands after the start, the null device runs, and its
// first frame ends the error.
TEST_F(SaverWithCapVideo, ACameraThatCannotBeOpened) {
  Env("HV_CAPTURE=headless");
  Env("HV_CAPTURE_DRIVERS=Desk Cam|1.0");
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  api->AppReportError();
  char text[512] = "";
  GetString(6, text, sizeof text);  // the error of plug-in number 2: the driver cannot be started
  const std::vector<std::string> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(text), std::string::npos) << shown[0];
  EXPECT_NE(hvtest::ReadText(hvtest::LogPath()).find(text), std::string::npos);
  EXPECT_FALSE(os::CaptureWindowExists(capvideo::kWindowTitle));
  EXPECT_FALSE(Loaded(capInside, HV_CAP_PLUGIN)) << "its failure freed it";
  EXPECT_TRUE(Loaded(nullInside, HV_NULL_PLUGIN)) << "the null device is open";

  RunFor(2000);
  EXPECT_GT(gPictures, 20) << "the null device runs";
  EXPECT_EQ(gWrongPictures, 0);
  api->AppTerminate(0);
  api->AppReportError();
  EXPECT_EQ(Boxes().size(), 1u) << "nothing more to report";
  ExpectNothingLeft();
}

}  // namespace
