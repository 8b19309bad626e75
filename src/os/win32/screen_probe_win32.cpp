// The tests' probe of the Windows screen: user32 and GDI read-backs, host
// windows that record their messages, and keyboard input.
#include <windows.h>

#include <cstring>

#include "os/libraries.h"
#include "os/win32/screen_probe_win32.h"

namespace os::win32 {
namespace {

// Lets tests see and drive the real Windows screen: it copies pixels, creates host windows, posts
// messages and injects keys. Windows from CreateHostWindow share one class, whose procedure
// appends to the single list that ProbedMessages shows and ForgetProbedMessages empties. Posted
// messages and keys take effect only when a message loop runs, which Pump does for the calling
// thread. ReadScreen and ReadWindow both copy through ReadContext.
constexpr const char* kHostClass = "HvProbeHost";

std::vector<ProbedMessage>& Recorded() {
  // The list is never destroyed, so a message that arrives while the program's statics are being
  // torn down still finds it.
  static std::vector<ProbedMessage>* messages = new std::vector<ProbedMessage>();
  return *messages;
}

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<ProbedMessage>& recorded = Recorded();
  // The first 64 messages are kept and later ones are dropped until the list is emptied; handling
  // goes on either way.
  if (recorded.size() < ScreenProbe::kMaxProbedMessages)
    recorded.push_back(ProbedMessage{window, message, wParam, lParam});
  if (message == WM_ERASEBKGND) return 1;  // the picture stays as painted
  return DefWindowProcA(window, message, wParam, lParam);
}

bool HostClassRegistered() {
  // The registration runs once, at the first call, and its result is kept: after a failure each
  // later call returns false without another try.
  static const bool registered = [] {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = HostProcedure;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kHostClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

// width x height pixels of `source` at (x, y), through a top-down 32-bit DIB section.
bool ReadContext(HDC source, int32_t x, int32_t y, uint32_t width, uint32_t height, std::vector<uint32_t>* pixels) {
  // At the limit, 32767 * 32767 pixels of 4 bytes are 4294705156 bytes, just below 2^32. On
  // failure pixels keeps its old contents.
  if (source == nullptr || width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) return false;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) return false;
  HDC memory = CreateCompatibleDC(source);
  bool ok = false;
  if (memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, section);
    ok = BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), source, x, y, SRCCOPY) != 0;
    // The section's memory may be read directly only after GDI has finished its batched drawing.
    GdiFlush();
    if (ok) {
      const uint32_t* p = static_cast<const uint32_t*>(bits);
      pixels->assign(p, p + static_cast<std::size_t>(width) * height);
      for (uint32_t& v : *pixels) v &= 0xFFFFFFu;
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  DeleteObject(section);
  return ok;
}

}  // namespace

bool ScreenProbe::CurrentMode(ScreenMode* mode) {
  DEVMODEA settings;
  std::memset(&settings, 0, sizeof settings);
  settings.dmSize = sizeof settings;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings)) return false;
  *mode = ScreenMode{settings.dmPelsWidth, settings.dmPelsHeight, settings.dmBitsPerPel};
  return true;
}

bool ScreenProbe::ReadScreen(int32_t x, int32_t y, uint32_t width, uint32_t height, std::vector<uint32_t>* pixels) {
  MSG m;
  // Removes no posted message, but lets messages sent by other threads reach this thread's windows
  // before the screen is copied.
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  HDC screen = GetDC(nullptr);
  const bool ok = ReadContext(screen, x, y, width, height, pixels);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return ok;
}

bool ScreenProbe::ReadWindow(HWND window, uint32_t width, uint32_t height, std::vector<uint32_t>* pixels) {
  HDC context = GetDC(window);
  const bool ok = ReadContext(context, 0, 0, width, height, pixels);
  if (context != nullptr) ReleaseDC(window, context);
  return ok;
}

HWND ScreenProbe::CreateHostWindow(int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t rgb) {
  if (!HostClassRegistered()) return nullptr;
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kHostClass, "host", WS_POPUP | WS_VISIBLE, x, y, static_cast<int>(width),
                                static_cast<int>(height), nullptr, nullptr, ThisModule(), nullptr);
  if (window == nullptr) return nullptr;
  UpdateWindow(window);
  // Waiting messages, paints among them, are handled before the fill below, so they cannot draw
  // over it afterwards. The messages of creation are recorded too; a test that wants only later
  // ones calls ForgetProbedMessages first.
  Pump();
  if (HDC context = GetDC(window)) {
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // A COLORREF has red in its low byte, so the channels are taken apart and put together again:
    // 0x112233 becomes RGB(0x11, 0x22, 0x33), which is 0x00332211.
    HBRUSH brush = CreateSolidBrush(RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    FillRect(context, &r, brush);
    DeleteObject(brush);
    ReleaseDC(window, context);
  }
  GdiFlush();
  return window;
}

bool ScreenProbe::DestroyHostWindow(HWND window) { return DestroyWindow(window) != 0; }

// The reference is to the live list: it grows as further messages are dispatched, so a caller that
// needs a fixed state must copy it.
const std::vector<ProbedMessage>& ScreenProbe::ProbedMessages() { return Recorded(); }
void ScreenProbe::ForgetProbedMessages() { Recorded().clear(); }

HWND ScreenProbe::FindWindowOfClass(const char* className) { return FindWindowA(className, nullptr); }

bool ScreenProbe::ClassExists(const char* className, HINSTANCE instance) {
  WNDCLASSA info;
  return GetClassInfoA(instance, className, &info) != 0;
}

bool ScreenProbe::IsWindowShown(HWND window) { return IsWindowVisible(window) != 0; }
HWND ScreenProbe::ForegroundWindow() { return GetForegroundWindow(); }
bool ScreenProbe::CursorHidden() { return GetCursor() == nullptr; }

bool ScreenProbe::Post(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostMessageA(window, message, wParam, lParam) != 0;
}

bool ScreenProbe::PostQuit() {
  PostQuitMessage(0);
  return true;
}

bool ScreenProbe::PressKey(uint32_t virtualKey, bool withAlt) {
  // Four entries suffice: Alt down, key down, key up, Alt up. Without Alt only two are filled and
  // n is 2.
  INPUT inputs[4];
  std::memset(inputs, 0, sizeof inputs);
  UINT n = 0;
  const auto key = [&](WORD vk, bool up) {
    inputs[n].type = INPUT_KEYBOARD;
    inputs[n].ki.wVk = vk;
    inputs[n].ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    inputs[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ++n;
  };
  if (withAlt) key(VK_MENU, false);
  key(static_cast<WORD>(virtualKey), false);
  key(static_cast<WORD>(virtualKey), true);
  if (withAlt) key(VK_MENU, true);
  // One call keeps the events together, with no other input between them. Success means that all n
  // were inserted, not that a window has handled them.
  return SendInput(n, inputs, sizeof inputs[0]) == n;
}

std::size_t ScreenProbe::Pump() {
  std::size_t taken = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    ++taken;
    // The quit message is counted but does not end the loop, so messages behind it are still
    // dispatched.
    if (m.message == WM_QUIT) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return taken;
}

}  // namespace os::win32
