// Sprites: loading a sheet from resources, the grid and its frames, the
// colour key and mask, the palette's cached screen forms, and unloading.
#include <gtest/gtest.h>

#include "display_test_support.h"
#include "sprites/sprite.h"

namespace {

using namespace displaytest;

class TestSprite : public CSprite {
 public:
  using CSprite::cells;
  using CSprite::converted;
  using CSprite::convertedFormat;
  using CSprite::mask;
  using CSprite::palette;
};

TEST(Sprite, ConstructedEmpty) {
  TestSprite s;
  EXPECT_EQ(s.motionPercent, 0);
  EXPECT_EQ(s.motionColumn, 0);
  EXPECT_EQ(s.motionRow, 0);
  EXPECT_FALSE(s.loaded);
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(s.cells, nullptr);
  EXPECT_EQ(s.mask, nullptr);
  EXPECT_EQ(s.GetMask(), nullptr);
  EXPECT_EQ(s.GetFrameCells(), nullptr);
  EXPECT_EQ(s.GetScreenColours(PF_RGB555), nullptr);
}

TEST(Sprite, LoadsASheetTopDownWithItsGrid) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s.sheetWidth, 16u);
  EXPECT_EQ(s.sheetHeight, 8u);
  EXPECT_EQ(s.GetSheetWidth(), 16u);
  EXPECT_EQ(s.columns, 4u);
  EXPECT_EQ(s.rows, 2u);
  EXPECT_EQ(s.GetFrameWidth(), 4u);
  EXPECT_EQ(s.GetFrameHeight(), 4u);
  EXPECT_EQ(s.transparentIndex, 0);  // the bottom-left pixel
  EXPECT_FALSE(s.converted);
  // Frame f is filled with index f + 1; its top-right pixel is transparent.
  for (uint32_t f = 0; f < 8; ++f) {
    s.SetPositionAndFrame(0, 0, f);
    const uint8_t* mask = s.GetMask();
    const uint8_t* cells = s.GetFrameCells();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask - s.mask.get(), static_cast<std::ptrdiff_t>((f / 4) * 4 * 16 + (f % 4) * 4)) << f;
    EXPECT_EQ(cells - s.cells.get(), mask - s.mask.get()) << f;
    for (uint32_t j = 0; j < 4; ++j) {
      for (uint32_t i = 0; i < 4; ++i) {
        const bool key = (i == 3 && j == 0) || (f == 4 && i == 0 && j == 3);
        EXPECT_EQ(cells[j * 16 + i], key ? 0 : f + 1) << f << " " << i << "," << j;
        EXPECT_EQ(mask[j * 16 + i], key ? 0 : 1) << f << " " << i << "," << j;
      }
    }
  }
}

TEST(Sprite, RemainderPixelsBelongToNoFrameAndTheKeyIsTransparentEverywhere) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kOdd9x5, 2, 2));  // 9 x 5 as 2 x 2: frames of 4 x 2
  EXPECT_EQ(s.GetFrameWidth(), 4u);
  EXPECT_EQ(s.GetFrameHeight(), 2u);
  EXPECT_EQ(s.transparentIndex, 5);
  // The four frames together cover columns 0..7 and rows 0..3 only.
  bool covered[5][9] = {};
  for (uint32_t f = 0; f < 4; ++f) {
    uint32_t left = 0, top = 0;
    s.SetPositionAndFrame(0, 0, f);
    s.GetFrameOrigin(&left, &top);
    for (uint32_t j = 0; j < 2; ++j)
      for (uint32_t i = 0; i < 4; ++i) covered[top + j][left + i] = true;
  }
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(covered[y][x], x < 8 && y < 4) << x << "," << y;
  }
  // Index 5 has mask 0 wherever it is; every other index mask 1.
  int keys = 0;
  for (uint32_t p = 0; p < 9 * 5; ++p) {
    EXPECT_EQ(s.mask[p], s.cells[p] == 5 ? 0 : 1) << p;
    keys += s.cells[p] == 5;
  }
  EXPECT_GT(keys, 3);
  // Rows padded to 12 bytes were read 12 bytes apart: the right column is 15.
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(s.cells[y * 9 + 8], 15);
  EXPECT_EQ(s.cells[4 * 9 + 1], 14);
}

TEST(Sprite, LoadsOnce) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  const uint8_t* cells = s.cells.get();
  EXPECT_FALSE(s.Load(Self(), kOdd9x5, 1, 1));
  EXPECT_EQ(s.cells.get(), cells);
  EXPECT_EQ(s.sheetWidth, 16u);
  EXPECT_EQ(s.columns, 4u);
}

TEST(Sprite, GridCountsAreTakenModulo65536) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 0x10004u, 0x20002u));
  EXPECT_EQ(s.columns, 4u);
  EXPECT_EQ(s.rows, 2u);
  EXPECT_EQ(s.GetFrameWidth(), 4u);
  // A grid of no columns (65536 is 0) cuts no frame: refused, the grid kept.
  TestSprite none;
  EXPECT_FALSE(none.Load(Self(), kSheet16x8, 0x10000u, 2));
  EXPECT_FALSE(none.loaded);
  EXPECT_EQ(none.cells, nullptr);
  EXPECT_EQ(none.rows, 2u);
}

TEST(Sprite, FailedLoadsLeaveItUnloadedButKeepTheGrid) {
  struct Case {
    const char* what;
    HINSTANCE module;
    uint32_t id;
  } cases[] = {
      {"missing bitmap", Self(), 999},
      {"a 4-bit bitmap", Self(), kFourBit},
      {"a wave id", Self(), kClick},
      {"no module", nullptr, kSheet16x8},
  };
  for (const Case& c : cases) {
    TestSprite s;
    s.visible = 1;
    EXPECT_FALSE(s.Load(c.module, c.id, 4, 8)) << c.what;
    EXPECT_FALSE(s.loaded) << c.what;
    EXPECT_EQ(s.cells, nullptr) << c.what;
    EXPECT_EQ(s.mask, nullptr) << c.what;
    EXPECT_FALSE(s.IsVisible()) << c.what;  // visible, but not loaded
    EXPECT_EQ(s.GetFrameCount(), 32u) << c.what;
  }
}

TEST(Sprite, VisibleOnlyWhenLoadedAndWanted) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  EXPECT_FALSE(s.IsVisible());
  s.visible = 1;
  EXPECT_TRUE(s.IsVisible());
}

TEST(Sprite, PositionAndFrameKeepTheLow16BitsOfTheFrame) {
  TestSprite s;
  s.SetPositionAndFrame(-3, 700, 0x12345u);
  EXPECT_EQ(s.GetX(), -3);
  EXPECT_EQ(s.GetY(), 700);
  EXPECT_EQ(s.frame, 0x2345u);
}

TEST(Sprite, ConvertsItsPaletteToEachScreenForm) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  s.SetPositionAndFrame(0, 0, 6);  // index 7 everywhere but its top-right pixel
  const Rgb c = FixtureColour(7);
  const uint8_t* cells = s.GetFrameCells();
  ASSERT_EQ(cells[0], 7);
  const uint32_t* colours = s.GetScreenColours(PF_RGB555);
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours[cells[0]], To555(c));
  EXPECT_EQ(s.convertedFormat, PF_RGB555);
  colours = s.GetScreenColours(PF_RGB565);
  EXPECT_EQ(colours[cells[0]], To565(c));
  EXPECT_EQ(s.convertedFormat, PF_RGB565);
  colours = s.GetScreenColours(PF_RGB24);
  EXPECT_EQ(colours[cells[0]], static_cast<uint32_t>(c.b | c.g << 8 | c.r << 16));
  EXPECT_EQ(s.convertedFormat, PF_RGB24);
  EXPECT_TRUE(s.converted);
  EXPECT_EQ(s.GetFrameCells()[0], 7);  // the indices stay
  // Other forms have no colours.
  for (PixelFormatType form : {PF_NONE, PF_RGB8, PF_RGB32, PF_YV12}) EXPECT_EQ(s.GetScreenColours(form), nullptr);
  EXPECT_EQ(s.convertedFormat, PF_RGB24);
}

TEST(Sprite, ConvertsOncePerFormAndAgainWhenTheFormChanges) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  uint32_t* colours = const_cast<uint32_t*>(s.GetScreenColours(PF_RGB565));
  colours[1] = 0xABCD;  // a mark that a second conversion would overwrite
  EXPECT_EQ(s.GetScreenColours(PF_RGB565)[1], 0xABCDu);
  s.GetScreenColours(PF_RGB555);
  EXPECT_EQ(s.GetScreenColours(PF_RGB565)[1], To565(FixtureColour(1)));
}

// A sheet and its mask take two bytes a pixel: the indices, the mask, and
// one table of colours for the whole sheet.
TEST(Sprite, KeepsOneIndexAndOneMaskBytePerPixel) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kOdd9x5, 2, 2));
  const uint32_t* colours = s.GetScreenColours(PF_RGB565);
  // The table lies behind the 45 indices, at the next multiple of four.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(colours) - s.cells.get(), 48);
  for (uint32_t p = 0; p < 45; ++p) EXPECT_EQ(colours[s.cells[p]], To565(FixtureColour(s.cells[p]))) << p;
}

TEST(Sprite, UnloadsAndLoadsAgain) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  s.visible = 1;
  s.SetPositionAndFrame(12, 34, 5);
  s.GetScreenColours(PF_RGB565);
  s.Unload();
  EXPECT_FALSE(s.loaded);
  EXPECT_EQ(s.cells, nullptr);
  EXPECT_EQ(s.mask, nullptr);
  EXPECT_FALSE(s.converted);
  EXPECT_EQ(s.GetMask(), nullptr);
  EXPECT_EQ(s.GetFrameCells(), nullptr);
  EXPECT_EQ(s.GetScreenColours(PF_RGB565), nullptr);
  EXPECT_FALSE(s.IsVisible());
  EXPECT_EQ(s.GetFrameWidth(), 0u);
  EXPECT_EQ(s.sheetWidth, 0u);
  // What the owner set stays; the grid too.
  EXPECT_EQ(s.visible, 1);
  EXPECT_EQ(s.GetX(), 12);
  EXPECT_EQ(s.frame, 5u);
  EXPECT_EQ(s.GetFrameCount(), 8u);
  s.Unload();  // twice is nothing
  ASSERT_TRUE(s.Load(Self(), kOdd9x5, 2, 2));
  EXPECT_EQ(s.sheetWidth, 9u);
  EXPECT_EQ(s.transparentIndex, 5);
  EXPECT_TRUE(s.IsVisible());
}

TEST(Sprite, AFrameBeyondTheGridAddressesFrameZero) {
  TestSprite s;
  ASSERT_TRUE(s.Load(Self(), kSheet16x8, 4, 2));
  for (uint32_t f : {8u, 9u, 0xFFFFu}) {
    s.SetPositionAndFrame(0, 0, f);
    EXPECT_EQ(s.GetMask(), s.mask.get()) << f;
    EXPECT_EQ(s.GetFrameCells(), s.cells.get()) << f;
    uint32_t left = 9, top = 9;
    s.GetFrameOrigin(&left, &top);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(top, 0u);
  }
}

}  // namespace
