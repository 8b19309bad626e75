// The built module and localization library, loaded by full path as a host
// loads them: every bitmap reads through CSprite from the module that the
// saver asks (its own, or the one GetLocaleDLLInstance names), and every
// resource is the committed file, byte for byte (a bitmap without its
// 14-byte file header, a wave whole, as PlaySoundA needs it).
#include <gtest/gtest.h>

#include <string>

#include "os/libraries.h"
#include "os/resources.h"
#include "resources/art_files.h"
#include "sprites/sprite.h"
#include "support/test_support.h"

namespace {

// Keeps the program's path up to and including its last slash of either kind, then appends the
// name. With no separator, find_last_of gives npos, npos + 1 wraps to 0, and the bare name is
// returned.
std::string BesideProgram(const std::string& name) {
  char path[1024];
  const std::size_t n = os::ModuleFilePath(os::ThisModule(), path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("/\\") + 1) + name;
}

struct Modules {
  os::LibraryHandle saver = nullptr, localization = nullptr;
  HINSTANCE saverModule = nullptr, localizedModule = nullptr;
};

// The static local runs the loading once, on the first call, and the tests share the result.
// Nothing here unloads the libraries, so the handles stay usable between tests. A failed load or
// lookup leaves its module null, which each test asserts against first.
const Modules& Loaded() {
  static const Modules modules = [] {
    Modules m;
    m.localization = os::LoadLibraryByPath(BesideProgram(HV_LOCALIZATION_FILE).c_str());
    m.saver = os::LoadLibraryByPath(BesideProgram(HV_MODULE_FILE).c_str());
    // The module handle is derived from the address of an exported function, while the
    // localization library is called to report its own.
    if (void* entry = m.saver ? os::FindSymbol(m.saver, "GetAppAPI") : nullptr) m.saverModule = os::ModuleOf(entry);
    if (void* fn = m.localization ? os::FindSymbol(m.localization, "GetLocaleDLLInstance") : nullptr)
      m.localizedModule = reinterpret_cast<HINSTANCE (*)()>(fn)();
    return m;
  }();
  return modules;
}

struct Sheet {
  int id, columns, rows;
};
// Ids 136, 137 and 138 stand in both tables with different grids (136 is 4 x 16 here, 1 x 1
// below), so a sheet is identified by module and id together.
const Sheet kModuleSheets[] = {{103, 10, 4}, {111, 4, 1},  {116, 4, 16}, {129, 4, 16}, {144, 4, 16}, {133, 4, 16},
                               {137, 4, 16}, {136, 4, 16}, {138, 4, 16}, {142, 4, 16}, {135, 4, 16}};
const Sheet kLocalizedSheets[] = {{115, 1, 1}, {136, 1, 1}, {112, 4, 4}, {137, 4, 4}, {140, 1, 1},
                                  {138, 1, 1}, {139, 4, 8}, {125, 1, 1}, {123, 1, 15}};

// A failed ASSERT returns from this helper only, leaving the script's remaining lines unchecked.
void CompareWithScript(HINSTANCE module, const std::string& script, const std::string& dir) {
  std::vector<arttest::ResourceLine> lines;
  std::string error;
  ASSERT_TRUE(arttest::ParseResourceScript(hvtest::ReadText(arttest::SourceFile(script)), &lines, &error)) << error;
  for (const auto& line : lines) {
    SCOPED_TRACE(line.type + " " + std::to_string(line.id));
    const std::vector<uint8_t> file = hvtest::ReadBytes(arttest::SourceFile(dir + "/" + line.path));
    ASSERT_GT(file.size(), 14u);
    const bool bitmap = line.type == "BITMAP";
    os::ResourceBytes bytes;
    ASSERT_TRUE(os::FindModuleResource(module, bitmap ? os::ResourceType::Bitmap : os::ResourceType::Wave,
                                       uint32_t(line.id), &bytes));
    const std::size_t skip = bitmap ? 14 : 0;
    // The sizes must match before the comparison below, which reads as many resource bytes as the
    // file has left after the skip.
    ASSERT_EQ(bytes.size, file.size() - skip);
    EXPECT_TRUE(std::equal(file.begin() + long(skip), file.end(), bytes.data));
  }
}

TEST(ArtInModules, BothLibrariesLoadByFullPath) {
  ASSERT_NE(Loaded().saverModule, nullptr) << HV_MODULE_FILE;
  ASSERT_NE(Loaded().localizedModule, nullptr) << HV_LOCALIZATION_FILE;
  EXPECT_NE(Loaded().saverModule, Loaded().localizedModule);
}

TEST(ArtInModules, TheModuleCarriesItsBitmapsAndSoundsUnchanged) {
  ASSERT_NE(Loaded().saverModule, nullptr);
  CompareWithScript(Loaded().saverModule, "resources/HVKRC.rc", "resources");
}

TEST(ArtInModules, TheLocalizationLibraryCarriesItsBitmapsUnchanged) {
  ASSERT_NE(Loaded().localizedModule, nullptr);
  CompareWithScript(Loaded().localizedModule, "localization/bitmaps.rc", "localization");
}

TEST(ArtInModules, EverySheetLoadsThroughCSpriteFromItsModule) {
  ASSERT_NE(Loaded().saverModule, nullptr);
  ASSERT_NE(Loaded().localizedModule, nullptr);
  // std::tuple deduces each array as a pointer, giving both entries one type despite their
  // different lengths; the count therefore has to travel along.
  for (const auto& [module, sheets, count] :
       {std::tuple{Loaded().saverModule, kModuleSheets, std::size(kModuleSheets)},
        std::tuple{Loaded().localizedModule, kLocalizedSheets, std::size(kLocalizedSheets)}})
    for (std::size_t i = 0; i < count; ++i) {
      const Sheet& s = sheets[i];
      CSprite sprite;
      ASSERT_TRUE(sprite.Load(module, uint32_t(s.id), uint32_t(s.columns), uint32_t(s.rows))) << s.id;
      // Multiplying back exposes a sheet whose size is not a whole multiple of its grid.
      EXPECT_EQ(sprite.frameWidth * uint32_t(s.columns), sprite.sheetWidth) << s.id;
      EXPECT_EQ(sprite.frameHeight * uint32_t(s.rows), sprite.sheetHeight) << s.id;
      // The last frame's bottom-left pixel is the key in every sheet.
      sprite.SetPositionAndFrame(0, 0, uint32_t(s.columns * (s.rows - 1)));
      // Mask rows lie a whole sheet width apart, not a frame width, so this offset reaches the
      // first pixel of the frame's last row.
      EXPECT_EQ(sprite.GetMask()[static_cast<size_t>(sprite.frameHeight - 1) * sprite.GetSheetWidth()], 0) << s.id;
    }
}

}  // namespace
