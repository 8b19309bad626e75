// Every bitmap of a resource script, embedded into this test program and
// loaded through CSprite with the grid the saver cuts it into. The program is
// built twice: with the module's script (HV_ART_MODULE_SHEETS) and with the
// localization library's; each checks the sheets it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "os/libraries.h"
#include "sprites/sprite.h"

namespace {

struct Sheet {
  int id;
  int columns, rows;
  uint32_t frameWidth, frameHeight;  // 0: the localization library's choice
};

const Sheet kModuleSheets[] = {
    {103, 10, 4, 8, 8},   {111, 4, 1, 153, 114}, {116, 4, 16, 48, 48}, {129, 4, 16, 48, 48},
    {144, 4, 16, 72, 72}, {133, 4, 16, 48, 48},  {137, 4, 16, 48, 48}, {136, 4, 16, 48, 48},
    {138, 4, 16, 72, 28}, {142, 4, 16, 64, 64},  {135, 4, 16, 48, 48},
};
const Sheet kLocalizedSheets[] = {
    {115, 1, 1, 0, 0}, {136, 1, 1, 0, 0}, {112, 4, 4, 0, 0}, {137, 4, 4, 0, 0},  {140, 1, 1, 0, 0},
    {138, 1, 1, 0, 0}, {139, 4, 8, 0, 0}, {125, 1, 1, 0, 0}, {123, 1, 15, 0, 0},
};

// Counts of one frame's mask: opaque pixels, and whether any lies on the
// frame's edge or in a corner.
struct MaskCount {
  uint32_t opaque = 0;
  bool edge = false, corner = false;
};
MaskCount CountMask(CSprite& sprite, uint32_t frame) {
  sprite.SetPositionAndFrame(0, 0, frame);
  const uint8_t* mask = sprite.GetMask();
  const uint32_t pitch = sprite.GetSheetWidth(), w = sprite.GetFrameWidth(), h = sprite.GetFrameHeight();
  MaskCount c;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      if (!mask[y * pitch + x]) continue;
      ++c.opaque;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c.edge = true;
      if ((x == 0 || x == w - 1) && (y == 0 || y == h - 1)) c.corner = true;
    }
  return c;
}

void CheckLoaded(CSprite& sprite, HINSTANCE module, const Sheet& s) {
  ASSERT_TRUE(sprite.Load(module, uint32_t(s.id), uint32_t(s.columns), uint32_t(s.rows)));
  EXPECT_TRUE(sprite.loaded);
  if (s.frameWidth) {
    EXPECT_EQ(sprite.GetFrameWidth(), s.frameWidth);
    EXPECT_EQ(sprite.GetFrameHeight(), s.frameHeight);
  }
  EXPECT_EQ(sprite.GetFrameWidth() * uint32_t(s.columns), sprite.sheetWidth);
  EXPECT_EQ(sprite.GetFrameHeight() * uint32_t(s.rows), sprite.sheetHeight);
}

#if defined(HV_ART_MODULE_SHEETS)

bool IsObject(int id) { return id != 103 && id != 111; }

TEST(ArtSprites, ModuleSheetsLoadWithTheirGrids) {
  for (const Sheet& s : kModuleSheets) {
    SCOPED_TRACE("bitmap " + std::to_string(s.id));
    CSprite sprite;
    CheckLoaded(sprite, os::ThisModule(), s);
  }
}

TEST(ArtSprites, EveryObjectFrameIsASilhouetteClearOfItsEdges) {
  for (const Sheet& s : kModuleSheets) {
    if (!IsObject(s.id)) continue;
    SCOPED_TRACE("bitmap " + std::to_string(s.id));
    CSprite sprite;
    CheckLoaded(sprite, os::ThisModule(), s);
    const uint32_t area = sprite.GetFrameWidth() * sprite.GetFrameHeight();
    for (uint32_t f = 0; f < 64; ++f) {
      const MaskCount c = CountMask(sprite, f);
      EXPECT_FALSE(c.edge) << "frame " << f;
      // Enough to see and to push, never a filled frame.
      EXPECT_GE(c.opaque * 10, area) << "frame " << f;
      EXPECT_LE(c.opaque * 100, area * 85) << "frame " << f;
    }
  }
}

TEST(ArtSprites, GlyphCellsAreOpaqueSoTextOverwritesItself) {
  CSprite glyphs;
  CheckLoaded(glyphs, os::ThisModule(), kModuleSheets[0]);
  for (uint32_t g = 0; g < 40; ++g) {
    const MaskCount c = CountMask(glyphs, g);
    // Glyph 30 holds the key in its bottom-left pixel; no glyph the saver
    // writes (digits, "FPS", space) is that one.
    EXPECT_EQ(c.opaque, g == 30 ? 63u : 64u) << "glyph " << g;
  }
}

TEST(ArtSprites, ColoursAreTheSameInEveryScreenForm) {
  // What a 5-5-5 screen shows is what the 24-bit one shows: each palette
  // colour expands back from its 5-bit channels unchanged.
  for (const Sheet& s : kModuleSheets) {
    SCOPED_TRACE("bitmap " + std::to_string(s.id));
    CSprite sprite;
    CheckLoaded(sprite, os::ThisModule(), s);
    sprite.SetPositionAndFrame(0, 0, 0);
    const uint32_t count = sprite.sheetWidth * sprite.sheetHeight;
    const uint8_t* cells = sprite.GetFrameCells();
    std::vector<uint16_t> form555(256);
    const uint32_t* c555 = sprite.GetScreenColours(PF_RGB555);
    for (uint32_t i = 0; i < 256; ++i) form555[i] = uint16_t(c555[i]);
    const uint32_t* c24 = sprite.GetScreenColours(PF_RGB24);
    auto expand = [](uint32_t v5) { return uint8_t((v5 << 3) | (v5 >> 2)); };
    int wrong = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (cells[i] == sprite.transparentIndex) continue;
      const uint16_t v = form555[cells[i]];
      const uint32_t c = c24[cells[i]];
      wrong += (c & 255) != expand(v & 31) || (c >> 8 & 255) != expand((v >> 5) & 31) || (c >> 16) != expand(v >> 10);
    }
    EXPECT_EQ(wrong, 0);
  }
}

#else

TEST(ArtSprites, LocalizedSheetsLoadWithTheirGrids) {
  for (const Sheet& s : kLocalizedSheets) {
    SCOPED_TRACE("bitmap " + std::to_string(s.id));
    CSprite sprite;
    CheckLoaded(sprite, os::ThisModule(), s);
    // The colour key frames every picture: all corners are transparent.
    for (int f = 0; f < s.columns * s.rows; ++f) EXPECT_FALSE(CountMask(sprite, uint32_t(f)).corner) << "frame " << f;
  }
}

#endif

}  // namespace
