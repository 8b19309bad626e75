// The SDL screen on an X display of each test's own (Xvfb at 15, 16 and 24
// bits): the desktop's form and mode list as SDL tells them, pictures in
// each of our buffer forms as they reach the screen (read back with xwd),
// the flipping pair's buffers, and the messages that keys, the mouse and
// window requests become. SDL_VIDEODRIVER=x11, so that SDL cannot fall back
// to drawing nowhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/display.h"
#include "os/files.h"
#include "os/libraries.h"
#include "os/sdl/sdl_screen.h"
#include "os/window.h"
#include "support/xvfb.h"

namespace {

using os::DisplayPixelFormat;

TEST(SdlLetterbox, ThePictureAsLargeAsFitsInTheMiddleWithItsProportions) {
  struct Case {
    uint32_t outputWidth, outputHeight, width, height;
    os::sdl::PictureArea area;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},        // the same size
      {1280, 960, 640, 480, {0, 0, 1280, 960}},      // twice as large
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // wider: black on the left and right
      {1280, 1024, 640, 480, {0, 32, 1280, 960}},    // taller: black above and below
      {800, 600, 1024, 768, {0, 0, 800, 600}},       // smaller
      {0, 480, 640, 480, {0, 0, 0, 0}},              // no output
      {640, 480, 0, 480, {0, 0, 0, 0}},              // no picture
  };
  for (const Case& c : cases) {
    const os::sdl::PictureArea a = os::sdl::Letterbox(c.outputWidth, c.outputHeight, c.width, c.height);
    EXPECT_EQ(a.x, c.area.x) << c.outputWidth << "x" << c.outputHeight << " for " << c.width << "x" << c.height;
    EXPECT_EQ(a.y, c.area.y) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(a.width, c.area.width) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(a.height, c.area.height) << c.outputWidth << "x" << c.outputHeight;
  }
}

TEST(SdlPresentPath, SoftwareRasterizersAreToldFromGraphicsCards) {
  struct Case {
    const char* glRenderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Software Rasterizer", true},
      {"LLVMPIPE", true},  // case does not matter
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},  // LLVM is no llvmpipe
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::sdl::IsSoftwareRasterizer(c.glRenderer), c.software) << (c.glRenderer ? c.glRenderer : "null");
  }
}

TEST(SdlPresentPath, TheAcceleratedRendererIsSoftwareWithoutOneOrOnARasterizer) {
  constexpr uint32_t kAccelerated = 0x2, kSoftware = 0x1, kVsync = 0x4;  // SDL_RENDERER_*
  struct Case {
    bool made;
    uint32_t flags;
    const char* glRenderer;
    bool software;
  } cases[] = {
      {true, kAccelerated | kVsync, "Mesa Intel(R) HD Graphics 530 (SKL GT2)", false},
      {true, kAccelerated | kVsync, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {true, kAccelerated, nullptr, false},  // not OpenGL (Direct3D, Metal): taken as it says
      {true, kSoftware, nullptr, true},      // made, but not accelerated
      {false, 0, nullptr, true},             // none at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::sdl::AcceleratedIsSoftware(c.made, c.flags, c.glRenderer), c.software)
        << c.made << " " << c.flags << " " << (c.glRenderer ? c.glRenderer : "null");
  }
}

TEST(SdlPresentPath, TheUsersHintsWinOverTheRenderersAnswer) {
  using os::sdl::PresentRenderer;
  struct Case {
    const char* renderDriver;
    const char* framebuffer;
    bool acceleratedIsSoftware;
    bool asks;
    PresentRenderer renderer;
    bool framebufferOff;
  } cases[] = {
      // Nothing set: the answer decides.
      {nullptr, nullptr, false, true, PresentRenderer::Accelerated, false},
      {nullptr, nullptr, true, true, PresentRenderer::Software, true},
      // The user's framebuffer setting stays, whatever it says.
      {nullptr, "1", true, true, PresentRenderer::Software, false},
      {nullptr, "0", true, true, PresentRenderer::Software, false},
      {nullptr, "0", false, true, PresentRenderer::Accelerated, false},
      // A renderer named: SDL makes that one, and nothing is asked.
      {"opengl", nullptr, false, false, PresentRenderer::UsersChoice, false},
      {"opengles2", nullptr, true, false, PresentRenderer::UsersChoice, false},
      // The user's software renderer: its surface still goes to the X server
      // as it is where the accelerated renderer is only software.
      {"software", nullptr, true, true, PresentRenderer::UsersChoice, true},
      {"Software", nullptr, false, true, PresentRenderer::UsersChoice, false},
      {"software", "1", true, false, PresentRenderer::UsersChoice, false},
  };
  for (const Case& c : cases) {
    const os::sdl::PresentHints hints{c.renderDriver, c.framebuffer};
    const std::string label = std::string(c.renderDriver ? c.renderDriver : "-") + " " +
                              (c.framebuffer ? c.framebuffer : "-") +
                              (c.acceleratedIsSoftware ? " on a rasterizer" : " on a card");
    EXPECT_EQ(os::sdl::PathAsksTheRenderer(hints), c.asks) << label;
    const os::sdl::PresentPath path = os::sdl::ChoosePresentPath(hints, c.acceleratedIsSoftware);
    EXPECT_EQ(path.renderer, c.renderer) << label;
    EXPECT_EQ(path.framebufferAccelerationOff, c.framebufferOff) << label;
  }
}

// The messages a window's procedure got.
std::vector<os::WindowMessage> gReceived;
intptr_t Record(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  gReceived.push_back(os::WindowMessage{window, message, wParam, lParam});
  return os::Windows().defaultProcedure(window, message, wParam, lParam);
}

constexpr char kClass[] = "SdlScreenTest";

// The screen of one Xvfb, with the saver's window full screen on it.
class SdlScreen : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    xvfb = std::make_unique<hvtest::Xvfb>(GetParam());
    ASSERT_TRUE(xvfb->Started()) << "Xvfb at " << GetParam() << " bits";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(os::SelectScreen("sdl"));
    gReceived.clear();
  }
  void TearDown() override {
    Close();
    xvfb.reset();
  }

  // The window full screen and a flipping pair of `bits` per pixel on it.
  void Open(uint32_t bits) {
    const os::WindowBackend& w = os::Windows();
    const os::WindowClassInfo info{kClass, kClass, os::ThisModule(), Record, 0, true, true, true};
    ASSERT_TRUE(w.registerClass(info));
    window = w.createWindow(os::WindowCreateInfo{kClass, "Halvard", 0, 640, 480, os::ThisModule()});
    ASSERT_NE(window, nullptr);
    device = os::CreateDisplayDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetCooperativeLevel(window, os::CooperativeLevel::ExclusiveFullscreen), os::kDisplayOk);
    ASSERT_EQ(device->SetDisplayMode(640, 480, bits), os::kDisplayOk);
    w.showWindow(window, true);
    ASSERT_EQ(device->CreateFlippingPair(), os::kDisplayOk);
  }
  void Close() {
    const os::WindowBackend& w = os::Windows();
    if (device != nullptr) {
      device->SetCooperativeLevel(window, os::CooperativeLevel::Normal);
      device->ReleaseFlippingPair();
      device->Release();
      device = nullptr;
    }
    if (window != nullptr) w.destroyWindow(window);
    window = nullptr;
    w.unregisterClass(kClass, os::ThisModule());
  }
  // Dispatches what comes until `seen` says so (or ten seconds pass).
  template <typename Seen>
  bool PumpUntil(Seen seen) {
    const os::WindowBackend& w = os::Windows();
    const uint32_t start = os::Milliseconds();
    while (os::Milliseconds() - start < 10000) {
      while (w.peekMessage()) {
        os::WindowMessage m;
        if (w.getMessage(&m) <= 0) break;
        w.translateMessage(m);
        w.dispatchMessage(m);
      }
      if (seen()) return true;
      os::SleepMilliseconds(10);
    }
    return false;
  }
  bool Got(uint32_t message) const {
    for (const os::WindowMessage& m : gReceived) {
      if (m.message == message) return true;
    }
    return false;
  }
  const os::WindowMessage* First(uint32_t message) const {
    for (const os::WindowMessage& m : gReceived) {
      if (m.message == message) return &m;
    }
    return nullptr;
  }

  std::unique_ptr<hvtest::Xvfb> xvfb;
  HWND window = nullptr;
  os::DisplayDevice* device = nullptr;
};

struct Form {
  uint32_t bitCount, red, green, blue;
};
Form FormOf(const DisplayPixelFormat& f) { return Form{f.bitCount, f.redMask, f.greenMask, f.blueMask}; }
bool operator==(const Form& a, const Form& b) {
  return a.bitCount == b.bitCount && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

constexpr Form k555{16, 0x7C00, 0x3E0, 0x1F}, k565{16, 0xF800, 0x7E0, 0x1F}, kBGR24{24, 0xFF0000, 0xFF00, 0xFF},
    kXRGB{32, 0xFF0000, 0xFF00, 0xFF};

// The desktop's form at each depth of the X screen.
Form DesktopForm(int depth) { return depth == 15 ? k555 : depth == 16 ? k565 : kXRGB; }

TEST_P(SdlScreen, TheDesktopsFormAndItsSizeInEveryFormOfOurs) {
  EXPECT_EQ(os::DesktopColourCount(), -1);
  os::DisplayDevice* device = os::CreateDisplayDevice();
  ASSERT_NE(device, nullptr);
  DisplayPixelFormat desktop{};
  ASSERT_EQ(device->GetDisplayMode(&desktop), os::kDisplayOk);
  EXPECT_EQ(desktop.flags & DisplayPixelFormat::kRGB, DisplayPixelFormat::kRGB);
  EXPECT_TRUE(FormOf(desktop) == DesktopForm(GetParam())) << desktop.bitCount << " bits, green " << desktop.greenMask;
  std::vector<os::DisplayModeInfo> modes;
  ASSERT_EQ(device->EnumDisplayModes([](const os::DisplayModeInfo& m,
                                        void* c) { static_cast<std::vector<os::DisplayModeInfo>*>(c)->push_back(m); },
                                     &modes),
            os::kDisplayOk);
  device->Release();
  ASSERT_FALSE(modes.empty());
  // The screen's own mode first, then the same size in each of our forms.
  EXPECT_TRUE(FormOf(modes[0].format) == DesktopForm(GetParam()));
  for (const Form& form : {k555, k565, kBGR24}) {
    int found = 0;
    for (const os::DisplayModeInfo& m : modes) {
      found += m.width == 640 && m.height == 480 && m.hasPixelFormat && FormOf(m.format) == form;
    }
    EXPECT_EQ(found, 1) << form.bitCount << " bits, green " << form.green;
  }
}

// A picture of every colour a form can tell apart along its rows.
uint32_t PatternColour(uint32_t x, uint32_t y) {
  return ((x * 7 + y) & 0xFF) << 16 | ((x + y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
}

void Draw(const os::SurfaceLock& lock, const Form& form) {
  for (uint32_t y = 0; y < 480; ++y) {
    uint8_t* row = lock.pixels + static_cast<size_t>(y) * lock.pitch;
    for (uint32_t x = 0; x < 640; ++x) {
      const uint32_t c = PatternColour(x, y);
      const uint32_t r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
      if (form.bitCount == 24) {
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(b), row[x * 3 + 1] = static_cast<uint8_t>(g),
                                     row[x * 3 + 2] = static_cast<uint8_t>(r);
      } else {
        const uint32_t v = form.green == 0x3E0 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                                               : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        row[static_cast<size_t>(x) * 2] = static_cast<uint8_t>(v), row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

// Whether the screen shows colour `c` of a buffer in `form` as it should:
// each channel compared with as many bits as both the form and the screen
// keep. Where the screen keeps fewer bits than the buffer, the renderer
// may round or cut the rest off: one step either way.
bool ShownAsDrawn(uint32_t shown, uint32_t c, const Form& form, int depth) {
  const int formBits[3] = {form.bitCount == 24 ? 8 : 5,
                           form.bitCount == 24   ? 8
                           : form.green == 0x3E0 ? 5
                                                 : 6,
                           form.bitCount == 24 ? 8 : 5};
  const int screenBits[3] = {depth == 24 ? 8 : 5, depth == 24 ? 8 : depth == 16 ? 6 : 5, depth == 24 ? 8 : 5};
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const int bits = formBits[i] < screenBits[i] ? formBits[i] : screenBits[i];
    const int got = static_cast<int>((shown >> shift & 0xFF) >> (8 - bits));
    const int wanted = static_cast<int>((c >> shift & 0xFF) >> (8 - bits));
    const int slack = screenBits[i] < formBits[i] ? 1 : 0;
    if (got < wanted - slack || got > wanted + slack) return false;
  }
  return true;
}

TEST_P(SdlScreen, PicturesOfEveryFormReachTheScreenPixelForPixel) {
  const int depth = GetParam();
  for (uint32_t bits : {16u, 24u}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit buffers");
    ASSERT_NO_FATAL_FAILURE(Open(bits));
    DisplayPixelFormat shown{};
    ASSERT_EQ(device->GetPrimaryPixelFormat(&shown), os::kDisplayOk);
    const Form form = FormOf(shown);
    // A 16-bit mode in the screen's own 16-bit form, else 5-6-5.
    EXPECT_TRUE(bits == 24 ? form == kBGR24 : form == (depth == 15 ? k555 : k565));
    os::SurfaceLock lock{};
    ASSERT_EQ(device->LockBackBuffer(&lock), os::kDisplayOk);
    os::SurfaceLock again{};
    EXPECT_EQ(device->LockBackBuffer(&again), os::kDisplaySurfaceBusy);
    EXPECT_EQ(device->Flip(), os::kDisplaySurfaceBusy) << "a locked buffer is not shown";
    Draw(lock, form);
    ASSERT_EQ(device->UnlockBackBuffer(), os::kDisplayOk);
    ASSERT_EQ(device->Flip(), os::kDisplayOk);
    EXPECT_EQ(device->GetFlipStatus(), os::kDisplayOk);
    // The pair's other buffer is the next one handed out.
    os::SurfaceLock next{};
    ASSERT_EQ(device->LockBackBuffer(&next), os::kDisplayOk);
    EXPECT_NE(next.pixels, lock.pixels);
    EXPECT_EQ(next.pitch, lock.pitch);
    ASSERT_EQ(device->UnlockBackBuffer(), os::kDisplayOk);

    std::vector<uint8_t> rgb;
    ASSERT_TRUE(xvfb->Screenshot(&rgb));
    int wrong = 0;
    uint32_t firstX = 0, firstY = 0, firstGot = 0, firstWanted = 0;
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
        const uint32_t got = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        const uint32_t wanted = PatternColour(x, y);
        if (!ShownAsDrawn(got, wanted, form, depth) && wrong++ == 0)
          firstX = x, firstY = y, firstGot = got, firstWanted = wanted;
      }
    }
    EXPECT_EQ(wrong, 0) << "first at (" << firstX << ", " << firstY << "): " << std::hex << firstGot << " for "
                        << firstWanted;
    Close();
  }
}

// The renderer a flipping pair was given, as the display-mode trace names
// it: SDL's software one on an X server without a graphics card (Xvfb,
// whose OpenGL is a software rasterizer), else the one the user's
// SDL_RENDER_DRIVER names.
TEST_P(SdlScreen, TheRendererTakenIsTheOneThePathChooses) {
  char directory[260];
  const std::size_t n = os::SystemDirectory(directory, sizeof directory);
  ASSERT_GT(n, 0u) << "a system directory for the trace";
  const std::string trace = std::string(directory, n) + "/HVDISPLAY.TXT";
  std::remove(trace.c_str());
  setenv("HV_DISPLAY_TRACE", "1", 1);
  ASSERT_NO_FATAL_FAILURE(Open(16));
  unsetenv("HV_DISPLAY_TRACE");
  std::FILE* file = std::fopen(trace.c_str(), "rb");
  ASSERT_NE(file, nullptr) << trace;
  std::string text;
  char chunk[512];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  const char* wanted = std::getenv("SDL_RENDER_DRIVER");
  const std::string line = std::string("SDL screen: renderer ") + (wanted != nullptr ? wanted : "software");
  EXPECT_NE(text.find(line), std::string::npos) << text;
  if (wanted == nullptr) {
    EXPECT_NE(text.find("framebuffer acceleration off"), std::string::npos) << text;
  }
  // Either way a flip shows the picture and is done when it returns.
  os::SurfaceLock lock{};
  ASSERT_EQ(device->LockBackBuffer(&lock), os::kDisplayOk);
  ASSERT_EQ(device->UnlockBackBuffer(), os::kDisplayOk);
  ASSERT_EQ(device->Flip(), os::kDisplayOk);
  EXPECT_EQ(device->GetFlipStatus(), os::kDisplayOk);
}

TEST_P(SdlScreen, KeysWindowRequestsAndTheMouseBecomeTheirMessages) {
  ASSERT_NO_FATAL_FAILURE(Open(16));
  const char* find = "xdotool search --onlyvisible --name '^Halvard$'";
  ASSERT_TRUE(PumpUntil([&] { return xvfb->Run(std::string(find) + " >/dev/null"); })) << "the window shows";

  ASSERT_TRUE(xvfb->Run("xdotool key space"));
  ASSERT_TRUE(PumpUntil([&] { return Got(os::kWmKeyUp); }));
  const os::WindowMessage* key = First(os::kWmKeyDown);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->wParam, 0x20u);
  EXPECT_EQ(key->window, window);
  EXPECT_TRUE(Got(os::kWmChar)) << "a key that makes a character, translated";

  gReceived.clear();
  ASSERT_TRUE(xvfb->Run("xdotool key alt+x"));
  ASSERT_TRUE(PumpUntil([&] { return Got(os::kWmSysKeyUp); }));
  const os::WindowMessage* sys = nullptr;
  for (const os::WindowMessage& m : gReceived) {
    if (m.message == os::kWmSysKeyDown && m.wParam == 'X') sys = &m;
  }
  ASSERT_NE(sys, nullptr) << "x with Alt held";
  EXPECT_NE(sys->lParam & (intptr_t{1} << 29), 0) << "bit 29: Alt held";
  EXPECT_FALSE(Got(os::kWmKeyDown));

  gReceived.clear();
  ASSERT_TRUE(xvfb->Run("xdotool mousemove 100 100 mousemove 200 150"));
  ASSERT_TRUE(PumpUntil([&] { return Got(os::kWmMouseMove) && Got(os::kWmSetCursor); }));
  EXPECT_FALSE(Got(os::kWmKeyDown) || Got(os::kWmSysKeyDown) || Got(os::kWmClose) || Got(os::kWmActivateApp))
      << "the mouse is no key and no deactivation";

  gReceived.clear();
  const std::string closeRequest = std::string(HV_CLOSE_REQUEST) + " $(" + find + ")";
  ASSERT_TRUE(xvfb->Run(closeRequest));
  ASSERT_TRUE(PumpUntil([&] { return Got(os::kWmClose); })) << "a close request";

  gReceived.clear();
  ASSERT_TRUE(xvfb->Run(std::string("xdotool windowunmap $(") + find + ")"));
  ASSERT_TRUE(PumpUntil([&] {
    for (const os::WindowMessage& m : gReceived) {
      if (m.message == os::kWmActivateApp && m.wParam == 0) return true;
    }
    return false;
  })) << "hidden, the window loses the focus: the deactivation";
}

// The host's sleep between passes ends when a message comes: a key pressed
// while the run waits with a minute to go ends the wait long before it.
TEST_P(SdlScreen, AWaitForAMessageEndsWithTheKeyThatCame) {
  ASSERT_NO_FATAL_FAILURE(Open(16));
  const os::WindowBackend& w = os::Windows();
  const char* find = "xdotool search --onlyvisible --name '^Halvard$'";
  ASSERT_TRUE(PumpUntil([&] { return xvfb->Run(std::string(find) + " >/dev/null"); })) << "the window shows";
  ASSERT_TRUE(PumpUntil([] { return true; }));  // what the showing brought
  gReceived.clear();

  ASSERT_TRUE(xvfb->Run("sh -c 'sleep 0.3; xdotool key space' >/dev/null 2>&1 &"));
  const uint32_t start = os::Milliseconds();
  while (!Got(os::kWmKeyDown) && os::Milliseconds() - start < 30000) {
    ASSERT_TRUE(w.waitMessage(60000)) << "the wait ended without a message";
    EXPECT_TRUE(w.peekMessage()) << "the message stays queued";
    ASSERT_TRUE(PumpUntil([] { return true; }));
  }
  EXPECT_TRUE(Got(os::kWmKeyDown));
  EXPECT_LT(os::Milliseconds() - start, 30000u) << "the key ended the wait, not its minute";
}

// The preview's drawing: a bitmap made from 8-bit pixels and their colours,
// stretched over a window of its own (one without a display's renderer).
TEST_P(SdlScreen, ABitmapStretchedOverAWindowShowsItsColoursInBlocks) {
  const os::WindowBackend& w = os::Windows();
  const os::WindowClassInfo info{kClass, kClass, os::ThisModule(), Record, 0, true, true, true};
  ASSERT_TRUE(w.registerClass(info));
  window = w.createWindow(os::WindowCreateInfo{kClass, "Preview", 0, 320, 160, os::ThisModule()});
  ASSERT_NE(window, nullptr);
  w.showWindow(window, true);
  ASSERT_TRUE(PumpUntil([&] { return xvfb->Run("xdotool search --onlyvisible --name '^Preview$' >/dev/null"); }));
  // Four columns and two rows of pixels, stored bottom-up: red, green, blue,
  // white over black, yellow, cyan, magenta.
  uint8_t palette[256][4] = {};
  const uint32_t colours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  for (int i = 0; i < 8; ++i) {
    palette[i][0] = static_cast<uint8_t>(colours[i]), palette[i][1] = static_cast<uint8_t>(colours[i] >> 8),
    palette[i][2] = static_cast<uint8_t>(colours[i] >> 16);
  }
  const uint8_t indices[2][8] = {{4, 5, 6, 7, 9, 9, 9, 9}, {0, 1, 2, 3, 9, 9, 9, 9}};  // rows 8 bytes apart
  os::BitmapHandle bitmap = w.createBitmap(4, 2, &indices[0][0], 8, palette);
  ASSERT_NE(bitmap, nullptr);
  os::WindowRectangle rect{};
  ASSERT_TRUE(w.getWindowRect(window, &rect));
  // (The window is shown once its picture reaches the screen.)
  std::vector<uint8_t> rgb;
  bool shown = false;
  std::string seen;
  for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
    ASSERT_TRUE(w.stretchBitmap(window, bitmap, 0, 0, 4, 2, 0, 0, 320, 160));
    ASSERT_TRUE(xvfb->Screenshot(&rgb));
    shown = true;
    seen.clear();
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 4; ++column) {
        const int x = rect.left + column * 80 + 40, y = rect.top + row * 80 + 40;
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        const uint32_t got = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        const uint32_t wanted = colours[row * 4 + column];
        // (Each channel all or nothing, as deep as the screen keeps it.)
        for (int shift : {16, 8, 0}) shown &= ((got >> shift & 0xFF) >= 0xF0) == ((wanted >> shift & 0xFF) != 0);
        char text[16];
        std::snprintf(text, sizeof text, "%06x ", got);
        seen += text;
      }
    }
    if (!shown) os::SleepMilliseconds(100);
  }
  EXPECT_TRUE(shown) << "at (" << rect.left << ", " << rect.top << "): " << seen;
  w.deleteBitmap(bitmap);
  EXPECT_FALSE(w.stretchBitmap(window, bitmap, 0, 0, 4, 2, 0, 0, 320, 160)) << "a deleted bitmap";
}

INSTANTIATE_TEST_SUITE_P(Depths, SdlScreen, testing::Values(15, 16, 24), [](const testing::TestParamInfo<int>& info) {
  return "At" + std::to_string(info.param) + "Bits";
});

}  // namespace
