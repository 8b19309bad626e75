// The window placement on SDL's screen (os/window_target.h), on an X
// display of each test's own (Xvfb at 24 bits): another program's window
// (a test program's, tests/desktop/test_window.py) drawn into and followed
// in its size while its owner resizes it, its end when the owner destroys
// it (at once after a resize too), the root window, a window of its own
// that stays out of full screen, and the windows that are not there.
// SDL_VIDEODRIVER=x11.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/display.h"
#include "os/libraries.h"
#include "os/sdl/sdl_screen.h"
#include "os/window.h"
#include "os/window_target.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

// test_window.py: a window of another program, resized and destroyed on request.
class TestWindow {
 public:
  TestWindow(uint32_t width, uint32_t height) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string w = std::to_string(width), h = std::to_string(height);
    const char* argv[] = {"python3", HV_TEST_WINDOW, w.c_str(), h.c_str(), nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toIt_ = in[1];
    fromIt_ = fdopen(out[0], "r");
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    char line[64] = "";
    if (fromIt_ != nullptr && std::fgets(line, sizeof line, fromIt_) != nullptr) id_ = std::strtoul(line, nullptr, 0);
  }
  ~TestWindow() { Destroy(); }

  uintptr_t Id() const { return id_; }
  bool Resize(uint32_t width, uint32_t height) {
    const std::string command = "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
    char line[64] = "";
    return write(toIt_, command.data(), command.size()) == static_cast<ssize_t>(command.size()) &&
           std::fgets(line, sizeof line, fromIt_) != nullptr && std::string(line) == "sized\n";
  }
  // The owner destroys its window and ends.
  void Destroy() {
    if (toIt_ >= 0) close(toIt_);
    toIt_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (fromIt_ != nullptr) std::fclose(fromIt_);
    fromIt_ = nullptr;
  }

 private:
  pid_t pid_ = -1;
  int toIt_ = -1;
  std::FILE* fromIt_ = nullptr;
  uintptr_t id_ = 0;
};

std::vector<os::WindowMessage> gReceived;
intptr_t Record(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  gReceived.push_back(os::WindowMessage{window, message, wParam, lParam});
  return os::Windows().defaultProcedure(window, message, wParam, lParam);
}

constexpr char kClass[] = "SdlWindowTargetTest";

class SdlWindowTarget : public testing::Test {
 protected:
  void SetUp() override {
    xvfb = std::make_unique<hvtest::Xvfb>(24);
    ASSERT_TRUE(xvfb->Started());
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(os::SelectScreen("sdl"));
    gReceived.clear();
    const os::WindowClassInfo info{kClass, kClass, os::ThisModule(), Record, 0, true, true, true};
    ASSERT_TRUE(os::Windows().registerClass(info));
  }
  void TearDown() override {
    Close();
    os::Windows().unregisterClass(kClass, os::ThisModule());
    char why[128];
    os::PlaceWindows(os::WindowPlace::FullScreen, 0, why, sizeof why);
    xvfb.reset();
  }

  // The saver's window where PlaceWindows put it, exclusive, with a flipping pair.
  void Open() {
    const os::WindowBackend& w = os::Windows();
    window = w.createWindow(os::WindowCreateInfo{kClass, "Halvard", 0, 640, 480, os::ThisModule()});
    ASSERT_NE(window, nullptr);
    device = os::CreateDisplayDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetCooperativeLevel(window, os::CooperativeLevel::ExclusiveFullscreen), os::kDisplayOk);
    ASSERT_EQ(device->SetDisplayMode(640, 480, 24), os::kDisplayOk);
    w.showWindow(window, true);
    ASSERT_EQ(device->CreateFlippingPair(), os::kDisplayOk);
  }
  void Close() {
    if (device != nullptr) device->Release();
    device = nullptr;
    if (window != nullptr) os::Windows().destroyWindow(window);
    window = nullptr;
  }
  // A white back buffer, flipped.
  os::DisplayResult FlipWhite() {
    os::SurfaceLock lock{};
    if (device->LockBackBuffer(&lock) != os::kDisplayOk) return os::kDisplayGenericError;
    for (int y = 0; y < 480; ++y)
      std::memset(lock.pixels + static_cast<ptrdiff_t>(y) * lock.pitch, 0xFF, size_t{640} * 3);
    device->UnlockBackBuffer();
    return device->Flip();
  }
  void Pump() {
    const os::WindowBackend& w = os::Windows();
    while (w.peekMessage()) {
      os::WindowMessage m;
      if (w.getMessage(&m) != 1) break;
      w.dispatchMessage(m);
    }
  }
  // The screen's pixel (x, y) as 0xRRGGBB.
  uint32_t Pixel(const std::vector<uint8_t>& rgb, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  // The screenshot after a few flips (SDL takes the owner's resize in between).
  std::vector<uint8_t> ShownAfterFlips() {
    for (int i = 0; i < 4; ++i) {
      Pump();
      EXPECT_EQ(FlipWhite(), os::kDisplayOk);
      os::SleepMilliseconds(20);
    }
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(xvfb->Screenshot(&rgb));
    return rgb;
  }

  std::unique_ptr<hvtest::Xvfb> xvfb;
  HWND window = nullptr;
  os::DisplayDevice* device = nullptr;
};

TEST_F(SdlWindowTarget, AnotherProgramsWindowIsDrawnIntoAndFollowedInItsSize) {
  TestWindow other(320, 240);
  ASSERT_NE(other.Id(), 0u);
  char why[256] = "";
  ASSERT_TRUE(os::PlaceWindows(os::WindowPlace::OtherWindow, other.Id(), why, sizeof why)) << why;
  Open();
  // Its size is the owner's, not the one asked for; the picture letterboxed in it.
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(os::sdl::WindowPixelSize(window, &width, &height));
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 240u);
  EXPECT_TRUE(os::sdl::StaysInItsWindow(window));
  std::vector<uint8_t> rgb = ShownAfterFlips();
  EXPECT_EQ(Pixel(rgb, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(rgb, 319, 239), 0xFFFFFFu);
  EXPECT_EQ(Pixel(rgb, 330, 100), 0x000000u) << "nothing outside the window";
  EXPECT_EQ(Pixel(rgb, 100, 250), 0x000000u);

  // Its owner makes it wider and taller: the picture 400x300, in the middle,
  // from the window's top to its new bottom, black beside it.
  ASSERT_TRUE(other.Resize(600, 300));
  rgb = ShownAfterFlips();
  ASSERT_TRUE(os::sdl::WindowPixelSize(window, &width, &height));
  EXPECT_EQ(width, 600u);
  EXPECT_EQ(height, 300u);
  EXPECT_EQ(Pixel(rgb, 95, 150), 0x000000u);
  EXPECT_EQ(Pixel(rgb, 100, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(rgb, 499, 299), 0xFFFFFFu);
  EXPECT_EQ(Pixel(rgb, 300, 300), 0x000000u) << "nothing below the window";
  EXPECT_EQ(Pixel(rgb, 505, 150), 0x000000u);
  os::WindowRectangle rect{};
  ASSERT_TRUE(os::Windows().getWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 600);
  EXPECT_EQ(rect.bottom - rect.top, 300);
  // Taking no input from it, the saver gets no message from the resizing.
  for (const os::WindowMessage& m : gReceived) EXPECT_NE(m.message, os::kWmClose);

  // Its owner destroys it: a close request, and flips that fail without ending the process.
  other.Destroy();
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    FlipWhite();
    gReceived.clear();
    Pump();
    for (const os::WindowMessage& m : gReceived) closed |= m.message == os::kWmClose && m.window == window;
    os::SleepMilliseconds(20);
  }
  EXPECT_TRUE(closed);
  EXPECT_NE(FlipWhite(), os::kDisplayOk);
  EXPECT_FALSE(os::Windows().getWindowRect(window, &rect));
  Close();
}

// Its owner resizes it and destroys it at once, as a screen-saver daemon
// does with its window when it unblanks: SDL takes the new size after the
// window has gone and makes its surface for a window that is not there.
// The saver gets its close request and the process goes on to the end.
TEST_F(SdlWindowTarget, AWindowResizedAndDestroyedAtOnceEndsTheSaverNotTheProcess) {
  TestWindow other(320, 240);
  ASSERT_NE(other.Id(), 0u);
  char why[256] = "";
  ASSERT_TRUE(os::PlaceWindows(os::WindowPlace::OtherWindow, other.Id(), why, sizeof why)) << why;
  Open();
  ShownAfterFlips();
  ASSERT_TRUE(other.Resize(640, 480));
  other.Destroy();
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    FlipWhite();
    gReceived.clear();
    Pump();
    for (const os::WindowMessage& m : gReceived) closed |= m.message == os::kWmClose && m.window == window;
    os::SleepMilliseconds(20);
  }
  EXPECT_TRUE(closed);
  Close();
  // What SDL still had to say about that window reaches the X server now.
  std::vector<uint8_t> rgb;
  EXPECT_TRUE(xvfb->Screenshot(&rgb));
}

TEST_F(SdlWindowTarget, TheRootWindowIsTheScreen) {
  char why[256] = "";
  ASSERT_TRUE(os::PlaceWindows(os::WindowPlace::RootWindow, 0, why, sizeof why)) << why;
  Open();
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(os::sdl::WindowPixelSize(window, &width, &height));
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  const std::vector<uint8_t> rgb = ShownAfterFlips();
  EXPECT_EQ(Pixel(rgb, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(rgb, 639, 479), 0xFFFFFFu);
}

TEST_F(SdlWindowTarget, AWindowOfItsOwnStaysOutOfFullScreen) {
  char why[256] = "";
  ASSERT_TRUE(os::PlaceWindows(os::WindowPlace::OwnWindow, 0, why, sizeof why)) << why;
  const os::WindowBackend& w = os::Windows();
  window = w.createWindow(os::WindowCreateInfo{kClass, "Halvard", 0, 320, 240, os::ThisModule()});
  ASSERT_NE(window, nullptr);
  device = os::CreateDisplayDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->SetCooperativeLevel(window, os::CooperativeLevel::ExclusiveFullscreen), os::kDisplayOk);
  w.showWindow(window, true);
  EXPECT_TRUE(os::sdl::StaysInItsWindow(window));
  os::WindowRectangle rect{};
  ASSERT_TRUE(w.getWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 240);
}

TEST_F(SdlWindowTarget, WindowsThatAreNotThereAreRefused) {
  char why[256] = "";
  EXPECT_FALSE(os::PlaceWindows(os::WindowPlace::OtherWindow, 0x3fffff1, why, sizeof why));
  EXPECT_STREQ(why, "there is no window 0x3fffff1 on the X display");
  EXPECT_EQ(os::AdoptWindow(0x3fffff1, why, sizeof why), nullptr);
  EXPECT_STREQ(why, "there is no window 0x3fffff1 on the X display");
  // One holder per window.
  TestWindow other(100, 100);
  HWND first = os::AdoptWindow(other.Id(), why, sizeof why);
  ASSERT_NE(first, nullptr) << why;
  EXPECT_EQ(os::AdoptWindow(other.Id(), why, sizeof why), nullptr);
  EXPECT_NE(std::string(why).find("is drawn into already"), std::string::npos) << why;
  EXPECT_TRUE(os::Windows().destroyWindow(first));
  // The window stays its owner's.
  HWND again = os::AdoptWindow(other.Id(), why, sizeof why);
  EXPECT_NE(again, nullptr) << why;
  if (again != nullptr) os::Windows().destroyWindow(again);
}

}  // namespace
