// Windows and messages on Windows: user32 for the window class, the window,
// the message pump and the cursor; GDI for the preview's bitmap and its
// stretched drawing. One call per operation.
#include <windows.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "os/win32/win32_screen.h"

namespace os::win32 {
namespace {

// user32 calls a window procedure as __stdcall (CALLBACK) with its own
// types; the core's procedure has the default convention. Every class
// registered here gets a trampoline of its own, one per slot, that calls
// the core's procedure of that class.
constexpr std::size_t kClassSlots = 8;
WindowProcedure gProcedures[kClassSlots];

template <std::size_t N>
LRESULT CALLBACK Trampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowProcedure procedure = gProcedures[N];
  if (procedure == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  try {
    return procedure(window, message, wParam, lParam);
  } catch (...) {  // nothing may unwind into user32
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

template <std::size_t... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeTrampolines(std::index_sequence<N...>) {
  return {&Trampoline<N>...};
}
constexpr std::array<WNDPROC, kClassSlots> kTrampolines = MakeTrampolines(std::make_index_sequence<kClassSlots>{});

// The slot whose trampoline a registered class uses; kClassSlots for none of ours.
std::size_t SlotOfClass(const char* name, HINSTANCE instance) {
  WNDCLASSA info;
  if (name == nullptr || !GetClassInfoA(instance, name, &info)) return kClassSlots;
  for (std::size_t i = 0; i < kClassSlots; ++i) {
    if (kTrampolines[i] == info.lpfnWndProc) return i;
  }
  return kClassSlots;
}

MSG ToMsg(const WindowMessage& message) {
  MSG m;
  std::memset(&m, 0, sizeof m);
  m.hwnd = message.window;
  m.message = message.message;
  m.wParam = message.wParam;
  m.lParam = message.lParam;
  // The time and place of the message last taken from the queue, which is
  // the one the pump hands back.
  m.time = static_cast<DWORD>(GetMessageTime());
  const DWORD position = GetMessagePos();
  m.pt.x = static_cast<short>(LOWORD(position));
  m.pt.y = static_cast<short>(HIWORD(position));
  return m;
}

// ---- the backend's entries ----

bool RegisterClassEntry(const WindowClassInfo& info) {
  std::size_t slot = 0;
  while (slot < kClassSlots && gProcedures[slot] != nullptr) ++slot;
  if (slot == kClassSlots || info.procedure == nullptr) return false;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = info.style;
  wc.lpfnWndProc = kTrampolines[slot];
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = info.instance;
  wc.hIcon = info.applicationIcon ? LoadIconA(nullptr, IDI_APPLICATION) : nullptr;
  wc.hCursor = info.arrowCursor ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
  wc.hbrBackground = info.blackBackground ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : nullptr;
  wc.lpszMenuName = info.menuName;
  wc.lpszClassName = info.name;
  gProcedures[slot] = info.procedure;
  if (RegisterClassA(&wc) == 0) {
    gProcedures[slot] = nullptr;
    return false;
  }
  return true;
}

bool UnregisterClassEntry(const char* name, HINSTANCE instance) {
  const std::size_t slot = SlotOfClass(name, instance);
  if (!UnregisterClassA(name, instance)) return false;
  if (slot < kClassSlots) gProcedures[slot] = nullptr;
  return true;
}

HWND CreateWindowEntry(const WindowCreateInfo& info) {
  return CreateWindowExA(0, info.className, info.title, info.style, CW_USEDEFAULT, CW_USEDEFAULT,
                         static_cast<int>(info.width), static_cast<int>(info.height), nullptr, nullptr, info.instance,
                         nullptr);
}

bool DestroyWindowEntry(HWND window) { return DestroyWindow(window) != 0; }

bool SetClientSizeEntry(HWND window, uint32_t width, uint32_t height) {
  RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  const DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  const DWORD extendedStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
  if (!AdjustWindowRectEx(&r, style, FALSE, extendedStyle)) return false;
  return SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool ShowWindowEntry(HWND window, bool shown) { return ShowWindow(window, shown ? SW_SHOW : SW_HIDE) != 0; }

bool UpdateWindowEntry(HWND window) { return UpdateWindow(window) != 0; }

bool GetWindowRectEntry(HWND window, WindowRectangle* rect) {
  RECT r;
  if (rect == nullptr || !GetWindowRect(window, &r)) return false;
  *rect = WindowRectangle{r.left, r.top, r.right, r.bottom};
  return true;
}

bool PeekMessageEntry() {
  MSG m;
  return PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

// MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too,
// also one that an earlier peek has seen, so that the one call both looks
// and waits (under Wine each look at the queue is a trip to the wineserver).
bool WaitMessageEntry(uint32_t milliseconds) {
  return MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

int GetMessageEntry(WindowMessage* message) {
  if (message == nullptr) return -1;
  MSG m;
  const BOOL got = GetMessageA(&m, nullptr, 0, 0);
  if (got == -1) return -1;
  *message = WindowMessage{m.hwnd, m.message, m.wParam, m.lParam};
  return got != 0 ? 1 : 0;
}

void TranslateMessageEntry(const WindowMessage& message) {
  const MSG m = ToMsg(message);
  TranslateMessage(&m);
}

intptr_t DispatchMessageEntry(const WindowMessage& message) {
  const MSG m = ToMsg(message);
  return DispatchMessageA(&m);
}

intptr_t SendMessageEntry(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return SendMessageA(window, message, wParam, lParam);
}

intptr_t DefaultProcedureEntry(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void HideCursorEntry() { SetCursor(nullptr); }

BitmapHandle LoadBitmapEntry(HINSTANCE instance, uint32_t resource) {
  if (resource == 0 || resource > 0xFFFF) return nullptr;  // higher values would be taken as names
  return reinterpret_cast<BitmapHandle>(LoadBitmapA(instance, MAKEINTRESOURCEA(resource)));
}

// The same bitmap as LoadBitmapA makes from a bitmap resource, for pixels
// that are not one: a bitmap of the screen's own format, made from the
// device-independent picture.
BitmapHandle CreateBitmapEntry(uint32_t width, uint32_t height, const uint8_t* indices, uint32_t stride,
                               const uint8_t palette[256][4]) {
  if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF || indices == nullptr || palette == nullptr ||
      stride < width)
    return nullptr;
  // GDI's rows are 4-byte aligned; other row lengths are copied into that form.
  const uint32_t rowBytes = (width + 3) & ~3u;
  std::unique_ptr<uint8_t[]> packed;
  const uint8_t* bits = indices;
  if (stride != rowBytes) {
    packed.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(rowBytes) * height]);
    if (packed == nullptr) return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = packed.get() + static_cast<std::size_t>(y) * rowBytes;
      std::memcpy(row, indices + static_cast<std::size_t>(y) * stride, width);
      std::memset(row + width, 0, rowBytes - width);
    }
    bits = packed.get();
  }
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info;
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof info.header;
  info.header.biWidth = static_cast<LONG>(width);
  info.header.biHeight = static_cast<LONG>(height);  // bottom-up
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (int i = 0; i < 256; ++i) {
    info.colours[i].rgbBlue = palette[i][0];
    info.colours[i].rgbGreen = palette[i][1];
    info.colours[i].rgbRed = palette[i][2];
  }
  HBITMAP bitmap = nullptr;
  if (HDC screen = GetDC(nullptr)) {
    bitmap = CreateDIBitmap(screen, &info.header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                            DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
  }
  return reinterpret_cast<BitmapHandle>(bitmap);
}

void DeleteBitmapEntry(BitmapHandle bitmap) {
  if (bitmap != nullptr) DeleteObject(reinterpret_cast<HBITMAP>(bitmap));
}

bool StretchBitmapEntry(HWND window, BitmapHandle bitmap, int32_t srcX, int32_t srcY, int32_t srcWidth,
                        int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
  HDC context = GetDC(window);
  if (context == nullptr) return false;
  HDC memory = CreateCompatibleDC(context);
  HGDIOBJ previous = memory != nullptr ? SelectObject(memory, reinterpret_cast<HBITMAP>(bitmap)) : nullptr;
  if (previous != nullptr && previous != HGDI_ERROR) {
    const int previousMode = SetStretchBltMode(context, COLORONCOLOR);
    StretchBlt(context, dstX, dstY, dstWidth, dstHeight, memory, srcX, srcY, srcWidth, srcHeight, SRCCOPY);
    if (previousMode != 0) SetStretchBltMode(context, previousMode);
    SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, context);
  return true;
}

}  // namespace

const WindowBackend kWin32WindowBackend = {
    "directdraw",       RegisterClassEntry,    UnregisterClassEntry, CreateWindowEntry,  DestroyWindowEntry,
    SetClientSizeEntry, ShowWindowEntry,       UpdateWindowEntry,    GetWindowRectEntry, PeekMessageEntry,
    GetMessageEntry,    TranslateMessageEntry, DispatchMessageEntry, SendMessageEntry,   DefaultProcedureEntry,
    HideCursorEntry,    LoadBitmapEntry,       CreateBitmapEntry,    DeleteBitmapEntry,  StretchBitmapEntry,
    WaitMessageEntry,
};

}  // namespace os::win32
