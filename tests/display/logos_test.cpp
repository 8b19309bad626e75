// The start logo and the end message, watched flip by flip.
#include <gtest/gtest.h>

#include <vector>

#include "diagnostics/pending_error.h"
#include "display/fullscreen.h"
#include "display_test_support.h"
#include "os/environment.h"

namespace {

using namespace displaytest;
using os::headless::HeadlessDisplay;

// What one flip showed at a few places.
struct Shown {
  // Raw 16-bit screen values, one per sprite position; 0 is black, which is also what a cleared
  // buffer gives.
  uint32_t title, animation, footer, message;
};

// Runs the logos on a 64 x 48 screen, small enough to work out every sprite position by hand, and
// records a sample at each flip. A test then checks both how many refreshes took place and what
// each one showed.
class LogosTest : public ScreenTest {
 protected:
  // The base set-up comes first because it installs the headless screen that the rest configures.
  // With a single mode on offer the display can only end up at 64 x 48 in 5-6-5, which the fixed
  // sample positions and Colour rely on.
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(title.Load(Self(), kTitle, 1, 1));          // 6 x 3
    ASSERT_TRUE(animation.Load(Self(), kAnimation, 4, 8));  // 32 frames of 2 x 2
    ASSERT_TRUE(footer.Load(Self(), kFooter, 1, 1));        // 6 x 2
    ASSERT_TRUE(messages.Load(Self(), kMessages, 1, 15));   // 15 frames of 4 x 2
    const os::DisplayPixelFormat f = FormatOf(PF_RGB565);
    HeadlessDisplay::SetDesktop(64, 48, f);
    const os::DisplayModeInfo mode = HeadlessDisplay::Mode(64, 48, f);
    HeadlessDisplay::SetModes(&mode, 1);
    HeadlessDisplay::SetFlipObserver(Observe, this);
  }
  DisplayPtr Make() { return DisplayPtr(CFullscreen::Create(Self(), 64, 48, 32, 24, nullptr, 0, 0)); }
  // Called for each flip with the fixture as context, and reads the buffer that has just become
  // visible. Each sample lies one pixel in from the sprite's left edge, on its top row.
  static void Observe(void* context) {
    // The 64 x 48 screen: the animation at ((64 - 2) / 2 - 5, (48 - 2) / 2)
    // = (26, 23), the title at (29, 20), the footer at (29, 25), a message
    // at (30, 23).
    const uint8_t* v = HeadlessDisplay::VisibleBuffer();
    static_cast<LogosTest*>(context)->shown.push_back(
        Shown{PixelOf(v, 30, 20), PixelOf(v, 27, 23), PixelOf(v, 30, 25), PixelOf(v, 31, 23)});
  }
  static uint32_t Colour(uint32_t index) { return To565(FixtureColour(index)); }

  CSprite title, animation, footer, messages;
  // One entry per flip, in order. Tests empty it to count only the flips of the step that follows.
  std::vector<Shown> shown;
};

TEST_F(LogosTest, TheStartLogoPlaysEachAnimationFrameForThreeRefreshes) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(&title, &animation, &footer, &messages));
  EXPECT_TRUE(display->IsLogoPending());
  // The animation has 4 x 8 = 32 frames, each held for 3 refreshes, which makes 96.
  ASSERT_EQ(shown.size(), 2u + 96u);  // both buffers cleared, then 96 steps
  // The title and footer are centred by (64 - 6) / 2 = 29. Vertically the three touch: the title
  // covers rows 20 to 22, the animation 23 and 24, and the footer starts at 25.
  EXPECT_EQ(animation.GetX(), 26);
  EXPECT_EQ(animation.GetY(), 23);
  EXPECT_EQ(title.GetX(), 29);
  EXPECT_EQ(title.GetY(), 20);
  EXPECT_EQ(footer.GetX(), 29);
  EXPECT_EQ(footer.GetY(), 25);
  for (uint32_t i = 0; i < 96; ++i) {
    const Shown& s = shown[2 + i];
    // Integer division holds each frame for three steps: steps 0 to 2 give frame 0, and step 95
    // gives frame 31.
    EXPECT_EQ(s.animation, Colour(100 + i / 3)) << i;
    EXPECT_EQ(s.title, Colour(50)) << i;  // its only frame throughout
    EXPECT_EQ(s.footer, Colour(60)) << i;
  }
  EXPECT_EQ(animation.frame, 31u);
  EXPECT_EQ(title.frame, 0u);
  // The first camera frame clears both buffers before it is drawn.
  TestFrame frame(PF_RGB565, 32, 24);
  shown.clear();
  display->Receive(&frame.frame);
  EXPECT_FALSE(display->IsLogoPending());
  // Two flips come from clearing both buffers and the third shows the camera frame. Clearing only
  // one would let the logo reappear on a later flip.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].animation, 0u);
}

TEST_F(LogosTest, WithHVDoNotShowInitLogoTheBuffersAreClearedAndNoLogoShown) {
  ASSERT_TRUE(os::PutEnvironment("HVDoNotShowInitLogo=TRUE"));
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(&title, &animation, &footer, &messages));
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_TRUE(display->IsLogoPending());  // set all the same
  TestFrame frame(PF_RGB565, 32, 24);
  display->Receive(&frame.frame);
  // Two clears while opening, two more because the logo still counts as pending, and one flip for
  // the frame itself.
  EXPECT_EQ(shown.size(), 2u + 2u + 1u);
}

// A sprite whose bitmap failed to load is still an object, so the show runs with its usual timing
// and draws nothing. A null sprite pointer, as in the next test, skips the show altogether.
TEST_F(LogosTest, MissingLogoBitmapsStillRunTheFullShowOnBlack) {
  CSprite noTitle, noAnimation, noFooter;
  EXPECT_FALSE(noTitle.Load(Self(), 999, 1, 1));
  EXPECT_FALSE(noAnimation.Load(Self(), 999, 4, 8));
  EXPECT_FALSE(noFooter.Load(Self(), 999, 1, 1));
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(&noTitle, &noAnimation, &noFooter, nullptr));
  ASSERT_EQ(shown.size(), 2u + 96u);
  for (const Shown& s : shown) EXPECT_EQ(s.animation | s.title | s.footer, 0u);
}

TEST_F(LogosTest, NoLogoWithoutAllThreeSprites) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(&title, nullptr, &footer, &messages));
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_FALSE(display->IsLogoPending());
}

TEST_F(LogosTest, AFailureEndsTheShowEarly) {
  auto display = Make();
  // Lets 12 flips through, 2 for clearing and 10 for the show, and fails the thirteenth. Opening
  // still succeeds, and the logo stays pending so that the partial picture is cleared before the
  // first camera frame.
  HeadlessDisplay::FailAfter(HeadlessDisplay::kFlip, 2 + 10);  // the eleventh step's flip
  EXPECT_TRUE(display->OpenDisplay(&title, &animation, &footer, nullptr));
  EXPECT_EQ(shown.size(), 2u + 10u);
  EXPECT_TRUE(display->IsLogoPending());
  HeadlessDisplay::FailNext(HeadlessDisplay::kLock);
  EXPECT_FALSE(display->ShowStartLogo(&title, &animation, &footer));
  HeadlessDisplay::FailNext(HeadlessDisplay::kFlipStatus);
  EXPECT_FALSE(display->ShowEndLogo(&messages, 2));
}

// The detail picks the frame of the message sheet, limited to its last one, 14. A detail of -1
// becomes 65535 as an unsigned 16-bit number, so it also ends at 14 and not at frame 0. Without an
// error, frame 0 is shown for 50 refreshes instead of 180.
TEST_F(LogosTest, TheEndMessageFollowsThePendingError) {
  struct Case {
    int32_t code, detail;
    std::size_t refreshes;
    uint32_t frame;
  } cases[] = {
      {CPendingError::kNone, 0, 50, 0},
      {7, 3, 180, 3},
      {20, 14, 180, 14},
      {27, 20, 180, 14},  // beyond the sheet: its last frame
      {5, -1, 180, 14},   // taken as 16 bits: 65535
  };
  for (const Case& c : cases) {
    auto display = Make();
    ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, &messages));
    // Set after opening and just before Stop, which reads the error, picks the message and then
    // empties the code.
    CPendingError::Instance().Set(c.code, c.detail);
    shown.clear();
    display->Stop();
    ASSERT_EQ(shown.size(), 2u + c.refreshes) << c.detail;  // both buffers cleared first
    for (std::size_t i = 2; i < shown.size(); ++i) EXPECT_EQ(shown[i].message, Colour(200 + c.frame)) << c.detail;
    EXPECT_EQ(messages.GetX(), 30);
    EXPECT_EQ(messages.GetY(), 23);
    EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kNone) << c.detail;
    EXPECT_EQ(CPendingError::Instance().GetDetail(), c.detail);  // Clear keeps the detail
  }
}

// Only the message is left out: the buffers are still cleared and the error is still taken.
TEST_F(LogosTest, WithHVDoNotShowTermLogoThereIsNoEndMessage) {
  ASSERT_TRUE(os::PutEnvironment("HVDoNotShowTermLogo=TRUE"));
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, &messages));
  CPendingError::Instance().Set(7, 3);
  shown.clear();
  display->Stop();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kNone);  // taken over all the same
}

TEST_F(LogosTest, ALogoSpriteIsDrawnOnABlackRectangle) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  uint8_t* back = HeadlessDisplay::BackBuffer();
  // Fills the back buffer with white so that the black rectangle under the sprite can be told from
  // untouched pixels. DrawLogoSprite does not flip, so the result is read through the same
  // pointer.
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x) WritePixel(back, x, y, 0xFFFF);
  title.SetPositionAndFrame(10, 10, 0);
  ASSERT_TRUE(display->DrawLogoSprite(&title));
  EXPECT_EQ(PixelOf(back, 10, 12), 0u);  // the title's transparent pixel: black beneath
  EXPECT_EQ(PixelOf(back, 11, 12), Colour(50));
  // The 6 x 3 title at (10, 10) covers columns 10 to 15 and rows 10 to 12, so column 16 and row 13
  // are the first pixels outside it.
  EXPECT_EQ(PixelOf(back, 16, 12), 0xFFFFu);  // beside the rectangle
  EXPECT_EQ(PixelOf(back, 10, 13), 0xFFFFu);
}

}  // namespace
