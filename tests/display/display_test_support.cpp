/*
 * Gives the display tests a headless screen, a fake clock, known colours and access to single
 * pixels. SetUp selects and resets the headless screen first; OpenDisplay then offers it a single
 * mode and opens a display on it. PixelOf, WritePixel and RectIs find their addresses from the
 * pitch and pixel size the screen has at that moment, so they only suit buffers of the current
 * mode. Screen, clock and exit flag are shared between tests, so TearDown resets them after the
 * display is closed.
 */
#include "display_test_support.h"

#include <cstring>

#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/window.h"
#include "run/time_to_exit.h"

// The test program lends its screen to the modules it loads.
HV_DEFINE_HOST_SCREEN()

namespace displaytest {

using os::headless::HeadlessDisplay;
using os::headless::HeadlessWindows;

// Index 0 is black and the others are spread by modular steps: index 1 gives (37, 131, 231).
Rgb FixtureColour(uint32_t i) {
  if (i == 0) return {0, 0, 0};
  return {static_cast<uint8_t>((i * 37) % 256), static_cast<uint8_t>((i * 91 + 40) % 256),
          static_cast<uint8_t>((i * 151 + 80) % 256)};
}
uint16_t To555(Rgb c) { return static_cast<uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); }
// The low bits of each part are dropped: (37, 131, 231) becomes 4, 32 and 28, packed as 0x241C.
uint16_t To565(Rgb c) { return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }

HINSTANCE Self() { return os::ThisModule(); }

std::string BesideProgram(const std::string& name) {
  char path[1024];
  const std::size_t n = os::ModuleFilePath(Self(), path, sizeof path);
  std::string p(path, n);
  const std::size_t slash = p.find_last_of("/\\");
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the result is the bare
  // name.
  return p.substr(0, slash + 1) + name;
}

TestFrame::TestFrame(PixelFormatType format, int32_t width, int32_t height)
    : pixels(BytesForPixels(static_cast<uint32_t>(width * height), GetBitsPerPixel(format))),
      intensity(static_cast<std::size_t>(width * height)) {
  // The frame only points into the two vectors, which must keep their storage for as long as it is
  // used.
  frame = VideoFrame{1, format, width, height, pixels.data(), intensity.data()};
}
void TestFrame::FillPixels(uint8_t value) { std::memset(pixels.data(), value, pixels.size()); }
void TestFrame::SetMotion(bool motion) { std::memset(intensity.data(), motion ? 0xFF : 0, intensity.size()); }

uint32_t PixelOf(const uint8_t* buffer, uint32_t x, uint32_t y) {
  const uint32_t bpp = HeadlessDisplay::BytesPerPixel();
  const uint8_t* p = buffer + static_cast<std::size_t>(y) * HeadlessDisplay::Pitch() + static_cast<size_t>(x) * bpp;
  uint32_t v = 0;
  // The lowest byte comes first. At 4 bytes a pixel the unused top byte is part of the value too.
  for (uint32_t i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void WritePixel(uint8_t* buffer, uint32_t x, uint32_t y, uint32_t value) {
  const uint32_t bpp = HeadlessDisplay::BytesPerPixel();
  uint8_t* p = buffer + static_cast<std::size_t>(y) * HeadlessDisplay::Pitch() + static_cast<size_t>(x) * bpp;
  for (uint32_t i = 0; i < bpp; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ScreenValue(PixelFormatType form, Rgb c) {
  switch (form) {
    case PF_RGB555:
      return To555(c);
    case PF_RGB565:
      return To565(c);
    default:
      return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
  }
}

bool RectIs(const uint8_t* buffer, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t value) {
  for (uint32_t j = y; j < y + h; ++j) {
    for (uint32_t i = x; i < x + w; ++i) {
      if (PixelOf(buffer, i, j) != value) return false;
    }
  }
  return true;
}

void CloseAndDelete::operator()(gsl::owner<CFullscreen*> display) const {
  if (display == nullptr) return;
  // Close has to come before delete, so a DisplayPtr shuts its display down however the test ends.
  display->Close();
  delete display;
}

os::DisplayPixelFormat FormatOf(PixelFormatType form) {
  switch (form) {
    case PF_RGB555:
      return HeadlessDisplay::Format555();
    case PF_RGB565:
      return HeadlessDisplay::Format565();
    case PF_RGB24:
      return HeadlessDisplay::FormatRGB24();
    case PF_RGB32:
      return HeadlessDisplay::FormatRGB32();
    default:
      return HeadlessDisplay::FormatPalette8();
  }
}

void ScreenTest::SetUp() {
  ASSERT_TRUE(os::SelectScreen("headless"));
  HeadlessDisplay::Reset();
  HeadlessWindows::Reset();
  os::headless::FakeClock::Install();
  os::headless::FakeClock::SetMilliseconds(1000);
  os::headless::FakeClock::SetCalendarSeconds(1'000'000);
  BindTimeToExit(&exitFlag);
  // An error left pending by an earlier test must not leak into this one.
  CPendingError::Instance().Set(CPendingError::kNone, 0);
  os::PutEnvironment("HVDoNotShowInitLogo=");
  os::PutEnvironment("HVDoNotShowTermLogo=");
}

void ScreenTest::TearDown() {
  os::PutEnvironment("HVDoNotShowInitLogo=");
  os::PutEnvironment("HVDoNotShowTermLogo=");
  BindTimeToExit(nullptr);
  os::headless::FakeClock::Uninstall();
  // The guards are checked before Reset, while they still tell what this test wrote.
  EXPECT_TRUE(HeadlessDisplay::GuardsIntact());
  HeadlessDisplay::Reset();
  HeadlessWindows::Reset();
}

DisplayPtr ScreenTest::OpenDisplay(PixelFormatType form, uint32_t width, uint32_t height, uint32_t videoWidth,
                                   uint32_t videoHeight, CBenchmark* benchmark, int32_t sleepEnabled,
                                   uint16_t sleepMinutes) {
  const os::DisplayPixelFormat f = FormatOf(form);
  HeadlessDisplay::SetDesktop(width, height, f);
  // The only mode on offer matches the desktop, so the display can't settle on another size or
  // format.
  const os::DisplayModeInfo mode = HeadlessDisplay::Mode(width, height, f);
  HeadlessDisplay::SetModes(&mode, 1);
  DisplayPtr display(
      CFullscreen::Create(Self(), width, height, videoWidth, videoHeight, benchmark, sleepEnabled, sleepMinutes));
  EXPECT_NE(display, nullptr);
  if (display != nullptr) {
    EXPECT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(display->GetScreenFormat(), form);
  }
  return display;
}

void ScreenTest::Pump() {
  const os::WindowBackend& w = os::Windows();
  os::WindowMessage m;
  // Peeking first keeps getMessage from waiting on an empty queue. A result of 0 or below, a quit
  // message or an error, is dropped without being dispatched, and the loop goes on.
  while (w.peekMessage()) {
    if (w.getMessage(&m) <= 0) continue;
    w.translateMessage(m);
    w.dispatchMessage(m);
  }
}

}  // namespace displaytest
