#include <gtest/gtest.h>

#include <string>

#include "diagnostics/log_file.h"
#include "os/headless/fake_clock.h"
#include "support/test_support.h"

namespace {

using hvtest::ReadText;
using hvtest::ScratchDir;

TEST(LogFile, TextModeAndNumbers) {
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str(), 1, 1));
  EXPECT_EQ(log.WriteText("a\nb\r\n"), 5);  // counted as given
  EXPECT_EQ(log.WriteDecimal(0), 1);
  EXPECT_EQ(log.WriteDecimal(3221225725u), 10);
  EXPECT_EQ(log.WriteHex(0), 3);
  EXPECT_EQ(log.WriteHex(0x4f2e0), 7);
  EXPECT_EQ(log.WriteHex(0xFFFFFFFFFFFFFFFFull), 18);
  log.Close();
  EXPECT_EQ(ReadText(path), "a\r\nb\r\r\n" "0" "3221225725" "0x0" "0x4f2e0" "0xffffffffffffffff");
}

TEST(LogFile, LongWritesTranslateAcrossChunks) {
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += (i % 7 == 0) ? '\n' : static_cast<char>('a' + i % 26);
  std::string expected;
  for (char c : text) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str(), 1, 0));
  EXPECT_EQ(log.Write(text.data(), static_cast<uint32_t>(text.size())), 3000);
  log.Close();
  EXPECT_EQ(ReadText(path), expected);
  // The length is taken as 16-bit: 65536 + 3 writes 3 bytes.
  ASSERT_TRUE(log.Open(path.c_str(), 1, 0));
  EXPECT_EQ(log.Write(text.data(), 65536 + 3), 3);
  log.Close();
  EXPECT_EQ(ReadText(path), text.substr(0, 3).replace(0, 1, "\r\n"));
}

TEST(LogFile, OpenModesAndSize) {
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  CLogFile log;
  EXPECT_FALSE(log.Open(path.c_str(), 0, 0));  // read only: must exist
  EXPECT_EQ(log.WriteText("x"), 0);            // invalid handle: writes fail
  EXPECT_EQ(log.Size(), -1);
  ASSERT_TRUE(log.Open(path.c_str(), 1, 1));
  log.WriteText("12345\n");
  EXPECT_EQ(log.Size(), 7);
  log.WriteText("6");  // still at the end after Size rewound
  log.Close();
  ASSERT_TRUE(log.Open(path.c_str(), 1, 1));
  log.WriteText("7");
  log.Close();
  EXPECT_EQ(ReadText(path), "12345\r\n67");
  ASSERT_TRUE(log.Open(path.c_str(), 0, 0));
  EXPECT_EQ(log.WriteText("x"), 0);  // read only
  EXPECT_EQ(log.Size(), 9);
  log.Close();
  ASSERT_TRUE(log.Open(path.c_str(), 1, 0));  // truncating
  EXPECT_EQ(log.Size(), 0);
}

TEST(LogFile, LocalTimeText) {
  os::headless::FakeClock::Install();
  struct Row {
    int64_t seconds;
    const char* text;
  };
  const Row rows[] = {
      {1797502053, "Thu Dec 17 10:07:33 2026"},
      {0, "Thu Jan  1 00:00:00 1970"},
      {951868799, "Tue Feb 29 23:59:59 2000"},
      {1781179200, "Thu Jun 11 12:00:00 2026"},
  };
  for (const auto& r : rows) {
    os::headless::FakeClock::SetCalendarSeconds(r.seconds);
    char text[25];
    os::LocalTimeText(text);
    EXPECT_STREQ(text, r.text);
  }
  os::headless::FakeClock::Uninstall();
}

TEST(LogFile, LogPathRule) {
  struct Row {
    std::string directory;
    std::string path;
  };
  const std::string d255(255, 'd');
  const Row rows[] = {
      {"C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\HVERRORS.TXT"},
      {"C:\\WINDOWS\\SYSTEM\\", "C:\\WINDOWS\\SYSTEM\\HVERRORS.TXT"},
      {"/var/state/", "/var/state/HVERRORS.TXT"},
      {"", "\\HVERRORS.TXT"},
      {d255, d255 + "\\HVE"},     // cut to 259 characters
      {d255 + "xxxxxxxxx", std::string(255, 'd') + "xxxx"},
  };
  for (const auto& r : rows) {
    char out[260];
    BuildLogPathFrom(r.directory.c_str(), out);
    EXPECT_EQ(std::string(out), r.path) << r.directory;
  }
  char out[260];
  BuildLogPath(out);
  EXPECT_EQ(std::string(out).substr(std::string(out).size() - 13), "\\HVERRORS.TXT");
}

}  // namespace
