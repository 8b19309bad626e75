// The POSIX registry file: where it lives, its REGEDIT4 text, a file that
// cannot be parsed, and two processes writing at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os/environment.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/registry_text.h"
#include "platform/registry_key.h"
#include "support/test_support.h"

#if !defined(_WIN32)

namespace {

using hvtest::ReadText;
using hvtest::ScratchDir;

// The result is empty when GetEnvironment reports nothing, so callers can't tell a missing
// variable from an empty one.
std::string Env(const char* name) {
  char value[1024];
  return os::GetEnvironment(name, value, sizeof value) ? value : "";
}

// Puts a registry file of its own in place for one test.
class RegistryFile : public testing::Test {
 protected:
  // The old value is read before the variable is replaced, since TearDown puts it back from saved.
  // No registry file is created here: a test starts without one and either writes it through
  // CRegistryKey or lays down its own bytes at path.
  void SetUp() override {
    saved = Env("HV_REGISTRY_FILE");
    path = scratch.File("registry.reg");
    os::PutEnvironment(("HV_REGISTRY_FILE=" + path).c_str());
  }
  void TearDown() override { os::PutEnvironment(("HV_REGISTRY_FILE=" + saved).c_str()); }

  // The lambda captures nothing, so it can be passed as a plain callback; the vector travels
  // through the context pointer instead, and the cast inside has to name that same vector type.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    os::ListDirectory(
        scratch.path().c_str(),
        [](const char* name, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
        &names);
    // Directory order is not fixed, so the names are sorted to let tests compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir scratch;
  std::string saved, path;
};

// Three places are tried in order: HV_REGISTRY_FILE as a full path, then XDG_CONFIG_HOME, then
// HOME with .config added. The test clears one level at a time to reach the next, so an empty
// variable has to count as not set.
TEST_F(RegistryFile, WhereTheFileIs) {
  char found[1024];
  ASSERT_GT(os::RegistryFilePath(found, sizeof found), 0u);
  EXPECT_EQ(std::string(found), path);

  // The fixture restores only HV_REGISTRY_FILE, so this test keeps the other two values itself and
  // puts them back at its end.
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
  // found still holds the path under the scratch HOME, whose directories do not exist yet, so this
  // write has to make them before it can make the file.
  EXPECT_EQ(key.WriteDword("Sleep Mode", 1), 1);
  EXPECT_TRUE(os::FileExists(found));

  os::PutEnvironment(("XDG_CONFIG_HOME=" + config).c_str());
  os::PutEnvironment(("HOME=" + home).c_str());
}

TEST_F(RegistryFile, WritesRegedit4Text) {
  CRegistryKey key;
  // One write into a nested path has to produce a header line for each ancestor, parents first, as
  // the expected text shows.
  ASSERT_EQ(key.WriteDword("Sleep Mode", 1, "Halvard Kaleido\\Ricochet"), 1);
  ASSERT_EQ(key.WriteString("Object", "Beach \"Ball\" \\o/", "Halvard Kaleido\\Ricochet"), 1);
  ASSERT_EQ(key.WriteDword("Weight", 65586, "Halvard Kaleido\\Ricochet"), 1);
  // Values stay in the order they were written. 65586 is 65536 + 50, which gives dword:00010032,
  // and in the string each quote and each backslash gets a backslash in front.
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
  // The lines end in CR LF, unlike those the program writes, and the ancestors have no header
  // lines. The lambda is called on the spot to turn the text into bytes.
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
  // Weight is stored as four raw bytes rather than a dword. Read from the low end, 32,00,01,00 is
  // 0x00010032, and ReadWord returns its low half, 0x0032 or 50.
  EXPECT_EQ(key.ReadWord("Weight", 0, &word, "Halvard Kaleido\\Ricochet"), 1);
  EXPECT_EQ(word, 50);
  // The value name and the key path both differ in case from the file and still have to match;
  // 0x4b is 75.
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
  // Deleting is a change, but with no value to remove it has to return 0 without making a file.
  EXPECT_EQ(key.DeleteValue("Sleep Mode"), 0);
  EXPECT_FALSE(os::FileExists(path.c_str()));
}

// Reading and writing treat a bad file differently. A read returns 0 with the default and leaves
// the file alone; the first write moves the bad text to a .bad name and starts a new file.
TEST_F(RegistryFile, AFileThatCannotBeParsedIsKeptAside) {
  const std::string garbage = "this is not\na registry file\n";
  ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(garbage.begin(), garbage.end())));
  CRegistryKey key;
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Sleep Mode", 7, &dword), 0);  // reads give the defaults
  EXPECT_EQ(dword, 7u);
  EXPECT_EQ(ReadText(path), garbage);                   // and change nothing

  testing::internal::CaptureStderr();
  EXPECT_EQ(key.WriteDword("Sleep Mode", 1), 1);
  // By now the file is a good one, so this second write must not print the message again.
  EXPECT_EQ(key.WriteDword("Mute", 1), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(path + ".bad"), std::string::npos) << said;
  // Searching from the front and from the back gives the same position unless the word occurs
  // twice.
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
  // The second bad text is one byte shorter than the first, so the two kept copies can be told
  // apart.
  EXPECT_EQ(ReadText(path + ".bad.2"), garbage.substr(0, garbage.size() - 1));
  os::CRegistryText doc;
  const std::string now = ReadText(path);
  EXPECT_TRUE(doc.Parse(now.data(), now.size())) << now;
}

// Each process writes its own 100 names into the same key. If one saved a copy read before the
// other's last write, that write would vanish and be counted as missing.
TEST_F(RegistryFile, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 100;
  // Starting at -1 keeps a command that never ran from looking like the 0 of a successful one.
  int results[2] = {-1, -1};
  const char* prefixes[2] = {"A", "B"};
  std::thread writers[2];
  for (int w = 0; w < 2; ++w) {
    // w is captured by value because the loop changes it while the threads run. Each thread stores
    // into its own slot of results, so the slots need no lock. The single quotes keep a program
    // path with spaces in one piece for the shell.
    writers[w] = std::thread([&, w] {
      const std::string command =
          std::string("'") + HV_REGISTRY_WRITER + "' " + prefixes[w] + " " + std::to_string(kWrites);
      results[w] = std::system(command.c_str());
    });
  }
  // Joining comes first because results and the file are final only when both commands have ended.
  for (auto& t : writers) t.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  CRegistryKey key;
  key.SetPath("SOFTWARE\\HalvardTests\\Concurrency");
  int missing = 0;
  for (const char* prefix : prefixes) {
    for (int i = 0; i < kWrites; ++i) {
      uint32_t value = 0;
      const std::string name = std::string(prefix) + " " + std::to_string(i);
      // The default 0xFFFFFFFF lies outside the written range of 0 to 99, so a default can't pass
      // for a stored value.
      if (key.ReadDword(name.c_str(), 0xFFFFFFFFu, &value) != 1 || value != static_cast<uint32_t>(i)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  os::CRegistryText doc;
  const std::string text = ReadText(path);
  EXPECT_TRUE(doc.Parse(text.data(), text.size()));
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

}  // namespace

#endif  // !_WIN32
