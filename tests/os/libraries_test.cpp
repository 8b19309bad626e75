/*
 * Checks that only a full path counts when loading a library, and that a code address leads to its
 * module and on to that module's file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/libraries.h"

namespace {

TEST(Libraries, AbsolutePaths) {
#if defined(_WIN32)
  const char* absolute[] = {"C:\\x\\y.dll", "c:/x.dll", "\\\\server\\share\\y.dll"};
  // "C:y.dll" depends on drive C's current directory and "\y.dll" on the current drive, so neither
  // names one fixed file.
  const char* relative[] = {"y.dll", ".\\y.dll", "C:y.dll", "\\y.dll", "", "x\\y.dll"};
#else
  const char* absolute[] = {"/x/y.so", "/y.so"};
  const char* relative[] = {"y.so", "./y.so", "x/y.so", ""};
#endif
  for (const char* p : absolute) EXPECT_TRUE(os::IsAbsolutePath(p)) << p;
  for (const char* p : relative) EXPECT_FALSE(os::IsAbsolutePath(p)) << p;
  EXPECT_FALSE(os::IsAbsolutePath(nullptr));
}

TEST(Libraries, RelativeNamesAreNeverLoaded) {
  // Even a library the system could find by name is refused without a full path.
#if defined(_WIN32)
  EXPECT_EQ(os::LoadLibraryByPath("kernel32.dll"), nullptr);
#else
  EXPECT_EQ(os::LoadLibraryByPath("libc.so.6"), nullptr);
#endif
  EXPECT_EQ(os::LoadLibraryByPath(nullptr), nullptr);
}

TEST(Libraries, ThisModuleAndItsPath) {
  HINSTANCE self = os::ThisModule();
  ASSERT_NE(self, nullptr);
  // A function's address identifies the module that holds it, so this one must lead back to the
  // same handle.
  EXPECT_EQ(os::ModuleOf(reinterpret_cast<const void*>(&os::ThisModule)), self);
  char path[1024];
  ASSERT_GT(os::ModuleFilePath(self, path, sizeof path), 0u);
  EXPECT_TRUE(os::IsAbsolutePath(path)) << path;
  EXPECT_NE(std::string(path).find("os_tests"), std::string::npos) << path;
  EXPECT_EQ(os::FindSymbol(nullptr, "x"), nullptr);
}

}  // namespace
