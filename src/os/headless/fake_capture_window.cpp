#include "os/headless/fake_capture_window.h"

#include <cstring>
#include <string>

#include "os/capture.h"

namespace os::headless {
namespace {

struct Driver {
  bool present = false;
  bool hidden = false;
  std::vector<uint8_t> format;
  std::vector<uint8_t> frame;
  FakeCaptureWindows::FormatFilter filter = nullptr;
  void* filterContext = nullptr;
  int requests = 0;
};

struct Window {
  bool used = false;
  std::string title;
  int driver = -1;  // connected driver, or -1
  CaptureFrameCallback callback = nullptr;
  void* context = nullptr;
};

Driver gDrivers[kMaxCaptureDriverIndex + 1];
Window gWindows[FakeCaptureWindows::kMaxWindows];
bool gFailCreate = false;
const CaptureWindowBackend* gPrevious = nullptr;
bool gInstalled = false;

Window* From(CaptureWindow handle) {
  for (Window& w : gWindows) {
    if (w.used && reinterpret_cast<CaptureWindow>(&w) == handle) return &w;
  }
  return nullptr;
}

Driver* Connected(CaptureWindow handle) {
  Window* w = From(handle);
  return w != nullptr && w->driver >= 0 ? &gDrivers[w->driver] : nullptr;
}

CaptureWindow Create(const char* title, HWND, int32_t, int32_t) {
  if (gFailCreate) return nullptr;
  for (Window& w : gWindows) {
    if (!w.used) {
      w = Window{};
      w.used = true;
      w.title = title;
      return reinterpret_cast<CaptureWindow>(&w);
    }
  }
  return nullptr;
}

void Destroy(CaptureWindow handle) {
  if (Window* w = From(handle)) *w = Window{};
}

bool Connect(CaptureWindow handle, unsigned index) {
  Window* w = From(handle);
  if (w == nullptr || w->driver >= 0 || index > kMaxCaptureDriverIndex || !gDrivers[index].present) return false;
  for (const Window& other : gWindows) {
    if (other.used && other.driver == static_cast<int>(index)) return false;  // in use
  }
  w->driver = static_cast<int>(index);
  return true;
}

bool Disconnect(CaptureWindow handle) {
  Window* w = From(handle);
  if (w == nullptr || w->driver < 0) return false;
  w->driver = -1;
  w->callback = nullptr;
  w->context = nullptr;
  return true;
}

uint32_t FormatSize(CaptureWindow handle) {
  const Driver* d = Connected(handle);
  return d != nullptr && !d->hidden ? static_cast<uint32_t>(d->format.size()) : 0;
}

bool GetFormat(CaptureWindow handle, void* format, uint32_t size) {
  const Driver* d = Connected(handle);
  if (d == nullptr || d->hidden || d->format.empty()) return false;
  std::memcpy(format, d->format.data(), size < d->format.size() ? size : d->format.size());
  return true;
}

bool SetFormat(CaptureWindow handle, const void* format, uint32_t size) {
  Driver* d = Connected(handle);
  if (d == nullptr) return false;
  ++d->requests;
  const auto* bytes = static_cast<const uint8_t*>(format);
  if (d->filter != nullptr && !d->filter(bytes, size, d->filterContext)) return false;
  d->format.assign(bytes, bytes + size);
  return true;
}

bool SetFrameCallback(CaptureWindow handle, CaptureFrameCallback callback, void* context) {
  Window* w = From(handle);
  if (w == nullptr || w->driver < 0) return false;
  w->callback = callback;
  w->context = callback != nullptr ? context : nullptr;
  return true;
}

bool GrabFrame(CaptureWindow handle) {
  Window* w = From(handle);
  const Driver* d = Connected(handle);
  if (w == nullptr || d == nullptr || d->frame.empty()) return false;
  if (w->callback != nullptr) w->callback(w->context, d->frame.data(), static_cast<uint32_t>(d->frame.size()));
  return true;
}

bool Exists(const char* title) {
  for (const Window& w : gWindows) {
    if (w.used && w.title == title) return true;
  }
  return false;
}

const CaptureWindowBackend kFakeCaptureWindows = {"headless", Create,    Destroy,          Connect,   Disconnect,
                                                  FormatSize, GetFormat, SetFormat, SetFrameCallback, GrabFrame,
                                                  Exists};

Driver* At(unsigned index) { return index <= kMaxCaptureDriverIndex ? &gDrivers[index] : nullptr; }

}  // namespace

void FakeCaptureWindows::Install() {
  Clear();
  if (gInstalled) return;
  gPrevious = SetCaptureWindowBackend(&kFakeCaptureWindows);
  gInstalled = true;
}

void FakeCaptureWindows::Uninstall() {
  if (!gInstalled) return;
  SetCaptureWindowBackend(gPrevious);
  gPrevious = nullptr;
  gInstalled = false;
}

void FakeCaptureWindows::Clear() {
  for (Driver& d : gDrivers) d = Driver{};
  for (Window& w : gWindows) w = Window{};
  gFailCreate = false;
}

void FakeCaptureWindows::SetDriver(unsigned index, const void* format, uint32_t size) {
  if (Driver* d = At(index)) {
    d->present = true;
    const auto* bytes = static_cast<const uint8_t*>(format);
    d->format.assign(bytes, bytes + size);
  }
}

void FakeCaptureWindows::RemoveDriver(unsigned index) {
  if (Driver* d = At(index)) *d = Driver{};
}

std::vector<uint8_t> FakeCaptureWindows::Format(unsigned index) {
  const Driver* d = At(index);
  return d != nullptr ? d->format : std::vector<uint8_t>{};
}

void FakeCaptureWindows::SetFormatFilter(unsigned index, FormatFilter filter, void* context) {
  if (Driver* d = At(index)) {
    d->filter = filter;
    d->filterContext = context;
  }
}

void FakeCaptureWindows::SetFrame(unsigned index, const void* data, uint32_t size) {
  if (Driver* d = At(index)) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    d->frame.assign(bytes, bytes + size);
  }
}

void FakeCaptureWindows::HideFormat(unsigned index, bool hidden) {
  if (Driver* d = At(index)) d->hidden = hidden;
}

void FakeCaptureWindows::FailCreate(bool fail) { gFailCreate = fail; }

int FakeCaptureWindows::OpenWindows() {
  int n = 0;
  for (const Window& w : gWindows) n += w.used ? 1 : 0;
  return n;
}

int FakeCaptureWindows::ConnectedWindows() {
  int n = 0;
  for (const Window& w : gWindows) n += w.used && w.driver >= 0 ? 1 : 0;
  return n;
}

int FakeCaptureWindows::FormatRequests(unsigned index) {
  const Driver* d = At(index);
  return d != nullptr ? d->requests : 0;
}

bool FakeCaptureWindows::HasFrameCallback(unsigned index) {
  for (const Window& w : gWindows) {
    if (w.used && w.driver == static_cast<int>(index) && w.callback != nullptr) return true;
  }
  return false;
}

const CaptureWindowBackend& FakeCaptureWindows::Backend() { return kFakeCaptureWindows; }

}  // namespace os::headless
