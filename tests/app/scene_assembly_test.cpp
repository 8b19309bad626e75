// The saver's scene as CSaverApp assembles it on the off-screen display:
// the video size for a camera resolution, where every sprite goes, the
// order of the display's sprites, and what the elements are given.
#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "app/saver_app.h"
#include "diagnostics/pending_error.h"
#include "display/fullscreen.h"
#include "os/environment.h"
#include "os/headless/fake_capture.h"
#include "os/headless/fake_clock.h"
#include "os/headless/headless_display.h"
#include "os/libraries.h"
#include "saver/bouncing_object.h"
#include "settings/registry_key.h"
#include "video/video_source.h"
#include "vision/hot_spot_tracker.h"
#include "vision/motion_detector.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::HeadlessDisplay;

TEST(VideoSize, ForACameraResolution) {
  struct Row {
    int32_t width, height;
    uint32_t videoWidth, videoHeight;  // 0: refused
  };
  const Row rows[] = {
      {320, 240, 320, 240}, {160, 120, 320, 240}, {80, 60, 320, 240}, {352, 288, 352, 288},
      {176, 144, 352, 288}, {88, 72, 352, 288},   {0, 0, 320, 240},   {640, 480, 0, 0},
      {320, 200, 0, 0},     {240, 320, 0, 0},     {40, 30, 0, 0},     {0, 240, 0, 0},
  };
  for (const auto& r : rows) {
    CPendingError::Instance().Set(2, 0);
    uint32_t w = 0, h = 0;
    const int accepted = CSaverApp::ChooseVideoSize(r.width, r.height, &w, &h);
    EXPECT_EQ(accepted, r.videoWidth != 0) << r.width << "x" << r.height;
    if (accepted) {
      EXPECT_EQ(w, r.videoWidth) << r.width << "x" << r.height;
      EXPECT_EQ(h, r.videoHeight) << r.width << "x" << r.height;
      EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
    } else {
      EXPECT_EQ(CPendingError::Instance().GetCode(), 36) << r.width << "x" << r.height;
    }
  }
  CPendingError::Instance().Set(2, 0);
}

class SceneAssembly : public testing::Test {
 protected:
  void SetUp() override {
    HeadlessDisplay::Reset();
    os::PutEnvironment("HV_DIALOGS=headless");
    CPendingError::Instance().Set(2, 0);
    saver.instance = os::ThisModule();  // this program carries the module's bitmaps
  }
  void TearDown() override {
    if (saver.scene != nullptr) saver.Terminate();
    HeadlessDisplay::Reset();
    os::PutEnvironment("HV_DIALOGS=");
    CPendingError::Instance().Set(2, 0);
  }
  CFullscreen* Display() { return static_cast<CFullscreen*>(saver.scene->At(0)); }
  CSaverApp saver;
};

TEST_F(SceneAssembly, PlacesOn640x480With320x240Video) {
  ASSERT_EQ(saver.Initialize(), 1);
  CFullscreen* display = Display();
  uint32_t w, h;
  display->GetScreenSize(&w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_EQ(display->GetVideoX(), 160);
  EXPECT_EQ(display->GetVideoY(), 152);
  EXPECT_EQ(saver.titleSprite.GetX(), static_cast<int32_t>((640 - saver.titleSprite.GetFrameWidth()) / 2));
  EXPECT_EQ(saver.titleSprite.GetY(), 20);
  EXPECT_EQ(saver.cornerAnimation.GetX(), static_cast<int32_t>(640 - saver.cornerAnimation.GetFrameWidth() - 10));
  EXPECT_EQ(saver.cornerAnimation.GetY(), static_cast<int32_t>(480 - saver.cornerAnimation.GetFrameHeight() - 20));
  EXPECT_EQ(saver.bottomLogo.GetX(), 10);
  EXPECT_EQ(saver.bottomLogo.GetY(), static_cast<int32_t>(480 - saver.bottomLogo.GetFrameHeight() - 20));
  EXPECT_EQ(saver.videoNotice.GetX(), static_cast<int32_t>(160 + 160 - saver.videoNotice.GetFrameWidth() / 2));
  EXPECT_EQ(saver.videoNotice.GetY(), static_cast<int32_t>(152 + 120 - saver.videoNotice.GetFrameHeight() / 2));
  EXPECT_EQ(saver.objectSprite.GetX(), 320);
  EXPECT_EQ(saver.objectSprite.GetY(), 240);
  EXPECT_EQ(saver.objectSprite.GetFrameWidth(), 48u);  // the globe, the default object
  for (CSprite* s : {static_cast<CSprite*>(&saver.titleSprite), static_cast<CSprite*>(&saver.bottomLogo),
                     static_cast<CSprite*>(&saver.cornerAnimation), static_cast<CSprite*>(&saver.videoNotice),
                     &saver.objectSprite, &saver.rateGlyphs}) {
    EXPECT_TRUE(s->loaded);
  }
  // Bottom to top: the notice, the title, the bottom logo, the corner
  // animation, then the object over everything.
  const CSprite* expected[] = {&saver.videoNotice, &saver.titleSprite, &saver.bottomLogo, &saver.cornerAnimation,
                               &saver.objectSprite};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(display->GetSlot(i).sprite, expected[i]) << i;
  EXPECT_EQ(display->GetSlot(5).sprite, nullptr);

  // The tracker measures the object through the same window.
  auto* tracker = static_cast<CHotSpotTracker*>(saver.scene->At(6));
  EXPECT_EQ(tracker->windowX, 160);
  EXPECT_EQ(tracker->windowY, 152);
  EXPECT_EQ(tracker->GetSprite(0), &saver.objectSprite);
  // The camera is asked for the screen's format at the window's size, 30 a second.
  auto* source = static_cast<CVideoSource*>(saver.scene->At(3));
  EXPECT_EQ(source->GetDriver().format.outputFormat, display->GetScreenFormat());
  EXPECT_EQ(source->GetDriver().format.outputWidth, 320);
  EXPECT_EQ(source->GetDriver().format.outputHeight, 240);
  EXPECT_EQ(source->GetDriver().format.frameRate, 30);
  EXPECT_EQ(static_cast<CMotionDetector*>(saver.scene->At(4))->GetThreshold(), 20);  // 80 - 60
}

TEST_F(SceneAssembly, PlacesOn800x600With352x288Video) {
  const os::DisplayModeInfo mode = HeadlessDisplay::Mode(800, 600, HeadlessDisplay::Format565());
  HeadlessDisplay::SetModes(&mode, 1);
  saver.videoSettings.resolutionX = 352;
  saver.videoSettings.resolutionY = 288;
  ASSERT_EQ(saver.Initialize(), 1);
  EXPECT_EQ(Display()->GetVideoX(), 224);
  EXPECT_EQ(Display()->GetVideoY(), 200);
  EXPECT_EQ(saver.objectSprite.GetX(), 400);
  EXPECT_EQ(saver.objectSprite.GetY(), 300);
}

TEST_F(SceneAssembly, SettingsReachTheElements) {
  struct Row {
    uint16_t sensitivity;
    uint8_t threshold;
    int32_t benchmark;
    uint16_t frameRate;
  };
  const Row rows[] = {{60, 20, 0, 30}, {75, 5, 0, 30}, {25, 55, 1, 15}, {90, 0, 3, 30}};
  for (const auto& r : rows) {
    saver.settings.sensitivity = r.sensitivity;
    saver.benchmark.SetKind(r.benchmark);
    ASSERT_EQ(saver.Initialize(), 1);
    EXPECT_EQ(static_cast<CMotionDetector*>(saver.scene->At(4))->GetThreshold(), r.threshold) << r.sensitivity;
    EXPECT_EQ(static_cast<CVideoSource*>(saver.scene->At(3))->GetDriver().format.frameRate, r.frameRate);
    saver.Terminate();
  }
}

// What the application keeps from one scene to the next: the bouncing
// object of a new scene steps on from where the last one's clocks stopped,
// and the display's mode trace goes where the application's state says.
TEST_F(SceneAssembly, TheApplicationsStateReachesEveryScene) {
  os::headless::FakeClock::Install();
  os::headless::FakeClock::SetMilliseconds(10000);
  std::string trace;
  saver.state.displayTrace = DisplayTrace::Target{
      [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &trace};
  std::vector<uint8_t> pixels(size_t{320} * 240 * 2), mask(size_t{320} * 240);
  VideoFrame frame{1, PF_RGB565, 320, 240, pixels.data(), mask.data()};
  const double expectedX[] = {100.0, 100.0 + 30.0 * 0.5};  // the first step ever has no time step
  for (double x : expectedX) {
    trace.clear();
    ASSERT_EQ(saver.Initialize(), 1);
    EXPECT_EQ(trace.rfind("Begining CFullscreen ChooseResolution:\r\n", 0), 0u) << trace;
    auto* object = static_cast<CBouncingObject*>(saver.scene->At(7));
    object->OnReceive(&frame);
    EXPECT_NEAR(object->x, x, 1e-9);
    saver.Terminate();
    os::headless::FakeClock::AdvanceMilliseconds(500);
  }
  EXPECT_FALSE(saver.state.bouncing.timeStepFirst);
  os::headless::FakeClock::Uninstall();
}

// The notice over the video window goes as soon as the video source runs
// without a camera (there is none here: the null device stands in).
TEST_F(SceneAssembly, TheVideoNoticeWatchesTheSourcesCamera) {
  ASSERT_EQ(saver.Initialize(), 1);
  auto* source = static_cast<CVideoSource*>(saver.scene->At(3));
  ASSERT_EQ(source->HasCamera(), 0);
  EXPECT_TRUE(saver.videoNotice.IsVisible());
  saver.videoNotice.Animate();
  EXPECT_FALSE(saver.videoNotice.IsVisible());
}

TEST_F(SceneAssembly, ACameraResolutionItCannotUseStopsTheBuild) {
  saver.videoSettings.resolutionX = 640;
  saver.videoSettings.resolutionY = 480;
  EXPECT_EQ(saver.Initialize(), 0);
  EXPECT_EQ(saver.scene, nullptr);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 36);
  EXPECT_EQ(HeadlessDisplay::GetStatus().modeSwitches, 0u) << "before anything is created";
}

TEST_F(SceneAssembly, ADisplayThatCannotBeSetUpStopsTheBuild) {
  HeadlessDisplay::SetDesktopColours(16);
  EXPECT_EQ(saver.Initialize(), 0);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 49);
  HeadlessDisplay::SetDesktopColours(-1);
  HeadlessDisplay::SetModes(nullptr, 0);
  EXPECT_EQ(saver.Initialize(), 0);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 48);
  EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u);
}

// The saver as the module builds it at load: its settings read from the
// registry (the camera's under SOFTWARE\Halvard, the saver's under its own
// key) by the application's construction, then a run started on them.
class StoredNumbers : public testing::Test {
 protected:
  static constexpr const char* kSaverKey = "Halvard Kaleido\\Ricochet";
  void SetUp() override {
    Clean();
    HeadlessDisplay::Reset();
    os::PutEnvironment("HV_DIALOGS=headless");
    CPendingError::Instance().Set(2, 0);
    FakeCaptureDrivers::Install();
    FakeCaptureDrivers::Set(0, "Cam A", "1.0");
  }
  void TearDown() override {
    FakeCaptureDrivers::Uninstall();
    HeadlessDisplay::Reset();
    os::PutEnvironment("HV_DIALOGS=");
    CPendingError::Instance().Set(2, 0);
    Clean();
  }
  // Under Wine the registry is shared by every test program.
  static void Clean() {
    CRegistryKey root;
    for (const char* name :
         {"Capture Device Index", "Capture Driver Name", "PixelFormat", "ResolutionX", "ResolutionY"})
      root.DeleteValue(name);
    root.DeleteValue("Sensitivity", kSaverKey);
  }
  // The camera "Cam A" at index 0 with a stored size.
  static void StoreCamera(uint32_t x, uint32_t y) {
    CRegistryKey root;
    ASSERT_EQ(root.WriteInt("Capture Device Index", 0), 1);
    ASSERT_EQ(root.WriteString("Capture Driver Name", "Cam A"), 1);
    ASSERT_EQ(root.WriteInt("PixelFormat", PF_RGB555), 1);
    ASSERT_EQ(root.WriteDword("ResolutionX", x), 1);
    ASSERT_EQ(root.WriteDword("ResolutionY", y), 1);
  }
  // A fresh application, which reads the registry as the module does at load.
  static std::unique_ptr<CSaverApp> LoadedSaver() {
    auto saver = std::make_unique<CSaverApp>();
    saver->instance = os::ThisModule();  // this program carries the module's bitmaps
    return saver;
  }
};

// The threshold is 80 - "Sensitivity" and never below 0; the stored number
// itself (its low 16 bits) stays in the settings.
TEST_F(StoredNumbers, SensitivityGivesTheMotionThreshold) {
  struct Row {
    uint32_t stored;
    uint16_t sensitivity;
    uint8_t threshold;
  };
  const Row rows[] = {
      {60, 60, 20},      {75, 75, 5},      {25, 25, 55},  {0, 0, 80},    {79, 79, 1},       {80, 80, 0},
      {81, 81, 0},       {90, 90, 0},      {255, 255, 0}, {336, 336, 0}, {65535, 65535, 0}, {0xFFFFFFFF, 65535, 0},
      {0x1003C, 60, 20}, {0x10051, 81, 0},  // low 16 bits
  };
  for (const auto& r : rows) {
    CRegistryKey root;
    ASSERT_EQ(root.WriteDword("Sensitivity", r.stored, kSaverKey), 1);
    auto saver = LoadedSaver();
    EXPECT_EQ(saver->settings.sensitivity, r.sensitivity) << r.stored;
    ASSERT_EQ(saver->Initialize(), 1) << r.stored;
    EXPECT_EQ(static_cast<CMotionDetector*>(saver->scene->At(4))->GetThreshold(), r.threshold) << r.stored;
    saver->Terminate();
  }
}

// A stored camera size is taken only when 1, 2 or 4 times it is exactly
// 320 x 240 or 352 x 288; sizes whose multiples wrap round in 32 bits are
// refused like any other.
TEST_F(StoredNumbers, CameraSizeGivesTheVideoSizeOrError36) {
  struct Row {
    uint32_t x, y;
    uint32_t videoWidth, videoHeight;  // 0: refused with error 36
  };
  const Row rows[] = {
      {320, 240, 320, 240},
      {160, 120, 320, 240},
      {80, 60, 320, 240},
      {176, 144, 352, 288},
      {88, 72, 352, 288},
      {640, 480, 0, 0},
      {0x800000a0, 0x80000078, 0, 0},  // twice is 320 x 240 in 32 bits
      {0x800000b0, 0x80000090, 0, 0},  // twice is 352 x 288
      {0x40000050, 0x4000003c, 0, 0},  // four times is 320 x 240
      {0xc0000050, 0xc000003c, 0, 0},
      {0x40000058, 0x40000048, 0, 0},  // four times is 352 x 288
      {0x800000a0, 240, 0, 0},
      {320, 0x80000078, 0, 0},
      {0xffffff60, 0xffffff88, 0, 0},  // -160 x -120
      {0x80000000, 0x80000000, 0, 0},
  };
  for (const auto& r : rows) {
    StoreCamera(r.x, r.y);
    CPendingError::Instance().Set(2, 0);
    HeadlessDisplay::Reset();
    auto saver = LoadedSaver();
    ASSERT_EQ(saver->videoSettings.resolutionX, static_cast<int32_t>(r.x));
    ASSERT_EQ(saver->videoSettings.resolutionY, static_cast<int32_t>(r.y));
    const int started = saver->Initialize();
    EXPECT_EQ(started, r.videoWidth != 0 ? 1 : 0) << std::hex << r.x << " x " << r.y;
    if (started == 1) {
      auto* display = static_cast<CFullscreen*>(saver->scene->At(0));
      EXPECT_EQ(display->GetVideoWidth(), r.videoWidth) << std::hex << r.x << " x " << r.y;
      EXPECT_EQ(display->GetVideoHeight(), r.videoHeight) << std::hex << r.x << " x " << r.y;
      saver->Terminate();
    } else {
      EXPECT_EQ(CPendingError::Instance().GetCode(), 36) << std::hex << r.x << " x " << r.y;
      EXPECT_EQ(HeadlessDisplay::GetStatus().modeSwitches, 0u) << "before anything is created";
    }
  }
}

}  // namespace
