// What the display tests share: the fixture resources, a test base that
// puts the headless screen, a fake clock and a private time-to-exit flag in
// place, frames, and pixel readers for the headless buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/fullscreen.h"
#include "os/display.h"
#include "os/headless/headless_display.h"
#include "os/headless/headless_windows.h"
#include "os/owner.h"
#include "pipeline/pixel_format.h"
#include "pipeline/video_frame.h"

namespace displaytest {

// Resources of the test program (fixtures/display_fixtures.rc).
enum FixtureId : uint32_t {
  kSheet16x8 = 201,  // 4 x 2 frames of 4 x 4, frame f = index f + 1, key 0
  kOdd9x5 = 202,     // 16 colours, key 5
  kGlyphs = 203,     // 10 x 4 glyphs of 8 x 8, glyph g = index g + 1
  kTitle = 204,      // 6 x 3, index 50
  kAnimation = 205,  // 8 x 16 as 4 x 8 frames of 2 x 2, frame f = index 100 + f
  kFooter = 206,     // 6 x 2, index 60
  kMessages = 207,   // 4 x 30 as 1 x 15 frames of 4 x 2, frame k = index 200 + k
  kPreview = 208,    // 8 x 2 as 4 x 1 frames of 2 x 2: red, green, blue, yellow
  kFourBit = 209,    // 4 bits per pixel
  kShared = 210,     // 4 x 1 here, 16 x 8 in the fixture module
  kClick = 301,      // a WAVE
};

// The fixtures' colour table (make_fixtures.py, palette_of).
struct Rgb {
  uint8_t r, g, b;
};
Rgb FixtureColour(uint32_t index);
uint16_t To555(Rgb c);
uint16_t To565(Rgb c);

// The program's own module handle.
HINSTANCE Self();
// A file beside the test program.
std::string BesideProgram(const std::string& name);

// A camera frame that owns its buffers.
struct TestFrame {
  TestFrame(PixelFormatType format, int32_t width, int32_t height);
  void FillPixels(uint8_t value);
  void SetMotion(bool motion);  // the whole mask 0xFF, or 0
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> intensity;
  VideoFrame frame;
};

// Reads one pixel (2 or 3 bytes, little-endian) of a headless buffer.
uint32_t PixelOf(const uint8_t* buffer, uint32_t x, uint32_t y);
void WritePixel(uint8_t* buffer, uint32_t x, uint32_t y, uint32_t value);
// A screen pixel for a fixture colour in the display's form.
uint32_t ScreenValue(PixelFormatType form, Rgb c);
// True when every pixel of the rectangle of the buffer has `value`.
bool RectIs(const uint8_t* buffer, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t value);

// Closes an open display before deleting it.
struct CloseAndDelete {
  void operator()(gsl::owner<CFullscreen*> display) const;
};
using DisplayPtr = std::unique_ptr<CFullscreen, CloseAndDelete>;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A desktop and a single mode of width x height in `form` (2, 3 or 6),
  // and a display asking for that size with a camera window of
  // videoWidth x videoHeight, opened with no logos.
  DisplayPtr OpenDisplay(PixelFormatType form, uint32_t width = 160, uint32_t height = 120, uint32_t videoWidth = 64,
                         uint32_t videoHeight = 48, CBenchmark* benchmark = nullptr, int32_t sleepEnabled = 0,
                         uint16_t sleepMinutes = 0);
  // Dispatches every waiting message as the host does.
  void Pump();

  int32_t exitFlag = 0;
};

os::DisplayPixelFormat FormatOf(PixelFormatType form);

}  // namespace displaytest
