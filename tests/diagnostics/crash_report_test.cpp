/*
 * Checks the text that WriteCrashReport appends to the error log, byte for byte, against a clock
 * held at one moment. Each test starts without a log, writes entries and reads the file back. The
 * later tests cover a log at its size limit and a path that cannot be written, where the return
 * value must still be 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diagnostics/crash_report.h"
#include "diagnostics/log_file.h"
#include "os/headless/fake_clock.h"
#include "support/test_support.h"

namespace {

class CrashReport : public testing::Test {
 protected:
  void SetUp() override {
    // A log left by an earlier run would come before the expected text, since entries are
    // appended.
    hvtest::RemoveLog();
    os::headless::FakeClock::Install();
    // In UTC this is Thu Dec 17 10:07:33 2026, the time in the expected entries.
    os::headless::FakeClock::SetCalendarSeconds(1797502053);
  }
  void TearDown() override {
    os::headless::FakeClock::Uninstall();
    hvtest::RemoveLog();
  }
  static std::string Log() { return hvtest::ReadText(hvtest::LogPath()); }
};

TEST_F(CrashReport, ExactBytes) {
  EXPECT_EQ(WriteCrashReport(0xC0000005u, 0x4f2e0), 1);
  const std::string expected =
      "Access violation exception at address 0x4f2e0 at time Thu Dec 17 10:07:33 2026\r\n\r\r\n";
  EXPECT_EQ(Log(), expected);
  const std::string log = Log();
  // Cuts just after the year, leaving only the five bytes that end the entry.
  const std::string tail = log.substr(log.find("2026") + 4);
  EXPECT_EQ(tail, std::string("\x0d\x0a\x0d\x0d\x0a"));
  // Appended, never rewritten.
  WriteCrashReport(0xC0000094u, 0x10);
  EXPECT_EQ(Log(),
            expected + "Integer Divide by Zero exception at address 0x10 at time Thu Dec 17 10:07:33 2026\r\n\r\r\n");
}

TEST_F(CrashReport, Names) {
  struct Row {
    uint32_t code;
    const char* name;
  };
  // A code without a name appears as unsigned decimal: 0xC00000FD gives 3221225725.
  const Row rows[] = {
      {0x80000002u, "Datatype Misalignment"},
      {0x80000003u, "Breakpoint"},
      {0x80000004u, "Single Step"},
      {0xC0000005u, "Access violation"},
      {0xC0000025u, "Noncontinuable exception"},
      {0xC000008Cu, "Array Bounds Exceeded"},
      {0xC000008Du, "Floating point denormal operand"},
      {0xC000008Eu, "Floating point divide by zero"},
      {0xC000008Fu, "Floating point inexact result"},
      {0xC0000090u, "Floating point invalid operation"},
      {0xC0000091u, "Floating point overflow"},
      {0xC0000092u, "Floating point stack check"},
      {0xC0000093u, "Floating point Underflow"},
      {0xC0000094u, "Integer Divide by Zero"},
      {0xC0000095u, "Integer Overflow"},
      {0xC0000096u, "Priv Instruction"},
      {0xC00000FDu, "Code 3221225725"},
      {0xC000001Du, "Code 3221225501"},
      {0u, "Code 0"},
  };
  for (const auto& r : rows) {
    hvtest::RemoveLog();
    WriteCrashReport(r.code, 0xabc);
    EXPECT_EQ(Log(), std::string(r.name) + " exception at address 0xabc at time Thu Dec 17 10:07:33 2026\r\n\r\r\n")
        << r.code;
  }
}

TEST_F(CrashReport, TheLogTakesEntriesUpTo199998Bytes) {
  // The same limit as for the error report's entries.
  const std::string path = hvtest::LogPath();
  // The size before writing decides: 199998 bytes still take a whole entry, though it carries the
  // file past the limit, while 199999 take none.
  for (size_t size : {size_t{199998}, size_t{199999}, size_t{200500}}) {
    ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(size, 'x')));
    // Keeps the message about a refused entry out of the test output; its text is not checked
    // here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteCrashReport(0xC0000005u, 1), 1);
    testing::internal::GetCapturedStderr();
    const size_t after = hvtest::ReadBytes(path).size();
    if (size == 199998) {
      EXPECT_GT(after, size);
    } else {
      EXPECT_EQ(after, size) << size;
    }
  }
}

TEST_F(CrashReport, UnwritableLogStillHandles) {
  // A directory where the log should be: the entry is lost, the answer stays 1.
  const std::string path = hvtest::LogPath();
  // Would return false if the path already existed, so this relies on SetUp having removed the
  // log.
  ASSERT_TRUE(std::filesystem::create_directory(path));
  EXPECT_EQ(WriteCrashReport(0xC0000005u, 1), 1);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // Throws if the directory is not empty.
  std::filesystem::remove(path);
}

}  // namespace
