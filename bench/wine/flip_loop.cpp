// wine_flip_loop.exe [FRAMES-PER-SECOND [SECONDS]]: what presenting alone
// costs under Wine. A full-screen window with the display in 640x480 at 16
// bits and a flipping pair, as the saver's display has them (through the
// same os/ layer); at each frame one pixel of the back buffer changes, the
// buffer is flipped, and the program sleeps in its message wait until the
// next frame is due, as the screen-saver host does. Nothing else runs: the
// processor time it takes is Wine's for the flips (30 a second by default,
// for 60 seconds; 0 frames a second: none, the window and the display only).
#include <cstdint>
#include <cstdlib>

#include "os/clock.h"
#include "os/display.h"
#include "os/host_window.h"
#include "os/libraries.h"
#include "os/window.h"

namespace {

constexpr const char* kClass = "HVFlipLoop";

intptr_t Procedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return os::Windows().defaultProcedure(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t rate = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 30;
  const uint32_t seconds = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 60;
  if (rate > 1000) return 2;
  const os::WindowBackend& windows = os::Windows();
  const os::WindowClassInfo windowClass{
      kClass, kClass, os::ThisModule(), Procedure, os::WindowClassInfo::kRedrawOnResize, true, true, true};
  if (!windows.registerClass(windowClass)) return 1;
  const os::WindowCreateInfo create{kClass, kClass, os::WindowCreateInfo::kOverlapped, 640, 480, os::ThisModule()};
  HWND window = windows.createWindow(create);
  if (window == nullptr) return 1;
  windows.showWindow(window, true);
  os::DisplayDevice* display = os::CreateDisplayDevice();
  if (display == nullptr) return 1;
  int code = 1;
  if (display->SetCooperativeLevel(window, os::CooperativeLevel::ExclusiveFullscreen) == os::kDisplayOk &&
      display->SetDisplayMode(640, 480, 16) == os::kDisplayOk && display->CreateFlippingPair() == os::kDisplayOk) {
    code = 0;
    os::host::BeginFineTimer();
    const uint32_t start = os::Milliseconds();
    const uint32_t end = start + seconds * 1000;
    uint32_t next = start;
    uint32_t frame = 0;
    while (static_cast<int32_t>(os::Milliseconds() - end) < 0) {
      os::host::DispatchWaitingMessages();
      const uint32_t now = os::Milliseconds();
      if (rate > 0 && static_cast<int32_t>(now - next) >= 0) {
        os::SurfaceLock lock{};
        if (display->LockBackBuffer(&lock) == os::kDisplayOk) {
          lock.pixels[(frame % 640) * 2] ^= 0xFF;
          display->UnlockBackBuffer();
        }
        display->Flip();
        ++frame;
        next += 1000 / rate;
      }
      const uint32_t wait = rate > 0 ? static_cast<uint32_t>(static_cast<int32_t>(next - os::Milliseconds()) > 0
                                                                 ? next - os::Milliseconds()
                                                                 : 0)
                                     : 250;
      if (wait > 0) os::host::WaitForMessage(wait);
    }
    os::host::EndFineTimer();
    display->SetCooperativeLevel(window, os::CooperativeLevel::Normal);
    display->RestoreDisplayMode();
  }
  display->Release();
  windows.destroyWindow(window);
  windows.unregisterClass(kClass, os::ThisModule());
  return code;
}
