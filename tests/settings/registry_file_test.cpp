// The POSIX registry file: where it lives, its REGEDIT4 text, a file that
// cannot be parsed, files that are not plain files (pipes, devices, links,
// read-only files), a file of the full size, writers killed mid-write and
// processes writing at once.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/environment.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/registry_text.h"
#include "settings/registry_key.h"
#include "support/test_support.h"

#if !defined(_WIN32)

namespace {

using hvtest::ReadText;
using hvtest::ScratchDir;

std::string Env(const char* name) {
  char value[1024];
  return os::GetEnvironment(name, value, sizeof value) ? value : "";
}

// Puts a registry file of its own in place for one test.
class RegistryFile : public testing::Test {
 protected:
  void SetUp() override {
    saved = Env("HV_REGISTRY_FILE");
    path = scratch.File("registry.reg");
    os::PutEnvironment(("HV_REGISTRY_FILE=" + path).c_str());
  }
  void TearDown() override { os::PutEnvironment(("HV_REGISTRY_FILE=" + saved).c_str()); }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    os::ListDirectory(
        scratch.path().c_str(),
        [](const char* name, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
        &names);
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir scratch;
  std::string saved, path;
};

TEST_F(RegistryFile, WhereTheFileIs) {
  char found[1024];
  ASSERT_GT(os::RegistryFilePath(found, sizeof found), 0u);
  EXPECT_EQ(std::string(found), path);

  const std::string config = Env("XDG_CONFIG_HOME"), home = Env("HOME");
  os::PutEnvironment("HV_REGISTRY_FILE=");
  os::PutEnvironment(("XDG_CONFIG_HOME=" + scratch.path() + "/config").c_str());
  ASSERT_GT(os::RegistryFilePath(found, sizeof found), 0u);
  EXPECT_EQ(std::string(found), scratch.path() + "/config/halvard/registry.reg");

  os::PutEnvironment("XDG_CONFIG_HOME=");
  os::PutEnvironment(("HOME=" + scratch.path() + "/home").c_str());
  ASSERT_GT(os::RegistryFilePath(found, sizeof found), 0u);
  EXPECT_EQ(std::string(found), scratch.path() + "/home/.config/halvard/registry.reg");

  // The directories are made on the first write.
  CRegistryKey key;
  EXPECT_EQ(key.WriteDword("Sleep Mode", 1), 1);
  EXPECT_TRUE(os::FileExists(found));

  os::PutEnvironment(("XDG_CONFIG_HOME=" + config).c_str());
  os::PutEnvironment(("HOME=" + home).c_str());
}

TEST_F(RegistryFile, WritesRegedit4Text) {
  CRegistryKey key;
  ASSERT_EQ(key.WriteDword("Sleep Mode", 1, "Halvard Kaleido\\Ricochet"), 1);
  ASSERT_EQ(key.WriteString("Object", "Beach \"Ball\" \\o/", "Halvard Kaleido\\Ricochet"), 1);
  ASSERT_EQ(key.WriteDword("Weight", 65586, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_EQ(ReadText(path),
            "REGEDIT4\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet]\n"
            "\"Sleep Mode\"=dword:00000001\n"
            "\"Object\"=\"Beach \\\"Ball\\\" \\\\o/\"\n"
            "\"Weight\"=dword:00010032\n");
  // Nothing but the file and its lock is left in the directory.
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryFile, ReadsAFileWrittenByHand) {
  ASSERT_TRUE(hvtest::WriteBytes(path, [] {
    const std::string text =
        "REGEDIT4\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet]\r\n"
        "\"Weight\"=hex:32,00,01,00\r\n"
        "\"sensitivity\"=dword:0000004b\r\n"
        "\"Object\"=\"Alarm \\\"Clock\\\"\"\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }()));
  CRegistryKey key;
  uint16_t word = 0;
  EXPECT_EQ(key.ReadWord("Weight", 0, &word, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_EQ(word, 50);
  EXPECT_EQ(key.ReadWord("Sensitivity", 0, &word, "halvard kaleido\\RICOCHET"), 1);
  EXPECT_EQ(word, 75);
  char text[64];
  EXPECT_EQ(key.ReadString("Object", "", text, sizeof text, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_STREQ(text, "Alarm \"Clock\"");
}

TEST_F(RegistryFile, ReadingNeverCreatesTheFile) {
  CRegistryKey key;
  uint32_t dword;
  EXPECT_EQ(key.ReadDword("Sleep Mode", 3, &dword), 0);
  EXPECT_EQ(key.DeleteValue("Sleep Mode"), 0);
  EXPECT_FALSE(os::FileExists(path.c_str()));
}

TEST_F(RegistryFile, AFileThatCannotBeParsedIsKeptAside) {
  const std::string garbage = "this is not\na registry file\n";
  ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(garbage.begin(), garbage.end())));
  CRegistryKey key;
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Sleep Mode", 7, &dword), 0);  // reads give the defaults
  EXPECT_EQ(dword, 7u);
  EXPECT_EQ(ReadText(path), garbage);  // and change nothing

  testing::internal::CaptureStderr();
  EXPECT_EQ(key.WriteDword("Sleep Mode", 1), 1);
  EXPECT_EQ(key.WriteDword("Mute", 1), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(path + ".bad"), std::string::npos) << said;
  EXPECT_EQ(said.find("registry:"), said.rfind("registry:")) << "said once: " << said;
  EXPECT_EQ(ReadText(path + ".bad"), garbage);
  EXPECT_EQ(key.ReadDword("Sleep Mode", 0, &dword), 1);
  EXPECT_EQ(dword, 1u);

  // A second bad file never replaces the first one kept.
  ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(garbage.begin(), garbage.end() - 1)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(key.WriteDword("Sleep Mode", 2), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadText(path + ".bad"), garbage);
  EXPECT_EQ(ReadText(path + ".bad.2"), garbage.substr(0, garbage.size() - 1));
  os::RegistryText doc;
  const std::string now = ReadText(path);
  EXPECT_TRUE(doc.Parse(now.data(), now.size())) << now;
}

// Runs `writers` processes at once, each writing `writes` values of its own
// and checking after every write that the file parses and holds it; then
// every value of every writer must be there. This process has read the file
// before, so that what it remembers of it must give way to what they wrote.
void WritersAtOnceLoseNothing(const std::string& path, int writers, int writes) {
  CRegistryKey key;
  key.SetPath("SOFTWARE\\HalvardTests\\Concurrency");
  ASSERT_EQ(key.WriteDword("Before", 1), 1);
  uint32_t value = 0;
  ASSERT_EQ(key.ReadDword("Before", 0, &value), 1);
  std::vector<int> results(static_cast<size_t>(writers), -1);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(writers));
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      const std::string command = std::string("'") + HV_REGISTRY_WRITER + "' W" + std::to_string(w) + " " +
                                  std::to_string(writes);
      results[static_cast<size_t>(w)] = std::system(command.c_str());
    });
  }
  for (auto& t : threads) t.join();
  for (int w = 0; w < writers; ++w) EXPECT_EQ(results[static_cast<size_t>(w)], 0) << "writer " << w;
  int missing = 0;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < writes; ++i) {
      const std::string name = "W" + std::to_string(w) + " " + std::to_string(i);
      if (key.ReadDword(name.c_str(), 0xFFFFFFFFu, &value) != 1 || value != static_cast<uint32_t>(i)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(key.ReadDword("Before", 0, &value), 1);
  os::RegistryText doc;
  const std::string text = ReadText(path);
  EXPECT_TRUE(doc.Parse(text.data(), text.size()));
}

TEST_F(RegistryFile, TwoProcessesWritingAtOnceLoseNothing) {
  WritersAtOnceLoseNothing(path, 2, 100);
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryFile, EightProcessesWritingAtOnceLoseNothing) {
  WritersAtOnceLoseNothing(path, 8, 200);
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// Runs the generator of big registry files (make_registry_file.sh) for
// `keys` filler keys into `file` and appends `tail`.
bool MakeBigFile(const std::string& file, int keys, const std::string& tail) {
  const std::string command = std::string("'") + HV_MAKE_REGISTRY_FILE + "' " + std::to_string(keys) + " > '" + file +
                              "'";
  if (std::system(command.c_str()) != 0) return false;
  FILE* f = std::fopen(file.c_str(), "ab");
  if (f == nullptr) return false;
  const bool written = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  return std::fclose(f) == 0 && written;
}

// What the saver reads at its start: the camera's settings and its own.
const char kSaverKeys[] =
    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n"
    "\"Capture Device Index\"=dword:00000000\n"
    "\"Capture Driver Name\"=\"Cam A\"\n"
    "\"WDM Driver Name\"=\"\"\n"
    "\"ResolutionX\"=dword:00000140\n"
    "\"ResolutionY\"=dword:000000f0\n"
    "\"PixelFormat\"=dword:00000001\n"
    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet]\n"
    "\"Balance/Gain Frequency\"=dword:00000078\n"
    "\"Sleep Mode\"=dword:00000001\n"
    "\"Sleep Mode Delay\"=dword:00000007\n"
    "\"Mute\"=dword:00000001\n"
    "\"Object\"=\"Beach Ball\"\n"
    "\"Sensitivity\"=dword:00000046\n"
    "\"Weight\"=dword:0000001e\n"
    "\"Maximum Speed\"=dword:00000028\n";

// 200,000 keys, about 15 MB (the file may have up to 16 MB), with the
// saver's keys last: everything the saver reads is found, and a write keeps
// every key of the file.
TEST_F(RegistryFile, AFileOfTheFullSizeIsReadAndWrittenWhole) {
  constexpr int kFiller = 200000;
  ASSERT_TRUE(MakeBigFile(path, kFiller, kSaverKeys));
  const auto size = std::filesystem::file_size(path);
  ASSERT_GT(size, 14u << 20);
  ASSERT_LT(size, 16u << 20);

  CRegistryKey key;
  struct Row {
    const char* subKey;
    const char* name;
    uint32_t value;
  };
  const Row rows[] = {
      {nullptr, "Capture Device Index", 0},
      {nullptr, "resolutionx", 320},
      {nullptr, "ResolutionY", 240},
      {nullptr, "PixelFormat", 1},
      {"Halvard Kaleido\\Ricochet", "Balance/Gain Frequency", 120},
      {"Halvard Kaleido\\Ricochet", "Sleep Mode", 1},
      {"HALVARD KALEIDO\\ricochet", "Sleep Mode Delay", 7},
      {"Halvard Kaleido\\Ricochet", "Mute", 1},
      {"Halvard Kaleido\\Ricochet", "Sensitivity", 70},
      {"Halvard Kaleido\\Ricochet", "Weight", 30},
      {"Halvard Kaleido\\Ricochet", "MAXIMUM SPEED", 40},
  };
  for (const Row& r : rows) {
    uint32_t value = 0xDEAD;
    EXPECT_EQ(key.ReadDword(r.name, 0xDEAD, &value, r.subKey), 1) << r.name;
    EXPECT_EQ(value, r.value) << r.name;
  }
  char text[260];
  EXPECT_EQ(key.ReadString("Capture Driver Name", "", text, sizeof text), 1);
  EXPECT_STREQ(text, "Cam A");
  EXPECT_EQ(key.ReadString("Object", "", text, sizeof text, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_STREQ(text, "Beach Ball");

  CRegistryKey filler;
  filler.SetPath("SOFTWARE\\Vendor17\\Key12317");
  uint32_t value = 0;
  EXPECT_EQ(filler.ReadDword("Value 0", 0, &value), 1);
  EXPECT_EQ(value, 12317u);
  filler.SetPath("SOFTWARE\\Vendor17\\Key12318");  // that one is below Vendor18
  EXPECT_EQ(filler.ReadDword("Value 0", 0, &value), 0);

  ASSERT_EQ(key.WriteDword("Weight", 55, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_EQ(key.ReadDword("Weight", 0, &value, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_EQ(value, 55u);
  os::RegistryText doc;
  const std::string now = ReadText(path);
  ASSERT_TRUE(doc.Parse(now.data(), now.size()));
  EXPECT_EQ(doc.Keys().size(), kFiller + 2u);
  const os::RegistryTextKey* last = doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor99\\Key199999");
  ASSERT_NE(last, nullptr);
  const os::RegistryTextValue* kept = os::RegistryText::FindValue(*last, "Value 0");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->data, (std::vector<uint8_t>{0x3f, 0x0d, 0x03, 0x00}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// A file changed in place (an editor, a script) to a text of the same
// length is read as it is now, however soon after the last read.
TEST_F(RegistryFile, AnEditInPlaceIsSeenAtOnce) {
  CRegistryKey key;
  for (uint32_t weight : {1u, 2u, 3u, 2u}) {
    const std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n\"Weight\"=dword:0000000" +
                             std::to_string(weight) + "\n";
    ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    uint32_t value = 0;
    EXPECT_EQ(key.ReadDword("Weight", 0, &value), 1);
    EXPECT_EQ(value, weight);
  }
}

// The files beside the settings file other than the file and its lock.
std::vector<std::string> Strays(const std::vector<std::string>& files) {
  std::vector<std::string> strays;
  for (const std::string& name : files) {
    if (name != "registry.reg" && name != "registry.reg.lock") strays.push_back(name);
  }
  return strays;
}

// A writer killed while it writes leaves its temporary copy behind, a full
// copy of the file; the next writer removes it. The file itself stays whole.
TEST_F(RegistryFile, ACopyLeftByAWriterKilledMidWriteGoesWithTheNextWrite) {
  ASSERT_TRUE(MakeBigFile(path, 5000, ""));  // about 370 KB: each write takes a while
  CRegistryKey key;
  key.SetPath("SOFTWARE\\HalvardTests\\Killed");
  ASSERT_EQ(key.WriteDword("Count", 0), 1);
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (uint32_t i = 1;; ++i) {
        if (key.WriteDword("Count", i) != 1) _exit(1);
      }
    }
    // Kills the writer as soon as its temporary copy is there.
    bool exited = false;
    for (long poll = 0; poll < 10000000 && Strays(Files()).empty(); ++poll) {
      if (waitpid(child, nullptr, WNOHANG) == child) {
        exited = true;
        break;
      }
    }
    ASSERT_FALSE(exited) << "the writer failed";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    left = Strays(Files());
  }
  ASSERT_FALSE(left.empty()) << "no writer was caught in the middle of a write";

  os::RegistryText doc;
  std::string text = ReadText(path);
  ASSERT_TRUE(doc.Parse(text.data(), text.size()));
  EXPECT_EQ(doc.Keys().size(), 5000u + 2u);
  uint32_t count = 0xFFFFFFFFu;
  EXPECT_EQ(key.ReadDword("Count", 0xFFFFFFFFu, &count), 1);

  ASSERT_EQ(key.WriteDword("After", 1), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"})) << "left: " << left[0];
  uint32_t value = 0;
  EXPECT_EQ(key.ReadDword("Count", 0xFFFFFFFFu, &value), 1);
  EXPECT_EQ(value, count);
  text = ReadText(path);
  ASSERT_TRUE(doc.Parse(text.data(), text.size()));
  EXPECT_EQ(doc.Keys().size(), 5000u + 2u);
}

// A writer's temporary copy ("<file>.tmp-XXXXXX") is locked for as long as
// it writes: one that is held is left alone, and so is every other file of
// the user beside the settings file.
TEST_F(RegistryFile, ATemporaryCopyInUseAndTheUsersFilesAreLeftAlone) {
  CRegistryKey key;
  ASSERT_EQ(key.WriteDword("Sleep Mode", 1), 1);
  const std::vector<uint8_t> copy = hvtest::ReadBytes(path);
  const char* users[] = {"registry.reg.backup", "registry.reg.orig12", "registry.reg.tmp-notes.txt",
                         "registry.reg.tmp-ab", "registry.reg.tmp-"};
  for (const char* name : users) ASSERT_TRUE(hvtest::WriteBytes(scratch.File(name), copy));
  const std::string temporary = path + ".tmp-Live01";
  ASSERT_TRUE(hvtest::WriteBytes(temporary, copy));
  const int held = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  EXPECT_EQ(key.WriteDword("Mute", 1), 1);
  EXPECT_TRUE(os::FileExists(temporary.c_str()));
  close(held);
  EXPECT_EQ(key.WriteDword("Mute", 0), 1);
  EXPECT_FALSE(os::FileExists(temporary.c_str()));
  for (const char* name : users) EXPECT_EQ(hvtest::ReadBytes(scratch.File(name)), copy) << name;
}

// Settings files that are not plain files, and links.
const char kStored[] = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n\"Weight\"=dword:0000002a\n";

bool WriteStored(const std::string& file, mode_t mode) {
  return hvtest::WriteBytes(file, std::vector<uint8_t>(kStored, kStored + sizeof kStored - 1)) &&
         chmod(file.c_str(), mode) == 0;
}

struct Made {
  std::string settings;  // what HV_REGISTRY_FILE names
  std::string target;    // where its links lead (the file itself when it is none)
};

struct SpecialCase {
  const char* name;
  Made (*make)(const std::string& dir);  // empty paths: it could not be made
  bool holdsValue;                       // a read finds the stored "Weight" (42)
  bool writable;                         // writes go through, to the target
  const char* said;                      // what standard error says once; null: nothing
};

Made Failed() { return {"", ""}; }
Made Itself(const std::string& file) { return {file, file}; }

const SpecialCase kSpecialCases[] = {
    {"NamedPipe",
     [](const std::string& dir) {
       const std::string file = dir + "/registry.reg";
       return mkfifo(file.c_str(), 0600) == 0 ? Itself(file) : Failed();
     },
     false, false, "not a regular file"},
    // A null device of its own where this process may make one (as root),
    // else the system's, which nobody but root could move.
    {"CharacterDevice",
     [](const std::string& dir) {
       const std::string file = dir + "/registry.reg";
       return mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? Itself(file) : Itself("/dev/null");
     },
     false, false, "not a regular file"},
    {"Directory",
     [](const std::string& dir) {
       const std::string file = dir + "/registry.reg";
       return mkdir(file.c_str(), 0700) == 0 ? Itself(file) : Failed();
     },
     false, false, "not a regular file"},
    {"LinkToANamedPipe",
     [](const std::string& dir) {
       const std::string link = dir + "/registry.reg", pipe = dir + "/pipe";
       return mkfifo(pipe.c_str(), 0600) == 0 && symlink("pipe", link.c_str()) == 0 ? Made{link, pipe} : Failed();
     },
     false, false, "not a regular file"},
    {"LinkToAFile",
     [](const std::string& dir) {
       const std::string link = dir + "/registry.reg", target = dir + "/elsewhere/real.reg";
       return mkdir((dir + "/elsewhere").c_str(), 0700) == 0 && WriteStored(target, 0640) &&
                      symlink("elsewhere/real.reg", link.c_str()) == 0
                  ? Made{link, target}
                  : Failed();
     },
     true, true, nullptr},
    {"ChainOfLinks",
     [](const std::string& dir) {
       const std::string link = dir + "/registry.reg", middle = dir + "/middle.reg",
                         target = dir + "/elsewhere/real.reg";
       return mkdir((dir + "/elsewhere").c_str(), 0700) == 0 && WriteStored(target, 0604) &&
                      symlink(target.c_str(), middle.c_str()) == 0 && symlink("middle.reg", link.c_str()) == 0
                  ? Made{link, target}
                  : Failed();
     },
     true, true, nullptr},
    {"LinkToNothingYet",
     [](const std::string& dir) {
       const std::string link = dir + "/registry.reg", target = dir + "/elsewhere/new.reg";
       return mkdir((dir + "/elsewhere").c_str(), 0700) == 0 && symlink("elsewhere/new.reg", link.c_str()) == 0
                  ? Made{link, target}
                  : Failed();
     },
     false, true, nullptr},
    {"ReadOnlyFile",
     [](const std::string& dir) {
       const std::string file = dir + "/registry.reg";
       return WriteStored(file, 0444) ? Itself(file) : Failed();
     },
     true, false, "read-only"},
    {"FileOfItsOwnMode",
     [](const std::string& dir) {
       const std::string file = dir + "/registry.reg";
       return WriteStored(file, 0640) ? Itself(file) : Failed();
     },
     true, true, nullptr},
};

// A node as lstat sees it.
struct Node {
  std::string kind;  // missing, file, link, fifo, char, dir, other
  unsigned mode = 0;
  std::string link;   // a link's text
  std::string bytes;  // a file's contents
};

Node Look(const std::string& path) {
  Node node;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    node.kind = "missing";
    return node;
  }
  node.mode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    node.kind = "file";
    node.bytes = ReadText(path);
  } else if (S_ISLNK(st.st_mode)) {
    node.kind = "link";
    node.link = std::filesystem::read_symlink(path).string();
  } else {
    node.kind = S_ISFIFO(st.st_mode) ? "fifo" : S_ISCHR(st.st_mode) ? "char" : S_ISDIR(st.st_mode) ? "dir" : "other";
  }
  return node;
}

// Everything below a directory, as paths relative to it.
std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(entry.path(), dir).string());
  }
  return names;
}

class SpecialSettingsFile : public testing::TestWithParam<SpecialCase> {
 protected:
  void SetUp() override { saved = Env("HV_REGISTRY_FILE"); }
  void TearDown() override { os::PutEnvironment(("HV_REGISTRY_FILE=" + saved).c_str()); }
  ScratchDir scratch;
  std::string saved;
};

// Reads give the stored value or the defaults, writes go through or fail,
// but nothing blocks, nothing that is not a regular file is renamed or
// replaced, a link stays a link (and its target gets the writes, in its own
// mode), and what is refused is said once.
TEST_P(SpecialSettingsFile, IsReadAndWrittenOnlyAsAPlainFile) {
  const SpecialCase& c = GetParam();
  const Made made = c.make(scratch.path());
  ASSERT_FALSE(made.settings.empty()) << strerror(errno);
  os::PutEnvironment(("HV_REGISTRY_FILE=" + made.settings).c_str());
  const Node given = Look(made.settings), target = Look(made.target);
  const std::set<std::string> before = Tree(scratch.path());

  CRegistryKey key;
  uint32_t weight = 0;
  testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(key.ReadDword("Weight", 5, &weight), c.holdsValue ? 1 : 0);
    EXPECT_EQ(weight, c.holdsValue ? 42u : 5u);
  }
  EXPECT_EQ(key.WriteDword("Weight", 7), c.writable ? 1 : 0);
  EXPECT_EQ(key.WriteDword("Mute", 1, "Halvard Kaleido\\Ricochet"), c.writable ? 1 : 0);
  EXPECT_EQ(key.ReadDword("Weight", 5, &weight), c.writable || c.holdsValue ? 1 : 0);
  EXPECT_EQ(weight, c.writable ? 7u : c.holdsValue ? 42u : 5u);
  const std::string said = testing::internal::GetCapturedStderr();
  if (c.said != nullptr) {
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("registry:"), 0u) << said;
    EXPECT_EQ(said.find("registry:"), said.rfind("registry:")) << "said once: " << said;
  } else {
    EXPECT_EQ(said, "");
  }

  const Node givenAfter = Look(made.settings), targetAfter = Look(made.target);
  EXPECT_EQ(givenAfter.kind, given.kind);
  EXPECT_EQ(givenAfter.link, given.link);
  if (c.writable) {
    EXPECT_EQ(targetAfter.kind, "file");
    EXPECT_EQ(targetAfter.mode, target.kind == "missing" ? 0600u : target.mode);
    EXPECT_NE(targetAfter.bytes.find("\"Weight\"=dword:00000007"), std::string::npos) << targetAfter.bytes;
  } else {
    EXPECT_EQ(targetAfter.kind, target.kind);
    EXPECT_EQ(targetAfter.mode, target.mode);
    EXPECT_EQ(targetAfter.bytes, target.bytes);
  }
  // Nothing new beside them but, for a target written, the writers' lock.
  std::set<std::string> allowed = before;
  if (c.writable) {
    const std::string relative = std::filesystem::relative(made.target, scratch.path()).string();
    allowed.insert(relative);
    allowed.insert(relative + ".lock");
  }
  for (const std::string& name : Tree(scratch.path())) EXPECT_TRUE(allowed.count(name)) << "new: " << name;
  if (made.settings == "/dev/null") {
    EXPECT_EQ(Look("/dev/null").kind, "char");
    EXPECT_EQ(Look("/dev/null.bad").kind, "missing");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFile, testing::ValuesIn(kSpecialCases),
                         [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

}  // namespace

#endif  // !_WIN32
