// Golden pictures: composed frames and the start logo, compared byte for
// byte with the PNG files in tests/display/golden/. After a deliberate
// change of what is drawn, a developer regenerates them with
//   HV_UPDATE_GOLDEN=1 build/<dir>/bin/display_tests --gtest_filter='Golden*'
// and looks at the new pictures before committing them. A mismatch leaves
// the picture that was shown beside the test program (<name>.actual.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/fullscreen.h"
#include "display_test_support.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/headless/png_io.h"
#include "run/benchmark.h"

namespace {

using namespace displaytest;
using os::headless::FakeClock;
using os::headless::HeadlessDisplay;

class GoldenTest : public ScreenTest {
 protected:
  // Compares the visible buffer with golden/<name>.png (or rewrites it).
  void ExpectGolden(const std::string& name) {
    const std::string golden = std::string(HV_GOLDEN_DIR) + "/" + name + ".png";
    if (os::HasEnvironment("HV_UPDATE_GOLDEN")) {
      ASSERT_TRUE(HeadlessDisplay::SaveVisiblePng(golden.c_str())) << golden;
      return;
    }
    std::vector<uint8_t> shown, expected;
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    ASSERT_TRUE(HeadlessDisplay::VisibleRgb(&shown, &w, &h));
    ASSERT_TRUE(os::headless::ReadPngRgb(golden.c_str(), &expected, &gw, &gh)) << golden;
    EXPECT_EQ(w, gw);
    EXPECT_EQ(h, gh);
    const bool same = shown == expected;
    EXPECT_TRUE(same) << name << " differs from " << golden;
    if (!same) HeadlessDisplay::SaveVisiblePng(BesideProgram(name + ".actual.png").c_str());
  }

  // A 96 x 72 screen with a 48 x 36 camera window at (24, 18), a camera
  // picture of stripes, "FPS 42", and sprites beside, over and across the
  // camera window, one partly off the screen.
  void ComposeScene(PixelFormatType form, const std::string& name) {
    CBenchmark benchmark;
    FakeClock::SetMilliseconds(1000);
    benchmark.SetKind(CBenchmark::kFiveSeconds);
    benchmark.CountFrame();
    for (int i = 0; i < 209; ++i) benchmark.CountFrame();
    FakeClock::AdvanceMilliseconds(5001);
    benchmark.CountFrame();  // 210 pictures in five seconds: 42

    DisplayPtr display = OpenDisplay(form, 96, 72, 48, 36, &benchmark);
    ASSERT_NE(display, nullptr);
    CSprite glyphs;
    ASSERT_TRUE(glyphs.Load(Self(), kGlyphs, 10, 4));
    display->SetGlyphSprite(&glyphs);
    std::unique_ptr<CSprite> sprites[5];
    const struct {
      int32_t x, y;
      uint32_t frame;
    } places[5] = {{4, 40, 0}, {20, 16, 5}, {40, 30, 2}, {60, 50, 7}, {93, 69, 3}};
    for (int i = 0; i < 5; ++i) {
      sprites[i] = std::make_unique<CSprite>();
      ASSERT_TRUE(sprites[i]->Load(Self(), kSheet16x8, 4, 2));
      sprites[i]->SetPositionAndFrame(places[i].x, places[i].y, places[i].frame);
      sprites[i]->visible = 1;
      ASSERT_TRUE(display->AddSprite(sprites[i].get()));
    }
    TestFrame camera(form, 48, 36);
    for (std::size_t i = 0; i < camera.pixels.size(); ++i) camera.pixels[i] = static_cast<uint8_t>((i / 7) * 29);
    ASSERT_TRUE(display->Process(&camera.frame));
    sprites[2]->SetPositionAndFrame(44, 32, 6);  // one moves: its old place is redrawn by the camera
    ASSERT_TRUE(display->Process(&camera.frame));
    ASSERT_TRUE(display->Process(&camera.frame));
    ExpectGolden(name);
    display.reset();
  }
};

TEST_F(GoldenTest, Composed555) { ComposeScene(PF_RGB555, "compose_555"); }

TEST_F(GoldenTest, Composed565) { ComposeScene(PF_RGB565, "compose_565"); }

TEST_F(GoldenTest, ComposedRGB24) { ComposeScene(PF_RGB24, "compose_rgb24"); }

TEST_F(GoldenTest, StartLogo) {
  CSprite title, animation, footer;
  ASSERT_TRUE(title.Load(Self(), kTitle, 1, 1));
  ASSERT_TRUE(animation.Load(Self(), kAnimation, 4, 8));
  ASSERT_TRUE(footer.Load(Self(), kFooter, 1, 1));
  const os::DisplayPixelFormat f = FormatOf(PF_RGB565);
  HeadlessDisplay::SetDesktop(64, 48, f);
  const os::DisplayModeInfo mode = HeadlessDisplay::Mode(64, 48, f);
  HeadlessDisplay::SetModes(&mode, 1);
  DisplayPtr display(CFullscreen::Create(Self(), 64, 48, 32, 24, nullptr, 0, 0));
  ASSERT_TRUE(display->OpenDisplay(&title, &animation, &footer, nullptr));
  ExpectGolden("start_logo");  // the last step: the animation's frame 31
}

}  // namespace

namespace {

// What a snapshot saves reads back as the picture that was shown, in every
// build (libpng natively, the uncompressed writer and reader elsewhere).
TEST_F(GoldenTest, ASnapshotReadsBackAsThePictureShown) {
  DisplayPtr display = OpenDisplay(PF_RGB555, 40, 30, 16, 12);
  ASSERT_NE(display, nullptr);
  TestFrame camera(PF_RGB555, 16, 12);
  for (std::size_t i = 0; i < camera.pixels.size(); ++i) camera.pixels[i] = static_cast<uint8_t>(i * 37);
  ASSERT_TRUE(display->Process(&camera.frame));
  const std::string path = BesideProgram("display_snapshot_test.png");
  ASSERT_TRUE(HeadlessDisplay::SaveVisiblePng(path.c_str()));
  std::vector<uint8_t> shown, saved;
  uint32_t w = 0, h = 0, sw = 0, sh = 0;
  ASSERT_TRUE(HeadlessDisplay::VisibleRgb(&shown, &w, &h));
  ASSERT_TRUE(os::headless::ReadPngRgb(path.c_str(), &saved, &sw, &sh));
  EXPECT_EQ(sw, 40u);
  EXPECT_EQ(sh, 30u);
  EXPECT_EQ(saved, shown);
  EXPECT_FALSE(os::headless::ReadPngRgb((path + ".missing").c_str(), &saved, &sw, &sh));
  std::remove(path.c_str());
}

}  // namespace
