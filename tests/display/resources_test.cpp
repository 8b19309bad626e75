// Resources built into the test program and into a library it loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display_test_support.h"
#include "os/libraries.h"
#include "os/resources.h"
#include "sprites/sprite.h"

namespace {

using namespace displaytest;

// Reads four bytes, lowest first: 28 00 00 00 in hex gives 40. The top byte is cast before the
// shift because it would otherwise be a signed int, and 0x80 or more would run into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(Resources, ABitmapIsStoredWithoutItsFileHeader) {
  os::ResourceBytes bytes;
  ASSERT_TRUE(os::FindModuleResource(Self(), os::ResourceType::Bitmap, kSheet16x8, &bytes));
  // Ends the test here if the header is cut short, so the reads below stay inside the resource.
  ASSERT_GE(bytes.size, 40u);
  EXPECT_EQ(U32(bytes.data), 40u);      // the info header comes first
  EXPECT_EQ(U32(bytes.data + 4), 16u);  // width
  EXPECT_EQ(U32(bytes.data + 8), 8u);   // height
  // The remaining 1192 bytes are 40 of header, 256 palette entries of 4 bytes and 16 x 8 pixels of
  // one byte.
  EXPECT_EQ(bytes.size, 1206u - 14u);   // the file without its 14 bytes
}

TEST(Resources, AWaveIsTheWholeFile) {
  os::ResourceBytes bytes;
  ASSERT_TRUE(os::FindModuleResource(Self(), os::ResourceType::Wave, kClick, &bytes));
  ASSERT_EQ(bytes.size, 48u);
  EXPECT_EQ(std::memcmp(bytes.data, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data + 8, "WAVE", 4), 0);
}

TEST(Resources, WhatIsNotThereIsNotFound) {
  struct Case {
    const char* what;
    HINSTANCE module;
    os::ResourceType type;
    uint32_t id;
  } cases[] = {
      {"unknown id", Self(), os::ResourceType::Bitmap, 999},
      {"a bitmap asked as a wave", Self(), os::ResourceType::Wave, kSheet16x8},
      {"a wave asked as a bitmap", Self(), os::ResourceType::Bitmap, kClick},
      {"id 0", Self(), os::ResourceType::Bitmap, 0},
      {"id beyond 16 bits", Self(), os::ResourceType::Bitmap, 0x10000u + kSheet16x8},
      {"no module", nullptr, os::ResourceType::Bitmap, kSheet16x8},
      {"a module that is not one", reinterpret_cast<HINSTANCE>(uintptr_t{0x1000}), os::ResourceType::Bitmap,
       kSheet16x8},
      {"no dialogs here", Self(), os::ResourceType::Dialog, kSheet16x8},
      {"an unknown type", Self(), static_cast<os::ResourceType>(77), kSheet16x8},
  };
  for (const Case& c : cases) {
    // Starts with a non-null pointer and a size of 5, so the checks below prove that a failed
    // search clears the result and does not merely leave it alone. The pointer is never read
    // through.
    os::ResourceBytes bytes{reinterpret_cast<const uint8_t*>(1), 5};
    EXPECT_FALSE(os::FindModuleResource(c.module, c.type, c.id, &bytes)) << c.what;
    EXPECT_EQ(bytes.data, nullptr) << c.what;
    EXPECT_EQ(bytes.size, 0u) << c.what;
  }
  // This bitmap exists, so the missing result pointer is the only reason to refuse.
  EXPECT_FALSE(os::FindModuleResource(Self(), os::ResourceType::Bitmap, kSheet16x8, nullptr));
}

// Another module's resources are that module's, even under an id the
// program also uses.
TEST(Resources, ALoadedLibraryAnswersForItself) {
  const std::string path = BesideProgram(HV_FIXTURE_MODULE_NAME);
  os::LibraryHandle library = os::LoadLibraryByPath(path.c_str());
  ASSERT_NE(library, nullptr) << path;
  void* marker = os::FindSymbol(library, "FixtureModuleMarker");
  ASSERT_NE(marker, nullptr);
  // The module handle comes from an address inside the library. It must differ from Self(), or the
  // comparisons below would set the program against itself.
  const HINSTANCE module = os::ModuleOf(marker);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module, Self());

  CSprite theirs, ours;
  // Same id and same 1 x 1 grid for both, so only the module decides which sheet is found: 16 x 8
  // in the library, 4 x 1 in the program.
  ASSERT_TRUE(theirs.Load(module, kShared, 1, 1));
  ASSERT_TRUE(ours.Load(Self(), kShared, 1, 1));
  EXPECT_EQ(theirs.sheetWidth, 16u);
  EXPECT_EQ(theirs.sheetHeight, 8u);
  EXPECT_EQ(ours.sheetWidth, 4u);
  EXPECT_EQ(ours.sheetHeight, 1u);

  os::ResourceBytes bytes;
  EXPECT_TRUE(os::FindModuleResource(module, os::ResourceType::Wave, 302, &bytes));
  // Together with the next line this checks both directions: a search that fails in one module
  // does not fall back to the other.
  EXPECT_FALSE(os::FindModuleResource(module, os::ResourceType::Wave, kClick, &bytes));  // the program's, not theirs
  EXPECT_FALSE(os::FindModuleResource(Self(), os::ResourceType::Wave, 302, &bytes));
  os::FreeLibrary(library);
}

}  // namespace
