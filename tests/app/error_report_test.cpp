// The error report: the log entry's exact bytes, the log's size limit, and
// the message box (recorded by the headless dialogs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/pending_error.h"
#include "localization/localization.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/headless/headless_dialogs.h"
#include "support/test_support.h"

namespace {

using os::headless::FakeClock;
using os::headless::HeadlessDialogs;

// Fetches the expected wording from the localization library, so the tests do not depend on the
// text itself.
std::string Text(unsigned id) {
  char buffer[256];
  GetString(id, buffer, sizeof buffer);
  return buffer;
}

class ErrorReport : public testing::Test {
 protected:
  void SetUp() override {
    os::PutEnvironment("HV_DIALOGS=headless");
    HeadlessDialogs::Reset();
    hvtest::RemoveLog();
    FakeClock::Install();
    // The log entry begins with the time, so the clock is fixed to make its bytes predictable.
    FakeClock::SetCalendarSeconds(1797502053);  // Thu Dec 17 10:07:33 2026 (UTC)
  }
  void TearDown() override {
    FakeClock::Uninstall();
    hvtest::RemoveLog();
    os::PutEnvironment("HV_DIALOGS=");
  }
  CPendingError error;
};

TEST_F(ErrorReport, NothingPendingWritesNothingAndShowsNothing) {
  error.Report();
  EXPECT_EQ(HeadlessDialogs::Count(), 0);
  EXPECT_TRUE(hvtest::ReadBytes(hvtest::LogPath()).empty());
}

TEST_F(ErrorReport, OneEntryAndOneBox) {
  error.Raise(49);
  error.Report();
  // Text 4 introduces the message on the second line, and the entry ends with two carriage returns
  // and a line feed, compared byte for byte.
  const std::string expected = "Thu Dec 17 10:07:33 2026\r\n    " + Text(4) + " " + Text(49) + "\r\r\n";
  EXPECT_EQ(hvtest::ReadText(hvtest::LogPath()), expected);
  EXPECT_EQ(HeadlessDialogs::Count(), 1);
  EXPECT_EQ(HeadlessDialogs::LastText(), Text(49));
  EXPECT_STREQ(HeadlessDialogs::LastCaption(), "");  // the platform's own caption
  EXPECT_EQ(HeadlessDialogs::LastStyle(), 0u);       // OK only
  EXPECT_EQ(error.GetCode(), 49);                    // the report leaves it pending
  error.RaiseDeviceError(3);
  error.Report();
  // The second entry is appended after the first. Device error 3 is logged with text 7.
  EXPECT_EQ(hvtest::ReadText(hvtest::LogPath()),
            expected + "Thu Dec 17 10:07:33 2026\r\n    " + Text(4) + " " + Text(7) + "\r\r\n");
}

TEST_F(ErrorReport, TheLogTakesEntriesUpTo199998Bytes) {
  struct Row {
    size_t size;
    bool entry;
  };
  // The size that counts is the one before writing: at 199998 bytes the log still grows, at 199999
  // it stays as it is.
  for (const Row& r : {Row{199997, true}, Row{199998, true}, Row{199999, false}, Row{200000, false}}) {
    // Each row replaces the log with a file of exactly the size under test, so entries from
    // earlier rows do not add up.
    ASSERT_TRUE(hvtest::WriteBytes(hvtest::LogPath(), std::vector<uint8_t>(r.size, 'x')));
    HeadlessDialogs::Reset();
    error.Raise(48);
    error.Report();
    const size_t after = hvtest::ReadBytes(hvtest::LogPath()).size();
    if (r.entry) {
      EXPECT_GT(after, r.size) << r.size;
    } else {
      EXPECT_EQ(after, r.size) << r.size;
    }
    EXPECT_EQ(HeadlessDialogs::Count(), 1) << "the box comes all the same";
  }
}

#if !defined(_WIN32)
TEST_F(ErrorReport, ALogThatCannotBeOpenedStillShowsTheBox) {
  hvtest::ScratchDir scratch;
  char saved[1024];
  os::GetEnvironment("HV_SYSTEM_DIR", saved, sizeof saved);
  // The system directory is a file: the log cannot be opened below it.
  const std::string blocker = scratch.File("not-a-directory");
  // Comes before the variable is changed, so a failure here leaves the environment as it was.
  ASSERT_TRUE(hvtest::WriteBytes(blocker, {'x'}));
  os::PutEnvironment(("HV_SYSTEM_DIR=" + blocker).c_str());
  error.Raise(36);
  error.Report();
  EXPECT_EQ(HeadlessDialogs::Count(), 1);
  EXPECT_EQ(HeadlessDialogs::LastText(), Text(36));
  // The environment belongs to the whole process, so the saved directory is put back for the tests
  // that follow.
  os::PutEnvironment((std::string("HV_SYSTEM_DIR=") + saved).c_str());
}
#endif

}  // namespace
