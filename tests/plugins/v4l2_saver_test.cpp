// The whole saver on the fake camera preloaded into this program, as a
// host drives it: the real module loaded by full path and its exports
// called, and the host program `kaleido` run off screen. The camera's
// picture fills the camera window; a camera unplugged in the middle of a
// run ends it with the disconnected message; a camera in use or without
// permission leaves the saver on the null device, with the fix for the
// permission said once on standard error.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "localization/localization.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/headless/fake_clock.h"
#include "os/headless/headless_display.h"
#include "os/headless/png_io.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "plugin_loader.h"
#include "sprites/sprite.h"
#include "support/test_support.h"
#include "v4l2_fake_pictures.h"
#include "v4l2_reference.h"

namespace {

struct Picture {
  std::vector<uint8_t> pixels;
};
std::vector<Picture> gPictures;

void OnPicture(const os::PictureReport* r) {
  const size_t n = static_cast<size_t>(r->width) * static_cast<size_t>(r->height) * 2;
  gPictures.push_back(Picture{std::vector<uint8_t>(r->pixels, r->pixels + n)});
}

}  // namespace

HV_DEFINE_HOST_SCREEN()
HV_DEFINE_HOST_PICTURE_REPORT(OnPicture)

namespace {

using os::headless::FakeClock;
using os::headless::HeadlessDisplay;

constexpr int kCameraX = 160, kCameraY = 152;  // the camera window on 640 x 480 with 320 x 240 video

const char* const kSettings[] = {"HV_FAKE_V4L2_FORMATS", "HV_FAKE_V4L2_RATE",       "HV_FAKE_V4L2_HUFFMAN",
                                 "HV_FAKE_V4L2_CARD",    "HV_FAKE_V4L2_OPEN_ERROR", "HV_FAKE_V4L2_UNPLUG_AFTER",
                                 "HV_FAKE_V4L2_METADATA"};

void Env(const std::string& assignment) { ASSERT_TRUE(os::PutEnvironment(assignment.c_str())); }

// The camera's sixteen pictures as 5-6-5 frames of the window (the screen's form here).
std::vector<std::vector<uint8_t>> Expected() {
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t s = 0; s < fakecam::kPictureCycle; ++s) {
    frames.push_back(v4l2test::ReferenceYuyv(fakecam::ToYuyv(fakecam::PictureRgb(s, 320, 240), 320, 240, 640), 320, 240,
                                             640, false, PF_RGB565, 320, 240));
  }
  return frames;
}

// The share of the camera window's pixels that show the best-matching
// picture of the cycle; `at(x, y)` is the 5-6-5 word on the screen.
template <typename At>
double WindowShowsCamera(const At& at, int* which = nullptr) {
  static const std::vector<std::vector<uint8_t>> expected = Expected();
  double best = 0;
  for (size_t s = 0; s < expected.size(); ++s) {
    int same = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const size_t i = (static_cast<size_t>(y) * 320 + x) * 2;
        same += at(kCameraX + x, kCameraY + y) == (expected[s][i] | expected[s][i + 1] << 8);
      }
    }
    const double share = same / (320.0 * 240.0);
    if (share > best) {
      best = share;
      if (which != nullptr) *which = static_cast<int>(s);
    }
  }
  return best;
}

class SaverOnTheCamera : public testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload != nullptr && std::strstr(preload, "hv_fake_camera") != nullptr);
    gPictures.clear();
    HeadlessDisplay::Reset();
    for (const char* name : kSettings) Env(std::string(name) + "=");
    Env("HV_DISPLAY=headless");
    Env("HV_DIALOGS=headless");
    Env("HV_MESSAGE_LOG=" + boxes);
    Env("HV_SOUND_LOG=" + scratch.File("sounds.txt"));
  }
  void TearDown() override {
    if (library != nullptr) os::FreeLibrary(library);
    for (const char* name : kSettings) Env(std::string(name) + "=");
    for (const char* name : {"HV_DIALOGS", "HV_MESSAGE_LOG", "HV_SOUND_LOG"}) Env(std::string(name) + "=");
    HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
    if (FakeClock::IsInstalled()) FakeClock::Uninstall();
  }
  void Load() {
    const std::string path = hvtest::ProgramDirectory() + HV_MODULE_FILE;
    library = os::LoadLibraryByPath(path.c_str());
    ASSERT_NE(library, nullptr) << path;
    auto getAppAPI = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(library, "GetAppAPI"));
    ASSERT_NE(getAppAPI, nullptr);
    getAppAPI(&api);
    ASSERT_NE(api, nullptr);
    api->AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
    api->AppSavePrevInstance(nullptr);
    api->AppSaveCmdLine("");
    api->AppSaveCmdShow(1);
  }
  // Passes for `ms` of the real clock (the camera's clock is real), a
  // millisecond apart as the host does off screen.
  void RunFor(uint32_t ms) {
    const uint32_t start = os::Milliseconds();
    while (os::Milliseconds() - start < ms) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      os::SleepMilliseconds(1);
    }
  }
  // Passes over `ms` of the simulated clock, 11 ms apart.
  void RunSimulated(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 11) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      FakeClock::AdvanceMilliseconds(11);
      simulated += 11;
      FakeClock::SetCalendarSeconds(kStartSeconds + simulated / 1000);
    }
  }
  static uint16_t ScreenWord(int x, int y) {
    const uint8_t* p = HeadlessDisplay::VisibleBuffer() + static_cast<ptrdiff_t>(y) * HeadlessDisplay::Pitch() +
                       static_cast<ptrdiff_t>(x) * 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  // Whether the whole of `sprite`'s frame shows at (x, y) of `screen`.
  static bool Shown(const uint8_t* screen, int32_t pitch, CSprite& sprite, int x, int y) {
    const uint32_t* colours = sprite.GetScreenColours(PF_RGB565);
    const uint8_t* cells = sprite.GetFrameCells();
    const uint8_t* mask = sprite.GetMask();
    if (colours == nullptr || cells == nullptr || mask == nullptr || screen == nullptr) return false;
    int opaque = 0, same = 0;
    for (uint32_t j = 0; j < sprite.GetFrameHeight(); ++j) {
      for (uint32_t i = 0; i < sprite.GetFrameWidth(); ++i) {
        if (mask[j * sprite.GetSheetWidth() + i] == 0) continue;
        ++opaque;
        const uint32_t colour = colours[cells[j * sprite.GetSheetWidth() + i]];
        const uint8_t* pixel = screen + static_cast<ptrdiff_t>(y + static_cast<int>(j)) * pitch +
                               static_cast<ptrdiff_t>(x + static_cast<int>(i)) * 2;
        same += pixel[0] == (colour & 255) && pixel[1] == colour >> 8;
      }
    }
    return opaque > 0 && same == opaque;
  }
  bool NoCameraMessageShown() {
    CSprite message;
    EXPECT_TRUE(message.Load(GetLocaleDLLInstance(), 136, 1, 1));
    const int x = kCameraX + static_cast<int>((320 - message.GetFrameWidth()) / 2);
    const int y = kCameraY + static_cast<int>((240 - message.GetFrameHeight()) / 2);
    return Shown(HeadlessDisplay::VisibleBuffer(), HeadlessDisplay::Pitch(), message, x, y);
  }

  static constexpr int64_t kStartSeconds = 1797500000;
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  uint32_t simulated = 0;
  hvtest::ScratchDir scratch;
  std::string boxes = scratch.File("boxes.txt");
};

// The camera's pictures reach the saver as the camera made them, and the
// camera window shows them (but for the object and the notice over it).
TEST_F(SaverOnTheCamera, TheCamerasPictureFillsTheCameraWindow) {
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(1500);
  ASSERT_FALSE(gPictures.empty()) << "the camera's frames reach the saver";
  static const std::vector<std::vector<uint8_t>> expected = Expected();
  int matched = 0;
  for (const Picture& p : gPictures) {
    for (const auto& e : expected) matched += p.pixels == e;
  }
  EXPECT_EQ(matched, static_cast<int>(gPictures.size())) << "every frame is one of the camera's pictures";
  EXPECT_GT(WindowShowsCamera(ScreenWord), 0.85);
  EXPECT_FALSE(NoCameraMessageShown());
  api->AppTerminate(0);
  api->AppReportError();
  EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty()) << "nothing to report";
}

// The last picture shown (the display is gone once the run has ended).
struct EndPicture {
  std::vector<uint8_t> screen;
  int32_t pitch = 0;
};

void KeepScreen(void* context) {
  auto* end = static_cast<EndPicture*>(context);
  end->pitch = HeadlessDisplay::Pitch();
  const uint8_t* visible = HeadlessDisplay::VisibleBuffer();
  end->screen.assign(visible, visible + static_cast<size_t>(end->pitch) * 480);
}

// Unplugged after 20 frames: the run goes on without a crash or a hang, no
// more pictures come, and its end message is the disconnected one (13).
TEST_F(SaverOnTheCamera, AnUnpluggedCameraEndsTheRunWithItsMessage) {
  Env("HV_FAKE_V4L2_UNPLUG_AFTER=20");
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(1500);
  const size_t pictures = gPictures.size();
  EXPECT_GE(pictures, 1u);
  EXPECT_LE(pictures, 20u) << "none after the twentieth";
  RunFor(300);
  EXPECT_EQ(gPictures.size(), pictures) << "no frame after the unplug";
  EndPicture end;
  HeadlessDisplay::SetFlipObserver(KeepScreen, &end);
  api->AppTerminate(1);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  ASSERT_FALSE(end.screen.empty());
  CSprite messages;
  ASSERT_TRUE(messages.Load(GetLocaleDLLInstance(), 123, 1, 15));
  const int x = static_cast<int>((640 - messages.GetFrameWidth()) / 2);
  const int y = static_cast<int>((480 - messages.GetFrameHeight()) / 2);
  messages.SetPositionAndFrame(x, y, 13);
  EXPECT_TRUE(Shown(end.screen.data(), end.pitch, messages, x, y)) << "the end message for the disconnected camera";
  messages.SetPositionAndFrame(x, y, 0);
  EXPECT_FALSE(Shown(end.screen.data(), end.pitch, messages, x, y));
}

// A camera that cannot be opened: the saver runs on the null device and
// says there is no camera; every search for a camera (each six seconds)
// tries it again, and standard error names the fix for the permission
// once.
TEST_F(SaverOnTheCamera, ACameraThatCannotBeOpenedLeavesTheNullDevice) {
  for (const char* error : {"EBUSY", "EACCES"}) {
    SCOPED_TRACE(error);
    Env(std::string("HV_FAKE_V4L2_OPEN_ERROR=") + error);
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeClock::SetCalendarSeconds(kStartSeconds);
    simulated = 0;
    testing::internal::CaptureStderr();
    Load();
    ASSERT_EQ(api->AppInitialize(1, 0), 1);
    RunSimulated(13000);  // two searches
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(NoCameraMessageShown());
    const std::string notice =
        "HVCapVideo: /dev/video0: permission denied. To use the camera, add yourself to the "
        "`video` group";
    size_t times = 0;
    for (size_t at = said.find(notice); at != std::string::npos; at = said.find(notice, at + 1)) ++times;
    EXPECT_EQ(times, std::string(error) == "EACCES" ? 1u : 0u) << said;
    api->AppTerminate(0);
    os::FreeLibrary(library);
    library = nullptr;
    FakeClock::Uninstall();
  }
}

// The host program's off-screen run on the camera: its snapshots show the
// camera's picture in the camera window.
TEST_F(SaverOnTheCamera, KaleidoRunShowsTheCameraInItsSnapshots) {
  const std::string out = scratch.File("shots");
  const std::string log = scratch.File("run.txt");
  const std::string command = "timeout 120 '" + hvtest::ProgramDirectory() + "kaleido' run --seconds 3 " +
                              "--snapshot-every 1 --out '" + out + "' >'" + log + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << hvtest::ReadText(log);
  const std::string said = hvtest::ReadText(log);
  EXPECT_NE(said.find("pictures per second"), std::string::npos) << said;
  std::printf("%s", said.c_str());
  int checked = 0;
  for (int n = 3; n <= 5; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "snapshot-%03d.png", n);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!os::headless::ReadPngRgb((out + "/" + name).c_str(), &rgb, &w, &h)) continue;
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    // The PNG holds the 5-6-5 screen widened: its top bits are the word's.
    const auto at = [&](int x, int y) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      return (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;
    };
    int picture = -1;
    EXPECT_GT(WindowShowsCamera(at, &picture), 0.85) << name;
    std::printf("%s: the camera window shows picture %d of the camera\n", name, picture);
    ++checked;
  }
  EXPECT_GE(checked, 2) << "snapshots at 2 and 3 seconds";
}

}  // namespace
