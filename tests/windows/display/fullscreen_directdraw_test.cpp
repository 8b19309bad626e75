// The full-screen display on the real Windows screen: DirectDraw, user32 and
// GDI under Wine on a virtual X display. The desktop's format and mode list
// as DirectDraw reports them, the mode choice with its trace, the flipping
// pair cleared, pictures composed and flipped and read back from the
// visible surface, keys and the other messages of the window, and the
// desktop's mode back after the close.
//
// With HV_EXPECT_MODE_SWITCH set (the run inside a 640 x 480 virtual
// desktop, which lists many modes) the 320 x 240 display must really switch
// the screen's mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/pending_error.h"
#include "display/display_trace.h"
#include "display/fullscreen.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/host_window.h"
#include "os/libraries.h"
#include "os/win32/screen_probe_win32.h"
#include "os/win32/win32_screen.h"
#include "os/window.h"
#include "pipeline/video_frame.h"
#include "run/time_to_exit.h"
#include "screen_pictures.h"

namespace {

using os::win32::ScreenMode;
using os::win32::ScreenProbe;
using screentest::Match;
using screentest::Picture;
using screentest::Rect;

constexpr uint32_t kVirtualKeySpace = 0x20;

bool ModeSwitchExpected() { return std::getenv("HV_EXPECT_MODE_SWITCH") != nullptr; }

// A camera picture in 5-6-5 that owns its buffers: a gradient, so that a
// misplaced row or column shows.
struct CameraFrame {
  CameraFrame(int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height * 2), mask(static_cast<size_t>(width) * height) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint16_t v = static_cast<uint16_t>((x * 31 / (width - 1)) << 11 | (y * 63 / (height - 1)) << 5 |
                                                 ((x + y) & 31));
        pixels[2 * (static_cast<size_t>(y) * width + x)] = static_cast<uint8_t>(v);
        pixels[2 * (static_cast<size_t>(y) * width + x) + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    frame = VideoFrame{1, PF_RGB565, width, height, pixels.data(), mask.data()};
  }
  uint16_t At(int x, int y) const {
    const size_t i = 2 * (static_cast<size_t>(y) * frame.width + x);
    return static_cast<uint16_t>(pixels[i] | pixels[i + 1] << 8);
  }
  std::vector<uint8_t> pixels, mask;
  VideoFrame frame;
};

// The display's trace, caught.
void Collect(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

struct ModeList {
  std::vector<os::DisplayModeInfo> modes;
};
void AddMode(const os::DisplayModeInfo& mode, void* context) { static_cast<ModeList*>(context)->modes.push_back(mode); }

// The modes as the backend lists them, asked directly.
std::vector<os::DisplayModeInfo> BackendModes() {
  ModeList list;
  os::DisplayDevice* device = os::CreateDisplayDevice();
  if (device == nullptr) return list.modes;
  EXPECT_EQ(device->EnumDisplayModes(AddMode, &list), os::kDisplayOk);
  device->Release();
  return list.modes;
}

uint32_t FormatNumber(const os::DisplayModeInfo& m) {
  if (!m.hasPixelFormat || (m.format.flags & os::DisplayPixelFormat::kRGB) == 0) return 0;
  switch (m.format.bitCount) {
    case 8:
      return 1;
    case 16:
      return m.format.greenMask == 0x3E0 ? 2 : 3;
    case 24:
      return 6;
    case 32:
      return 7;
    default:
      return 0;
  }
}
uint32_t BitsOfFormatNumber(uint32_t n) { return n == 1 ? 8 : n == 2 || n == 3 ? 16 : n == 6 ? 24 : n == 7 ? 32 : 0; }

// What the choice over `modes` must be and write, worked out the plain way.
struct Expected {
  bool chosen = false;
  uint32_t width = 0, height = 0;
  std::string trace;
};
Expected ExpectedChoice(const std::vector<os::DisplayModeInfo>& modes, uint32_t bits, uint32_t w, uint32_t h) {
  Expected e;
  e.trace = "Begining CFullscreen ChooseResolution:\r\n   Requested Bits Per Pixel = " + std::to_string(bits) +
            "\r\n   Requested Resolution = " + std::to_string(w) + "x" + std::to_string(h) +
            "\r\n   ---------------------\r\n";
  for (const os::DisplayModeInfo& m : modes) {
    const uint32_t n = FormatNumber(m);
    e.trace += "   Display Mode Resolution = " + std::to_string(m.width) + "x" + std::to_string(m.height) +
               "\r\n   Display Mode Pixel Format = " + std::to_string(n) + "\r\n";
    if (BitsOfFormatNumber(n) == bits && m.width >= w && m.height >= h) {
      if (!e.chosen) {
        e.chosen = true;
        e.width = m.width;
        e.height = m.height;
        e.trace += "-->Using this Display Mode\r\n";
      } else if (m.width < e.width && m.height < e.height) {
        e.width = m.width;
        e.height = m.height;
        e.trace += "-->Using this Display Mode instead\r\n";
      }
    }
    e.trace += "   ----------------------------\r\n";
  }
  return e;
}

class RealScreen : public testing::Test {
 protected:
  void SetUp() override {
    BindTimeToExit(&exitFlag);
    CPendingError::Instance().Set(CPendingError::kNone, 0);
    os::PutEnvironment("HVDoNotShowInitLogo=");
    ASSERT_TRUE(ScreenProbe::CurrentMode(&desktop));
    sheet.Load(os::ThisModule(), 116, 4, 16);  // the globe
    other.Load(os::ThisModule(), 129, 4, 16);  // the toy block
  }
  void TearDown() override {
    if (display != nullptr) {
      display->Close();
      delete display;
    }
    BindTimeToExit(nullptr);
    ScreenMode now{};
    ASSERT_TRUE(ScreenProbe::CurrentMode(&now));
    EXPECT_EQ(now, desktop) << "the desktop's mode is back";
    EXPECT_EQ(ScreenProbe::FindWindowOfClass(CFullscreen::kWindowClass), nullptr);
  }

  CFullscreen* Open(uint32_t width, uint32_t height, uint32_t videoWidth = 320, uint32_t videoHeight = 240) {
    display = CFullscreen::Create(os::ThisModule(), width, height, videoWidth, videoHeight, nullptr, 0, 0);
    if (display == nullptr || !display->OpenDisplay(nullptr, nullptr, nullptr, nullptr)) return nullptr;
    return display;
  }

  // Every waiting message, as the host's pump handles them.
  void Pump() {
    const os::WindowBackend& windows = os::Windows();
    os::WindowMessage message;
    for (int n = 0; n < 1000 && windows.peekMessage(); ++n) {
      if (windows.getMessage(&message) <= 0) continue;
      windows.translateMessage(message);
      windows.dispatchMessage(message);
    }
  }

  // Polls the flip status until the display accepts a frame; the polls it took.
  int WaitUntilAccepting() {
    int polls = 1;
    while (!display->CanAccept() && polls < 1000000) ++polls;
    return polls;
  }

  int32_t exitFlag = 0;
  ScreenMode desktop{};
  CFullscreen* display = nullptr;
  CSprite sheet, other;
};

TEST_F(RealScreen, TheRealScreenComesFirstAndTheHeadlessOneLast) {
  ASSERT_GE(os::ScreenBackendCount(), 2u);
  EXPECT_STREQ(os::ScreenBackendAt(0).name, "directdraw");
  EXPECT_STREQ(os::ScreenBackendAt(os::ScreenBackendCount() - 1).name, "headless");
  EXPECT_STREQ(os::OwnScreen().name, "directdraw") << "what a module uses when its host lends no screen";
  EXPECT_STREQ(os::CurrentScreen().name, "directdraw");
  EXPECT_EQ(os::DesktopColourCount(), -1) << "NUMCOLORS of a 16-bit desktop: more than 256";
}

TEST_F(RealScreen, TheDesktopsFormatComesFromDirectDraw) {
  ScreenMode asked{};
  os::DisplayPixelFormat format{};
  ASSERT_TRUE(ScreenProbe::DirectDrawMode(&asked, &format));
  EXPECT_EQ(asked, desktop) << "DirectDraw and user32 agree";
  ASSERT_EQ(desktop.bitsPerPixel, 16u) << "the virtual screen runs in 16 bits";
  CFullscreen* probe = CFullscreen::Create(os::ThisModule(), 640, 480, 320, 240, nullptr, 0, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetScreenPixelFormat(), PF_RGB565) << "16 bits, green mask 0x" << std::hex << format.greenMask;
  EXPECT_EQ(format.greenMask, 0x7E0u);
  delete probe;
}

// The choice runs over the list the driver really reports, in its order,
// and the trace shows every mode of it.
TEST_F(RealScreen, TheModeChoiceRunsOverTheRealModeList) {
  const std::vector<os::DisplayModeInfo> modes = BackendModes();
  ASSERT_FALSE(modes.empty());
  bool screenItself = false;
  for (const os::DisplayModeInfo& m : modes)
    screenItself = screenItself || (m.width == desktop.width && m.height == desktop.height && FormatNumber(m) == 3);
  EXPECT_TRUE(screenItself) << "the desktop's own mode is among them";
  if (ModeSwitchExpected()) {
    EXPECT_GT(modes.size(), 6u) << "a virtual desktop offers many modes";
  }

  struct Request {
    uint32_t bits, width, height;
  };
  const Request requests[] = {{16, 640, 480}, {16, 320, 240}, {16, 300, 200},  {32, 640, 480},
                              {24, 640, 480}, {8, 400, 300},  {16, 4000, 3000}};
  CFullscreen* chooser = CFullscreen::Create(os::ThisModule(), 640, 480, 320, 240, nullptr, 0, 0);
  ASSERT_NE(chooser, nullptr);
  for (const Request& r : requests) {
    std::string trace;
    const DisplayTrace::Target target{Collect, &trace};
    chooser->SetTraceTarget(&target);
    uint32_t w = 0, h = 0;
    const int chosen = chooser->ChooseResolution(r.bits, r.width, r.height, &w, &h);
    chooser->SetTraceTarget(nullptr);
    const Expected e = ExpectedChoice(modes, r.bits, r.width, r.height);
    const std::string what = std::to_string(r.bits) + " bits, " + std::to_string(r.width) + "x" +
                             std::to_string(r.height);
    EXPECT_EQ(chosen != 0, e.chosen) << what;
    if (e.chosen) {
      EXPECT_EQ(w, e.width) << what;
      EXPECT_EQ(h, e.height) << what;
    }
    EXPECT_EQ(trace, e.trace) << what;
  }
  // The saver's own request on this screen: its 640 x 480 in 16 bits.
  uint32_t w = 0, h = 0;
  ASSERT_EQ(chooser->ChooseResolution(16, 640, 480, &w, &h), 1);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  delete chooser;
}

// 640 x 480 x 16: both buffers cleared, then pictures composed and flipped,
// each read back from the visible surface. (What reaches the X screen
// through Wine's presentation is looked at in the whole saver run, with the
// message pump going as a host runs it.)
TEST_F(RealScreen, PicturesAreComposedFlippedAndShown) {
  ASSERT_EQ(sheet.GetFrameCount(), 64u);
  ASSERT_EQ(other.GetFrameCount(), 64u);
  ASSERT_NE(Open(640, 480), nullptr);
  EXPECT_TRUE(display->IsInitialized());
  EXPECT_EQ(display->GetScreenFormat(), PF_RGB565);
  uint32_t sw = 0, sh = 0;
  display->GetScreenSize(&sw, &sh);
  EXPECT_EQ(sw, 640u);
  EXPECT_EQ(sh, 480u);
  ScreenMode now{};
  ASSERT_TRUE(ScreenProbe::CurrentMode(&now));
  EXPECT_EQ(now, (ScreenMode{640, 480, 16}));
  HWND window = display->GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ScreenProbe::FindWindowOfClass(CFullscreen::kWindowClass), window);
  EXPECT_TRUE(ScreenProbe::IsWindowShown(window));
  EXPECT_EQ(ScreenProbe::ForegroundWindow(), window);
  EXPECT_EQ(exitFlag, 0) << "the mode switch does not end the run";

  Picture p;
  ASSERT_TRUE(screentest::ReadPrimary(&p));
  ASSERT_EQ(p.width, 640u);
  ASSERT_EQ(p.height, 480u);
  EXPECT_EQ(screentest::LitPixels(p, Rect{0, 0, 640, 480}, [](int, int) { return false; }), 0) << "cleared";

  const Rect camera{display->GetVideoX(), display->GetVideoY(), 320, 240};
  EXPECT_EQ(camera.x, 160);
  EXPECT_EQ(camera.y, 120);
  CameraFrame frame(320, 240);
  // A globe that moves to the right away from the camera window, and a toy
  // block that stands across its left edge.
  sheet.visible = 1;
  other.visible = 1;
  other.SetPositionAndFrame(camera.x - 20, camera.y + 100, 5);
  ASSERT_TRUE(display->AddSprite(&sheet));
  ASSERT_TRUE(display->AddSprite(&other));
  const int w = static_cast<int>(sheet.GetFrameWidth()), h = static_cast<int>(sheet.GetFrameHeight());
  const Rect block{other.GetX(), other.GetY(), static_cast<int>(other.GetFrameWidth()),
                   static_cast<int>(other.GetFrameHeight())};

  int pages[2] = {0, 0};
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE("picture " + std::to_string(step));
    EXPECT_GE(WaitUntilAccepting(), 1);
    const int x = 40 + 16 * step, y = 40;
    sheet.SetPositionAndFrame(x, y, static_cast<uint32_t>(step));
    frame.frame.refCount = 1;
    EXPECT_EQ(display->Receive(&frame.frame), 0) << "the display consumes the frame";
    ++pages[display->GetPage()];

    ASSERT_TRUE(screentest::ReadPrimary(&p));
    EXPECT_TRUE(screentest::Shown(p, sheet, x, y).Whole()) << "the globe in its new place";
    EXPECT_TRUE(screentest::Shown(p, other, block.x, block.y).Whole()) << "the toy block over the camera picture";
    int wrong = 0;
    for (int j = 0; j < camera.h; ++j) {
      for (int i = 0; i < camera.w; ++i) {
        const int sx = camera.x + i, sy = camera.y + j;
        if (block.Contains(sx, sy) &&
            screentest::Opaque(other, static_cast<uint32_t>(sx - block.x), static_cast<uint32_t>(sy - block.y)))
          continue;
        wrong += p.At(sx, sy) != frame.At(i, j);
      }
    }
    EXPECT_EQ(wrong, 0) << "the camera picture, row for row";
    // Nothing else is lit: where the globe stood when this buffer was drawn
    // last is black again.
    const auto drawn = [&](int px, int py) {
      if (camera.Contains(px, py) || block.Contains(px, py)) return true;
      return Rect{x, y, w, h}.Contains(px, py) &&
             screentest::Opaque(sheet, static_cast<uint32_t>(px - x), static_cast<uint32_t>(py - y));
    };
    EXPECT_EQ(screentest::LitPixels(p, Rect{0, 0, 640, 480}, drawn), 0);
  }
  EXPECT_EQ(pages[0], 3) << "the two buffers take turns";
  EXPECT_EQ(pages[1], 3);

  display->Close();
  EXPECT_FALSE(display->IsInitialized());
  EXPECT_EQ(ScreenProbe::FindWindowOfClass(CFullscreen::kWindowClass), nullptr) << "the window is gone";
  EXPECT_FALSE(ScreenProbe::ClassExists(CFullscreen::kWindowClass, os::ThisModule())) << "and its class";
  EXPECT_FALSE(screentest::ReadPrimary(&p)) << "and the flipping pair";
  ASSERT_TRUE(ScreenProbe::CurrentMode(&now));
  EXPECT_EQ(now, desktop);
  ScreenMode asked{};
  ASSERT_TRUE(ScreenProbe::DirectDrawMode(&asked, nullptr));
  EXPECT_EQ(asked, desktop) << "DirectDraw reports the desktop's mode too";
}

// Any key ends the run after the next dispatch, the key's own message posted
// or pressed on the keyboard, Alt combinations included; so do a close
// request and deactivation; the mouse does not.
TEST_F(RealScreen, KeysEndTheRunAfterTheNextDispatch) {
  ASSERT_NE(Open(640, 480), nullptr);
  HWND window = display->GetWindow();
  Pump();
  ASSERT_EQ(exitFlag, 0) << "opening, the mode switch and its messages leave the flag";

  ASSERT_TRUE(ScreenProbe::Post(window, os::kWmKeyDown, 'A', 0x001E0001));
  EXPECT_EQ(exitFlag, 0) << "not before the dispatch";
  Pump();
  EXPECT_EQ(exitFlag, 1) << "a posted key";

  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int expected;
  };
  const Case cases[] = {
      {"mouse move", os::kWmMouseMove, 0, 0x00640064, 0}, {"mouse button", os::kWmLButtonDown, 1, 0x00640064, 0},
      {"activation", os::kWmActivateApp, 1, 0, 0},        {"deactivation", os::kWmActivateApp, 0, 0, 1},
      {"close request", os::kWmClose, 0, 0, 1},           {"system key", os::kWmSysKeyDown, 'X', 0x202D0001, 1},
  };
  for (const Case& c : cases) {
    exitFlag = 0;
    ASSERT_TRUE(ScreenProbe::Post(window, c.message, c.wParam, c.lParam)) << c.what;
    Pump();
    EXPECT_EQ(exitFlag, c.expected) << c.what;
  }
  EXPECT_EQ(ScreenProbe::FindWindowOfClass(CFullscreen::kWindowClass), window) << "a close request keeps the window";

  exitFlag = 0;
  ASSERT_EQ(ScreenProbe::ForegroundWindow(), window);
  ASSERT_TRUE(ScreenProbe::PressKey(kVirtualKeySpace));
  Pump();
  EXPECT_EQ(exitFlag, 1) << "the space bar pressed on the keyboard";
  exitFlag = 0;
  ASSERT_TRUE(ScreenProbe::PressKey('X', true));
  Pump();
  EXPECT_EQ(exitFlag, 1) << "Alt+X pressed on the keyboard";

  exitFlag = 0;
  EXPECT_EQ(os::Windows().sendMessage(window, os::kWmSetCursor, reinterpret_cast<uintptr_t>(window), 1), 1);
  EXPECT_TRUE(ScreenProbe::CursorHidden()) << "no cursor over the saver";
  EXPECT_EQ(os::Windows().sendMessage(window, os::kWmNcPaint, 1, 0), 0);
  EXPECT_EQ(exitFlag, 0);
}

// The host's sleep between passes ends when a message comes: one posted from
// another thread while the run waits with a minute to go ends the wait long
// before it, and stays queued. Both waits: the screen's (the kaleido host)
// and the screen-saver host's own (Kaleido.scr).
TEST_F(RealScreen, AWaitForAMessageEndsWithTheMessageThatCame) {
  ASSERT_NE(Open(640, 480), nullptr);
  HWND window = display->GetWindow();
  struct Case {
    const char* whose;
    bool (*wait)(uint32_t milliseconds);
  };
  const Case cases[] = {
      {"the screen's", os::Windows().waitMessage},
      {"the screen-saver host's", os::host::WaitForMessage},
  };
  for (const Case& c : cases) {
    Pump();
    exitFlag = 0;
    // One already queued, and seen by a look at the queue, ends the wait at
    // once (a wait that ran out says false).
    ScreenProbe::Post(window, os::kWmKeyDown, 'A', 0x001E0001);
    ASSERT_TRUE(os::Windows().peekMessage());
    EXPECT_TRUE(c.wait(60000)) << c.whose << ": a message seen before the wait";
    Pump();
    EXPECT_EQ(exitFlag, 1) << c.whose << ": the key seen before the wait came";
    exitFlag = 0;
    std::thread poster([window] {
      os::SleepMilliseconds(300);
      ScreenProbe::Post(window, os::kWmKeyDown, 'A', 0x001E0001);
    });
    const uint32_t start = os::Milliseconds();
    bool waiting = true;
    while (exitFlag == 0 && os::Milliseconds() - start < 30000) {
      waiting = c.wait(60000);
      if (!waiting) break;
      EXPECT_TRUE(os::Windows().peekMessage()) << c.whose << ": the message stays queued";
      Pump();
    }
    poster.join();
    EXPECT_TRUE(waiting) << c.whose << ": the wait ended without a message";
    EXPECT_EQ(exitFlag, 1) << c.whose << ": the key came";
    EXPECT_LT(os::Milliseconds() - start, 30000u) << c.whose << ": the key ended the wait, not its minute";
  }
}

// Wine's Direct3D setting that the display asks for before DirectDraw is
// loaded: "csmt=0" added to what the variable holds, unless it already has
// a csmt entry of its own (as Wine reads one: at the start or after a ','
// or ';', followed by '='), and never cut.
TEST(Direct3DConfig, DrawingOnTheCallingThreadIsAddedUnlessTheUserChose) {
  struct Case {
    const char* current;
    std::size_t room;
    const char* expected;  // null: left alone
  };
  const Case cases[] = {
      {nullptr, 64, "csmt=0"},
      {"", 64, "csmt=0"},
      {"renderer=gl", 64, "renderer=gl,csmt=0"},
      {"xcsmt=1", 64, "xcsmt=1,csmt=0"},
      {"csmt", 64, "csmt,csmt=0"},
      {"csmt=1", 64, nullptr},
      {"renderer=gl;csmt=0x3", 64, nullptr},
      {"renderer=gl,csmt=0", 64, nullptr},
      {"renderer=gl", 19, "renderer=gl,csmt=0"},
      {"renderer=gl", 18, nullptr},
      {nullptr, 6, nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "unchanged";
    const bool added = os::win32::Direct3DConfigDrawingOnTheCallingThread(c.current, out, c.room);
    const std::string name = c.current != nullptr ? c.current : "(unset)";
    EXPECT_EQ(added, c.expected != nullptr) << name << " in " << c.room;
    EXPECT_STREQ(out, c.expected != nullptr ? c.expected : "") << name << " in " << c.room;
  }
}

// The smallest mode the driver offers at the asked size: inside a virtual
// desktop that is a real switch, undone at the close.
TEST_F(RealScreen, AModeSwitchIsUndoneAtTheClose) {
  uint32_t w = 0, h = 0;
  CFullscreen* chooser = CFullscreen::Create(os::ThisModule(), 320, 240, 160, 120, nullptr, 0, 0);
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->ChooseResolution(16, 320, 240, &w, &h), 1);
  delete chooser;
  if (ModeSwitchExpected()) {
    ASSERT_FALSE(w == desktop.width && h == desktop.height) << "a mode other than the desktop's";
  }

  ASSERT_NE(Open(320, 240, 160, 120), nullptr);
  ScreenMode now{};
  ASSERT_TRUE(ScreenProbe::CurrentMode(&now));
  EXPECT_EQ(now, (ScreenMode{w, h, 16}));
  ScreenMode asked{};
  ASSERT_TRUE(ScreenProbe::DirectDrawMode(&asked, nullptr));
  EXPECT_EQ(asked, now);
  Pump();
  EXPECT_EQ(exitFlag, 0) << "the switch itself does not end the run";

  // One picture in that mode, on the visible surface.
  CameraFrame frame(160, 120);
  EXPECT_GE(WaitUntilAccepting(), 1);
  EXPECT_EQ(display->Receive(&frame.frame), 0);
  Picture p;
  ASSERT_TRUE(screentest::ReadPrimary(&p));
  ASSERT_EQ(p.width, w);
  ASSERT_EQ(p.height, h);
  const int vx = display->GetVideoX(), vy = display->GetVideoY();
  int wrong = 0;
  for (int j = 0; j < 120; ++j)
    for (int i = 0; i < 160; ++i) wrong += p.At(vx + i, vy + j) != frame.At(i, j);
  EXPECT_EQ(wrong, 0);

  display->Close();
  ASSERT_TRUE(ScreenProbe::CurrentMode(&now));
  EXPECT_EQ(now, desktop) << "the desktop's mode is back";
}

}  // namespace
