// Composition: what each picture redraws, erases and copies, the
// frame-rate text, sleep mode, the draw list, and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "display/fullscreen.h"
#include "display/surface_drawing.h"
#include "display_test_support.h"
#include "os/headless/fake_clock.h"
#include "run/benchmark.h"

namespace {

using namespace displaytest;
using os::headless::FakeClock;
using os::headless::HeadlessDisplay;

// Black is what an untouched buffer holds and what an erase writes, so a check against it alone
// can't tell the two apart; the tests paint kMarker first where that matters.
constexpr uint32_t kBlack = 0;
constexpr uint32_t kMarker = 0xF81F;  // a colour no fixture uses
// Every byte of the camera picture is 0x11, so a 16-bit pixel reads 0x1111 whichever byte comes
// first, and an off-by-one byte in the copy shows only at the edges.
constexpr uint8_t kCameraByte = 0x11;
constexpr uint32_t kCamera565 = 0x1111;

// The sheet is cut 4 across and 2 down, giving frames 0 to 7 of 4 x 4 pixels each. The check is
// EXPECT because a fatal ASSERT can't be used in a function that returns a value. The caller keeps
// ownership; the draw list holds the bare pointer.
std::unique_ptr<CSprite> SheetSprite(int32_t x, int32_t y, uint32_t frame) {
  auto s = std::make_unique<CSprite>();
  EXPECT_TRUE(s->Load(Self(), kSheet16x8, 4, 2));
  s->SetPositionAndFrame(x, y, frame);
  s->visible = 1;
  return s;
}

// Call Visible() and Back() again after each picture instead of keeping the pointer, because a
// flip exchanges the two buffers. The const is cast away so that tests can paint markers into the
// picture on show.
uint8_t* Visible() { return const_cast<uint8_t*>(HeadlessDisplay::VisibleBuffer()); }
uint8_t* Back() { return HeadlessDisplay::BackBuffer(); }

// Nothing is clipped here: the rectangle must lie wholly on the screen, since WritePixel computes
// an address without checking it.
void FillRect(uint8_t* buffer, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t value) {
  for (uint32_t j = y; j < y + h; ++j)
    for (uint32_t i = x; i < x + w; ++i) WritePixel(buffer, i, j, value);
}

// A 160 x 120 screen in 5-6-5 with a 64 x 48 camera window at (48, 36).
class CompositionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    display = OpenDisplay(PF_RGB565);
    ASSERT_NE(display, nullptr);
    // The window is centred: (160 - 64) / 2 = 48 and (120 - 48) / 2 = 36. It therefore covers
    // columns 48 to 111 and rows 36 to 83, which the positions in the tests below rely on.
    EXPECT_EQ(display->GetVideoX(), 48);
    EXPECT_EQ(display->GetVideoY(), 36);
    camera.FillPixels(kCameraByte);
  }
  // The display has to close first, while the headless screen, the fake clock and the exit flag
  // that the base class takes down are still in place.
  void TearDown() override {
    display.reset();
    ScreenTest::TearDown();
  }
  // One picture; the composed buffer is then the visible one.
  void Picture() { ASSERT_TRUE(display->Process(&camera.frame)); }
  uint32_t Colour(uint32_t index) { return To565(FixtureColour(index)); }
  // The sheet's frame f (index f + 1; top-right pixel transparent) at (x, y)
  // in the visible buffer, over `under` where transparent.
  bool ShowsFrame(uint32_t x, uint32_t y, uint32_t f, uint32_t under) {
    for (uint32_t j = 0; j < 4; ++j)
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t expected = (i == 3 && j == 0) ? under : Colour(f + 1);
        if (PixelOf(Visible(), x + i, y + j) != expected) return false;
      }
    return true;
  }

  DisplayPtr display;
  TestFrame camera{PF_RGB565, 64, 48};
};

TEST_F(CompositionTest, AStillSpriteAwayFromTheCameraIsDrawnIntoEachBufferOnce) {
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  Picture();
  EXPECT_TRUE(ShowsFrame(4, 4, 0, kBlack));
  Picture();
  EXPECT_TRUE(ShowsFrame(4, 4, 0, kBlack));
  // Paint over it in both buffers: nothing draws it again.
  FillRect(Visible(), 4, 4, 4, 4, kMarker);
  FillRect(Back(), 4, 4, 4, 4, kMarker);
  for (int i = 0; i < 5; ++i) {
    Picture();
    EXPECT_TRUE(RectIs(Visible(), 4, 4, 4, 4, kMarker)) << i;
    // Process has already switched the page when it returns, so GetPage() names the next buffer to
    // compose and 1 minus it the one just shown. With the page at 1, drawn[0] is the record of the
    // picture on screen.
    EXPECT_FALSE(display->GetSlot(0).drawn[1 - display->GetPage()].changed) << i;
  }
}

TEST_F(CompositionTest, AMovedSpritesOldPlaceIsBlackedOutUnlessTheCameraCoversIt) {
  struct Case {
    const char* what;
    int32_t fromX, fromY, toX;
    // For the sprite at x = 46, columns 46 and 47 lie left of the window and turn black, while 48
    // and 49 are refilled by the camera: two black columns out of four.
    uint32_t blackColumns;  // of the old 4 x 4 rectangle, from its left
  } cases[] = {
      {"away from the camera", 4, 4, 20, 4},
      {"wholly inside the camera window", 60, 50, 70, 0},
      {"half over the camera window's left edge", 46, 40, 100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sprite = SheetSprite(c.fromX, c.fromY, 1);
    // The old display must be gone before the next one opens. Assigning straight to display would
    // run OpenDisplay first and close the old one only afterwards.
    DisplayPtr fresh = std::move(display);
    fresh.reset();
    display = OpenDisplay(PF_RGB565);
    ASSERT_TRUE(display->AddSprite(sprite.get()));
    // Two pictures put the sprite at its old place in both buffers, so that each of them has
    // something to erase after the move.
    Picture();
    Picture();
    sprite->SetPositionAndFrame(c.toX, c.fromY, 1);
    for (int p = 0; p < 2; ++p) {  // each buffer loses the sprite's old picture once
      Picture();
      for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
          const uint32_t expected = i < c.blackColumns ? kBlack : kCamera565;
          EXPECT_EQ(PixelOf(Visible(), c.fromX + i, c.fromY + j), expected) << p << " " << i << "," << j;
        }
      // The sprite's transparent top-right pixel must show what lies beneath the new place: the
      // camera when toX is within 48 to 111, black otherwise.
      EXPECT_TRUE(ShowsFrame(c.toX, c.fromY, 1, c.toX >= 48 && c.toX < 112 ? kCamera565 : kBlack));
    }
  }
}

TEST_F(CompositionTest, ASpriteOverTheCameraWindowIsRedrawnEveryPicture) {
  auto sprite = SheetSprite(46, 40, 2);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  // The sprite covers columns 46 to 49. Each picture copies the camera over 48 and 49 again, so a
  // sprite that never moves still has to be drawn every time, and its changed flag stays set.
  for (int i = 0; i < 6; ++i) {
    Picture();
    EXPECT_EQ(PixelOf(Visible(), 49, 41), Colour(3)) << i;   // inside the camera window
    EXPECT_EQ(PixelOf(Visible(), 50, 41), kCamera565) << i;  // beside it
    EXPECT_TRUE(display->GetSlot(0).drawn[1 - display->GetPage()].changed) << i;
  }
}

TEST_F(CompositionTest, AStillSpriteUnderAMovingOneIsRedrawnWhileTheMovingOneWasOverIt) {
  auto still = SheetSprite(10, 10, 0);
  auto moving = SheetSprite(12, 10, 1);
  ASSERT_TRUE(display->AddSprite(still.get()));
  ASSERT_TRUE(display->AddSprite(moving.get()));
  // The still sprite covers columns 10 to 13, and the first two pictures draw it into each buffer
  // for the first time. At n = 3 the composed buffer last held the moving sprite at 13, so the
  // still one is redrawn; at n = 4 it last held it at 14, just past the edge, and the still one is
  // left alone.
  for (int n = 0; n < 10; ++n) {
    moving->SetPositionAndFrame(12 + n, 10, 1);
    Picture();
    const int composed = 1 - display->GetPage();
    // The moving sprite's record of this buffer is from two pictures ago.
    const bool expected = n < 2 || (12 + n - 2) < 14;
    EXPECT_EQ(display->GetSlot(0).drawn[composed].changed != 0, expected) << n;
    if (n >= 4) {
      EXPECT_TRUE(ShowsFrame(10, 10, 0, kBlack)) << n;  // no hole where the moving one was
    }
    // Column 10 is out of the moving sprite's reach, as that one starts at 12 and goes right, so
    // this pixel must show the still sprite in every picture.
    EXPECT_EQ(PixelOf(Visible(), 10, 11), Colour(1)) << n;
  }
}

TEST_F(CompositionTest, TheFrameRateIsWrittenWithGlyphs) {
  FakeClock::SetMilliseconds(1000);
  CBenchmark benchmark;
  benchmark.SetKind(CBenchmark::kFiveSeconds);
  benchmark.CountFrame();  // starts the clock
  // The first call only starts the clock; these 614 and the one after the time step make 615, and
  // 615 / 5 seconds = 123.
  for (int i = 0; i < 614; ++i) benchmark.CountFrame();
  FakeClock::AdvanceMilliseconds(5001);
  benchmark.CountFrame();  // 615 pictures: 123 per second
  unsigned short fps = 0;
  ASSERT_TRUE(benchmark.GetFPS(&fps));
  ASSERT_EQ(fps, 123);

  display.reset();
  // The benchmark is handed over when the display is created, so the display from SetUp can't be
  // used and is replaced.
  display = OpenDisplay(PF_RGB565, 160, 120, 64, 48, &benchmark);
  CSprite glyphs;
  ASSERT_TRUE(glyphs.Load(Self(), kGlyphs, 10, 4));
  display->SetGlyphSprite(&glyphs);
  Picture();
  // "FPS " and the characters 48 + 12 ('<', not a digit: glyph 36) and 48 + 3.
  const uint32_t expected[6] = {15, 25, 28, 38, 36, 3};
  // Characters stand 8 pixels apart from x = 10, so the fifth starts at 10 + 8 * 4 = 42. Glyph g
  // is painted in palette index g + 1: the 'F', glyph 15, shows colour 16.
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(PixelOf(Visible(), 10 + 8 * i + 1, 10), Colour(expected[i] + 1)) << i;
    EXPECT_EQ(PixelOf(Visible(), 10 + 8 * i, 17), kBlack) << i;  // each glyph's transparent pixel
  }
  // The place of a seventh character stays black, which shows that the text ends after six.
  EXPECT_EQ(PixelOf(Visible(), 10 + 8 * 6 + 1, 10), kBlack);
}

// Digits take 0 to 9 and letters 10 to 35 in either case; space, comma and colon have glyphs of
// their own, and the rest of the characters tried share 36. '@' and '[' are the neighbours of 'A'
// and 'Z', so they catch a range test that is off by one. '\x80' and '\xFF' are negative where
// char is signed and must not become an index below 0.
TEST(Glyphs, IndexOfEachCharacter) {
  const struct {
    char c;
    uint32_t glyph;
  } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'a', 10}, {'Z', 35}, {'z', 35}, {'F', 15},    {' ', 38},
               {',', 37}, {':', 39}, {'<', 36}, {'.', 36}, {'@', 36}, {'[', 36}, {'\x80', 36}, {'\xFF', 36}};
  for (const auto& c : cases) EXPECT_EQ(CFullscreen::GlyphIndex(c.c), c.glyph) << static_cast<int>(c.c);
}

TEST_F(CompositionTest, SleepModeBlanksBothBuffersOnceAndMotionBringsThePictureBack) {
  display.reset();
  display = OpenDisplay(PF_RGB565, 160, 120, 64, 48, nullptr, 1, 5);
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  const int64_t t0 = 1'000'000;
  FakeClock::SetCalendarSeconds(t0);
  camera.SetMotion(false);
  Picture();  // the first picture starts the clock
  FakeClock::SetCalendarSeconds(t0 + 300);
  Picture();  // not more than five minutes yet
  EXPECT_EQ(display->GetSleepCount(), 0u);
  EXPECT_TRUE(ShowsFrame(4, 4, 0, kBlack));

  // Sleep needs more than 5 * 60 = 300 seconds without motion: at 300 the picture was still there,
  // at 301 it goes.
  FakeClock::SetCalendarSeconds(t0 + 301);
  Picture();
  EXPECT_EQ(display->GetSleepCount(), 1u);
  EXPECT_TRUE(RectIs(Visible(), 0, 0, 160, 120, kBlack));
  // The sleep count follows the buffers blanked so far. It takes one picture for each of the two,
  // then stays at 2.
  Picture();
  EXPECT_EQ(display->GetSleepCount(), 2u);
  EXPECT_TRUE(RectIs(Visible(), 0, 0, 160, 120, kBlack));
  // Asleep: nothing is drawn any more, the black buffers keep flipping.
  FillRect(Back(), 0, 0, 2, 2, kMarker);
  Picture();
  EXPECT_EQ(display->GetSleepCount(), 2u);
  EXPECT_TRUE(RectIs(Visible(), 0, 0, 2, 2, kMarker));
  FillRect(Visible(), 0, 0, 2, 2, kBlack);

  // The sprite moves while the screen sleeps; its old place gets a mark that
  // an erase would black out.
  sprite->SetPositionAndFrame(20, 4, 0);
  FillRect(Visible(), 4, 4, 4, 4, kMarker);
  FillRect(Back(), 4, 4, 4, 4, kMarker);
  FakeClock::SetCalendarSeconds(t0 + 400);
  camera.SetMotion(true);
  // Two pictures are checked because each buffer has its own record. Waking must draw the sprite
  // in both although sleep had stopped the drawing.
  for (int p = 0; p < 2; ++p) {
    Picture();
    EXPECT_EQ(display->GetSleepCount(), 0u);
    EXPECT_TRUE(ShowsFrame(20, 4, 0, kBlack)) << p;
    EXPECT_TRUE(RectIs(Visible(), 4, 4, 4, 4, kMarker)) << p;  // no black rectangle at the old place
    EXPECT_TRUE(RectIs(Visible(), 48, 36, 64, 48, kCamera565)) << p;
  }
}

TEST_F(CompositionTest, WithoutSleepModeTheScreenNeverBlanks) {
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  camera.SetMotion(false);
  for (int i = 0; i < 4; ++i) {
    // 100000 seconds is more than a day without motion before each picture.
    FakeClock::AdvanceCalendarSeconds(100000);
    Picture();
    EXPECT_EQ(display->GetSleepCount(), 0u);
    EXPECT_TRUE(RectIs(Visible(), 48, 36, 64, 48, kCamera565));
  }
}

TEST_F(CompositionTest, WithoutSpritesOnlyTheCameraIsDrawn) {
  FillRect(Visible(), 0, 0, 160, 120, kMarker);
  FillRect(Back(), 0, 0, 160, 120, kMarker);
  for (int i = 0; i < 3; ++i) {
    Picture();
    EXPECT_TRUE(RectIs(Visible(), 48, 36, 64, 48, kCamera565));
    // These strips lie above, below and left of the window. The window ends at row 83, so the
    // lower strip starts at 84 and its 36 rows reach the bottom at 120. The marker surviving there
    // shows that a picture doesn't clear the screen.
    EXPECT_TRUE(RectIs(Visible(), 0, 0, 160, 36, kMarker));
    EXPECT_TRUE(RectIs(Visible(), 0, 84, 160, 36, kMarker));
    EXPECT_TRUE(RectIs(Visible(), 0, 36, 48, 48, kMarker));
  }
}

TEST_F(CompositionTest, TheDrawList) {
  CSprite a, b, c, d, e;
  ASSERT_TRUE(display->AddSpriteAtFront(&a));  // empty: slot 0
  ASSERT_TRUE(display->AddSpriteAtFront(&b));  // slot 0 taken: everything moves up
  ASSERT_TRUE(display->AddSpriteAtFront(&c));
  ASSERT_TRUE(display->AddSpriteAtFront(&d));
  ASSERT_TRUE(display->AddSprite(&e));  // the first empty slot: over everything
  const CSprite* order[5] = {&d, &c, &b, &a, &e};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(display->GetSlot(i).sprite, order[i]) << i;
  EXPECT_EQ(display->GetSlot(5).sprite, nullptr);

  // With the five already listed these 45 fill the 50 slots, 0 to 49.
  CSprite more[45];
  for (CSprite& s : more) EXPECT_TRUE(display->AddSprite(&s));
  CSprite extra;
  EXPECT_FALSE(display->AddSprite(&extra));         // all 50 taken
  EXPECT_FALSE(display->AddSpriteAtFront(&extra));  // slot 49 taken
  // The refused insertion must leave the order as it was: a shift begun before noticing the full
  // list would show here.
  EXPECT_EQ(display->GetSlot(0).sprite, &d);
}

TEST_F(CompositionTest, SpritesMovedUpTheListAreRedrawn) {
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  Picture();
  Picture();
  FillRect(Visible(), 4, 4, 4, 4, kMarker);
  FillRect(Back(), 4, 4, 4, 4, kMarker);
  // A sprite without a loaded picture has nothing to draw, so whatever changes on the screen comes
  // from the shift of the list.
  CSprite unloaded;
  ASSERT_TRUE(display->AddSpriteAtFront(&unloaded));
  EXPECT_EQ(display->GetSlot(1).sprite, sprite.get());
  // Slot 0's records still describe the sprite: the newcomer differs from
  // them, so the old rectangle is blacked out; slot 1's records describe
  // nothing, so the sprite is drawn again on top.
  Picture();
  EXPECT_TRUE(ShowsFrame(4, 4, 0, kBlack));
  Picture();
  EXPECT_TRUE(ShowsFrame(4, 4, 0, kBlack));
}

TEST_F(CompositionTest, EachPictureUsesTheRecordsOfItsBuffer) {
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  EXPECT_EQ(display->GetPage(), 0);
  Picture();
  EXPECT_EQ(display->GetPage(), 1);
  EXPECT_EQ(display->GetSlot(0).drawn[0].x, 4u);
  EXPECT_EQ(display->GetSlot(0).drawn[0].visible, 1u);
  // A width of 0 marks a record that no picture has filled in yet.
  EXPECT_EQ(display->GetSlot(0).drawn[1].width, 0u);  // the other buffer has not been drawn yet
  sprite->SetPositionAndFrame(9, 4, 3);
  Picture();
  EXPECT_EQ(display->GetPage(), 0);
  EXPECT_EQ(display->GetSlot(0).drawn[1].x, 9u);
  EXPECT_EQ(display->GetSlot(0).drawn[1].frame, 3u);
  // Buffer 0 still contains the sprite at x = 4, and its record has to say so until the next
  // picture composes that buffer and erases the old place.
  EXPECT_EQ(display->GetSlot(0).drawn[0].x, 4u);
}

TEST_F(CompositionTest, ALostLockOrFlipLosesOnlyThatPicture) {
  auto sprite = SheetSprite(4, 4, 0);
  ASSERT_TRUE(display->AddSprite(sprite.get()));
  // The flips are compared with a starting count, so the test doesn't depend on how many opening
  // the display took.
  const uint32_t flips = HeadlessDisplay::GetStatus().flips;
  HeadlessDisplay::FailNext(HeadlessDisplay::kLock);
  EXPECT_FALSE(display->Process(&camera.frame));
  EXPECT_EQ(HeadlessDisplay::GetStatus().flips, flips);  // nothing flipped
  EXPECT_EQ(display->GetSlot(0).drawn[0].width, 0u);     // nothing drawn
  HeadlessDisplay::FailNext(HeadlessDisplay::kFlip);
  EXPECT_FALSE(display->Process(&camera.frame));
  EXPECT_EQ(HeadlessDisplay::GetStatus().flips, flips);
  HeadlessDisplay::FailNext(HeadlessDisplay::kFlip, 1, os::kDisplayWasStillDrawing);
  EXPECT_TRUE(display->Process(&camera.frame));  // still drawing counts as done
  EXPECT_TRUE(display->Process(&camera.frame));
  // A lock left held by one of the failed pictures would still show here.
  EXPECT_FALSE(HeadlessDisplay::GetStatus().locked);
}

TEST_F(CompositionTest, TheCameraIsCopiedInWholeWordsPerRow) {
  TestFrame odd(PF_RGB565, 33, 4);  // 66 bytes a row: 64 are copied, rows taken 64 bytes apart
  // Byte i holds i modulo 256, so a screen pixel tells which source bytes it came from. Row 1,
  // column 0 is taken from bytes 64 and 65 and reads 0x4140.
  for (std::size_t i = 0; i < odd.pixels.size(); ++i) odd.pixels[i] = static_cast<uint8_t>(i);
  display->SetVideoPosition(10, 10);
  ASSERT_TRUE(display->Process(&odd.frame));
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t at = r * 64 + x * 2;
      EXPECT_EQ(PixelOf(Visible(), 10 + x, 10 + r), (at & 0xFF) | ((at + 1) & 0xFF) << 8) << r << "," << x;
    }
    // The 33rd pixel of a row is the half word left over from 66 bytes, so its place stays black.
    EXPECT_EQ(PixelOf(Visible(), 10 + 32, 10 + r), kBlack) << r;
  }
}

TEST_F(CompositionTest, TheFramesOwnFormatDecidesTheRowLength) {
  TestFrame wide(PF_RGB24, 64, 2);  // 192 bytes a row on a 16-bit screen
  wide.FillPixels(0x22);
  display->SetVideoPosition(20, 0);  // byte 60 of a 320-byte row
  ASSERT_TRUE(display->Process(&wide.frame));
  // Position and length both use the frame's 3 bytes per pixel: 20 * 3 = byte 60, which is screen
  // pixel 30, and 192 bytes fill 96 screen pixels, 30 to 125.
  EXPECT_EQ(PixelOf(Visible(), 19, 0), kBlack);
  EXPECT_EQ(PixelOf(Visible(), 30, 0), 0x2222u);
  EXPECT_EQ(PixelOf(Visible(), 30 + 96 - 1, 1), 0x2222u);
  EXPECT_EQ(PixelOf(Visible(), 30 + 96, 1), kBlack);
}

TEST_F(CompositionTest, NothingIsWrittenOutsideTheScreenWhateverTheCallerSets) {
  struct Place {
    int32_t x, y;
    // The sheet has frames 0 to 7, so 8 and 0xFFFF ask for frames that don't exist.
    uint32_t frame;
  } places[] = {{-2, -2, 0},       {158, 118, 0},     {-100, 50, 3},     {500, 500, 1},
                {156, -3, 7},      {INT32_MIN, 0, 0}, {INT32_MAX, 5, 0}, {5, INT32_MAX, 0},
                {0, INT32_MIN, 2}, {-3, 117, 8},      {10, 10, 0xFFFF}};
  std::vector<std::unique_ptr<CSprite>> sprites;
  for (const Place& p : places) {
    sprites.push_back(SheetSprite(p.x, p.y, p.frame));
    ASSERT_TRUE(display->AddSprite(sprites.back().get()));
  }
  CSprite glyphs;
  ASSERT_TRUE(glyphs.Load(Self(), kGlyphs, 10, 4));
  display->SetGlyphSprite(&glyphs);
  const struct {
    int32_t x, y;
  } cameras[] = {{150, 110}, {-20, -20}, {1000, 1000}, {-1000, 5}, {INT32_MIN, INT32_MIN}, {100, 119}};
  for (const auto& c : cameras) {
    display->SetVideoPosition(c.x, c.y);
    for (int i = 0; i < 3; ++i) {
      Picture();
      // The step goes through uint32_t because INT32_MIN - 1 is undefined in signed arithmetic;
      // this way it becomes INT32_MAX and the sprite jumps to the opposite extreme.
      for (auto& s : sprites) {  // wrapping steps
        s->SetPositionAndFrame(static_cast<int32_t>(static_cast<uint32_t>(s->GetX()) - 1),
                               static_cast<int32_t>(static_cast<uint32_t>(s->GetY()) + 1), s->frame + 1);
      }
    }
    // A lock made by hand over the back buffer lets the text and erase routines be called
    // directly, with places that Process would not choose.
    os::SurfaceLock lock{Back(), HeadlessDisplay::Pitch()};
    display->DrawGlyphText(lock, 150, 115, "HELLO, WORLD");
    display->DrawGlyphText(lock, -20, -4, "AB");
    display->EraseRect(lock, -5, -5, 10, 10);
    // Adding this width to x in 32 bits wraps: 150 + 0xFFFFFFFF gives 149. The right edge can't be
    // found by a plain sum.
    display->EraseRect(lock, 150, 110, 0xFFFFFFFFu, 0xFFFFFFFFu);
    display->EraseRect(lock, INT32_MIN, INT32_MIN, 0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  EXPECT_TRUE(HeadlessDisplay::GuardsIntact());
}

TEST_F(CompositionTest, ClippedSpritesAndCameraShowTheirVisiblePart) {
  TestFrame ramp(PF_RGB565, 64, 48);
  // Pixel i holds the number i, low byte first, so every camera pixel is distinct: 64 * 48 = 3072
  // values fit in 16 bits.
  for (uint32_t i = 0; i < 64 * 48; ++i) {
    ramp.pixels[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(i);
    ramp.pixels[i * 2 + 1] = static_cast<uint8_t>(i >> 8);
  }
  auto topLeft = SheetSprite(-2, -2, 4);  // frame 4: its bottom-left pixel is the key as well
  auto bottomRight = SheetSprite(158, 118, 0);
  ASSERT_TRUE(display->AddSprite(topLeft.get()));
  ASSERT_TRUE(display->AddSprite(bottomRight.get()));
  // Camera columns 20 to 63 land on screen columns 0 to 43, and only 20 of the 48 rows fit below
  // row 100. Screen pixel (0, 101) must read 64 + 20 = 84.
  display->SetVideoPosition(-20, 100);
  ASSERT_TRUE(display->Process(&ramp.frame));
  EXPECT_EQ(PixelOf(Visible(), 0, 0), Colour(5));  // frame pixel (2, 2)
  EXPECT_EQ(PixelOf(Visible(), 1, 1), Colour(5));  // frame pixel (3, 3)
  EXPECT_EQ(PixelOf(Visible(), 158, 118), Colour(1));
  EXPECT_EQ(PixelOf(Visible(), 159, 119), Colour(1));
  // Camera pixel (20, r) lands on screen column 0 of row 100 + r.
  for (uint32_t r = 0; r < 20; ++r) {
    EXPECT_EQ(PixelOf(Visible(), 0, 100 + r), (r * 64 + 20) & 0xFFFF) << r;
    EXPECT_EQ(PixelOf(Visible(), 43, 100 + r), (r * 64 + 63) & 0xFFFF) << r;
    EXPECT_EQ(PixelOf(Visible(), 44, 100 + r), kBlack) << r;
  }
}

TEST(SurfaceDrawing, OtherScreenFormsDrawNoSprites) {
  CSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  // Sized for the widest form, 4 bytes a pixel, which makes a row of 16 pixels the 64 bytes given
  // as the pitch.
  uint8_t pixels[16 * 16 * 4] = {};
  for (PixelFormatType form : {PF_NONE, PF_RGB8, PF_RGB32, PF_YV12, static_cast<PixelFormatType>(99)}) {
    const ScreenSurface surface = MakeScreenSurface(os::SurfaceLock{pixels, 64}, 16, 16, form);
    DrawSpriteOnSurface(surface, s);
    for (uint8_t b : pixels) ASSERT_EQ(b, 0) << form;
  }
  // A surface with no pixels or a negative pitch takes nothing.
  EXPECT_EQ(MakeScreenSurface(os::SurfaceLock{nullptr, 64}, 16, 16, PF_RGB565).rowBytes, 0u);
  EXPECT_EQ(MakeScreenSurface(os::SurfaceLock{pixels, -64}, 16, 16, PF_RGB565).pixels, nullptr);
  // A pitch shorter than a row: rows are cut to it.
  EXPECT_EQ(MakeScreenSurface(os::SurfaceLock{pixels, 20}, 16, 16, PF_RGB565).rowBytes, 20u);
}

TEST(SurfaceDrawing, MotionIsAnyNonZeroMaskByte) {
  // 37 is no multiple of 8. Index 36 falls in the tail that a scan by eight-byte words leaves
  // over, and 7 and 8 lie on either side of a word boundary.
  std::vector<uint8_t> mask(37, 0);
  VideoFrame frame{1, PF_RGB565, 37, 1, nullptr, mask.data()};
  EXPECT_FALSE(FrameShowsMotion(frame));
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{36}}) {
    mask[at] = 1;
    EXPECT_TRUE(FrameShowsMotion(frame)) << at;
    mask[at] = 0;
  }
  // A frame without a mask counts as showing no motion.
  frame.intensity = nullptr;
  EXPECT_FALSE(FrameShowsMotion(frame));
}

}  // namespace
