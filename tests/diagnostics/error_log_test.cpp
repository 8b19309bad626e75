// The error log as both writers meet it: logs that cannot take an entry
// (refused or said on standard error, never written somewhere else), the
// size limit that crash entries share with error entries, and entries of
// many processes at once that never mix their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/crash_report.h"
#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/headless/headless_dialogs.h"
#include "support/test_support.h"

#if !defined(_WIN32)
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using os::headless::HeadlessDialogs;
namespace fs = std::filesystem;

#if !defined(_WIN32)

// The variables that choose the system directory, put back as they were.
class SavedDirectoryVariables {
 public:
  SavedDirectoryVariables() {
    for (const char* name : kNames) {
      char value[4096];
      if (os::GetEnvironment(name, value, sizeof value)) saved_[name] = value;
    }
  }
  ~SavedDirectoryVariables() {
    for (const char* name : kNames) {
      const auto it = saved_.find(name);
      os::PutEnvironment((std::string(name) + "=" + (it != saved_.end() ? it->second : "")).c_str());
    }
  }
  static void Use(const std::string& directory) { os::PutEnvironment(("HV_SYSTEM_DIR=" + directory).c_str()); }

 private:
  static constexpr const char* kNames[] = {"HV_SYSTEM_DIR", "XDG_STATE_HOME", "HOME"};
  std::map<std::string, std::string> saved_;
};

// Every file below `root` with its size.
std::map<std::string, uintmax_t> FilesBelow(const std::string& root) {
  std::map<std::string, uintmax_t> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    files[it->path().string()] = it->is_regular_file(error) ? it->file_size(error) : 0;
  }
  return files;
}

// A directory in which no file can be created: one without write
// permission, or /proc for a user whom permissions do not stop.
std::string UnwritableDirectory(const std::string& scratch) {
  std::string directory = scratch + "/read-only";
  fs::create_directory(directory);
  chmod(directory.c_str(), 0555);
  const std::string probe = directory + "/probe";
  if (FILE* f = std::fopen(probe.c_str(), "w")) {
    std::fclose(f);
    std::remove(probe.c_str());
    return "/proc";
  }
  return directory;
}

// The two writers of the log: each adds one entry of its own kind.
enum class Writer { kCrash, kError };

void WriteOneEntry(Writer writer) {
  if (writer == Writer::kCrash) {
    EXPECT_EQ(WriteCrashReport(0xC0000005u, 0x4f2e0), 1);
  } else {
    CPendingError error;
    error.Raise(48);
    error.Report();
    EXPECT_EQ(HeadlessDialogs::Count(), 1) << "the box comes whatever became of the entry";
  }
}

TEST(ErrorLog, WhereTheLogCannotTakeAnEntry) {
  struct Row {
    const char* what;
    // Sets the scene up below the scratch directory; returns the log's path
    // (or "" when there is none).
    std::string (*prepare)(const std::string& scratch);
    bool written;
    const char* said;  // what standard error says, or null for nothing
  };
  const Row rows[] = {
      {"an unwritable directory",
       [](const std::string& scratch) {
         const std::string directory = UnwritableDirectory(scratch);
         SavedDirectoryVariables::Use(directory);
         return directory + "/HVERRORS.TXT";
       },
       false, "HVKRC: the error log .*/HVERRORS.TXT cannot be written; the entry was:\n"},
      {"the log is a directory",
       [](const std::string& scratch) {
         SavedDirectoryVariables::Use(scratch + "/system");
         fs::create_directories(scratch + "/system/HVERRORS.TXT");
         return scratch + "/system/HVERRORS.TXT";
       },
       false, "HVKRC: the error log .*/system/HVERRORS.TXT cannot be written; the entry was:\n"},
      {"no HOME and no directory named",
       [](const std::string&) {
         os::PutEnvironment("HV_SYSTEM_DIR=");
         os::PutEnvironment("XDG_STATE_HOME=");
         os::PutEnvironment("HOME=");
         return std::string();
       },
       false, "HVKRC: no error log: the system directory cannot be determined or created; the entry was:\n"},
      {"a 250-character directory",
       [](const std::string& scratch) {
         std::string directory = scratch + "/";
         directory += std::string(250 - directory.size(), 'd');
         SavedDirectoryVariables::Use(directory);
         fs::create_directories(directory);
         return std::string();
       },
       false, "HVKRC: no error log: its path in .*ddd does not fit in 259 characters; the entry was:\n"},
      {"a log of 199999 bytes",
       [](const std::string& scratch) {
         SavedDirectoryVariables::Use(scratch + "/system");
         fs::create_directories(scratch + "/system");
         hvtest::WriteBytes(scratch + "/system/HVERRORS.TXT", std::vector<uint8_t>(199999, 'x'));
         return scratch + "/system/HVERRORS.TXT";
       },
       false,
       "HVKRC: the error log .*/system/HVERRORS.TXT is full \\(199999 bytes\\); no entry was added; the entry was:\n"},
      {"a log of 199998 bytes",
       [](const std::string& scratch) {
         SavedDirectoryVariables::Use(scratch + "/system");
         fs::create_directories(scratch + "/system");
         hvtest::WriteBytes(scratch + "/system/HVERRORS.TXT", std::vector<uint8_t>(199998, 'x'));
         return scratch + "/system/HVERRORS.TXT";
       },
       true, nullptr},
  };
  os::PutEnvironment("HV_DIALOGS=headless");
  os::headless::FakeClock::Install();
  os::headless::FakeClock::SetCalendarSeconds(1797502053);
  const std::string kEntries[] = {
      "Access violation exception at address 0x4f2e0 at time Thu Dec 17 10:07:33 2026",
      "Thu Dec 17 10:07:33 2026\n    ",
  };
  for (const Row& r : rows) {
    for (Writer writer : {Writer::kCrash, Writer::kError}) {
      SCOPED_TRACE(std::string(r.what) + (writer == Writer::kCrash ? ", a crash entry" : ", an error entry"));
      hvtest::ScratchDir scratch;
      SavedDirectoryVariables saved;
      const std::string log = r.prepare(scratch.path());
      const auto before = FilesBelow(scratch.path());
      // Where a log without a directory used to go.
      const bool rootLogExisted = fs::exists("/HVERRORS.TXT");
      HeadlessDialogs::Reset();
      testing::internal::CaptureStderr();
      WriteOneEntry(writer);
      const std::string said = testing::internal::GetCapturedStderr();
      auto after = FilesBelow(scratch.path());
      if (r.written) {
        ASSERT_GT(after[log], before.at(log));
        after[log] = before.at(log);
      }
      EXPECT_EQ(after, before) << "nothing written anywhere else below the scratch directory";
      if (!rootLogExisted && fs::exists("/HVERRORS.TXT")) {
        ADD_FAILURE() << "an entry went to /HVERRORS.TXT";
        fs::remove("/HVERRORS.TXT");
      }
      if (r.said == nullptr) {
        EXPECT_EQ(said, "");
      } else {
        EXPECT_TRUE(std::regex_search(said, std::regex(r.said))) << said;
        // The entry itself is not lost: standard error has its text.
        const std::string& entry = kEntries[writer == Writer::kCrash ? 0 : 1];
        EXPECT_NE(said.find(entry), std::string::npos) << said;
      }
      chmod((scratch.path() + "/read-only").c_str(), 0755);
    }
  }
  os::headless::FakeClock::Uninstall();
  os::PutEnvironment("HV_DIALOGS=");
}

// Sixty processes write crash entries into one log at once, through the
// real writer: every entry arrives whole, with its two lines together.
TEST(ErrorLog, EntriesOfManyProcessesAtOnceStayWhole) {
  constexpr int kProcesses = 60;
  constexpr int kEntries = 25;  // 1500 entries stay well below the size limit
  hvtest::RemoveLog();
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Every child waits at the gate, so that all of them write at once.
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      for (int i = 0; i < kEntries; ++i) WriteCrashReport(0xC0000094u, 0x100000 + p * 1000 + i);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = hvtest::ReadText(hvtest::LogPath());
  const std::regex entry(
      "Integer Divide by Zero exception at address 0x([0-9a-f]+) at time "
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n");
  std::set<unsigned long> addresses;
  std::size_t at = 0;
  int broken = 0;
  while (at < log.size()) {
    const std::size_t end = log.find("\r\r\n", at);
    const std::string text = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::smatch match;
    if (std::regex_match(text, match, entry)) {
      addresses.insert(std::stoul(match[1].str(), nullptr, 16));
    } else if (++broken <= 3) {
      ADD_FAILURE() << "a broken entry: " << testing::PrintToString(text);
    }
    if (end == std::string::npos) break;
    at = end + 3;
  }
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(addresses.size(), static_cast<std::size_t>(kProcesses * kEntries)) << "every entry once";
  hvtest::RemoveLog();
}

#endif

}  // namespace
