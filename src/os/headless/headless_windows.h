// The headless windows: window classes, windows with an in-memory picture,
// a scripted message queue and bitmaps, all in fixed tables. Tests post the
// messages a user would cause (keys, a close request, deactivation), read
// what was drawn into a window, and create the host's windows.
//
// Deterministic: nothing happens unless a call makes it happen. A handle is
// only ever looked up in the tables, never followed, so a stale or foreign
// handle is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/window.h"

namespace os::headless {

class HeadlessWindows {
 public:
  static constexpr std::size_t kMaxClasses = 8;
  static constexpr std::size_t kMaxWindows = 16;
  static constexpr std::size_t kMaxBitmaps = 8;
  static constexpr std::size_t kQueueCapacity = 256;

  // Forgets every class, window, bitmap and message; the cursor shows.
  static void Reset();

  // A window of the host (no class, the default procedure) whose client
  // area, and picture, is width x height at screen position (x, y).
  static HWND CreateHostWindow(uint32_t width, uint32_t height, int32_t x = 0, int32_t y = 0);

  // Posting, as the user's actions would.
  static bool Post(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static bool PostKeyDown(HWND window, uint32_t virtualKey);
  static bool PostSysKeyDown(HWND window, uint32_t virtualKey);  // the key with Alt held
  static bool PostClose(HWND window);
  static bool PostActivateApp(HWND window, bool active);
  static bool PostQuit();
  static std::size_t QueuedCount();

  // What exists.
  static HWND FindWindowOfClass(const char* className);
  static std::size_t WindowCount();
  static std::size_t ClassCount();
  static std::size_t BitmapCount();
  static bool Exists(HWND window);
  static bool IsShown(HWND window);
  static bool GetClientSize(HWND window, uint32_t* width, uint32_t* height);
  static bool CursorHidden();

  // The window's picture: 0x00RRGGBB, 0 outside it.
  static uint32_t Pixel(HWND window, uint32_t x, uint32_t y);
  // Fills the picture with one colour.
  static bool Fill(HWND window, uint32_t rgb);
  // false: the windows have no device context (nothing can be drawn).
  static void SetContextsAvailable(bool available);
  static uint32_t StretchCount();  // successful stretched draws since Reset

  static const WindowBackend& Backend();
};

}  // namespace os::headless
