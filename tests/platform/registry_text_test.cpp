// The REGEDIT4 text form of the POSIX registry file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/registry_text.h"

namespace {

using os::CRegistryText;
using os::RegistryTextKey;
using os::RegistryTextValue;

bool Parse(CRegistryText& doc, const std::string& text) { return doc.Parse(text.data(), text.size()); }

// The whole data is copied, with its closing zero if there is one, so the expected strings below
// add '\0' themselves.
std::string Text(const RegistryTextValue& v) { return std::string(v.data.begin(), v.data.end()); }

// Looks up the key first and the value inside it; a missing key and a missing name both give null.
const RegistryTextValue* Find(CRegistryText& doc, const char* key, const char* name) {
  const RegistryTextKey* k = doc.FindKey(key);
  return k ? CRegistryText::FindValue(*k, name) : nullptr;
}

TEST(RegistryText, ReadsTheValueForms) {
  CRegistryText doc;
  // One key holds every accepted form: a comment line, a dword with eight digits and with one, a
  // quoted text with escapes, hex bytes continued on a second line, hex with a type of its own,
  // and the unnamed value.
  ASSERT_TRUE(Parse(doc,
                    "REGEDIT4\r\n"
                    "\r\n"
                    "; written by hand\r\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\r\n"
                    "\"Sleep Mode\"=dword:00000001\r\n"
                    "\"Object\"=\"Beach \\\"Ball\\\" C:\\\\x\"\r\n"
                    "\"Raw\"=hex:01,02,\\\r\n"
                    "  ff\r\n"
                    "\"Multi\"=hex(7):61,00,00\r\n"
                    "\"Short\"=dword:5\r\n"
                    "@=\"default\"\r\n"));
  const RegistryTextValue* v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Sleep Mode");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 4u);
  // The number is kept as four bytes, lowest first, so 00000001 becomes 1, 0, 0, 0.
  EXPECT_EQ(v->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Object");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 1u);
  // The escapes are undone and a closing zero is added that the file does not spell out.
  EXPECT_EQ(Text(*v), std::string("Beach \"Ball\" C:\\x") + '\0');
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Raw");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 3u);
  // The backslash at the end of the line joins the next one to it, and the spaces that indent ff
  // are skipped.
  EXPECT_EQ(v->data, (std::vector<uint8_t>{1, 2, 0xff}));
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Multi");
  ASSERT_NE(v, nullptr);
  // The number in brackets after hex becomes the type; plain hex gave 3 above.
  EXPECT_EQ(v->type, 7u);
  EXPECT_EQ(v->data.size(), 3u);
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Short");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data, (std::vector<uint8_t>{5, 0, 0, 0}));
  // A line that starts with @ is stored under the empty name.
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Text(*v), std::string("default") + '\0');
}

TEST(RegistryText, NamesCompareWithoutCase) {
  CRegistryText doc;
  ASSERT_TRUE(Parse(doc, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\HALVARD]\n\"Sleep Mode\"=dword:00000002\n"));
  EXPECT_NE(Find(doc, "hkey_local_machine\\SOFTWARE\\halvard", "SLEEP MODE"), nullptr);
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\software"));   // a parent needs no line of its own
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\softwar"));   // a prefix of a name is not a key
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE"));
  EXPECT_TRUE(doc.HasSubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_FALSE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));  // it has a sub-key
  // HKEY_LOCAL_MACHINE\SOFTWARE was there only as part of this longer path, so removing its one
  // child makes it disappear too.
  EXPECT_TRUE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVARD"));
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
}

TEST(RegistryText, RefusesWhatItCannotRead) {
  // Apart from the first three, each text starts with a good header line and goes wrong further
  // on. Among the uncommented ones are a quote never closed, a comma with no byte after it, a type
  // that is not a number, text after the closing quote, a header without its bracket and a path
  // with an empty part.
  const char* bad[] = {
      "",
      "garbage",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n",
      "REGEDIT4\n\"Orphan\"=dword:00000001\n",                       // a value outside a key
      "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\A]\n",                        // a deletion entry
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=-\n",                 // a value deletion
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"a\\nb\"\n",         // an escape other than \\ and \"
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"open\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:123456789\n",   // more than 8 digits
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:xyz\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:1,2\n",           // bytes are two digits
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex(zz):01\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"a\" trailing\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nnot a value\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\A]\n",
  };
  for (const char* text : bad) {
    CRegistryText doc;
    EXPECT_FALSE(doc.Parse(text, std::strlen(text))) << text;
    // Nothing read before the bad line may stay behind: in most of these texts the key line itself
    // was fine, yet the document has to end up empty.
    EXPECT_TRUE(doc.Empty()) << text;
  }
}

// The values are picked so that each needs its own choice of form in Format. The output is checked
// as text first, then parsed again and compared with the source byte by byte.
TEST(RegistryText, WritesWhatItReadsBack) {
  CRegistryText doc;
  RegistryTextKey& key = doc.AddKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard");
  const uint8_t dword[4] = {0x32, 0x00, 0x01, 0x00};
  CRegistryText::SetValue(key, "Weight", 4, dword, 4);
  const char text[] = "Say \"hi\" to C:\\x";
  // sizeof counts the closing zero, which is what lets Format write this value as a quoted text.
  CRegistryText::SetValue(key, "Object", 1, reinterpret_cast<const uint8_t*>(text), sizeof text);
  const uint8_t zeros[] = {'a', 0, 'b', 0};  // a text with a zero inside keeps its bytes
  CRegistryText::SetValue(key, "Embedded", 1, zeros, sizeof zeros);
  const uint8_t noZero[] = {'a', 'b'};
  // Without a closing zero a quoted form would come back one byte longer, so the round trip below
  // has to return exactly these two bytes.
  CRegistryText::SetValue(key, "Unterminated", 1, noZero, sizeof noZero);
  // A hundred bytes at two digits and a comma each come to about 300 characters, enough to force
  // Format to break the line.
  std::vector<uint8_t> big(100);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  CRegistryText::SetValue(key, "Big", 3, big.data(), big.size());
  // Two bytes can't fill a dword, so this has to come out as hex(4):32,00 with its type kept, and
  // the empty name as @.
  CRegistryText::SetValue(key, "", 4, dword, 2);  // a short dword
  CRegistryText::SetValue(key, "Empty", 3, nullptr, 0);

  const std::string out = doc.Format();
  // rfind with position 0 can match only at the very start, so this checks how the text begins.
  // AddKey writes no lines for the parent keys.
  EXPECT_EQ(out.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n", 0), 0u) << out;
  EXPECT_NE(out.find("\"Weight\"=dword:00010032\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Object\"=\"Say \\\"hi\\\" to C:\\\\x\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Embedded\"=hex(1):61,00,62,00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@=hex(4):32,00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Empty\"=hex:\n"), std::string::npos) << out;
  // Steps from newline to newline; end - at is the length without the newline.
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    EXPECT_LE(end - at, 80u) << "long line";
  }

  CRegistryText back;
  ASSERT_TRUE(back.Parse(out.data(), out.size())) << out;
  ASSERT_EQ(back.Keys().size(), 1u);
  const auto& a = doc.Keys()[0].values;
  const auto& b = back.Keys()[0].values;
  // Equal counts are required before the loop, because it uses a's index on b. The loop also fixes
  // the order of the values, not just their presence.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].type, b[i].type) << a[i].name;
    EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
  }
}

TEST(RegistryText, LaterLinesReplaceEarlierOnes) {
  CRegistryText doc;
  ASSERT_TRUE(Parse(doc,
                    "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001\n[HKEY_LOCAL_MACHINE\\B]\n"
                    "[hkey_local_machine\\a]\n\"X\"=dword:00000002\n"));
  // The third header differs from the first only in case, so it reopens that key instead of adding
  // a third. X then replaces x in place, which leaves one value holding 2.
  ASSERT_EQ(doc.Keys().size(), 2u);
  const RegistryTextValue* v = Find(doc, "HKEY_LOCAL_MACHINE\\A", "x");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data[0], 2);
  EXPECT_EQ(doc.Keys()[0].values.size(), 1u);
}

}  // namespace
