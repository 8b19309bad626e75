/*
 * Exercises the error log from three sides: the file writer, the entry built in memory, and the
 * helpers that make the log's path and its time text. The file tests write into a scratch
 * directory, close the log and compare the raw bytes read back, so the added carriage returns are
 * visible. Tests that need a time of day install the fake clock first and uninstall it as their
 * last step.
 */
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
  // Each \n gains a \r even when one already stands before it, so these 5 characters become 7
  // bytes in the file.
  EXPECT_EQ(log.WriteText("a\nb\r\n"), 5);  // counted as given
  EXPECT_EQ(log.WriteDecimal(0), 1);
  EXPECT_EQ(log.WriteDecimal(3221225725u), 10);
  EXPECT_EQ(log.WriteHex(0), 3);
  EXPECT_EQ(log.WriteHex(0x4f2e0), 7);
  EXPECT_EQ(log.WriteHex(0xFFFFFFFFFFFFFFFFull), 18);
  log.Close();
  EXPECT_EQ(ReadText(path),
            "a\r\nb\r\r\n"
            "0"
            "3221225725"
            "0x0"
            "0x4f2e0"
            "0xffffffffffffffff");
}

TEST(LogFile, LongWritesTranslateAcrossChunks) {
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  std::string text;
  // Every seventh character, beginning with the first, is a newline: 429 of the 3000, so the file
  // must hold 3429 bytes.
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
  // The first character is a newline, so the 3 characters counted come out as 4 bytes.
  EXPECT_EQ(ReadText(path), text.substr(0, 3).replace(0, 1, "\r\n"));
}

TEST(LogFile, OpenModesAndSize) {
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  CLogFile log;
  EXPECT_FALSE(log.Open(path.c_str(), 0, 0));  // read only: must exist
  EXPECT_EQ(log.WriteText("x"), 0);            // invalid handle: writes fail
  EXPECT_EQ(log.Size(), -1);
  // With writing on, a third argument of 1 keeps what the file holds and adds at its end, while 0
  // empties it.
  ASSERT_TRUE(log.Open(path.c_str(), 1, 1));
  log.WriteText("12345\n");
  // The size is in bytes as stored: five digits plus \r\n.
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
    // The text has a fixed width of 24 characters, with one-digit days padded by a space, and the
    // terminator fills the 25th.
    char text[25];
    os::LocalTimeText(text);
    EXPECT_STREQ(text, r.text);
  }
  os::headless::FakeClock::Uninstall();
}

TEST(LogFile, LogPathRule) {
  struct Row {
    std::string directory;
    bool fits;
    std::string path;  // "" when refused
  };
  // A separator and HVERRORS.TXT add 13 characters, so 246 gives 259 and the terminator fills the
  // 260-byte buffer.
  const std::string d246(246, 'd');
  const Row rows[] = {
      {"C:\\WINDOWS\\SYSTEM", true, "C:\\WINDOWS\\SYSTEM\\HVERRORS.TXT"},
      {"C:\\WINDOWS\\SYSTEM\\", true, "C:\\WINDOWS\\SYSTEM\\HVERRORS.TXT"},
      {"/var/state/", true, "/var/state/HVERRORS.TXT"},
      {"", true, "\\HVERRORS.TXT"},
      {d246, true, d246 + "\\HVERRORS.TXT"},  // 259 characters: the most that fits
      {d246 + "/", true, d246 + "/HVERRORS.TXT"},
      {d246 + "d", false, ""},  // 260: refused, never cut into another name
      {std::string(250, 'd'), false, ""},
      {std::string(255, 'd') + "xxxxxxxxx", false, ""},
  };
  for (const auto& r : rows) {
    // The filler shows that a refusal stores an empty string instead of leaving the buffer as it
    // was.
    char out[260] = "untouched";
    EXPECT_EQ(BuildLogPathFrom(r.directory.c_str(), out), r.fits) << r.directory;
    EXPECT_EQ(std::string(out), r.path) << r.directory;
  }
  char out[260];
  ASSERT_TRUE(BuildLogPath(out));
  EXPECT_EQ(std::string(out).substr(std::string(out).size() - 13), "\\HVERRORS.TXT");
}

// The entry built in memory has the same bytes as the file writer's calls.
TEST(LogFile, AnEntryInMemoryHasTheWritersBytes) {
  os::headless::FakeClock::Install();
  os::headless::FakeClock::SetCalendarSeconds(1797502053);
  ScratchDir dir;
  const std::string path = dir.File("log.txt");
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str(), 1, 1));
  log.WriteText("a\nb ");
  log.WriteDecimal(3221225725u);
  log.WriteHex(0x4f2e0);
  log.WriteLocalTime();
  log.WriteText("\r\n");
  LogEntry entry;
  entry.Text("a\nb ");
  entry.Decimal(3221225725u);
  entry.Hex(0x4f2e0);
  entry.LocalTime();
  entry.Text("\r\n");
  // The entry's line ends are already translated, so they must reach the file unchanged; a second
  // translation would double the \r.
  EXPECT_TRUE(log.WriteEntry(entry));
  log.Close();
  // The local time brings its own line end, so the "\r\n" written after it forms a second one and
  // becomes \r\r\n.
  const std::string once = "a\r\nb 32212257250x4f2e0Thu Dec 17 10:07:33 2026\r\n\r\r\n";
  EXPECT_EQ(std::string(entry.Data(), entry.Size()), once);
  EXPECT_EQ(ReadText(path), once + once);
  // Text beyond the capacity is dropped, a line end never split.
  LogEntry full;
  // Each newline takes two bytes, so only half of these fit. The size can reach kCapacity exactly
  // because that is an even number.
  const std::string lines(LogEntry::kCapacity, '\n');
  full.Text(lines.c_str());
  EXPECT_EQ(full.Size(), LogEntry::kCapacity);
  EXPECT_EQ(std::string(full.Data(), 2), "\r\n");
  os::headless::FakeClock::Uninstall();
}

}  // namespace
