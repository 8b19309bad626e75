// The real module under Wine with a broken shared plug-in in the system
// directory (the test plug-in, steered): one that faults or aborts while it
// is tried, one with an empty slot, one that faults when it is closed, one
// whose frames claim another size. Every pass completes for the host, the
// null device stands in where the plug-in was left out, and the error log
// has the crash line of each fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "support/test_support.h"

namespace {

int gPictures = 0;

void OnPicture(const os::PictureReport*) { ++gPictures; }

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

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (const auto& line : hvtest::Lines(hvtest::ReadText(hvtest::LogPath())))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class SaverWithABrokenPlugIn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::SelectScreen("headless"));
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeClock::SetCalendarSeconds(kStartSeconds);
    Env("HV_DIALOGS=headless");
    Env("HV_MESSAGE_LOG=" + boxes);
    Env("HV_TEST_VIDEO_LOG=" + calls);
    hvtest::RemoveLog();
  }
  void TearDown() override {
    if (library != nullptr) os::FreeLibrary(library);
    for (const char* name : {"HV_DIALOGS", "HV_MESSAGE_LOG", "HV_TEST_VIDEO", "HV_TEST_VIDEO_LOG"})
      Env(std::string(name) + "=");
    FakeClock::Uninstall();
    hvtest::RemoveLog();
  }
  static void Env(const std::string& assignment) { ASSERT_TRUE(os::PutEnvironment(assignment.c_str())); }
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
  void Unload() {
    os::FreeLibrary(library);
    library = nullptr;
    api = nullptr;
  }
  void RunFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += kStepMs) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      FakeClock::AdvanceMilliseconds(kStepMs);
      elapsed += kStepMs;
      FakeClock::SetCalendarSeconds(kStartSeconds + elapsed / 1000);
    }
  }

  static constexpr int64_t kStartSeconds = 1797500000;
  static constexpr uint32_t kStepMs = 11;
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  int64_t elapsed = 0;
  hvtest::ScratchDir scratch;
  std::string boxes = scratch.File("boxes.txt");
  std::string calls = scratch.File("calls.txt");
};

TEST_F(SaverWithABrokenPlugIn, TheRunGoesOn) {
  struct Row {
    const char* steering;
    bool camera;       // the plug-in's frames were taken, not the null device's
    bool pictures;     // pictures reached the screen
    const char* line;  // how the crash line begins; null: nothing logged
  };
  const Row rows[] = {
      {"fault=Probe", false, true, "Access violation exception at address 0x"},
      {"abort=Probe", false, true, "Code 1073741845 exception at address 0x"},
      {"garbage=slots", false, true, "Access violation exception at address 0x10 "},
      {"garbage=table", false, true, "Access violation exception at address 0x"},
      {"null=Stop", false, true, nullptr},
      {"fault=Close", true, true, "Access violation exception at address 0x"},
      {"width=1280,height=960", true, false, nullptr},
  };
  int n = 0;
  for (const auto& r : rows) {
    // A file of its own for every row: a library that faulted stays loaded.
    const std::string path = hvtest::SharedPluginPath("HV_WineBroken" + std::to_string(n++) + ".DLL");
    std::filesystem::copy_file(Beside(HV_TEST_PLUGIN), path, std::filesystem::copy_options::overwrite_existing);
    Env(std::string("HV_TEST_VIDEO=") + r.steering);
    std::filesystem::remove(calls);
    hvtest::RemoveLog();
    gPictures = 0;
    Load();
    ASSERT_EQ(api->AppInitialize(1, 0), 1) << r.steering;
    RunFor(500);
    EXPECT_EQ(gPictures > 0, r.pictures) << r.steering << ": " << gPictures;
    EXPECT_EQ(hvtest::ReadText(calls).find("GetFrame") != std::string::npos, r.camera) << r.steering;
    api->AppTerminate(0);
    api->AppReportError();
    Unload();
    EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty()) << r.steering;
    const std::vector<std::string> lines = LogLines();
    if (r.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << r.steering << ": " << (lines.empty() ? "" : lines[0]);
    } else {
      ASSERT_EQ(lines.size(), 1u) << r.steering;
      EXPECT_EQ(lines[0].rfind(r.line, 0), 0u) << lines[0];
    }
    hvtest::RemovePlugin(path);
  }
}

}  // namespace
