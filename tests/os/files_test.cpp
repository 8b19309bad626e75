/*
 * Runs the file layer against real files in scratch directories: where the system directory lies,
 * how paths are written, what the open modes do to position and contents, what kind of thing a
 * path names, and which names a directory listing gives. Refusals show as an empty string,
 * kInvalidFile, -1 or false, depending on the function. The POSIX test of the system directory
 * changes environment variables that the whole process shares, and its steps depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/files.h"
#include "support/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using hvtest::ReadBytes;
using hvtest::ScratchDir;

// The terminator is left out, so the result compares directly with a file's contents.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

TEST(Files, SystemDirectoryExists) {
  char dir[260];
  const std::size_t n = os::SystemDirectory(dir, sizeof dir);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::strlen(dir), n);
  EXPECT_TRUE(os::FileExists(dir));
  // A buffer too small for it: refused, never cut into another directory's name.
  char tiny[4] = "abc";
  // tiny starts as "abc" so that the empty string afterwards proves it was cleared.
  EXPECT_EQ(os::SystemDirectory(tiny, sizeof tiny), 0u);
  EXPECT_STREQ(tiny, "");
  // The returned length leaves out the terminator: n + 1 bytes hold the path exactly, n bytes are
  // one short.
  std::vector<char> exact(n + 1, 'x');
  EXPECT_EQ(os::SystemDirectory(exact.data(), n + 1), n);
  EXPECT_STREQ(exact.data(), dir);
  EXPECT_EQ(os::SystemDirectory(exact.data(), n), 0u);
}

#if !defined(_WIN32)
// The POSIX system directory: the override, then the XDG state home, then ~/.local/state.
TEST(Files, PosixSystemDirectoryRule) {
  ScratchDir scratch;
  const std::string saved = getenv("HV_SYSTEM_DIR") ? getenv("HV_SYSTEM_DIR") : "";
  const std::string savedState = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  char dir[260];

  // The override is used as it stands, while the two fallbacks below get halvard added to them.
  setenv("HV_SYSTEM_DIR", (scratch.path() + "/a/b").c_str(), 1);
  ASSERT_GT(os::SystemDirectory(dir, sizeof dir), 0u);
  EXPECT_EQ(std::string(dir), scratch.path() + "/a/b");
  EXPECT_TRUE(os::FileExists(dir));  // created with its parents

  unsetenv("HV_SYSTEM_DIR");
  setenv("XDG_STATE_HOME", (scratch.path() + "/state").c_str(), 1);
  ASSERT_GT(os::SystemDirectory(dir, sizeof dir), 0u);
  EXPECT_EQ(std::string(dir), scratch.path() + "/state/halvard");

  unsetenv("XDG_STATE_HOME");
  setenv("HOME", (scratch.path() + "/home").c_str(), 1);
  ASSERT_GT(os::SystemDirectory(dir, sizeof dir), 0u);
  EXPECT_EQ(std::string(dir), scratch.path() + "/home/.local/state/halvard");
  EXPECT_TRUE(os::FileExists(dir));

  // Nothing to go by: no directory at all (never the file system's root).
  unsetenv("HOME");
  std::strcpy(dir, "old");
  EXPECT_EQ(os::SystemDirectory(dir, sizeof dir), 0u);
  EXPECT_STREQ(dir, "");

  // A directory longer than the buffer is refused and not created.
  std::string deep = scratch.path();
  while (deep.size() < 300) deep += "/" + std::string(99, 'd');
  // Steps of 100 characters have brought the path to at least 300, more than the 260 bytes of dir.
  // Single names stay at 99, under the usual limit of 255, so it is the whole length that is
  // refused.
  setenv("HV_SYSTEM_DIR", deep.c_str(), 1);
  EXPECT_EQ(os::SystemDirectory(dir, sizeof dir), 0u);
  EXPECT_STREQ(dir, "");
  EXPECT_FALSE(os::FileExists(deep.c_str()));

  setenv("HV_SYSTEM_DIR", saved.c_str(), 1);
  setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(Files, BackslashesSeparateComponentsOnPosix) {
  ScratchDir scratch;
  // The backslash has to split directory and name. Taken as an ordinary character, as POSIX itself
  // does, it would make one oddly named file beside the scratch directory.
  const std::string path = scratch.path() + "\\file.txt";
  os::FileHandle f = os::OpenFile(path.c_str(), os::OpenMode::ReadWriteTruncate);
  ASSERT_NE(f, os::kInvalidFile);
  os::CloseFile(f);
  EXPECT_TRUE(os::FileExists(scratch.File("file.txt").c_str()));
  // Messages name the file as the platform writes it.
  char shown[16];
  // The result has 12 characters and fits in 16 bytes; the second path has 17 and is refused whole
  // rather than cut.
  EXPECT_TRUE(os::PlatformPath("/a\\b/c\\d.txt", shown, sizeof shown));
  EXPECT_STREQ(shown, "/a/b/c/d.txt");
  EXPECT_FALSE(os::PlatformPath("/a\\very\\long\\name", shown, sizeof shown));
  EXPECT_STREQ(shown, "");
}
#endif

TEST(Files, OpenModes) {
  ScratchDir scratch;
  const std::string path = scratch.File("log.txt");
  EXPECT_EQ(os::OpenFile(path.c_str(), os::OpenMode::Read), os::kInvalidFile);  // must exist

  os::FileHandle f = os::OpenFile(path.c_str(), os::OpenMode::ReadWriteAppend);
  ASSERT_NE(f, os::kInvalidFile);
  EXPECT_EQ(os::WriteFile(f, "abc", 3), 3);
  // Gives the size and moves the position to the start, yet the next write lands at the end, since
  // append mode writes there whatever the position.
  EXPECT_EQ(os::FileSizeAndRewind(f), 3);
  EXPECT_EQ(os::WriteFile(f, "\n", 1), 1);  // binary: no translation here; still at the end
  char back[8] = {};
  EXPECT_EQ(os::FileSizeAndRewind(f), 4);
  // Asks for 8 bytes and gets the 4 there are; back was zeroed, so a terminator follows them.
  EXPECT_EQ(os::ReadFile(f, back, sizeof back), 4);
  EXPECT_STREQ(back, "abc\n");
  ASSERT_TRUE(os::SeekFile(f, 1));
  EXPECT_EQ(os::ReadFile(f, back, 2), 2);
  EXPECT_EQ(back[0], 'b');
  EXPECT_FALSE(os::SeekFile(f, -1));
  os::CloseFile(f);

  // Opening again to append keeps the 4 bytes, so one more makes 5.
  f = os::OpenFile(path.c_str(), os::OpenMode::ReadWriteAppend);
  os::WriteFile(f, "d", 1);
  os::CloseFile(f);
  EXPECT_EQ(ReadBytes(path), Bytes("abc\nd"));

  f = os::OpenFile(path.c_str(), os::OpenMode::ReadWriteTruncate);
  ASSERT_NE(f, os::kInvalidFile);
  EXPECT_EQ(os::FileSizeAndRewind(f), 0);
  os::CloseFile(f);

  f = os::OpenFile(path.c_str(), os::OpenMode::Read);
  ASSERT_NE(f, os::kInvalidFile);
  EXPECT_EQ(os::WriteFile(f, "x", 1), -1);
  os::CloseFile(f);

  EXPECT_EQ(os::WriteFile(os::kInvalidFile, "x", 1), -1);
  EXPECT_TRUE(os::RemoveFile(path.c_str()));
  EXPECT_FALSE(os::FileExists(path.c_str()));
}

// Only a regular file opens; anything else is named, at once (a FIFO with
// no writer does not wait for one).
TEST(Files, OpenRegularFileSaysWhatAPathNames) {
  ScratchDir scratch;
  const std::string regular = scratch.File("clip.y4m");
  ASSERT_TRUE(hvtest::WriteBytes(regular, Bytes("0123456789")));
  struct Row {
    std::string path;
    os::FileKind kind;
  };
  std::vector<Row> rows = {{regular, os::FileKind::Regular},
                           {scratch.File("missing"), os::FileKind::Missing},
                           {scratch.path(), os::FileKind::Directory}};
#if !defined(_WIN32)
  const std::string fifo = scratch.File("lonely.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  rows.push_back({fifo, os::FileKind::Fifo});
  rows.push_back({"/dev/null", os::FileKind::Device});
  rows.push_back({"/dev/zero", os::FileKind::Device});
#else
  rows.push_back({"NUL", os::FileKind::Device});
#endif
  for (const Row& r : rows) {
    // No row expects Other, so a call that leaves kind alone fails the check below.
    os::FileKind kind = os::FileKind::Other;
    const os::FileHandle f = os::OpenRegularFile(r.path.c_str(), &kind);
    EXPECT_EQ(kind, r.kind) << r.path;
    EXPECT_EQ(f != os::kInvalidFile, r.kind == os::FileKind::Regular) << r.path;
    // Refused rows pass kInvalidFile here, so CloseFile has to accept it.
    os::CloseFile(f);
  }
  // The kind is optional: null asks for the handle alone.
  EXPECT_EQ(os::OpenRegularFile(scratch.File("missing").c_str(), nullptr), os::kInvalidFile);

  // The length as it is now, without moving the position: reads go on where they were.
  const os::FileHandle f = os::OpenRegularFile(regular.c_str(), nullptr);
  ASSERT_NE(f, os::kInvalidFile);
  char back[8] = {};
  // Leaves the position at 3, so once the file shrinks to 5 bytes two remain, "34".
  ASSERT_EQ(os::ReadFile(f, back, 3), 3);
  EXPECT_EQ(os::FileLength(f), 10);
  std::filesystem::resize_file(regular, 5);
  EXPECT_EQ(os::FileLength(f), 5);
  EXPECT_EQ(os::ReadFile(f, back, sizeof back), 2);
  // Compares just the two bytes read now, as the 2 from the first read may still follow them.
  EXPECT_EQ(std::string(back, 2), "34");
  EXPECT_EQ(os::ReadFile(f, back, sizeof back), 0);
  os::CloseFile(f);
  EXPECT_EQ(os::FileLength(os::kInvalidFile), -1);
}

TEST(Files, ListDirectoryGivesRegularFilesOnly) {
  ScratchDir scratch;
  for (const char* name : {"HV_One.DLL", "hv_two.dll", "other.txt"}) {
    os::FileHandle f = os::OpenFile(scratch.File(name).c_str(), os::OpenMode::ReadWriteTruncate);
    ASSERT_NE(f, os::kInvalidFile);
    os::CloseFile(f);
  }
  ScratchDir sub;  // a directory is not listed
  std::vector<std::string> names;
  // The context pointer carries the vector into the plain callback, which copies the name into a
  // string of its own.
  ASSERT_TRUE(os::ListDirectory(
      scratch.path().c_str(),
      [](const char* name, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
      &names));
  // A directory gives its names in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HV_One.DLL", "hv_two.dll", "other.txt"}));
  EXPECT_FALSE(os::ListDirectory(
      scratch.File("missing").c_str(), [](const char*, void*) {}, nullptr));
}

// A start leaves out the names that do not begin with it (letters in any
// case) and a wildcard in it is refused.
TEST(Files, ListDirectoryStartingWithListsTheNamesThatBeginWithIt) {
  ScratchDir scratch;
  for (const char* name : {"HV_One.DLL", "hv_two.dll", "HV", "HVX_three.dll", "other.txt"}) {
    os::FileHandle f = os::OpenFile(scratch.File(name).c_str(), os::OpenMode::ReadWriteTruncate);
    ASSERT_NE(f, os::kInvalidFile);
    os::CloseFile(f);
  }
  // listed is the expected return value and names what the callback was given. A start that
  // matches nothing still returns true, with no names.
  struct Case {
    const char* start;
    bool listed;
    std::vector<std::string> names;  // sorted
  };
  // "HV_" leaves out HV, which is shorter, and HVX_three.dll, whose third character differs. The
  // names are sorted by byte value, which puts X before the underscore and capitals before small
  // letters.
  const Case cases[] = {
      {"HV_", true, {"HV_One.DLL", "hv_two.dll"}},
      {"hv_T", true, {"hv_two.dll"}},
      {"", true, {"HV", "HVX_three.dll", "HV_One.DLL", "hv_two.dll", "other.txt"}},
      {"other.txt", true, {"other.txt"}},
      {"other.txt.bak", true, {}},
      {"HV_*", false, {}},
      {"H?", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(
        os::ListDirectoryStartingWith(
            scratch.path().c_str(), c.start,
            [](const char* name, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
            &names),
        c.listed)
        << c.start;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.start;
  }
  // A missing directory gives false even with a valid start, unlike a start that matches nothing.
  EXPECT_FALSE(os::ListDirectoryStartingWith(
      scratch.File("missing").c_str(), "HV_", [](const char*, void*) {}, nullptr));
}

}  // namespace
