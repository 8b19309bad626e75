// What a test of the Windows screen reads back and does as a user would:
// the display mode in force, the pixels on the screen, in a window and in
// the visible surface, windows of its own, keys pressed on the keyboard and
// messages posted. Used by tests only; the saver never calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/display.h"
#include "os/types.h"

namespace os::win32 {

struct ScreenMode {
  uint32_t width, height, bitsPerPixel;
  bool operator==(const ScreenMode&) const = default;
};

// One message that reached the procedure of a window made by CreateHostWindow.
struct ProbedMessage {
  HWND window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

class ScreenProbe {
 public:
  static constexpr std::size_t kMaxProbedMessages = 64;

  // The display mode in force, as user32 tells it (EnumDisplaySettingsA
  // with ENUM_CURRENT_SETTINGS).
  static bool CurrentMode(ScreenMode* mode);
  // The same as DirectDraw tells it (GetDisplayMode of a display object
  // made for the question), with its pixel format when `format` is given.
  static bool DirectDrawMode(ScreenMode* mode, DisplayPixelFormat* format);

  // A rectangle of what the screen shows, as 0x00RRGGBB, rows top to
  // bottom (BitBlt from the screen's device context into a 32-bit DIB
  // section).
  static bool ReadScreen(int32_t x, int32_t y, uint32_t width, uint32_t height, std::vector<uint32_t>* pixels);
  // The top-left width x height pixels of a window's client area, the same way.
  static bool ReadWindow(HWND window, uint32_t width, uint32_t height, std::vector<uint32_t>* pixels);
  // The visible surface of the flipping pair that a display object of this
  // module holds, locked for reading: its bytes, pitch, size and format.
  // False when no display object of this module holds one.
  static bool ReadPrimary(std::vector<uint8_t>* bytes, int32_t* pitch, uint32_t* width, uint32_t* height,
                          DisplayPixelFormat* format);

  // A shown, frameless top-level window at (x, y) whose client area is
  // width x height, painted in `rgb` (0x00RRGGBB); its procedure records
  // every message it gets (ProbedMessages). Null on failure.
  static HWND CreateHostWindow(int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t rgb);
  static bool DestroyHostWindow(HWND window);
  static const std::vector<ProbedMessage>& ProbedMessages();
  static void ForgetProbedMessages();

  static HWND FindWindowOfClass(const char* className);
  // The class is registered for that instance (GetClassInfoA).
  static bool ClassExists(const char* className, HINSTANCE instance);
  static bool IsWindowShown(HWND window);
  static HWND ForegroundWindow();
  // The cursor of this thread is hidden (GetCursor gives none).
  static bool CursorHidden();

  static bool Post(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static bool PostQuit();
  // A key pressed and let go on the keyboard (SendInput), with Alt held
  // when asked; it goes to the window that has the keyboard focus.
  static bool PressKey(uint32_t virtualKey, bool withAlt = false);
  // Dispatches every message waiting in this thread's queue (a quit
  // message is taken and not dispatched); returns how many were taken.
  static std::size_t Pump();
};

}  // namespace os::win32
