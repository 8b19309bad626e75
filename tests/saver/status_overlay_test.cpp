// The status overlay: the no-camera message of the localization library,
// centred in the camera window while the null device stands in.
#include <gtest/gtest.h>

#include "display/fullscreen.h"
#include "run/benchmark.h"
#include "saver/status_overlay.h"
#include "video/video_source.h"

namespace {

// Feeds frames to a CStatusOverlay while a fake source answers whether there is a camera. The
// message is created on the first frame without one, sits in the display's slot 0, and is hidden
// for good once a camera is found.
VideoSettings gSettings;

class FakeSource : public CVideoSource {
 public:
  FakeSource() : CVideoSource(30, nullptr, &gSettings, Resolution{320, 240}, PF_RGB565) {}
  int HasCamera() override {
    // Counts the questions, which shows when the overlay stops asking.
    ++asked;
    return camera;
  }
  int camera = 0;
  int asked = 0;
};

class StatusOverlay : public testing::Test {
 protected:
  void SetUp() override { display.SetVideoPosition(160, 152); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      overlay.Receive(&frame);
      overlay.Run();
    }
  }
  // The order matters: the display takes the benchmark's address, and the overlay those of the
  // source and the display.
  CBenchmark benchmark;
  CFullscreen display{nullptr, 640, 480, 320, 240, &benchmark, 0, 5};
  FakeSource source;
  CStatusOverlay overlay{&source, &display};
  VideoFrame frame{1, PF_RGB565, 320, 240, nullptr, nullptr};
};

TEST_F(StatusOverlay, WithACameraNothingIsShownAndTheSourceIsAskedOnce) {
  source.camera = 1;
  Frames(5);
  EXPECT_EQ(source.asked, 1);
  EXPECT_EQ(overlay.message, nullptr);
  EXPECT_EQ(display.GetSlot(0).sprite, nullptr);
}

TEST_F(StatusOverlay, ShownWithoutACameraAndHiddenOnceOneIsFound) {
  Frames(1);
  ASSERT_NE(overlay.message, nullptr);
  CSprite& message = overlay.message->sprite;
  EXPECT_EQ(display.GetSlot(0).sprite, &message);
  ASSERT_TRUE(message.IsVisible()) << "bitmap 136 of the localization library";
  // Centred in the camera window.
  EXPECT_EQ(message.GetX(), static_cast<int32_t>(160 + ((320 - message.GetFrameWidth()) >> 1)));
  // For example, a message 100 high gives 152 + (140 >> 1) = 222.
  EXPECT_EQ(message.GetY(), static_cast<int32_t>(152 + ((240 - message.GetFrameHeight()) >> 1)));
  // The sizes are unsigned, so a larger message would make the subtractions above wrap around.
  EXPECT_LE(message.GetFrameWidth(), 320u);
  EXPECT_LE(message.GetFrameHeight(), 240u);
  const CStatusMessage* created = overlay.message.get();
  Frames(10);
  EXPECT_EQ(overlay.message.get(), created);  // created once
  EXPECT_TRUE(message.IsVisible());
  source.camera = 1;
  Frames(1);
  EXPECT_FALSE(message.IsVisible());
  const int asked = source.asked;
  source.camera = 0;  // a camera lost later does not bring it back
  Frames(10);
  EXPECT_EQ(source.asked, asked);
  EXPECT_FALSE(message.IsVisible());
}

}  // namespace
