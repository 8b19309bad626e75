/*
 * Sets, reads and removes environment variables through one NAME=value call, where an empty value
 * means removal, and checks that a library loaded at run time sees the same changes as the test
 * program. Each test removes the variable it set, as the environment belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/environment.h"
#include "os/files.h"
#include "os/libraries.h"

namespace {

using ProbeFn = int (*)(const char*, char*, int);

// The probe library sits beside the test program.
std::string ProbePath() {
  char self[1024];
  EXPECT_GT(os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProbePath)), self, sizeof self), 0u);
  std::string path = self;
  const auto slash = path.find_last_of("/\\");
  // With no separator, find_last_of gives npos, npos + 1 wraps to 0 and the bare library name is
  // left.
  return path.substr(0, slash + 1) + HV_ENV_PROBE_NAME;
}

TEST(Environment, PutTestAndRemove) {
  EXPECT_FALSE(os::HasEnvironment("HV_TEST_FLAG"));
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_FLAG=TRUE"));
  EXPECT_TRUE(os::HasEnvironment("HV_TEST_FLAG"));
  char value[16];
  ASSERT_TRUE(os::GetEnvironment("HV_TEST_FLAG", value, sizeof value));
  EXPECT_STREQ(value, "TRUE");
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_FLAG="));
  EXPECT_FALSE(os::HasEnvironment("HV_TEST_FLAG"));
  // value still holds TRUE here, so the empty string below shows that a failed read clears the
  // buffer.
  EXPECT_FALSE(os::GetEnvironment("HV_TEST_FLAG", value, sizeof value));
  EXPECT_STREQ(value, "");
  // Removing what does not exist is fine; malformed assignments are refused.
  EXPECT_TRUE(os::PutEnvironment("HV_TEST_FLAG="));
  EXPECT_FALSE(os::PutEnvironment("NO_EQUALS_SIGN"));
  EXPECT_FALSE(os::PutEnvironment("=VALUE"));
}

TEST(Environment, GetCutsToTheBuffer) {
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_LONG=abcdefghij"));
  // Room for four characters and the terminator; a value cut short still counts as found.
  char value[5];
  EXPECT_TRUE(os::GetEnvironment("HV_TEST_LONG", value, sizeof value));
  EXPECT_STREQ(value, "abcd");
  os::PutEnvironment("HV_TEST_LONG=");
}

TEST(Environment, AnotherModuleSeesTheChanges) {
  const std::string path = ProbePath();
  os::LibraryHandle probe = os::LoadLibraryByPath(path.c_str());
  ASSERT_NE(probe, nullptr) << path;
  auto fn = reinterpret_cast<ProbeFn>(os::FindSymbol(probe, "ProbeEnvironment"));
  ASSERT_NE(fn, nullptr);
  char value[64];
  // Set after the library is loaded, so a copy of the environment taken at load would not have it.
  ASSERT_TRUE(os::PutEnvironment("HVDoNotShowInitLogo=TRUE"));
  EXPECT_EQ(fn("HVDoNotShowInitLogo", value, sizeof value), 1);
  EXPECT_STREQ(value, "TRUE");
  ASSERT_TRUE(os::PutEnvironment("HVDoNotShowInitLogo="));
  EXPECT_EQ(fn("HVDoNotShowInitLogo", value, sizeof value), 0);
  os::FreeLibrary(probe);
}

}  // namespace
