// The whole saver as a host drives it: the real module loaded by full path,
// its exports called in the host's order, on this program's off-screen
// display and simulated clock. What it showed, played, logged and reported
// is read back the way a person or the pack's launcher would see it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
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
#include "os/libraries.h"
#include "os/picture_report.h"
#include "os/wake.h"
#include "settings/registry_key.h"
#include "sprites/sprite.h"
#include "support/test_support.h"
#include "video/video_device_api.h"

namespace {

struct Picture {
  double x, y, vx, vy;
  int32_t motionPercent, soundIndex;
  std::vector<uint8_t> mask;
  double brightness;  // mean of the camera picture's green channel, 0..255
  uint32_t at;        // the clock when it went to the screen
};

std::vector<Picture> gPictures;

void OnPicture(const os::PictureReport* r) {
  Picture p{r->x, r->y, r->vx, r->vy, r->motionPercent, r->soundIndex, {}, 0, os::Milliseconds()};
  const size_t n = static_cast<size_t>(r->width) * static_cast<size_t>(r->height);
  p.mask.assign(r->mask, r->mask + n);
  // The saver runs in 16-bit 5-6-5 on the default off-screen desktop.
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = r->pixels[2 * i] | r->pixels[2 * i + 1] << 8;
    sum += ((v >> 5) & 63) * 255.0 / 63.0;
  }
  p.brightness = n > 0 ? sum / n : 0;
  gPictures.push_back(std::move(p));
}

}  // namespace

// This program is the host: the module draws on its screen, tells it when
// its next work is due and of every picture (its clock is lent by the test
// main).
HV_DEFINE_HOST_SCREEN()
HV_DEFINE_HOST_WAKE()
HV_DEFINE_HOST_PICTURE_REPORT(OnPicture)

namespace {

using os::headless::FakeClock;
using os::headless::HeadlessDisplay;

constexpr int kCameraX = 160, kCameraY = 152;  // the camera window on 640 x 480 with 320 x 240 video
constexpr int kStepMs = 11;                    // simulated time per pass

std::string ProgramDirectory() {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProgramDirectory)), self, sizeof self);
  const std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1);
}

std::string PluginFile(const std::string& base) {
  return base + (std::string(HV_MODULE_FILE).find(".dll") != std::string::npos ? ".DLL" : ".so");
}

// The error log's lines that are not empty.
std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (const auto& line : hvtest::Lines(hvtest::ReadText(hvtest::LogPath())))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class Saver : public testing::Test {
 protected:
  void SetUp() override {
    gPictures.clear();
    HeadlessDisplay::Reset();
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeClock::SetCalendarSeconds(kStartSeconds);
    Env("HV_DIALOGS=headless");
    Env("HV_CAPTURE=headless");
    Env("HV_MESSAGE_LOG=" + boxes);
    Env("HV_SOUND_LOG=" + sounds);
    hvtest::RemoveLog();
  }
  void TearDown() override {
    Unload();
    for (const char* name : {"HV_DIALOGS", "HV_CAPTURE", "HV_CAPTURE_DRIVERS", "HV_MESSAGE_LOG", "HV_SOUND_LOG",
                             "HV_CLIP_FILE", "HV_TEST_VIDEO", "HV_TEST_VIDEO_LOG"})
      Env(std::string(name) + "=");
    for (const auto& path : installed) hvtest::RemovePlugin(path);
    HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
    FakeClock::Uninstall();
    hvtest::RemoveLog();
  }
  static void Env(const std::string& assignment) { ASSERT_TRUE(os::PutEnvironment(assignment.c_str())); }

  // Loads the module (by default the one beside this program) and binds it
  // as the pack's host does.
  void Load(const std::string& path = ProgramDirectory() + HV_MODULE_FILE) {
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
  void Unload() {
    if (library != nullptr) os::FreeLibrary(library);
    library = nullptr;
    api = nullptr;
  }
  // Passes, with messages dispatched between them, until `ms` of simulated time went by.
  void RunFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += kStepMs) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      FakeClock::AdvanceMilliseconds(kStepMs);
      elapsed += kStepMs;
      FakeClock::SetCalendarSeconds(kStartSeconds + elapsed / 1000);
    }
  }
  // Puts the test plug-in where the module looks for the shared plug-ins.
  std::string Install(const std::string& name) {
    std::string to = hvtest::SharedPluginPath(name);
    std::filesystem::copy_file(ProgramDirectory() + HV_TEST_PLUGIN, to,
                               std::filesystem::copy_options::overwrite_existing);
    installed.push_back(to);
    return to;
  }
  static bool OnWindows() { return std::string(HV_MODULE_FILE).find(".dll") != std::string::npos; }
  static std::string TestPluginFile() { return std::string("HV_TestVideo") + (OnWindows() ? ".DLL" : ".so"); }
  // A copy of the module in a directory of its own whose stand-in for a
  // missing camera is the steered test plug-in (beside the module on
  // Windows, in its plugins directory elsewhere). Returns the module's path.
  std::string ModuleWithSteeredStandIn() {
    namespace fs = std::filesystem;
    const fs::path directory = fs::path(scratch.path()) / "module";
    const fs::path plugins = OnWindows() ? directory : directory / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(ProgramDirectory() + HV_MODULE_FILE, directory / HV_MODULE_FILE);
    fs::copy_file(ProgramDirectory() + HV_TEST_PLUGIN, plugins / (OnWindows() ? "HVNullVideo.DLL" : "HVNullVideo.so"));
    return (directory / HV_MODULE_FILE).string();
  }
  // After a failed start: the error report logs error `code` and shows it,
  // once however often the host asks.
  void ExpectReportedOnce(unsigned code) {
    api->AppReportError();
    api->AppReportError();  // nothing left the second time
    char title[256] = "", text[256] = "";
    GetString(4, title, sizeof title);
    GetString(code, text, sizeof text);
    const std::vector<std::string> shown = hvtest::Lines(hvtest::ReadText(boxes));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(text), std::string::npos);
    const std::string log = hvtest::ReadText(hvtest::LogPath());
    EXPECT_NE(log.find(std::string("\r\n    ") + title + " " + text + "\r\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(text), log.rfind(text)) << "one entry";
  }

  // How many opaque pixels of `sprite`'s current frame at (x, y) show on the
  // screen in the sprite's own colours, and how many there are (pixels
  // under the rectangle `skip` are left out).
  struct Match {
    int same = 0, opaque = 0;
  };
  static Match Shown(CSprite& sprite, int x, int y, int skipX = -1000, int skipY = -1000, int skipW = 0,
                     int skipH = 0) {
    return ShownOn(HeadlessDisplay::VisibleBuffer(), HeadlessDisplay::Pitch(), sprite, x, y, skipX, skipY, skipW,
                   skipH);
  }
  // The same on a kept picture.
  static Match ShownOn(const uint8_t* screen, int32_t pitch, CSprite& sprite, int x, int y, int skipX = -1000,
                       int skipY = -1000, int skipW = 0, int skipH = 0) {
    Match m;
    const uint32_t* colours = sprite.GetScreenColours(PF_RGB565);
    const uint8_t* cells = sprite.GetFrameCells();
    const uint8_t* mask = sprite.GetMask();
    if (colours == nullptr || cells == nullptr || mask == nullptr || screen == nullptr) return m;
    for (uint32_t j = 0; j < sprite.GetFrameHeight(); ++j) {
      for (uint32_t i = 0; i < sprite.GetFrameWidth(); ++i) {
        const int sx = x + static_cast<int>(i), sy = y + static_cast<int>(j);
        if (sx >= skipX && sx < skipX + skipW && sy >= skipY && sy < skipY + skipH) continue;
        if (mask[j * sprite.GetSheetWidth() + i] == 0) continue;
        ++m.opaque;
        const uint32_t colour = colours[cells[j * sprite.GetSheetWidth() + i]];
        const uint8_t* pixel = screen + static_cast<ptrdiff_t>(sy) * pitch + static_cast<ptrdiff_t>(sx) * 2;
        m.same += pixel[0] == (colour & 255) && pixel[1] == colour >> 8;
      }
    }
    return m;
  }

  static constexpr int64_t kStartSeconds = 1797500000;
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  int64_t elapsed = 0;
  hvtest::ScratchDir scratch;
  std::string boxes = scratch.File("boxes.txt");
  std::string sounds = scratch.File("sounds.txt");
  std::vector<std::string> installed;
};

// No camera at all: the null device runs, the message says so in the camera
// window, the notice there stays hidden, and the object falls from
// (100, 100), bounces and comes to rest on the camera window's bottom edge.
TEST_F(Saver, WithoutACamera) {
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  CSprite message;
  ASSERT_TRUE(message.Load(GetLocaleDLLInstance(), 136, 1, 1));
  const int mx = kCameraX + static_cast<int>((320 - message.GetFrameWidth()) / 2);
  const int my = kCameraY + static_cast<int>((240 - message.GetFrameHeight()) / 2);

  RunFor(500);
  ASSERT_FALSE(gPictures.empty());
  EXPECT_EQ(gPictures[0].x, 100.0);
  EXPECT_EQ(gPictures[0].y, 100.0);
  Match shown = Shown(message, mx, my);
  EXPECT_GT(shown.opaque, 1000);
  EXPECT_EQ(shown.same, shown.opaque) << "the no-camera message, whole, at its place";

  // While the notice would play (2 to 3 s), the message stays uncovered but
  // for the object.
  RunFor(2000);
  const Picture& now = gPictures.back();
  shown = Shown(message, mx, my, static_cast<int>(now.x), static_cast<int>(now.y), 48, 48);
  EXPECT_EQ(shown.same, shown.opaque) << "the camera-window notice is hidden";

  RunFor(20000);
  double largestVy = 0;
  for (size_t i = gPictures.size() - 30; i < gPictures.size(); ++i) {
    EXPECT_EQ(gPictures[i].y, 344.0) << "resting on the camera window's bottom edge";
    largestVy = std::max(largestVy, std::fabs(gPictures[i].vy));
  }
  EXPECT_LT(largestVy, 6.0);
  api->AppTerminate(0);
  api->AppReportError();
  EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty());
}

// A host that sleeps between passes as long as the module says (here: moves
// the simulated clock on by that much) still gets every camera frame on
// the screen at the moment the frame was due, in the passes right after
// it, and makes a handful of passes per frame instead of one a
// millisecond: the null device at the 30 frames a second asked for, and
// the demo clip at its own 15.
TEST_F(Saver, AHostThatSleepsAsToldShowsEveryFrameWhenItIsDue) {
  struct Case {
    const char* device;
    const char* clip;
    uint32_t rateNumerator, rateDenominator;  // the frames' rate
  };
  const Case cases[] = {{"the null device", nullptr, 1000, 33}, {"the demo clip", HV_DEMO_CLIP, 15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    gPictures.clear();
    Env(std::string("HV_CLIP_FILE=") + (c.clip != nullptr ? c.clip : ""));
    Load();
    ASSERT_EQ(api->AppInitialize(1, 0), 1);
    uint32_t due = 0;
    os::TakeWorkDue(&due);  // what the start said
    long passes = 0;
    uint32_t slept = 0;
    while (slept < 4000) {
      while (api->AppWinMessageAvailable() != 0) api->AppDispatchWinMessage();
      ASSERT_EQ(api->AppMainLoop(), 1);
      ++passes;
      ASSERT_TRUE(os::TakeWorkDue(&due)) << "the pass said nothing of the next";
      ASSERT_LE(due, 1000u);
      FakeClock::AdvanceMilliseconds(due);
      slept += due;
      FakeClock::SetCalendarSeconds(kStartSeconds + slept / 1000);
    }
    api->AppTerminate(0);
    Unload();
    const uint32_t frames = 4000 * c.rateNumerator / (1000 * c.rateDenominator);
    ASSERT_GE(gPictures.size(), frames - 1);
    ASSERT_LE(gPictures.size(), frames + 1);
    // Frame n was due n frames' time after the first.
    for (size_t n = 0; n < gPictures.size(); ++n) {
      const uint32_t dueAt = static_cast<uint32_t>(n * 1000 * c.rateDenominator / c.rateNumerator);
      ASSERT_EQ(gPictures[n].at - gPictures[0].at, dueAt) << "picture " << n;
    }
    EXPECT_LE(passes, 5 * static_cast<long>(gPictures.size()) + 5);
  }
}

// The demo clip as the camera: the hand pushes the object away from itself,
// and graded impact clicks play, at most one every 200 ms.
TEST_F(Saver, TheHandPushesTheObject) {
  Env(std::string("HV_CLIP_FILE=") + HV_DEMO_CLIP);
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(12000);
  api->AppTerminate(0);

  int pushes = 0, checked = 0, away = 0;
  for (size_t i = 1; i < gPictures.size(); ++i) {
    const Picture& p = gPictures[i];
    if (p.soundIndex < 0) continue;
    ++pushes;
    // Where the motion lay under the object where it stood before the push.
    const int left = static_cast<int>(gPictures[i - 1].x) - kCameraX;
    const int top = static_cast<int>(gPictures[i - 1].y) - kCameraY;
    double sumX = 0, count = 0;
    for (int y = std::max(top, 0); y < std::min(top + 48, 240); ++y) {
      for (int x = std::max(left, 0); x < std::min(left + 48, 320); ++x) {
        if (p.mask[static_cast<size_t>(y) * 320 + x] == 0xFF) {
          sumX += x - left;
          ++count;
        }
      }
    }
    if (count == 0) continue;
    const double dx = sumX / count - 24;
    // A push with a clear sideways part, away from the walls (a wall turns the velocity round).
    if (std::fabs(dx) < 4 || p.x <= 0 || p.x >= 592) continue;
    ++checked;
    away += (dx > 0) == (p.vx < 0);
  }
  EXPECT_GE(pushes, 2);
  EXPECT_GE(checked, 1);
  EXPECT_EQ(away, checked) << "every clear push turns the object away from the hand";

  const std::vector<std::string> played = hvtest::Lines(hvtest::ReadText(sounds));
  ASSERT_GE(played.size(), 2u);
  unsigned previous = 0;
  std::vector<unsigned> ids;
  for (size_t i = 0; i < played.size(); ++i) {
    unsigned ms = 0, id = 0;
    ASSERT_EQ(std::sscanf(played[i].c_str(), "%u %u", &ms, &id), 2) << played[i];
    if (i > 0) {
      EXPECT_GE(ms - previous, 200u) << "at most one click per 200 ms";
    }
    previous = ms;
    ids.push_back(id);
    EXPECT_TRUE(id == 101 || (id >= 103 && id <= 111)) << id;
  }
  EXPECT_EQ(ids[0], 107u) << "the first impact plays the middle click";
  bool graded = false;
  for (unsigned id : ids) graded = graded || id != ids[0];
  EXPECT_TRUE(graded) << "clicks of more than one loudness";
}

// A clip configured only after the start: the search renewed six seconds on
// takes it up, and the message goes.
TEST_F(Saver, ACameraFoundLaterTakesOver) {
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  CSprite message;
  ASSERT_TRUE(message.Load(GetLocaleDLLInstance(), 136, 1, 1));
  const int mx = kCameraX + static_cast<int>((320 - message.GetFrameWidth()) / 2);
  const int my = kCameraY + static_cast<int>((240 - message.GetFrameHeight()) / 2);
  RunFor(2000);
  Env(std::string("HV_CLIP_FILE=") + HV_DEMO_CLIP);
  RunFor(3800);  // 5.8 s after the start
  const double dark = gPictures.back().brightness;
  EXPECT_LT(dark, 60.0) << "still the null device";
  RunFor(700);  // past 6 s
  EXPECT_GT(gPictures.back().brightness, dark + 40) << "the clip's room";
  const Picture& now = gPictures.back();
  const Match shown = Shown(message, mx, my, static_cast<int>(now.x), static_cast<int>(now.y), 48, 48);
  EXPECT_LT(shown.same, shown.opaque / 2) << "the message is gone";
  api->AppTerminate(0);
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

// A device that fails every frame with its error 3: error 7 with detail 3
// is pending, and the end message at the end of the run is frame 3.
TEST_F(Saver, ADeviceErrorEndsWithItsMessage) {
  Install(TestPluginFile());
  Env("HV_TEST_VIDEO=frame=3");
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(500);
  EXPECT_TRUE(gPictures.empty()) << "no frame reaches the screen";
  EndPicture end;
  HeadlessDisplay::SetFlipObserver(KeepScreen, &end);
  api->AppTerminate(1);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  ASSERT_FALSE(end.screen.empty());

  CSprite messages;
  ASSERT_TRUE(messages.Load(GetLocaleDLLInstance(), 123, 1, 15));
  const int x = static_cast<int>((640 - messages.GetFrameWidth()) / 2);
  const int y = static_cast<int>((480 - messages.GetFrameHeight()) / 2);
  const auto shownFrame = [&](uint32_t frame) {
    messages.SetPositionAndFrame(x, y, frame);
    const Match m = ShownOn(end.screen.data(), end.pitch, messages, x, y);
    return m.opaque > 0 && m.same == m.opaque;
  };
  EXPECT_TRUE(shownFrame(3)) << "the end message for device error 3";
  EXPECT_FALSE(shownFrame(0));
  // The display took the error over: nothing is left to report.
  api->AppReportError();
  EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty());
}

// A clip cut short while the saver plays it is a camera that stopped
// sending pictures: no more pictures, error 11 (device error 7) pending for
// the report and the log, and the end message of device error 7.
TEST_F(Saver, AClipCutWhileItPlaysEndsAsAStoppedCamera) {
  // 64 x 48 at 30 frames a second, 90 frames of changing grey.
  const std::string header = "YUV4MPEG2 W64 H48 F30:1 Ip C420jpeg\n";
  std::vector<uint8_t> clip(header.begin(), header.end());
  const size_t frameBytes = 6 + 64 * 48 + 2 * 32 * 24;
  for (int k = 0; k < 90; ++k) {
    const char frame[] = "FRAME\n";
    clip.insert(clip.end(), frame, frame + 6);
    clip.insert(clip.end(), size_t{64} * 48, static_cast<uint8_t>(40 + 2 * k));
    clip.insert(clip.end(), size_t{2} * 32 * 24, 128);
  }
  const std::string path = scratch.File("cut.y4m");
  ASSERT_TRUE(hvtest::WriteBytes(path, clip));
  Env("HV_CLIP_FILE=" + path);
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(1000);
  ASSERT_GT(gPictures.size(), 10u) << "the clip plays";
  // Two frames are left of it.
  std::filesystem::resize_file(path, header.size() + 2 * frameBytes);
  testing::internal::CaptureStderr();
  RunFor(1000);
  const size_t after = gPictures.size();
  RunFor(1000);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gPictures.size(), after) << "no picture comes any more";
  EXPECT_EQ(said, "HV_ClipVideo: " + path + ": the clip became shorter while it played\n");

  // Reported now, it is logged and shown once.
  api->AppReportError();
  char title[256] = "", text[256] = "";
  GetString(4, title, sizeof title);
  GetString(11, text, sizeof text);
  const std::vector<std::string> shown = hvtest::Lines(hvtest::ReadText(boxes));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(text), std::string::npos) << shown[0];
  const std::string log = hvtest::ReadText(hvtest::LogPath());
  EXPECT_NE(log.find(std::string("\r\n    ") + title + " " + text + "\r\r\n"), std::string::npos) << log;

  // The device goes on saying so; the run ends with its end message.
  RunFor(100);
  EndPicture end;
  HeadlessDisplay::SetFlipObserver(KeepScreen, &end);
  api->AppTerminate(1);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  ASSERT_FALSE(end.screen.empty());
  CSprite messages;
  ASSERT_TRUE(messages.Load(GetLocaleDLLInstance(), 123, 1, 15));
  const int x = static_cast<int>((640 - messages.GetFrameWidth()) / 2);
  const int y = static_cast<int>((480 - messages.GetFrameHeight()) / 2);
  messages.SetPositionAndFrame(x, y, kVideoErrorStopped);
  const Match m = ShownOn(end.screen.data(), end.pitch, messages, x, y);
  EXPECT_GT(m.opaque, 0);
  EXPECT_EQ(m.same, m.opaque) << "the end message of a camera that stopped sending pictures";
}

// A camera resolution the saver cannot use, among them sizes whose double
// or quadruple makes 320 x 240 only by wrapping round in 32 bits: the start
// fails, and the error report logs it and shows it once.
TEST_F(Saver, AFailedStartIsReported) {
  Env("HV_CAPTURE_DRIVERS=Cam A|1.0");
  CRegistryKey root;
  ASSERT_EQ(root.WriteInt("Capture Device Index", 0), 1);
  ASSERT_EQ(root.WriteString("Capture Driver Name", "Cam A"), 1);
  ASSERT_EQ(root.WriteInt("PixelFormat", 2), 1);
  const uint32_t sizes[][2] = {{640, 480}, {0x800000a0, 0x80000078}, {0x40000050, 0x4000003c}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    ASSERT_EQ(root.WriteDword("ResolutionX", size[0]), 1);
    ASSERT_EQ(root.WriteDword("ResolutionY", size[1]), 1);
    hvtest::RemoveLog();
    std::filesystem::remove(boxes);
    Load();
    const int started = api->AppInitialize(1, 0);
    EXPECT_EQ(started, 0);
    if (started != 0) api->AppTerminate(0);
    ExpectReportedOnce(36);
    Unload();
  }
  root.DeleteValue("ResolutionX");
  root.DeleteValue("ResolutionY");
}

// A camera whose Start fails with its error 3, and the stand-in for a
// missing camera failing too, so that the run cannot start: the display,
// stopped by the roll-back, shows the end message for it, and the error
// stays for the report, which logs it and shows it once.
TEST_F(Saver, ACameraThatCannotStartIsReported) {
  Install(TestPluginFile());
  const std::string calls = scratch.File("calls.txt");
  Env("HV_TEST_VIDEO=start=3");
  Env("HV_TEST_VIDEO_LOG=" + calls);
  Load(ModuleWithSteeredStandIn());
  EndPicture end;
  HeadlessDisplay::SetFlipObserver(KeepScreen, &end);
  EXPECT_EQ(api->AppInitialize(1, 0), 0);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  EXPECT_EQ(hvtest::Lines(hvtest::ReadText(calls)),
            (std::vector<std::string>{"Probe", "Open", "Start", "Close", "Probe", "Open", "Start", "Close"}))
      << "the camera, then the stand-in";
  EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u) << "the desktop is back";

  CSprite messages;
  ASSERT_TRUE(messages.Load(GetLocaleDLLInstance(), 123, 1, 15));
  const int x = static_cast<int>((640 - messages.GetFrameWidth()) / 2);
  const int y = static_cast<int>((480 - messages.GetFrameHeight()) / 2);
  messages.SetPositionAndFrame(x, y, 3);
  ASSERT_FALSE(end.screen.empty());
  const Match m = ShownOn(end.screen.data(), end.pitch, messages, x, y);
  EXPECT_GT(m.opaque, 0);
  EXPECT_EQ(m.same, m.opaque) << "the end message for device error 3";

  ExpectReportedOnce(7);  // device error 3 is error 7
}

// A broken camera plug-in among the shared ones: the run goes on, on the
// null device or on the camera as far as it works, and the error log has
// one crash line for each fault, the host seeing every pass complete.
TEST_F(Saver, ABrokenPlugInDoesNotEndTheRun) {
  struct Row {
    const char* steering;
    bool camera;       // the plug-in's pictures are shown, not the null device's
    const char* line;  // how the crash line begins; null: nothing logged
  };
  const Row rows[] = {
      {"fault=Probe", false, "Access violation exception at address 0x"},
      {"abort=Probe", false, "Code 1073741845 exception at address 0x"},
      {"garbage=slots", false, "Access violation exception at address 0x10 "},
      {"garbage=table", false, "Access violation exception at address 0x"},
      {"null=GetFrame", false, nullptr},
      {"fault=Close", true, "Access violation exception at address 0x"},
  };
  const std::string callLog = scratch.File("calls.txt");
  int n = 0;
  for (const auto& r : rows) {
    // A file of its own for every row: a library that faulted stays loaded.
    const std::string path = Install(PluginFile("HV_Broken" + std::to_string(n++)));
    Env(std::string("HV_TEST_VIDEO=") + r.steering);
    Env("HV_TEST_VIDEO_LOG=" + callLog);
    std::filesystem::remove(callLog);
    hvtest::RemoveLog();
    gPictures.clear();
    Load();
    ASSERT_EQ(api->AppInitialize(1, 0), 1) << r.steering;
    RunFor(500);
    ASSERT_FALSE(gPictures.empty()) << r.steering;
    const std::string calls = hvtest::ReadText(callLog);
    EXPECT_EQ(calls.find("GetFrame") != std::string::npos, r.camera) << r.steering << ": " << calls;
    api->AppTerminate(0);
    api->AppReportError();
    Unload();
    EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty()) << r.steering;
    const std::vector<std::string> lines = LogLines();
    if (r.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << r.steering;
    } else {
      ASSERT_EQ(lines.size(), 1u) << r.steering;
      EXPECT_EQ(lines[0].rfind(r.line, 0), 0u) << lines[0];
    }
    hvtest::RemovePlugin(path);
  }
}

// A camera whose frames claim 1280 x 960 while the saver asked for 320 x 240:
// no frame goes further than the video source, and the run ends with the
// message that the pictures cannot be prepared for the screen (frame 8).
TEST_F(Saver, FramesOfAnotherSizeAreDropped) {
  Install(PluginFile("HV_TestVideo"));
  Env("HV_TEST_VIDEO=width=1280,height=960");
  Load();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  RunFor(500);
  EXPECT_TRUE(gPictures.empty()) << "no frame reaches the screen";
  EndPicture end;
  HeadlessDisplay::SetFlipObserver(KeepScreen, &end);
  api->AppTerminate(1);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  ASSERT_FALSE(end.screen.empty());
  CSprite messages;
  ASSERT_TRUE(messages.Load(GetLocaleDLLInstance(), 123, 1, 15));
  const int x = static_cast<int>((640 - messages.GetFrameWidth()) / 2);
  const int y = static_cast<int>((480 - messages.GetFrameHeight()) / 2);
  messages.SetPositionAndFrame(x, y, 8);
  const Match m = ShownOn(end.screen.data(), end.pitch, messages, x, y);
  EXPECT_GT(m.opaque, 0);
  EXPECT_EQ(m.same, m.opaque) << "the end message for device error 8";
  api->AppReportError();
  EXPECT_TRUE(hvtest::Lines(hvtest::ReadText(boxes)).empty());
}

}  // namespace
