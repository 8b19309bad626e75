// The localization library as the saver calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "localization/localization.h"
#include "os/libraries.h"

namespace {

TEST(Localization, EveryTextTheSaverAsksFor) {
  struct Row {
    unsigned id;
    unsigned buffer;  // what the caller passes
  };
  const Row rows[] = {
      {24, 256}, {29, 256}, {47, 256}, {38, 256},  {40, 256},  {41, 256},  {42, 256}, {45, 256},
      {43, 256}, {18, 64},  {30, 256}, {32, 1024}, {33, 1024}, {34, 1024}, {4, 256},  {5, 256},
      {6, 256},  {7, 256},  {8, 256},  {9, 256},   {10, 256},  {11, 256},  {12, 256}, {13, 256},
      {19, 256}, {20, 256}, {21, 256}, {22, 256},  {27, 256},  {36, 256},  {48, 256}, {49, 256},
  };
  for (const Row& r : rows) {
    // The 0x7f fill leaves no zero byte inside the buffer, so a text GetString failed to terminate
    // runs to the string's own terminator, gives a length of at least r.buffer and fails the upper
    // check below.
    std::string buffer(r.buffer, '\x7f');
    const int n = GetString(r.id, &buffer[0], static_cast<unsigned short>(r.buffer));
    const size_t length = std::strlen(buffer.c_str());
    EXPECT_GT(length, 2u) << r.id;
    // A text cut to fit fills the buffer up to its terminator, 255 characters in 256 bytes; the
    // strict bound rejects that length too, so a cut text can't pass as a whole one.
    EXPECT_LT(length, r.buffer - 1u) << r.id << ": fits its caller's buffer whole";
    EXPECT_EQ(static_cast<size_t>(n), length) << r.id;
  }
}

TEST(Localization, TheObjectNamesAreDistinct) {
  // The order matters: index 2 must stay id 47, whose text is checked by name below.
  const unsigned ids[] = {24, 29, 47, 38, 40, 41, 42, 45, 43};
  char names[9][256];
  for (int i = 0; i < 9; ++i) GetString(ids[i], names[i], sizeof names[i]);
  EXPECT_STREQ(names[2], "Beach Ball");
  for (int i = 0; i < 9; ++i) {
    for (int j = i + 1; j < 9; ++j) EXPECT_STRNE(names[i], names[j]);
  }
}

TEST(Localization, UnknownIdsAndSmallBuffers) {
  char buffer[8] = "junk";
  EXPECT_EQ(GetString(9999, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // The size includes the terminator: 5 bytes hold four characters and the zero.
  EXPECT_EQ(GetString(47, buffer, 5), 4);
  EXPECT_STREQ(buffer, "Beac");
  // With size 0 not even a terminator may be written; 'x' differs from both the 'B' left above and
  // a zero.
  buffer[0] = 'x';
  EXPECT_EQ(GetString(47, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetString(47, nullptr, 10), 0);
}

TEST(Localization, TheLibraryModuleAndItsTemplates) {
  HINSTANCE module = GetLocaleDLLInstance();
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, os::ThisModule());
  char path[1024];
  ASSERT_GT(os::ModuleFilePath(module, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("KaleidoLocalization"), std::string::npos) << path;
  EXPECT_GT(GetConfigDialogID(KaleidoRicochet), 0);
  EXPECT_GT(GetVideoSetupDialogID(), 0);
  EXPECT_NE(GetConfigDialogID(KaleidoRicochet), GetVideoSetupDialogID());
}

}  // namespace
