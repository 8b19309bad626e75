// The committed bitmaps, read as files: formats, sheet and frame sizes, the
// colour key, masks of the object frames, and whether each picture fits the
// place the saver gives it on a 640 x 480 screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "resources/art_files.h"
#include "support/test_support.h"

namespace {

using arttest::Bitmap;
using arttest::ResourceLine;

struct Expected {
  int id;
  int columns, rows;
  int sheetWidth, sheetHeight;  // 0: the localization library's own choice
};

// The module's own bitmaps: glyphs, preview and the object table.
const Expected kModuleBitmaps[] = {
    {103, 10, 4, 80, 32},    {111, 4, 1, 612, 114},   {116, 4, 16, 192, 768}, {129, 4, 16, 192, 768},
    {144, 4, 16, 288, 1152}, {133, 4, 16, 192, 768},  {137, 4, 16, 192, 768}, {136, 4, 16, 192, 768},
    {138, 4, 16, 288, 448},  {142, 4, 16, 256, 1024}, {135, 4, 16, 192, 768},
};
const int kObjectIds[] = {116, 129, 144, 133, 137, 136, 138, 142, 135};

// The localization library's bitmaps with the grids the saver cuts them into.
const Expected kLocalizedBitmaps[] = {
    {115, 1, 1, 0, 0}, {136, 1, 1, 0, 0}, {112, 4, 4, 0, 0}, {137, 4, 4, 0, 0},  {140, 1, 1, 0, 0},
    {138, 1, 1, 0, 0}, {139, 4, 8, 0, 0}, {125, 1, 1, 0, 0}, {123, 1, 15, 0, 0},
};

std::vector<ResourceLine> Script(const std::string& relative) {
  std::vector<ResourceLine> lines;
  std::string error;
  EXPECT_TRUE(arttest::ParseResourceScript(hvtest::ReadText(arttest::SourceFile(relative)), &lines, &error))
      << relative << ": " << error;
  return lines;
}

// id -> decoded bitmap, for every BITMAP line of a script.
std::map<int, Bitmap> LoadBitmaps(const std::string& script, const std::string& dir) {
  std::map<int, Bitmap> out;
  for (const ResourceLine& line : Script(script)) {
    if (line.type != "BITMAP") continue;
    Bitmap b;
    std::string error;
    const auto bytes = hvtest::ReadBytes(arttest::SourceFile(dir + "/" + line.path));
    EXPECT_TRUE(arttest::DecodeBitmap(bytes, &b, &error)) << line.path << ": " << error;
    EXPECT_EQ(out.count(line.id), 0u) << "bitmap " << line.id << " twice";
    out[line.id] = b;
  }
  return out;
}

const std::map<int, Bitmap>& ModuleBitmaps() {
  static const std::map<int, Bitmap> bitmaps = LoadBitmaps("resources/HVKRC.rc", "resources");
  return bitmaps;
}
const std::map<int, Bitmap>& LocalizedBitmaps() {
  static const std::map<int, Bitmap> bitmaps = LoadBitmaps("localization/bitmaps.rc", "localization");
  return bitmaps;
}

const Bitmap& Module(int id) { return ModuleBitmaps().at(id); }
const Bitmap& Localized(int id) { return LocalizedBitmaps().at(id); }

struct Rect {
  int x, y, w, h;
  bool Overlaps(const Rect& o) const { return x < o.x + o.w && y < o.y + o.h && x + w > o.x && y + h > o.y; }
  bool Inside(const Rect& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};
const Rect kScreen{0, 0, 640, 480};

// FNV-1a of a run of pixels, to tell frames apart.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

void CheckSheet(const std::map<int, Bitmap>& bitmaps, const Expected& e) {
  SCOPED_TRACE("bitmap " + std::to_string(e.id));
  ASSERT_EQ(bitmaps.count(e.id), 1u);
  const Bitmap& b = bitmaps.at(e.id);
  if (e.sheetWidth) {
    EXPECT_EQ(b.width, e.sheetWidth);
    EXPECT_EQ(b.height, e.sheetHeight);
  }
  // Every frame gets every pixel: no remainder at the right or bottom.
  EXPECT_EQ(b.width % e.columns, 0);
  EXPECT_EQ(b.height % e.rows, 0);
  EXPECT_EQ(b.key, b.At(0, b.height - 1));
  // Colours show the same in 5-5-5, 5-6-5 and 24 bits: each channel's low
  // three bits repeat its top three.
  for (uint32_t c : b.palette)
    for (int shift : {0, 8, 16}) {
      const uint32_t v = (c >> shift) & 0xFF;
      EXPECT_EQ(v & 7, v >> 5) << std::hex << c;
    }
}

TEST(ArtBitmaps, ScriptsListExactlyTheBitmapsTheSaverLoads) {
  std::set<int> module, localized;
  for (const auto& [id, b] : ModuleBitmaps()) module.insert(id);
  for (const auto& [id, b] : LocalizedBitmaps()) localized.insert(id);
  std::set<int> wantModule, wantLocalized;
  for (const Expected& e : kModuleBitmaps) wantModule.insert(e.id);
  for (const Expected& e : kLocalizedBitmaps) wantLocalized.insert(e.id);
  EXPECT_EQ(module, wantModule);
  EXPECT_EQ(localized, wantLocalized);
}

TEST(ArtBitmaps, SheetsHaveTheirSizesGridsAndColourKey) {
  for (const Expected& e : kModuleBitmaps) CheckSheet(ModuleBitmaps(), e);
  for (const Expected& e : kLocalizedBitmaps) CheckSheet(LocalizedBitmaps(), e);
}

TEST(ArtBitmaps, EveryFrameHasTheColourKeyInItsCorners) {
  auto check = [](const Bitmap& b, const Expected& e) {
    const int fw = b.width / e.columns, fh = b.height / e.rows;
    for (int f = 0; f < e.columns * e.rows; ++f) {
      const int x0 = (f % e.columns) * fw, y0 = (f / e.columns) * fh;
      for (auto [x, y] : {std::pair{x0, y0}, {x0 + fw - 1, y0}, {x0, y0 + fh - 1}, {x0 + fw - 1, y0 + fh - 1}})
        EXPECT_EQ(b.At(x, y), b.key) << "bitmap " << e.id << " frame " << f << " at " << x << "," << y;
    }
  };
  // The glyphs are the exception: their cells are opaque (next test).
  for (const Expected& e : kModuleBitmaps)
    if (e.id != 103) check(Module(e.id), e);
  for (const Expected& e : kLocalizedBitmaps) check(Localized(e.id), e);
}

TEST(ArtBitmaps, ObjectFramesAreOpaqueSilhouettesInsideTheirFrames) {
  for (int id : kObjectIds) {
    const Bitmap& b = Module(id);
    const int fw = b.width / 4, fh = b.height / 16;
    int smallest = fw * fh, largest = 0;
    for (int f = 0; f < 64; ++f) {
      const int x0 = (f % 4) * fw, y0 = (f / 4) * fh;
      int opaque = 0;
      bool touches = false;
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
          if (b.At(x0 + x, y0 + y) == b.key) continue;
          ++opaque;
          if (x == 0 || y == 0 || x == fw - 1 || y == fh - 1) touches = true;
        }
      EXPECT_FALSE(touches) << "bitmap " << id << " frame " << f << " touches its frame's edge";
      smallest = std::min(smallest, opaque);
      largest = std::max(largest, opaque);
    }
    // Big enough to see and to be pushed, never a filled frame.
    EXPECT_GE(smallest * 100, fw * fh * 10) << "bitmap " << id;
    EXPECT_LE(largest * 100, fw * fh * 85) << "bitmap " << id;
  }
}

TEST(ArtBitmaps, ObjectSheetsTurnFrameByFrame) {
  // Neighbouring frames differ, and a turn of a quarter (16 frames) differs
  // more than one step: the frames run in order.
  for (int id : kObjectIds) {
    const Bitmap& b = Module(id);
    const int fw = b.width / 4, fh = b.height / 16;
    auto difference = [&](int f, int g) {
      int d = 0;
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
          d += b.At((f % 4) * fw + x, (f / 4) * fh + y) != b.At((g % 4) * fw + x, (g / 4) * fh + y);
      return d;
    };
    for (int f = 0; f < 64; ++f) EXPECT_GT(difference(f, (f + 1) % 64), 0) << "bitmap " << id << " frame " << f;
    EXPECT_GT(difference(0, 16), difference(0, 1)) << "bitmap " << id;
  }
}

TEST(ArtBitmaps, GlyphCellsAreOpaqueAndEachGlyphIsDistinct) {
  const Bitmap& b = Module(103);
  // Each 8 x 8 cell is opaque, so that "FPS 29" drawn over "FPS 30" leaves
  // no trace of the older digits; only the sheet's first stored pixel holds
  // the key.
  int keyed = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) keyed += b.At(x, y) == b.key;
  EXPECT_EQ(keyed, 1);
  const uint8_t background = b.At(0, 0);
  std::set<uint64_t> shapes;
  for (int g = 0; g < 40; ++g) {
    std::vector<uint8_t> cell;
    int lit = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t v = b.At((g % 10) * 8 + x, (g / 10) * 8 + y);
        const bool on = v != background && v != b.key;
        cell.push_back(on);
        lit += on;
        // Columns 0 and 7 stay dark, so neighbouring glyphs never touch.
        if (x == 0 || x == 7) {
          EXPECT_FALSE(on) << "glyph " << g;
        }
      }
    if (g == 38) {
      EXPECT_EQ(lit, 0) << "space";
    } else {
      EXPECT_GE(lit, 4) << "glyph " << g;
    }
    shapes.insert(Fingerprint(cell));
  }
  EXPECT_EQ(shapes.size(), 40u);
  // Light on black.
  const uint32_t bg = b.palette[background];
  EXPECT_EQ(bg, 0u);
}

TEST(ArtBitmaps, PreviewFramesAllShowTheScene) {
  const Bitmap& b = Module(111);
  for (int f = 0; f < 4; ++f) {
    int drawn = 0;
    for (int y = 0; y < 114; ++y)
      for (int x = 0; x < 153; ++x) drawn += b.At(f * 153 + x, y) != b.key;
    EXPECT_GT(drawn, 153 * 114 / 20) << "frame " << f;
  }
}

// Where the saver puts each picture, for both camera window sizes.
TEST(ArtBitmaps, LocalizedPicturesFitWhereTheSaverPlacesThem) {
  for (const Rect video : {Rect{160, 152, 320, 240}, Rect{144, 120, 352, 288}}) {
    SCOPED_TRACE("camera window " + std::to_string(video.w) + "x" + std::to_string(video.h));
    const Bitmap& title = Localized(115);
    const Rect titleRect{(640 - title.width) / 2, 20, title.width, title.height};
    EXPECT_TRUE(titleRect.Inside(kScreen));
    EXPECT_FALSE(titleRect.Overlaps(video));

    const Bitmap& corner = Localized(112);
    const Rect cornerRect{640 - corner.width / 4 - 10, 480 - corner.height / 4 - 20, corner.width / 4,
                          corner.height / 4};
    const Bitmap& logo = Localized(140);
    const Rect logoRect{10, 480 - logo.height - 20, logo.width, logo.height};
    EXPECT_TRUE(cornerRect.Inside(kScreen));
    EXPECT_TRUE(logoRect.Inside(kScreen));
    EXPECT_FALSE(cornerRect.Overlaps(video));
    EXPECT_FALSE(logoRect.Overlaps(video));
    EXPECT_FALSE(logoRect.Overlaps(cornerRect));

    // The no-camera message and the notice are centred in the camera window.
    const Bitmap& message = Localized(136);
    EXPECT_LE(message.width, 320);
    EXPECT_LE(message.height, 240);
    const Bitmap& notice = Localized(137);
    EXPECT_LE(notice.width / 4, 320);
    EXPECT_LE(notice.height / 4, 240);
  }
}

TEST(ArtBitmaps, StartLogoAndEndMessagesFitTheScreen) {
  const Bitmap& title = Localized(138);
  const Bitmap& animation = Localized(139);
  const Bitmap& footer = Localized(125);
  const int fw = animation.width / 4, fh = animation.height / 8;
  const int m = (480 - fh) / 2;
  EXPECT_TRUE((Rect{(640 - fw) / 2 - 5, m, fw, fh}.Inside(kScreen)));
  EXPECT_TRUE((Rect{(640 - title.width) / 2, m - title.height, title.width, title.height}.Inside(kScreen)));
  EXPECT_TRUE((Rect{(640 - footer.width) / 2, m + fh, footer.width, footer.height}.Inside(kScreen)));
  const Bitmap& end = Localized(123);
  EXPECT_TRUE((Rect{(640 - end.width) / 2, (480 - end.height / 15) / 2, end.width, end.height / 15}.Inside(kScreen)));
  // Every end message says something.
  for (int k = 0; k < 15; ++k) {
    int drawn = 0;
    for (int y = 0; y < end.height / 15; ++y)
      for (int x = 0; x < end.width; ++x) drawn += end.At(x, k * (end.height / 15) + y) != end.key;
    EXPECT_GT(drawn, 500) << "message " << k;
  }
}

TEST(ArtBitmaps, AnimationsChangeFromFrameToFrame) {
  for (const Expected& e : kLocalizedBitmaps) {
    if (e.columns * e.rows == 1) continue;
    const Bitmap& b = Localized(e.id);
    const int fw = b.width / e.columns, fh = b.height / e.rows;
    std::set<uint64_t> frames;
    for (int f = 0; f < e.columns * e.rows; ++f) {
      std::vector<uint8_t> frame;
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) frame.push_back(b.At((f % e.columns) * fw + x, (f / e.columns) * fh + y));
      frames.insert(Fingerprint(frame));
    }
    // A few held frames may repeat, most do not.
    EXPECT_GE(int(frames.size()) * 4, e.columns * e.rows * 3) << "bitmap " << e.id;
  }
}

}  // namespace
