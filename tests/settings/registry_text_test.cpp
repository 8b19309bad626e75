// The REGEDIT4 text form of the POSIX registry file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/registry_text.h"

namespace {

using os::RegistryText;
using os::RegistryTextKey;
using os::RegistryTextValue;

bool Parse(RegistryText& doc, const std::string& text) { return doc.Parse(text.data(), text.size()); }

// Keeps every byte, the stored zero included, which is why the expected texts have '\0' added to
// them.
std::string Text(const RegistryTextValue& v) { return std::string(v.data.begin(), v.data.end()); }

// Null stands for a missing key as well as a missing value. The pointer leads into the document,
// so it should be used before keys or values are added or removed.
const RegistryTextValue* Find(RegistryText& doc, const char* key, const char* name) {
  const RegistryTextKey* k = doc.FindKey(key);
  return k ? RegistryText::FindValue(*k, name) : nullptr;
}

TEST(RegistryText, ReadsTheValueForms) {
  RegistryText doc;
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
  // The form of the line sets the type: dword: gives 4, a quoted text 1, plain hex: 3, and hex(n):
  // the number in the brackets.
  const RegistryTextValue* v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Sleep Mode");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 4u);
  // The digits are written highest first but stored as four bytes, lowest first.
  EXPECT_EQ(v->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Object");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 1u);
  // In the file each quote and backslash of the text has a backslash before it; reading drops that
  // one and adds the closing zero.
  EXPECT_EQ(Text(*v), std::string("Beach \"Ball\" C:\\x") + '\0');
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Raw");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 3u);
  // The backslash at the line end carries the list on to the next line, whose indent is skipped,
  // so ff is the third byte.
  EXPECT_EQ(v->data, (std::vector<uint8_t>{1, 2, 0xff}));
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Multi");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 7u);
  // Bytes of a typed hex value are taken as they stand; no zero is added to the three.
  EXPECT_EQ(v->data.size(), 3u);
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "Short");
  ASSERT_NE(v, nullptr);
  // Fewer than eight digits are allowed and count as the low ones, so "5" is 5 and not 0x50000000.
  EXPECT_EQ(v->data, (std::vector<uint8_t>{5, 0, 0, 0}));
  // The @ line is the value with the empty name.
  v = Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard", "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Text(*v), std::string("default") + '\0');
}

TEST(RegistryText, NamesCompareWithoutCase) {
  RegistryText doc;
  // Lines end in a bare newline here and in CR LF in the test above; both must parse.
  ASSERT_TRUE(Parse(doc, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\HALVARD]\n\"Sleep Mode\"=dword:00000002\n"));
  EXPECT_NE(Find(doc, "hkey_local_machine\\SOFTWARE\\halvard", "SLEEP MODE"), nullptr);
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\software"));  // a parent needs no line of its own
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\softwar"));  // a prefix of a name is not a key
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE"));
  EXPECT_TRUE(doc.HasSubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_FALSE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));  // it has a sub-key
  EXPECT_TRUE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVARD"));
  // SOFTWARE existed only through HALVARD, so it disappears with it although nobody removed it by
  // name.
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
}

TEST(RegistryText, RefusesWhatItCannotRead) {
  // Each text has one flaw, mostly after a correct header and key line, so that the refusal can be
  // put down to that flaw. The last one holds two backslashes in a row, which makes an empty
  // component.
  const char* bad[] = {
      "",
      "garbage",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n",
      "REGEDIT4\n\"Orphan\"=dword:00000001\n",                 // a value outside a key
      "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\A]\n",                  // a deletion entry
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=-\n",          // a value deletion
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"a\\nb\"\n",  // an escape other than \\ and \"
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"open\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:123456789\n",  // more than 8 digits
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:xyz\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:1,2\n",  // bytes are two digits
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex(zz):01\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"a\" trailing\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nnot a value\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\A]\n",
  };
  for (const char* text : bad) {
    RegistryText doc;
    EXPECT_FALSE(doc.Parse(text, std::strlen(text))) << text;
    // A refusal covers the whole document: the key read before the faulty line must not stay
    // behind in it.
    EXPECT_TRUE(doc.Empty()) << text;
  }
}

TEST(RegistryText, WritesWhatItReadsBack) {
  RegistryText doc;
  RegistryTextKey& key = doc.AddKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard");
  // Lowest byte first, so these four read as 0x00010032, the digits expected in the output below.
  const uint8_t dword[4] = {0x32, 0x00, 0x01, 0x00};
  RegistryText::SetValue(key, "Weight", 4, dword, 4);
  const char text[] = "Say \"hi\" to C:\\x";
  // sizeof counts the closing zero. A text stored with it at the end, and with no other zero
  // inside, can be written in the quoted form.
  RegistryText::SetValue(key, "Object", 1, reinterpret_cast<const uint8_t*>(text), sizeof text);
  const uint8_t zeros[] = {'a', 0, 'b', 0};  // a text with a zero inside keeps its bytes
  RegistryText::SetValue(key, "Embedded", 1, zeros, sizeof zeros);
  const uint8_t noZero[] = {'a', 'b'};
  // The quoted form adds a zero on reading, so this value needs another form to come back as two
  // bytes; the comparison at the end checks that.
  RegistryText::SetValue(key, "Unterminated", 1, noZero, sizeof noZero);
  // A hundred bytes take 299 characters as hex with commas, which forces the writer to break the
  // list over several lines.
  std::vector<uint8_t> big(100);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  RegistryText::SetValue(key, "Big", 3, big.data(), big.size());
  // The dword form stands for four bytes. Two bytes of type 4 are written as hex(4) instead, so
  // that the length survives, and the empty name is written as @.
  RegistryText::SetValue(key, "", 4, dword, 2);  // a short dword
  RegistryText::SetValue(key, "Empty", 3, nullptr, 0);

  const std::string out = doc.Format();
  // Searching backwards from position 0 can only match at the start, so this checks how the text
  // begins.
  EXPECT_EQ(out.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n", 0), 0u) << out;
  EXPECT_NE(out.find("\"Weight\"=dword:00010032\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Object\"=\"Say \\\"hi\\\" to C:\\\\x\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Embedded\"=hex(1):61,00,62,00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@=hex(4):32,00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Empty\"=hex:\n"), std::string::npos) << out;
  // end - at is the length without the newline, so continued hex lines may have 80 characters with
  // their backslash.
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    EXPECT_LE(end - at, 80u) << "long line";
  }

  RegistryText back;
  ASSERT_TRUE(back.Parse(out.data(), out.size())) << out;
  ASSERT_EQ(back.Keys().size(), 1u);
  const auto& a = doc.Keys()[0].values;
  const auto& b = back.Keys()[0].values;
  ASSERT_EQ(a.size(), b.size());
  // Comparing by index also requires that the values come back in the order in which they were
  // set.
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].type, b[i].type) << a[i].name;
    EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
  }
}

TEST(RegistryText, LaterLinesReplaceEarlierOnes) {
  RegistryText doc;
  ASSERT_TRUE(Parse(doc,
                    "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001\n[HKEY_LOCAL_MACHINE\\B]\n"
                    "[hkey_local_machine\\a]\n\"X\"=dword:00000002\n"));
  // The second [hkey_local_machine\\a] line goes back to the first key rather than opening a
  // third, and "X" then replaces "x" in it, so one value is left.
  ASSERT_EQ(doc.Keys().size(), 2u);
  const RegistryTextValue* v = Find(doc, "HKEY_LOCAL_MACHINE\\A", "x");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data[0], 2);
  EXPECT_EQ(doc.Keys()[0].values.size(), 1u);
}

// Puts the number together lowest byte first: 32 00 01 00 gives 0x00010032. The casts come before
// the shifts because a uint8_t would be promoted to a signed int. Any length but four gives
// 0xFFFFFFFF, which none of the running numbers compared in the loops can equal.
uint32_t Dword(const RegistryTextValue& v) {
  return v.data.size() != 4 ? 0xFFFFFFFFu
                            : static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                                  static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
}

// A document of the size a registry file may have: 200,000 keys below 100
// parents (about 15 MB of text) and one key of 5,000 values. Every key and
// value is found whatever the letter case, parents exist through their
// sub-keys, and removals and additions keep every name findable.
TEST(RegistryText, ABigDocumentFindsEveryName) {
  std::string text = "REGEDIT4\n";
  // The longest entry, that of key 199999, has 75 characters, so nothing is cut.
  char line[128];
  for (int k = 0; k < 200000; ++k) {
    // The vendor is the key number modulo 100, so Key12345 lies below Vendor45. %05d is a minimum
    // width: from 100000 on the names have six digits.
    std::snprintf(line, sizeof line, "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor%02d\\Key%05d]\n\"Value 0\"=dword:%08x\n",
                  k % 100, k, k);
    text += line;
  }
  text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
  for (int v = 0; v < 5000; ++v) {
    std::snprintf(line, sizeof line, "\"Value %d\"=dword:%08x\n", v, v);
    text += line;
  }
  text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\A]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\B]\n";
  // Names the big key again in other letters. It must add no key and no value, only give "Value
  // 17" a new number.
  text += "\n[hkey_local_machine\\software\\MANY]\n\"VALUE 17\"=dword:ffffffff\n";
  RegistryText doc;
  ASSERT_TRUE(Parse(doc, text));
  // 200,000 numbered keys, Many, and the two below Small. The vendors and Small itself have no
  // line of their own and are not counted.
  EXPECT_EQ(doc.Keys().size(), 200003u);

  // Takes the first and last key, both ends of the first round of vendors, and one from the
  // middle.
  for (int k : {0, 1, 99, 12345, 199999}) {
    char path[96];
    std::snprintf(path, sizeof path, "hkey_local_machine\\software\\VENDOR%02d\\key%05d", k % 100, k);
    const RegistryTextValue* v = Find(doc, path, "VALUE 0");
    ASSERT_NE(v, nullptr) << path;
    EXPECT_EQ(Dword(*v), static_cast<uint32_t>(k)) << path;
  }
  EXPECT_EQ(doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor17\\Key12318"), nullptr);  // it is below Vendor18
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\software\\vendor42"));
  // Vendor4 is only the beginning of Vendor40 to Vendor49; a search by bare prefix would take it
  // for a parent.
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor4"));
  EXPECT_TRUE(doc.HasSubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor42"));
  EXPECT_FALSE(doc.HasSubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor42\\Key00042"));
  EXPECT_EQ(doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor42"), nullptr);  // no entry of its own

  RegistryTextKey* many = doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\many");
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Many");  // the first spelling stays
  EXPECT_EQ(many->values.size(), 5000u);
  const RegistryTextValue* v17 = RegistryText::FindValue(*many, "value 17");
  ASSERT_NE(v17, nullptr);
  EXPECT_EQ(v17->name, "Value 17");
  EXPECT_EQ(Dword(*v17), 0xFFFFFFFFu);
  EXPECT_TRUE(RegistryText::RemoveValue(*many, "VALUE 0"));
  // Fails because the line above already removed this value under another spelling.
  EXPECT_FALSE(RegistryText::RemoveValue(*many, "Value 0"));
  // The value just after the removed one, one from the middle and the last: all stood behind it,
  // so a lookup that kept old positions would miss them or return a neighbour.
  for (int v : {1, 2500, 4999}) {
    const std::string name = "value " + std::to_string(v);
    const RegistryTextValue* found = RegistryText::FindValue(*many, name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(Dword(*found), static_cast<uint32_t>(v)) << name;
  }
  const uint8_t one[4] = {1, 0, 0, 0};
  RegistryText::SetValue(*many, "value 0", 4, one, 4);
  EXPECT_EQ(many->values.size(), 5000u);
  // The removed value is not revived in its old place: it comes back at the end, with the spelling
  // of this call.
  EXPECT_EQ(many->values.back().name, "value 0");
  ASSERT_NE(RegistryText::FindValue(*many, "Value 0"), nullptr);

  // A parent goes with its last sub-key; the keys after a removed one are
  // still found, and a key added again is found in any letter case.
  EXPECT_FALSE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small"));
  EXPECT_TRUE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\small\\a"));
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small"));
  EXPECT_TRUE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\B"));
  EXPECT_FALSE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small"));
  EXPECT_FALSE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\B"));
  // This was the first key of the text, so every other key stood behind it; the two lookups that
  // follow check that they are still found.
  EXPECT_TRUE(doc.RemoveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor00\\Key00000"));
  EXPECT_NE(Find(doc, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor99\\Key199999", "Value 0"), nullptr);
  EXPECT_NE(doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\MANY"), nullptr);
  // Key00100, Key00200 and so on are still below it.
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor00"));
  // Small went with its last sub-key and comes back as a parent through this single addition.
  doc.AddKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\C");
  EXPECT_TRUE(doc.KeyExists("HKEY_LOCAL_MACHINE\\software\\SMALL"));
  EXPECT_NE(doc.FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\small\\c"), nullptr);
  // 200,003 less the three removed keys, plus Small\\C.
  EXPECT_EQ(doc.Keys().size(), 200001u);
  EXPECT_EQ(doc.Keys().back().path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Small\\C");
}

}  // namespace
