/*
 * Turns REGEDIT4 text into an ordered list of keys with their values and back, and looks up, adds
 * and removes entries in between. Parse cuts the text into lines and feeds Add and SetValue, the
 * same code that later changes go through, so the indexes are kept in one way. An index slot holds
 * a position in a vector rather than a pointer: growth of the vector does no harm, but an erase
 * shifts positions and calls for a rebuild. A second list counts the listed keys below each parent
 * path, which answers whether a key has sub-keys without a scan.
 */
#include "os/registry_text.h"

#include <cstdio>

namespace os {
namespace {

// Keys with more values than this get an index of their value names.
constexpr std::size_t kIndexedValues = 8;

// Changes ASCII letters only, whatever the locale; the bytes of a UTF-8 accented letter stay as
// they are and must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a of the text in lower case.
uint32_t Folded(std::string_view s) {
  // The start value, the multiplier and the use of Lower must stay the same as in ForEachParent:
  // Add stores hashes from there, and Position looks them up with hashes from here.
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<uint8_t>(Lower(c));
    h *= 16777619u;
  }
  return h;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `prefix` (lower case) in any letter case.
bool StartsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameFolded(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// A quoted text starting at s[at] == '"'; only \\ and \" are escapes.
// On success `at` is just past the closing quote.
bool ParseQuoted(std::string_view s, std::size_t& at, std::string* out) {
  // On failure `at` keeps its old value, but *out may hold part of the text.
  if (at >= s.size() || s[at] != '"') return false;
  out->clear();
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      // Steps over the escaped character as well, so that an escaped quote does not end the text.
      out->push_back(s[++i]);
      continue;
    }
    out->push_back(c);
  }
  return false;
}

// "01,02, ff" (possibly empty) into bytes.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  std::size_t i = 0;
  const auto skipSpace = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  skipSpace();
  // No bytes at all is valid, but only here: once a pair has been read, a comma must be followed
  // by another, so "01," is refused.
  if (i == text.size()) return true;
  for (;;) {
    skipSpace();
    if (i >= text.size()) return false;
    const int hi = HexDigit(text[i]);
    // A pair needs both digits: "1" at the end of the text and "1,02" both give -1 here.
    const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
    skipSpace();
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

// The beginning of the text picks the form; a text that fits none, such as the "-" of a deletion
// entry, is refused. On failure the outputs may be partly written.
bool ParseData(std::string_view text, uint32_t* type, std::vector<uint8_t>* data) {
  if (!text.empty() && text[0] == '"') {
    std::size_t at = 0;
    std::string value;
    if (!ParseQuoted(text, at, &value) || !Trim(text.substr(at)).empty()) return false;
    *type = 1;  // REG_SZ
    data->assign(value.begin(), value.end());
    // The terminating zero belongs to the stored data, so "ab" becomes three bytes; Format takes
    // it off again.
    data->push_back(0);
    return true;
  }
  if (StartsFolded(text, "dword:")) {
    const std::string_view digits = Trim(text.substr(6));
    // At most eight digits, so the sum below cannot overflow 32 bits. Fewer are accepted:
    // "dword:1" is 1.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    *type = 4;  // REG_DWORD
    // Lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00.
    data->assign({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)});
    return true;
  }
  if (StartsFolded(text, "hex:")) {
    *type = 3;  // REG_BINARY
    return ParseHexBytes(text.substr(4), data);
  }
  if (StartsFolded(text, "hex(")) {
    const std::size_t close = text.find(')');
    // The type needs one to eight hex digits, which start at position 4. In "hex(7):00" the
    // bracket is at 5, the colon at 6 and the bytes start at 7.
    if (close == std::string_view::npos || close == 4 || close > 12 || close + 1 >= text.size() ||
        text[close + 1] != ':')
      return false;
    uint32_t t = 0;
    for (std::size_t i = 4; i < close; ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) return false;
      t = t * 16 + static_cast<uint32_t>(d);
    }
    *type = t;
    return ParseHexBytes(text.substr(close + 2), data);
  }
  return false;
}

void AppendQuoted(std::string& out, const std::string& text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// A REG_SZ that the quoted form carries exactly: one terminating zero, no
// other zero, no line break.
bool QuotedFormFits(const RegistryTextValue& v) {
  // A string with no bytes at all is refused too: it is written as "hex(1):" and read back with
  // length 0, where "" would come back with one byte.
  if (v.type != 1 || v.data.empty() || v.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
    // Parse cuts lines at a line feed before it looks at quotes, so such a string has to go out as
    // hex.
    if (v.data[i] == 0 || v.data[i] == '\n' || v.data[i] == '\r') return false;
  }
  return true;
}

// `column` is the number of characters already on the line. The line breaks after a comma once it
// has passed 76; as a byte and its comma add 3, a line with its backslash stays within 80
// characters unless the value's name is long. Parse drops the backslash and the two blanks when it
// joins the lines.
void AppendHex(std::string& out, const std::vector<uint8_t>& data, std::size_t column) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
    column += 2;
    if (i + 1 < data.size()) {
      out.push_back(',');
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

bool IsRoot(std::string_view path) { return SameFolded(path, RegistryText::kRoot); }

// Calls each(parent, hash) for every parent path of `path` (the text before
// each backslash that has something after it) with its hash, then returns
// the hash of the whole path: Folded() of each, in one pass.
template <typename Each>
uint32_t ForEachParent(std::string_view path, Each each) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Called before the backslash is hashed, so h covers just the text in front of it. For "A\B\C"
    // the calls get "A" and then "A\B"; the whole path is not among them.
    if (path[i] == '\\' && i + 1 < path.size()) each(path.substr(0, i), h);
    h ^= static_cast<uint8_t>(Lower(path[i]));
    h *= 16777619u;
  }
  return h;
}

constexpr std::size_t kNowhere = std::string::npos;

// The position of the entry called `name` (nameAt(position) gives an
// entry's name), or kNowhere.
template <typename NameAt>
std::size_t IndexFind(const RegistryTextIndex& index, uint32_t hash, std::string_view name, NameAt nameAt) {
  // An index not yet filled has no slots, and the mask would wrap around to a huge value.
  if (index.count == 0) return kNowhere;
  const std::size_t mask = index.slots.size() - 1;
  // The mask works because table sizes are powers of two. The walk ends because IndexReserve keeps
  // at least half of the slots free.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = index.slots[i];
    if (slot == 0) return kNowhere;
    // Different names can share a hash, so a match is settled by comparing the names themselves.
    if (static_cast<uint32_t>(slot >> 32) == hash) {
      const std::size_t at = static_cast<uint32_t>(slot) - 1;
      if (SameFolded(nameAt(at), name)) return at;
    }
  }
}

// Takes the first free slot from the hash onwards. It neither looks for an equal name nor makes
// room: the caller has done both.
void IndexPlace(std::vector<uint64_t>& slots, uint64_t slot) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = static_cast<uint32_t>(slot >> 32) & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = slot;
}

// Room for `count` entries with the table at most half full.
void IndexReserve(RegistryTextIndex& index, std::size_t count) {
  // Eight entries fit in 16 slots, nine need 32. The table does not shrink here.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= index.slots.size()) return;
  std::vector<uint64_t> slots(size, 0);
  // A slot carries its full hash, so entries move to the larger table without their names being
  // read again.
  for (uint64_t slot : index.slots) {
    if (slot != 0) IndexPlace(slots, slot);
  }
  index.slots.swap(slots);
}

void IndexPut(RegistryTextIndex& index, uint32_t hash, std::size_t at) {
  IndexReserve(index, index.count + 1);
  // The + 1 keeps the entry at position 0 with hash 0 from looking like a free slot.
  IndexPlace(index.slots, static_cast<uint64_t>(hash) << 32 | static_cast<uint64_t>(at + 1));
  ++index.count;
}

// The slots must go along with the count: IndexReserve returns early for a table that is large
// enough, and old positions would then stay in it.
void IndexClear(RegistryTextIndex& index) {
  index.slots.clear();
  index.count = 0;
}

// Position of a value in `key`, or kNowhere.
std::size_t ValuePosition(const RegistryTextKey& key, std::string_view name) {
  // A count of 0 means that the key has no index, not that it has no values; a short list is
  // searched in order.
  if (key.valueIndex.count == 0) {
    for (std::size_t i = 0; i < key.values.size(); ++i) {
      if (SameFolded(key.values[i].name, name)) return i;
    }
    return kNowhere;
  }
  return IndexFind(key.valueIndex, Folded(name), name,
                   [&key](std::size_t at) -> std::string_view { return key.values[at].name; });
}

// Builds the index anew from the list. When a removal brings a key from nine values down to eight,
// the index is dropped and ValuePosition goes back to searching the list.
void IndexValues(RegistryTextKey& key) {
  IndexClear(key.valueIndex);
  if (key.values.size() <= kIndexedValues) return;
  IndexReserve(key.valueIndex, key.values.size());
  for (std::size_t i = 0; i < key.values.size(); ++i) IndexPut(key.valueIndex, Folded(key.values[i].name), i);
}

}  // namespace

bool RegistryText::SameName(const std::string& a, const std::string& b) { return SameFolded(a, b); }

void RegistryText::Clear() {
  keys_.clear();
  IndexClear(keyIndex_);
  parents_.clear();
  IndexClear(parentIndex_);
}

bool RegistryText::Parse(const char* text, std::size_t length) {
  Clear();
  std::string_view all(text, length);
  if (all.size() >= 3 && static_cast<uint8_t>(all[0]) == 0xEF && static_cast<uint8_t>(all[1]) == 0xBB &&
      static_cast<uint8_t>(all[2]) == 0xBF)
    all.remove_prefix(3);  // a UTF-8 mark written by an editor
  // The lines one by one: the text between line feeds, a carriage return
  // before one dropped; the text after the last line feed is a line too.
  std::size_t at = 0;
  const auto nextLine = [&](std::string_view* line) {
    // Greater, not equal: after a final line feed `at` equals the size and one last empty line is
    // given, which sets `at` past the end. For "a\n" the lines are "a" and "".
    if (at > all.size()) return false;
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    *line = all.substr(at, end - at);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    at = end + 1;
    return true;
  };
  const auto refuse = [this] {
    Clear();
    return false;
  };

  std::string_view line;
  bool found = false;
  while ((found = nextLine(&line)) && Trim(line).empty()) {
  }
  if (!found || Trim(line) != "REGEDIT4") return refuse();

  // Points into keys_, which may move when a key is added. That is harmless here, as the only call
  // that adds one also replaces this pointer.
  RegistryTextKey* current = nullptr;
  std::string name, joined;
  std::vector<uint8_t> bytes;
  while (nextLine(&line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') return refuse();
      const std::string_view path = line.substr(1, line.size() - 2);
      // An empty path component would make parent paths that end in a backslash, so such a key is
      // refused before Add sees it.
      if (path.empty() || path.back() == '\\' || path.front() == '\\' || path.find("\\\\") != std::string_view::npos)
        return refuse();
      // A path listed twice, in whatever letter case, leads to the same entry, so the values of
      // both sections end up in one key.
      current = &Add(path);
      continue;
    }
    if (current == nullptr || (line[0] != '"' && line[0] != '@')) return refuse();
    std::size_t after = 0;
    if (line[0] == '@') {
      name.clear();
      after = 1;
    } else if (!ParseQuoted(line, after, &name)) {
      return refuse();
    }
    while (after < line.size() && IsSpace(line[after])) ++after;
    if (after >= line.size() || line[after] != '=') return refuse();
    std::string_view data = Trim(line.substr(after + 1));
    // Hex data goes on over lines that end in a backslash.
    if (!data.empty() && data.back() == '\\') {
      // `data` is a view of the file's text and cannot grow, so the joined line gets a string of
      // its own, which `data` then views until the value is parsed.
      joined.assign(data);
      std::string_view more;
      // Joining "01,\" and "  02" gives "01,02". If the file ends on a continued line, the last
      // backslash stays in place and ParseData refuses the value.
      while (!joined.empty() && joined.back() == '\\' && at <= all.size()) {
        joined.pop_back();
        nextLine(&more);
        joined.append(Trim(more));
      }
      data = joined;
    }
    uint32_t type = 0;
    if (!ParseData(data, &type, &bytes)) return refuse();
    // A name that occurs again in the same key replaces the earlier value.
    SetValue(*current, name, type, bytes.data(), bytes.size());
  }
  return true;
}

std::string RegistryText::Format() const {
  std::string out = "REGEDIT4\n";
  // The longest texts put here, "dword:ffffffff" and "hex(ffffffff):", take 14 characters and a
  // terminating zero.
  char dword[16];
  for (const RegistryTextKey& key : keys_) {
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const RegistryTextValue& v : key.values) {
      const std::size_t lineStart = out.size();
      if (v.name.empty()) {
        out.push_back('@');
      } else {
        AppendQuoted(out, v.name);
      }
      out.push_back('=');
      // The forms are tried from the most readable to the most general. A value of type 4 that is
      // not four bytes long goes out as "hex(4):", so its exact bytes survive a round trip.
      if (QuotedFormFits(v)) {
        AppendQuoted(out, std::string(v.data.begin(), v.data.end() - 1));
      } else if (v.type == 4 && v.data.size() == 4) {
        const uint32_t value = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                               static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
        std::snprintf(dword, sizeof dword, "dword:%08x", value);
        out += dword;
      } else {
        if (v.type == 3) {
          out += "hex:";
        } else {
          std::snprintf(dword, sizeof dword, "hex(%x):", v.type);
          out += dword;
        }
        // The name and prefix already written count towards the width of the first line.
        AppendHex(out, v.data, out.size() - lineStart);
      }
      out.push_back('\n');
    }
  }
  return out;
}

std::size_t RegistryText::Position(std::string_view path) const {
  return IndexFind(keyIndex_, Folded(path), path,
                   [this](std::size_t at) -> std::string_view { return keys_[at].path; });
}

std::size_t RegistryText::ParentPosition(std::string_view path) const {
  return IndexFind(parentIndex_, Folded(path), path,
                   [this](std::size_t at) -> std::string_view { return parents_[at].path; });
}

bool RegistryText::KeyExists(const std::string& path) const {
  return IsRoot(path) || Position(path) != kNowhere || HasSubKeys(path);
}

bool RegistryText::HasSubKeys(const std::string& path) const {
  const std::size_t at = ParentPosition(path);
  // RemoveKey lowers the count but leaves the entry, so finding the path is not enough.
  return at != kNowhere && parents_[at].below > 0;
}

RegistryTextKey* RegistryText::FindKey(const std::string& path) {
  const std::size_t at = Position(path);
  return at == kNowhere ? nullptr : &keys_[at];
}

const RegistryTextKey* RegistryText::FindKey(const std::string& path) const {
  const std::size_t at = Position(path);
  return at == kNowhere ? nullptr : &keys_[at];
}

RegistryTextKey& RegistryText::AddKey(const std::string& path) { return Add(path); }

RegistryTextKey& RegistryText::Add(std::string_view path) {
  // Only the hash of the whole path is wanted here. The parents wait until the key is known to be
  // new, or a repeated key would be counted twice.
  const uint32_t hash = ForEachParent(path, [](std::string_view, uint32_t) {});
  const auto pathAt = [this](std::size_t at) -> std::string_view { return keys_[at].path; };
  const std::size_t at = IndexFind(keyIndex_, hash, path, pathAt);
  if (at != kNowhere) return keys_[at];
  keys_.push_back(RegistryTextKey{std::string(path), {}, {}});
  IndexPut(keyIndex_, hash, keys_.size() - 1);
  // With "H\A\B" added to an empty document, "H" and "H\A" have one key below them; adding "H\A"
  // as well raises "H" to two and leaves "H\A" at one.
  ForEachParent(path, [this](std::string_view parent, uint32_t parentHash) {
    const std::size_t found = IndexFind(parentIndex_, parentHash, parent,
                                        [this](std::size_t i) -> std::string_view { return parents_[i].path; });
    if (found != kNowhere) {
      ++parents_[found].below;
    } else {
      parents_.push_back(Parent{std::string(parent), 1});
      IndexPut(parentIndex_, parentHash, parents_.size() - 1);
    }
  });
  return keys_.back();
}

bool RegistryText::RemoveKey(const std::string& path) {
  if (IsRoot(path) || HasSubKeys(path)) return false;
  const std::size_t at = Position(path);
  if (at == kNowhere) return false;
  // Must come before the erase, which would take away the path being read. Entries of parents_
  // stay where they are, so parentIndex_ remains valid.
  ForEachParent(keys_[at].path, [this](std::string_view parent, uint32_t parentHash) {
    const std::size_t found = IndexFind(parentIndex_, parentHash, parent,
                                        [this](std::size_t i) -> std::string_view { return parents_[i].path; });
    if (found != kNowhere && parents_[found].below > 0) --parents_[found].below;
  });
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
  // The erase moved later keys down by one, and their slots still hold the old positions.
  Reindex();
  return true;
}

void RegistryText::Reindex() {
  IndexClear(keyIndex_);
  // Room for all keys at once, so the table does not grow step by step while it is filled.
  IndexReserve(keyIndex_, keys_.size());
  for (std::size_t i = 0; i < keys_.size(); ++i) IndexPut(keyIndex_, Folded(keys_[i].path), i);
}

// The result points into key.values: adding or removing a value may leave it dangling.
const RegistryTextValue* RegistryText::FindValue(const RegistryTextKey& key, const std::string& name) {
  const std::size_t at = ValuePosition(key, name);
  return at == kNowhere ? nullptr : &key.values[at];
}

void RegistryText::SetValue(RegistryTextKey& key, const std::string& name, uint32_t type, const uint8_t* data,
                            std::size_t size) {
  const std::size_t at = ValuePosition(key, name);
  // An existing value keeps its place and the spelling of its name: setting "sleep mode" over
  // "Sleep Mode" changes only type and data.
  if (at != kNowhere) {
    RegistryTextValue& v = key.values[at];
    v.type = type;
    v.data.assign(data, data + size);
    return;
  }
  key.values.push_back(RegistryTextValue{name, type, std::vector<uint8_t>(data, data + size)});
  // An index that exists takes just the new value. Otherwise the ninth value is the one that has
  // all nine indexed.
  if (key.valueIndex.count != 0) {
    IndexPut(key.valueIndex, Folded(name), key.values.size() - 1);
  } else if (key.values.size() > kIndexedValues) {
    IndexValues(key);
  }
}

bool RegistryText::RemoveValue(RegistryTextKey& key, const std::string& name) {
  const std::size_t at = ValuePosition(key, name);
  if (at == kNowhere) return false;
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(at));
  // Values behind the removed one have moved down, so their indexed positions are out of date.
  if (key.valueIndex.count != 0) IndexValues(key);
  return true;
}

}  // namespace os
