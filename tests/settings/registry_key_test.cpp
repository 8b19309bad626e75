// CRegistryKey over the registry in force: the file natively, the real
// registry under Wine. Every test works below a key of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "os/registry.h"
#include "settings/registry_key.h"

namespace {

// Opens a path below HKEY_LOCAL_MACHINE for querying; false when a
// component is missing.
bool OpenPath(const std::string& path, os::RegistryKey* out) {
  // The walk holds at most two handles: the child is opened before its parent is closed, since the
  // parent handle is what the child is opened from. When a component is missing the parent is
  // closed as well and *out stays untouched, so a caller has nothing to close after false. An
  // empty path skips the loop and gives the root handle itself.
  os::RegistryKey key;
  if (!os::OpenRegistryRoot(os::RegistryAccess::Query, &key)) return false;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    os::RegistryKey next;
    const bool ok = os::OpenRegistryKey(key, path.substr(at, end - at).c_str(), os::RegistryAccess::Query, &next);
    os::CloseRegistryKey(key);
    if (!ok) return false;
    key = next;
    // Steps over the backslash. After the last component end is path.size(), so at lands one past
    // it and the loop ends.
    at = end + 1;
  }
  *out = key;
  return true;
}

// Opens for querying only, so asking never creates the key that is asked about.
bool KeyExists(const std::string& path) {
  os::RegistryKey key;
  if (!OpenPath(path, &key)) return false;
  os::CloseRegistryKey(key);
  return true;
}

// Deletes a key without sub-keys (and so its values).
void DeleteKey(const std::string& path) {
  // A path without a backslash has no parent to delete from and is left alone, as is one whose
  // parent is missing. The result of the deletion is dropped too, so cleanup may name keys that a
  // test never got round to creating.
  const size_t slash = path.rfind('\\');
  os::RegistryKey parent;
  if (slash == std::string::npos || !OpenPath(path.substr(0, slash), &parent)) return;
  os::DeleteRegistryKey(parent, path.substr(slash + 1).c_str());
  os::CloseRegistryKey(parent);
}

// Two draws of at most ten digits each give a name of at most 21 characters, well below the 63 at
// which a key component is cut.
std::string UniqueName() {
  std::random_device seed;
  return "T" + std::to_string(seed()) + std::to_string(seed());
}

class RegistryKeyTest : public testing::Test {
 protected:
  // Only names are set here. No key exists until a test writes its first value, which the test of
  // missing values relies on.
  void SetUp() override {
    base = "SOFTWARE\\HalvardTests";
    root = base + "\\" + UniqueName();
    key.SetPath(root.c_str());
  }
  void TearDown() override {
    // Deepest first.
    for (auto it = created.rbegin(); it != created.rend(); ++it) DeleteKey(root + "\\" + *it);
    // root and base are not listed in created, so they go here, child before parent.
    DeleteKey(root);
    DeleteKey(base);
  }
  // Remembers sub-keys (relative to root, parents first) to delete afterwards.
  void Created(std::initializer_list<std::string> keys) { created.insert(created.end(), keys); }

  // root is base plus the unique name, without a trailing backslash; tests add "\\" and the
  // sub-key themselves.
  std::string base, root;
  CRegistryKey key;
  // Parents must stand before their sub-keys, because TearDown walks the list backwards and a key
  // can only go once nothing is left below it.
  std::vector<std::string> created;
};

// Each output starts with something other than the default expected of it, so a read that returned
// 0 without storing the default would be noticed.
TEST_F(RegistryKeyTest, ReadingAMissingValueGivesTheDefaultAndCreatesNothing) {
  uint32_t dword = 1;
  EXPECT_EQ(key.ReadDword("Missing", 77, &dword), 0);
  EXPECT_EQ(dword, 77u);
  EXPECT_EQ(key.ReadDword("Missing", 78, &dword, "No\\Such\\Key"), 0);
  EXPECT_EQ(dword, 78u);
  int32_t i = 0;
  EXPECT_EQ(key.ReadInt("Missing", -5, &i), 0);
  EXPECT_EQ(i, -5);
  uint16_t w = 0;
  EXPECT_EQ(key.ReadWord("Missing", 9, &w, "No"), 0);
  EXPECT_EQ(w, 9);
  char text[16] = "junk";
  EXPECT_EQ(key.ReadString("Missing", "fallback", text, sizeof text, "No"), 0);
  EXPECT_STREQ(text, "fallback");
  // The reads above named root and sub-keys of it; a read that opened its path by creating it
  // would have left them behind.
  EXPECT_FALSE(KeyExists(root));
  EXPECT_FALSE(KeyExists(root + "\\No"));
}

// The names are registered before the write, so that TearDown still removes the keys when an
// ASSERT leaves the test early.
TEST_F(RegistryKeyTest, WritingCreatesEveryMissingKey) {
  Created({"A", "A\\B", "A\\B\\C"});
  ASSERT_EQ(key.WriteString("Name", "value", "A\\B\\C"), 1);
  EXPECT_TRUE(KeyExists(root + "\\A"));
  EXPECT_TRUE(KeyExists(root + "\\A\\B"));
  EXPECT_TRUE(KeyExists(root + "\\A\\B\\C"));
  char text[64];
  EXPECT_EQ(key.ReadString("Name", "", text, sizeof text, "A\\B\\C"), 1);
  EXPECT_STREQ(text, "value");
  // The same through a key whose path names the sub-key itself.
  CRegistryKey deep;
  // A path set whole and a path joined from SetPath and the sub-key argument must lead to the same
  // key.
  deep.SetPath((root + "\\A\\B\\C").c_str());
  EXPECT_EQ(deep.ReadString("Name", "", text, sizeof text), 1);
  EXPECT_STREQ(text, "value");
}

TEST_F(RegistryKeyTest, NumbersRoundTripAndWordsKeepTheLow16Bits) {
  struct Row {
    uint32_t stored;
    uint16_t word;
  };
  // ReadWord reads the same four-byte value and drops the upper half: 65586 is 65536 + 50, so the
  // word is 50. The default passed to both reads is 1, which no row expects, so a fallback cannot
  // pass for a real read.
  const Row rows[] = {{0, 0}, {50, 50}, {65536 + 5, 5}, {65586, 50}, {0xFFFFFFFFu, 0xFFFF}};
  for (const Row& r : rows) {
    ASSERT_EQ(key.WriteDword("N", r.stored), 1);
    uint32_t dword = 0;
    EXPECT_EQ(key.ReadDword("N", 1, &dword), 1);
    EXPECT_EQ(dword, r.stored);
    uint16_t word = 0;
    EXPECT_EQ(key.ReadWord("N", 1, &word), 1);
    EXPECT_EQ(word, r.word) << r.stored;
  }
  ASSERT_EQ(key.WriteInt("I", -1), 1);
  int32_t i = 0;
  EXPECT_EQ(key.ReadInt("I", 0, &i), 1);
  EXPECT_EQ(i, -1);
}

// The stored text takes 301 bytes with its zero. A buffer of 256 gets the default and a result of
// 0 rather than the first 255 characters, while one of exactly 301 gets the whole text.
TEST_F(RegistryKeyTest, AStringThatDoesNotFitGivesTheDefault) {
  const std::string long300(300, 'x');
  ASSERT_EQ(key.WriteString("Long", long300.c_str()), 1);
  char text[256] = "";
  EXPECT_EQ(key.ReadString("Long", "short", text, sizeof text), 0);
  EXPECT_STREQ(text, "short");
  std::vector<char> big(301);
  EXPECT_EQ(key.ReadString("Long", "short", big.data(), static_cast<uint16_t>(big.size())), 1);
  EXPECT_EQ(std::string(big.data()), long300);
  // The default is cut to the buffer.
  char tiny[4];
  // Four bytes leave room for three characters and the zero, so "abcdef" becomes "abc".
  EXPECT_EQ(key.ReadString("Missing", "abcdef", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "abc");
  // The output may hold the default itself (a field read with its own value).
  char same[8] = "mine";
  // Default and output are the same storage here, so the failed read of 301 bytes must not disturb
  // the eight bytes before the default is taken from them.
  EXPECT_EQ(key.ReadString("Long", same, same, sizeof same), 0);
  EXPECT_STREQ(same, "mine");
}

TEST_F(RegistryKeyTest, RawValuesOfOtherLengths) {
  // Values of other types and lengths, written through the store itself.
  os::RegistryKey raw;
  ASSERT_TRUE(os::OpenRegistryRoot(os::RegistryAccess::Create, &raw));
  size_t at = 0;
  while (at < root.size()) {
    size_t end = root.find('\\', at);
    if (end == std::string::npos) end = root.size();
    os::RegistryKey next;
    // The same walk as in OpenPath, but each component is created on the way, since nothing has
    // been written below root yet.
    ASSERT_TRUE(os::CreateRegistryKey(raw, root.substr(at, end - at).c_str(), &next));
    os::CloseRegistryKey(raw);
    raw = next;
    at = end + 1;
  }
  // The bytes are little-endian, so 34 12 replaces the low half of the default: 0xAABBCCDD becomes
  // 0xAABB1234. The value is stored as binary, and ReadDword still takes it: the length decides,
  // not the type.
  const uint8_t two[2] = {0x34, 0x12};
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  // A list of characters rather than a literal, so that no zero is stored: sizeof gives 4.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(os::SetRegistryValue(raw, "Two", os::kRegistryBinary, two, sizeof two));
  ASSERT_TRUE(os::SetRegistryValue(raw, "Five", os::kRegistryBinary, five, sizeof five));
  ASSERT_TRUE(os::SetRegistryValue(raw, "Text", os::kRegistryString, unterminated, sizeof unterminated));
  os::CloseRegistryKey(raw);

  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Two", 0xAABBCCDDu, &dword), 1);  // up to 4 bytes: the rest stays the default's
  EXPECT_EQ(dword, 0xAABB1234u);
  EXPECT_EQ(key.ReadDword("Five", 7, &dword), 0);  // does not fit 4 bytes
  EXPECT_EQ(dword, 7u);
  char text[8];
  EXPECT_EQ(key.ReadString("Text", "", text, sizeof text), 1);  // terminated within the buffer
  EXPECT_STREQ(text, "abcd");
  char exact[4];
  // The four bytes alone would fit, but with the zero they need five. The read therefore fails,
  // and the default is itself cut to three characters.
  EXPECT_EQ(key.ReadString("Text", "dflt", exact, sizeof exact), 0);  // no room for the zero
  EXPECT_STREQ(exact, "dfl");
}

// Covers both ways of having nothing to delete, before and after the key exists; each gives 0.
// Only the call that really removes the value gives 1, and repeating it gives 0 again.
TEST_F(RegistryKeyTest, DeletingValues) {
  EXPECT_EQ(key.DeleteValue("Missing"), 0);  // no key
  ASSERT_EQ(key.WriteDword("Here", 3), 1);
  EXPECT_EQ(key.DeleteValue("Missing"), 0);  // no value
  EXPECT_EQ(key.DeleteValue("HERE"), 1);
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Here", 4, &dword), 0);
  EXPECT_EQ(dword, 4u);
  EXPECT_EQ(key.DeleteValue("Here"), 0);
}

TEST_F(RegistryKeyTest, KeyAndValueNamesCompareWithoutCase) {
  Created({"Case", "Case\\Key"});
  ASSERT_EQ(key.WriteDword("Sleep Mode", 1, "Case\\Key"), 1);
  // If case mattered, this would make a second key or value and the read below could not find the
  // 2. It also lets Created list a single spelling.
  ASSERT_EQ(key.WriteDword("SLEEP MODE", 2, "CASE\\KEY"), 1);
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("sleep mode", 0, &dword, "case\\key"), 1);
  EXPECT_EQ(dword, 2u);
}

TEST_F(RegistryKeyTest, ComponentsAreCutTo63Characters) {
  const std::string k63(63, 'k');
  Created({k63});
  // The name has 68 characters and loses "extra". The later read with "other" is cut to the same
  // 63 and so finds the same value.
  ASSERT_EQ(key.WriteDword("Cut", 5, (k63 + "extra").c_str()), 1);
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Cut", 0, &dword, k63.c_str()), 1);
  EXPECT_EQ(dword, 5u);
  EXPECT_EQ(key.ReadDword("Cut", 0, &dword, (k63 + "other").c_str()), 1);
  // A 64th character would show up as this key.
  EXPECT_FALSE(KeyExists(root + "\\" + k63 + "e"));
}

TEST_F(RegistryKeyTest, ThePathIsComposedIn512Characters) {
  std::string subKey;
  std::vector<std::string> parts;
  for (int i = 0; subKey.size() < 700; ++i) {
    if (!subKey.empty()) subKey += '\\';
    // The large offset keeps every part at ten characters, so with its backslash each takes
    // eleven.
    const std::string part = "c" + std::to_string(100000000 + i);
    subKey += part;
  }
  // What is left of the sub-key once root, '\' and it are cut to 511 characters.
  const std::string kept = subKey.substr(0, 511 - root.size() - 1);
  std::string prefix;
  for (size_t at = 0; at < kept.size();) {
    size_t end = kept.find('\\', at);
    if (end == std::string::npos) end = kept.size();
    prefix += (prefix.empty() ? "" : "\\") + kept.substr(at, end - at);
    // prefix grows by one component per round, so the list comes out parents first, as TearDown
    // needs it.
    created.push_back(prefix);
    at = end + 1;
  }
  ASSERT_EQ(key.WriteDword("Deep", 9, subKey.c_str()), 1);
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("Deep", 0, &dword, kept.c_str()), 1);
  EXPECT_EQ(dword, 9u);
}

// A store in front of the platform's that watches every handle and can make
// the write of one value fail.
struct Watch {
  // Handles given out and not yet closed.
  static inline std::set<os::RegistryKey> open;
  static inline int opened = 0;
  // Counts closes of a handle that is not open, and also an open that returns a handle still in
  // the set.
  static inline int badCloses = 0;
  // Must be set before kRecord is put in force, as every function below forwards through it.
  static inline const os::RegistryBackend* inner = nullptr;

  // Only a successful open is recorded; after a failure there is no handle that anyone would have
  // to close.
  static bool Track(bool ok, os::RegistryKey* out) {
    if (ok) {
      ++opened;
      if (!open.insert(*out).second) ++badCloses;
    }
    return ok;
  }
  static bool OpenRoot(os::RegistryAccess a, os::RegistryKey* out) { return Track(inner->openRoot(a, out), out); }
  static bool OpenKey(os::RegistryKey p, const char* n, os::RegistryAccess a, os::RegistryKey* out) {
    return Track(inner->openKey(p, n, a, out), out);
  }
  static bool CreateKey(os::RegistryKey p, const char* n, os::RegistryKey* out) {
    return Track(inner->createKey(p, n, out), out);
  }
  static void CloseKey(os::RegistryKey k) {
    if (open.erase(k) != 1) ++badCloses;
    inner->closeKey(k);
  }
  static bool Query(os::RegistryKey k, const char* n, uint32_t* t, void* d, uint32_t* s) {
    return inner->queryValue(k, n, t, d, s);
  }
  static bool Set(os::RegistryKey k, const char* n, uint32_t t, const void* d, uint32_t s) {
    return inner->setValue(k, n, t, d, s);
  }
  static bool DeleteValue(os::RegistryKey k, const char* n) { return inner->deleteValue(k, n); }
  static bool DeleteKey(os::RegistryKey p, const char* n) { return inner->deleteKey(p, n); }
  // The entries are matched by position, so their order must follow the fields of
  // os::RegistryBackend.
  static constexpr os::RegistryBackend kRecord = {"watch", OpenRoot, OpenKey,     CreateKey, CloseKey,
                                                  Query,   Set,      DeleteValue, DeleteKey};
};

TEST_F(RegistryKeyTest, EveryHandleIsClosedExactlyOnce) {
  Watch::inner = &os::PlatformRegistry();
  os::SetRegistryBackend(&Watch::kRecord);
  Created({"W", "W\\X"});
  uint32_t dword;
  char text[8];
  // Run after every single call: CRegistryKey may keep no handle from one call to the next,
  // whether the call succeeded or not.
  const auto check = [](const char* what) {
    EXPECT_TRUE(Watch::open.empty()) << what;
    EXPECT_EQ(Watch::badCloses, 0) << what;
  };
  key.ReadDword("Missing", 0, &dword, "W\\X");
  check("read below a missing key");
  key.WriteDword("V", 1, "W\\X");
  check("write creating keys");
  key.ReadDword("V", 0, &dword, "W\\X");
  check("read");
  // "V" holds four bytes and the size passed is 2, so this takes the path where the key opens but
  // the value cannot be delivered.
  key.ReadString("V", "", text, 2, "W\\X");
  check("read that does not fit");
  key.DeleteValue("Missing", "W\\X");
  check("delete of a missing value");
  key.DeleteValue("V", "W\\X");
  check("delete");
  key.DeleteValue("V", "No\\Key");
  check("delete below a missing key");
  // Shows that the calls really went through Watch; otherwise the empty set and the zero count
  // would prove nothing.
  EXPECT_GE(Watch::opened, 20);
  os::SetRegistryBackend(nullptr);
}

// Works on a fixed key instead of one below the test root, because GetHelpFilePath and
// GetInstallDir take no path. The value found there is therefore read first and put back at the
// end.
TEST(GetHelpFilePath, FollowsTheInstallationDirectory) {
  CRegistryKey pack;
  pack.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
  struct Row {
    const char* installDir;  // null: no value
    const char* path;
  };
  // A backslash is put between directory and file name unless the directory already ends in '\\'
  // or '/'. An empty or missing directory does not end in one, so its path starts with the
  // backslash.
  const Row rows[] = {
      {nullptr, "\\Kaleido.HLP"},
      {"", "\\Kaleido.HLP"},
      {"C:\\Program Files\\Kaleido", "C:\\Program Files\\Kaleido\\Kaleido.HLP"},
      {"C:\\Program Files\\Kaleido\\", "C:\\Program Files\\Kaleido\\Kaleido.HLP"},
      {"/opt/kaleido/", "/opt/kaleido/Kaleido.HLP"},
  };
  char saved[260];
  const bool hadValue = pack.ReadString("InstallDir", "", saved, sizeof saved) != 0;
  for (const Row& r : rows) {
    if (r.installDir) {
      ASSERT_EQ(pack.WriteString("InstallDir", r.installDir), 1);
    } else {
      pack.DeleteValue("InstallDir");
    }
    char path[260];
    GetHelpFilePath(path, sizeof path);
    EXPECT_STREQ(path, r.path) << (r.installDir ? r.installDir : "(none)");
    char dir[260];
    // The help path is the same for an empty and a missing value; this result is what tells them
    // apart, 1 for "" and 0 for none.
    EXPECT_EQ(GetInstallDir(dir, sizeof dir), r.installDir ? 1 : 0);
  }
  // Cut to the buffer; no room for the backslash leaves it out.
  pack.WriteString("InstallDir", "C:\\Kaleido");
  char small[16];
  GetHelpFilePath(small, sizeof small);
  // Fifteen characters fit: ten of the directory, the backslash and "Kale".
  EXPECT_STREQ(small, "C:\\Kaleido\\Kale");
  char exact[11];
  GetHelpFilePath(exact, sizeof exact);
  EXPECT_STREQ(exact, "C:\\Kaleido");
  if (hadValue) {
    pack.WriteString("InstallDir", saved);
  } else {
    pack.DeleteValue("InstallDir");
  }
}

}  // namespace
