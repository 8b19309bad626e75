// The preview picture in the host's window.
#include <gtest/gtest.h>

#include "display/preview_picture.h"
#include "display_test_support.h"

namespace {

using namespace displaytest;
using os::headless::HeadlessWindows;

// The fixture's four frames: red, green, blue, yellow.
constexpr uint32_t kFrames[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// Stops at the first pixel that differs, so one stray pixel at an edge is enough to fail. Callers
// pass the window's own size; a smaller one would leave the rest unchecked.
bool Filled(HWND window, uint32_t width, uint32_t height, uint32_t rgb) {
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (HeadlessWindows::Pixel(window, x, y) != rgb) return false;
  return true;
}

using PreviewTest = ScreenTest;

TEST_F(PreviewTest, SuccessiveFramesFillTheWindowWhateverItsSize) {
  // Each frame is 2 x 2 pixels of one colour, so at any stretch the window must be uniform; a
  // second colour would mean a neighbouring frame leaked in or part was left unpainted.
  const struct { uint32_t width, height; } sizes[] = {{153, 114}, {40, 30}, {7, 300}, {1, 1}, {2, 2}, {333, 3}};
  for (const auto& size : sizes) {
    const HWND window = HeadlessWindows::CreateHostWindow(size.width, size.height, 50, 60);
    ASSERT_NE(window, nullptr);
    CPreviewPicture preview(window, Self(), kPreview, 2, 2, 4, 1);
    ASSERT_TRUE(preview.HasBitmap());
    // Nine calls go round the four frames twice and begin again: calls 0, 4 and 8 are red. The
    // counter still reads 9, as it is not reduced to the frame number.
    for (uint32_t call = 0; call < 9; ++call) {
      preview.DrawNextFrame();
      EXPECT_TRUE(Filled(window, size.width, size.height, kFrames[call % 4]))
          << size.width << "x" << size.height << " call " << call;
    }
    EXPECT_EQ(preview.GetCounter(), 9);
  }
}

TEST_F(PreviewTest, TheCounterWrapsAt65536) {
  const HWND window = HeadlessWindows::CreateHostWindow(4, 4);
  CPreviewPicture preview(window, Self(), kPreview, 2, 2, 4, 1);
  // A frame is drawn before the counter advances, so the last of these 65538 calls draws frame 1,
  // green, and leaves 2. The blue checked below can therefore only come from DrawFrame.
  for (uint32_t i = 0; i < 65536 + 2; ++i) preview.DrawNextFrame();
  EXPECT_EQ(preview.GetCounter(), 2);
  preview.DrawFrame();  // DrawFrame alone does not advance
  EXPECT_EQ(preview.GetCounter(), 2);
  EXPECT_TRUE(Filled(window, 4, 4, kFrames[2]));
}

TEST_F(PreviewTest, WithoutABitmapOrAContextNothingIsDrawnButTheCounterAdvances) {
  const HWND window = HeadlessWindows::CreateHostWindow(8, 8);
  // None of the frames has this colour, so the check after the last block catches drawing by any
  // of the pictures.
  HeadlessWindows::Fill(window, 0x123456);
  {
    CPreviewPicture missing(window, Self(), 999, 2, 2, 4, 1);
    EXPECT_FALSE(missing.HasBitmap());
    missing.DrawNextFrame();
    EXPECT_EQ(missing.GetCounter(), 1);
  }
  {
    CPreviewPicture fourBit(window, Self(), kFourBit, 2, 2, 2, 1);
    EXPECT_FALSE(fourBit.HasBitmap());
  }
  {
    CPreviewPicture noGrid(window, Self(), kPreview, 2, 2, 0, 1);
    noGrid.DrawNextFrame();  // no frame to show: nothing, and no division by zero
    EXPECT_EQ(noGrid.GetCounter(), 1);
  }
  {
    CPreviewPicture preview(window, Self(), kPreview, 2, 2, 4, 1);
    HeadlessWindows::SetContextsAvailable(false);
    preview.DrawNextFrame();
    EXPECT_EQ(preview.GetCounter(), 1);
    // Contexts must be back before the next block, or its picture would draw nothing for the wrong
    // reason.
    HeadlessWindows::SetContextsAvailable(true);
  }
  {
    CPreviewPicture gone(reinterpret_cast<HWND>(uintptr_t{0x1234}), Self(), kPreview, 2, 2, 4, 1);
    gone.DrawNextFrame();  // not a window: refused, nothing touched
  }
  EXPECT_TRUE(Filled(window, 8, 8, 0x123456));
  EXPECT_EQ(HeadlessWindows::StretchCount(), 0u);
}

TEST_F(PreviewTest, TheBitmapIsReleasedWithThePicture) {
  const HWND window = HeadlessWindows::CreateHostWindow(8, 8);
  {
    CPreviewPicture preview(window, Self(), kPreview, 2, 2, 4, 1);
    // The bitmap is there from construction, before anything is drawn.
    EXPECT_EQ(HeadlessWindows::BitmapCount(), 1u);
  }
  EXPECT_EQ(HeadlessWindows::BitmapCount(), 0u);
}

}  // namespace
