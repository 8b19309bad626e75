/*
 * Simulates capture windows and the drivers behind them in two fixed tables. A window's handle is
 * the address of its slot, and Connect ties it to a driver by index; the entries that need a
 * driver go from handle to window to driver and return false or 0 when a link is missing. Tests
 * set up drivers by index, run code against the installed backend, then read back the counts and
 * window state it left. Install has to come before that code creates windows, because it clears
 * both tables.
 */
#include "os/headless/fake_capture_window.h"

#include <cstring>
#include <string>

#include "os/capture.h"

namespace os::headless {
namespace {

// What a test scripted for one index, plus what was counted there. The setters for filter, frame,
// caps and dialog choice leave present alone, so they may run before SetDriver; Connect refuses
// the index until present is set.
struct Driver {
  bool present = false;
  bool hidden = false;
  std::vector<uint8_t> format;
  std::vector<uint8_t> frame;
  FakeCaptureWindows::FormatFilter filter = nullptr;
  void* filterContext = nullptr;
  int requests = 0;
  CaptureDriverCaps caps{};
  std::vector<uint8_t> formatChoice;
  // Indexed by the value of CaptureDriverDialog.
  int dialogsShown[3] = {};
};

struct Window {
  bool used = false;
  std::string title;
  int driver = -1;  // connected driver, or -1
  CaptureFrameCallback callback = nullptr;
  void* context = nullptr;
  FakeCaptureWindows::WindowState state;
};

Driver gDrivers[kMaxCaptureDriverIndex + 1];
Window gWindows[FakeCaptureWindows::kMaxWindows];
bool gFailCreate = false;
const CaptureWindowBackend* gPrevious = nullptr;
bool gInstalled = false;

// Compares the handle with slot addresses without dereferencing it, so a null, foreign or
// destroyed handle gives null. Slots are reused, so an old handle names a window again once Create
// takes the same slot.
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
  // Resetting the slot puts driver back to -1, which also frees the driver for another window.
  if (Window* w = From(handle)) *w = Window{};
}

// Fails for a window that already has a driver, so Disconnect has to come first, and for a driver
// that another window holds.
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
  // The callback goes with the driver, so a later connection starts without one; the preview rate,
  // placement and abort count stay.
  w->driver = -1;
  w->callback = nullptr;
  w->context = nullptr;
  w->state.previewing = false;
  return true;
}

uint32_t FormatSize(CaptureWindow handle) {
  const Driver* d = Connected(handle);
  return d != nullptr && !d->hidden ? static_cast<uint32_t>(d->format.size()) : 0;
}

bool GetFormat(CaptureWindow handle, void* format, uint32_t size) {
  const Driver* d = Connected(handle);
  if (d == nullptr || d->hidden || d->format.empty()) return false;
  // Copies the smaller of the two sizes: with 40 bytes asked for and a format of 1064, the first
  // 40 arrive and the call succeeds.
  std::memcpy(format, d->format.data(), size < d->format.size() ? size : d->format.size());
  return true;
}

bool SetFormat(CaptureWindow handle, const void* format, uint32_t size) {
  Driver* d = Connected(handle);
  if (d == nullptr) return false;
  // Counted before the filter decides, so refused formats show up in FormatRequests too.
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
  // An empty frame fails even with a callback set, while a set frame succeeds even without a
  // callback.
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

bool Alive(CaptureWindow handle) { return From(handle) != nullptr; }

bool PreviewRate(CaptureWindow handle, uint32_t milliseconds) {
  Window* w = From(handle);
  if (w == nullptr || w->driver < 0) return false;
  w->state.previewRate = milliseconds;
  return true;
}

bool Preview(CaptureWindow handle, bool on) {
  Window* w = From(handle);
  if (w == nullptr || w->driver < 0) return false;
  w->state.previewing = on;
  return true;
}

bool Abort(CaptureWindow handle) {
  Window* w = From(handle);
  if (w == nullptr || w->driver < 0) return false;
  ++w->state.aborts;
  return true;
}

bool Caps(CaptureWindow handle, CaptureDriverCaps* caps) {
  const Driver* d = Connected(handle);
  if (d == nullptr) return false;
  *caps = d->caps;
  return true;
}

int32_t Field32(const std::vector<uint8_t>& bytes, std::size_t offset) {
  // Reads four bytes, lowest first, and gives 0 if they run past the end: 40 01 00 00 in hex reads
  // as 0x140, or 320.
  if (bytes.size() < offset + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// The picture's size from the format's header (width at byte 4, height at 8).
bool ImageSize(CaptureWindow handle, int32_t* width, int32_t* height) {
  const Driver* d = Connected(handle);
  // 12 bytes are the least that hold both fields, the second ending at offset 8 + 4.
  if (d == nullptr || d->hidden || d->format.size() < 12) return false;
  *width = Field32(d->format, 4);
  // A negative height marks a top-down picture in a Windows bitmap header, so -240 is reported as
  // 240.
  const int32_t h = Field32(d->format, 8);
  *height = h < 0 ? -h : h;
  return true;
}

bool DriverDialog(CaptureWindow handle, CaptureDriverDialog dialog) {
  Driver* d = Connected(handle);
  if (d == nullptr) return false;
  const bool has = dialog == CaptureDriverDialog::Format   ? d->caps.hasFormatDialog
                   : dialog == CaptureDriverDialog::Source ? d->caps.hasSourceDialog
                                                           : d->caps.hasDisplayDialog;
  if (!has) return false;
  ++d->dialogsShown[static_cast<int>(dialog)];
  // The choice replaces the format directly: the filter is not asked and requests does not rise.
  if (dialog == CaptureDriverDialog::Format && !d->formatChoice.empty()) d->format = d->formatChoice;
  return true;
}

// Showing and placing need a window but no driver, unlike the preview calls.
bool Show(CaptureWindow handle, bool shown) {
  Window* w = From(handle);
  if (w == nullptr) return false;
  w->state.shown = shown;
  return true;
}

bool Place(CaptureWindow handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  Window* w = From(handle);
  if (w == nullptr) return false;
  w->state.x = x;
  w->state.y = y;
  w->state.width = width;
  w->state.height = height;
  return true;
}

const CaptureWindowBackend kFakeCaptureWindows = {
    .name = "headless",
    .create = Create,
    .destroy = Destroy,
    .connect = Connect,
    .disconnect = Disconnect,
    .formatSize = FormatSize,
    .getFormat = GetFormat,
    .setFormat = SetFormat,
    .setFrameCallback = SetFrameCallback,
    .grabFrame = GrabFrame,
    .exists = Exists,
    .makesWindows = true,
    .alive = Alive,
    .setPreviewRate = PreviewRate,
    .setPreview = Preview,
    .abort = Abort,
    .driverCaps = Caps,
    .imageSize = ImageSize,
    .driverDialog = DriverDialog,
    .show = Show,
    .place = Place,
};

// Null for an index outside the table, which the test calls below turn into doing nothing or an
// empty answer.
Driver* At(unsigned index) { return index <= kMaxCaptureDriverIndex ? &gDrivers[index] : nullptr; }

}  // namespace

void FakeCaptureWindows::Install() {
  // Runs on a repeated Install too, so a test starts from empty tables even if the fake is still
  // in place.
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
    // Filter, frame, caps and counts already set for this index are kept.
    d->present = true;
    const auto* bytes = static_cast<const uint8_t*>(format);
    d->format.assign(bytes, bytes + size);
  }
}

void FakeCaptureWindows::RemoveDriver(unsigned index) {
  // A window still connected keeps its index and from then on meets an empty entry, with no format
  // and no frame.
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

void FakeCaptureWindows::SetDriverCaps(unsigned index, const CaptureDriverCaps& caps) {
  if (Driver* d = At(index)) d->caps = caps;
}

void FakeCaptureWindows::SetFormatDialogChoice(unsigned index, const void* format, uint32_t size) {
  if (Driver* d = At(index)) {
    const auto* bytes = static_cast<const uint8_t*>(format);
    d->formatChoice.assign(bytes, bytes + size);
  }
}

int FakeCaptureWindows::DriverDialogsShown(unsigned index, CaptureDriverDialog dialog) {
  const Driver* d = At(index);
  return d != nullptr ? d->dialogsShown[static_cast<int>(dialog)] : 0;
}

namespace {
Window* WindowOnDriver(unsigned index) {
  // Connect lets one window hold a driver, so the first match is the sole one.
  for (Window& w : gWindows) {
    if (w.used && w.driver == static_cast<int>(index)) return &w;
  }
  return nullptr;
}
}  // namespace

int FakeCaptureWindows::DeliverPreviewFrames(unsigned index, int count) {
  Window* w = WindowOnDriver(index);
  // Needs a connected window with preview on and a callback set; otherwise no frame is handed
  // over.
  if (w == nullptr || !w->state.previewing || w->callback == nullptr) return 0;
  const Driver& d = gDrivers[index];
  static const uint8_t kNoPixels[4] = {};
  for (int i = 0; i < count; ++i) {
    if (d.frame.empty()) {
      // With no frame set the callback still runs, with size 0 and a pointer that is not null.
      w->callback(w->context, kNoPixels, 0);
    } else {
      w->callback(w->context, d.frame.data(), static_cast<uint32_t>(d.frame.size()));
    }
  }
  return count;
}

bool FakeCaptureWindows::WindowOf(unsigned index, WindowState* state) {
  const Window* w = WindowOnDriver(index);
  if (w == nullptr) return false;
  *state = w->state;
  return true;
}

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
