// The dialogs service's message boxes: chosen by name, the headless
// recorder with its message log, and standard error on a POSIX console.
#include <gtest/gtest.h>

#include <string>

#include "os/dialogs.h"
#include "os/environment.h"
#include "os/headless/headless_dialogs.h"
#include "support/test_support.h"

namespace {

using os::headless::HeadlessDialogs;

class Dialogs : public testing::Test {
 protected:
  // The recorder's counts and the environment belong to the whole process. Both are put back
  // before each test, so neither an earlier test nor the calling shell decides which backend is
  // used.
  void SetUp() override {
    HeadlessDialogs::Reset();
    os::PutEnvironment("HV_DIALOGS=");
    os::PutEnvironment("HV_MESSAGE_LOG=");
  }
  void TearDown() override {
    // Without a backend set by the program, the choice goes back to the environment.
    os::SetDialogsBackend(nullptr);
    os::PutEnvironment("HV_DIALOGS=");
    os::PutEnvironment("HV_MESSAGE_LOG=");
  }
};

TEST_F(Dialogs, BackendsByName) {
  EXPECT_EQ(os::FindDialogsBackend("headless"), &HeadlessDialogs::Backend());
#if defined(_WIN32)
  EXPECT_STREQ(os::PlatformDialogs().name, "win32");
  EXPECT_EQ(os::FindDialogsBackend(os::PlatformDialogs().name), &os::PlatformDialogs());
#else
  // The console by name, whatever the display (tests/desktop has GTK's choice).
  ASSERT_NE(os::FindDialogsBackend("console"), nullptr);
  EXPECT_STREQ(os::FindDialogsBackend("console")->name, "console");
  EXPECT_FALSE(os::FindDialogsBackend("console")->modalDialogs);
#endif
  // An unknown name gives null here and not a default; falling back to the platform's choice
  // happens later, when a box is shown.
  EXPECT_EQ(os::FindDialogsBackend("nonesuch"), nullptr);
  EXPECT_EQ(os::FindDialogsBackend(nullptr), nullptr);
}

TEST_F(Dialogs, TheEnvironmentChoosesTheHeadlessRecorder) {
  hvtest::ScratchDir scratch;
  const std::string log = scratch.File("boxes.txt");
  // No backend is set by the program, so the name is looked up when the first box is shown.
  os::PutEnvironment("HV_DIALOGS=headless");
  os::PutEnvironment(("HV_MESSAGE_LOG=" + log).c_str());
  EXPECT_EQ(os::ShowMessageBox(nullptr, "First line\nsecond\twith \\", nullptr, os::kMessageBoxOk),
            os::kMessageBoxAnswerOk);
  // The style has only an icon and no button bits, which means a single OK button, so the answer
  // is 1.
  EXPECT_EQ(os::ShowMessageBox(nullptr, "Careful", "Video Setup", os::kMessageBoxIconWarning), 1);
  EXPECT_EQ(HeadlessDialogs::Count(), 2);
  EXPECT_STREQ(HeadlessDialogs::LastText(), "Careful");
  EXPECT_STREQ(HeadlessDialogs::LastCaption(), "Video Setup");
  EXPECT_EQ(HeadlessDialogs::LastStyle(), os::kMessageBoxIconWarning);
  // Each box is one line of caption, tab and text. Newlines, tabs and backslashes in the text are
  // escaped, so a box never spans two lines, and a null caption leaves the first field empty.
  EXPECT_EQ(hvtest::ReadText(log), "\tFirst line\\nsecond\\twith \\\\\nVideo Setup\tCareful\n");
}

TEST_F(Dialogs, AProgramsChoiceComesFirst) {
  os::PutEnvironment("HV_DIALOGS=nonesuch");  // an unknown name: the platform's default
  os::SetDialogsBackend(&HeadlessDialogs::Backend());
  os::ShowMessageBox(nullptr, nullptr, nullptr, os::kMessageBoxOk);
  EXPECT_EQ(HeadlessDialogs::Count(), 1);
  // A null text is recorded as an empty string.
  EXPECT_STREQ(HeadlessDialogs::LastText(), "");
}

#if !defined(_WIN32)
TEST_F(Dialogs, TheConsoleWritesToStandardError) {
  os::PutEnvironment("HV_DIALOGS=console");
  testing::internal::CaptureStderr();
  EXPECT_EQ(os::ShowMessageBox(nullptr, "The camera is busy.", nullptr, os::kMessageBoxOk), 1);
  EXPECT_EQ(os::ShowMessageBox(nullptr, "Choose another size.", "Video Setup", os::kMessageBoxIconWarning), 1);
  // A null caption is printed as "Error".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: The camera is busy.\nVideo Setup: Choose another size.\n");
  // The recorder stays at zero, so the console handled both boxes alone.
  EXPECT_EQ(HeadlessDialogs::Count(), 0);
}
#endif

}  // namespace
