#include "os/registry_text.h"

#include <cstdio>

namespace os {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// A quoted text starting at s[at] == '"'; only \\ and \" are escapes.
// On success `at` is just past the closing quote.
bool ParseQuoted(const std::string& s, std::size_t& at, std::string* out) {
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
      out->push_back(s[++i]);
      continue;
    }
    out->push_back(c);
  }
  return false;
}

// "01,02, ff" (possibly empty) into bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  std::size_t i = 0;
  const auto skipSpace = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  skipSpace();
  if (i == text.size()) return true;
  for (;;) {
    skipSpace();
    if (i >= text.size()) return false;
    const int hi = HexDigit(text[i]);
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

bool ParseData(const std::string& text, uint32_t* type, std::vector<uint8_t>* data) {
  if (!text.empty() && text[0] == '"') {
    std::size_t at = 0;
    std::string value;
    if (!ParseQuoted(text, at, &value) || !Trim(text.substr(at)).empty()) return false;
    *type = 1;  // REG_SZ
    data->assign(value.begin(), value.end());
    data->push_back(0);
    return true;
  }
  const std::string lower = [&] {
    std::string l = text;
    for (char& c : l) c = Lower(c);
    return l;
  }();
  if (lower.compare(0, 6, "dword:") == 0) {
    const std::string digits = Trim(text.substr(6));
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    *type = 4;  // REG_DWORD
    data->assign({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)});
    return true;
  }
  if (lower.compare(0, 4, "hex:") == 0) {
    *type = 3;  // REG_BINARY
    return ParseHexBytes(text.substr(4), data);
  }
  if (lower.compare(0, 4, "hex(") == 0) {
    const std::size_t close = text.find(')');
    if (close == std::string::npos || close == 4 || close > 12 || close + 1 >= text.size() ||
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
  if (v.type != 1 || v.data.empty() || v.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
    if (v.data[i] == 0 || v.data[i] == '\n' || v.data[i] == '\r') return false;
  }
  return true;
}

void AppendHex(std::string& out, const std::vector<uint8_t>& data, std::size_t column) {
  char byte[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    out += byte;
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

bool IsUnder(const std::string& path, const std::string& parent) {
  if (path.size() <= parent.size() + 1 || path[parent.size()] != '\\') return false;
  for (std::size_t i = 0; i < parent.size(); ++i) {
    if (Lower(path[i]) != Lower(parent[i])) return false;
  }
  return true;
}

bool IsRoot(const std::string& path) { return CRegistryText::SameName(path, CRegistryText::kRoot); }

}  // namespace

bool CRegistryText::SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool CRegistryText::Parse(const char* text, std::size_t length) {
  keys_.clear();
  std::vector<std::string> lines;
  {
    std::size_t start = 0;
    if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
      start = 3;  // a UTF-8 mark written by an editor
    for (std::size_t i = start; i <= length; ++i) {
      if (i == length || text[i] == '\n') {
        std::size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text + start, end - start);
        start = i + 1;
      }
    }
  }
  std::size_t n = 0;
  while (n < lines.size() && Trim(lines[n]).empty()) ++n;
  if (n == lines.size()) return false;
  const std::string header = Trim(lines[n]);
  if (header != "REGEDIT4") return false;
  ++n;

  RegistryTextKey* current = nullptr;
  for (; n < lines.size(); ++n) {
    std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
        keys_.clear();
        return false;
      }
      const std::string path = line.substr(1, line.size() - 2);
      if (path.empty() || path.back() == '\\' || path.front() == '\\' || path.find("\\\\") != std::string::npos) {
        keys_.clear();
        return false;
      }
      current = &AddKey(path);
      continue;
    }
    if (current == nullptr || (line[0] != '"' && line[0] != '@')) {
      keys_.clear();
      return false;
    }
    std::string name;
    std::size_t at = 0;
    if (line[0] == '@') {
      at = 1;
    } else if (!ParseQuoted(line, at, &name)) {
      keys_.clear();
      return false;
    }
    while (at < line.size() && IsSpace(line[at])) ++at;
    if (at >= line.size() || line[at] != '=') {
      keys_.clear();
      return false;
    }
    std::string data = Trim(line.substr(at + 1));
    // Hex data goes on over lines that end in a backslash.
    while (!data.empty() && data.back() == '\\' && n + 1 < lines.size()) {
      data.pop_back();
      data += Trim(lines[++n]);
    }
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (!ParseData(data, &type, &bytes)) {
      keys_.clear();
      return false;
    }
    SetValue(*current, name, type, bytes.data(), bytes.size());
  }
  return true;
}

std::string CRegistryText::Format() const {
  std::string out = "REGEDIT4\n";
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
        AppendHex(out, v.data, out.size() - lineStart);
      }
      out.push_back('\n');
    }
  }
  return out;
}

bool CRegistryText::KeyExists(const std::string& path) const {
  if (IsRoot(path)) return true;
  for (const RegistryTextKey& key : keys_) {
    if (SameName(key.path, path) || IsUnder(key.path, path)) return true;
  }
  return false;
}

bool CRegistryText::HasSubKeys(const std::string& path) const {
  for (const RegistryTextKey& key : keys_) {
    if (IsUnder(key.path, path)) return true;
  }
  return false;
}

RegistryTextKey* CRegistryText::FindKey(const std::string& path) {
  for (RegistryTextKey& key : keys_) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

const RegistryTextKey* CRegistryText::FindKey(const std::string& path) const {
  for (const RegistryTextKey& key : keys_) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

RegistryTextKey& CRegistryText::AddKey(const std::string& path) {
  if (RegistryTextKey* key = FindKey(path)) return *key;
  keys_.push_back(RegistryTextKey{path, {}});
  return keys_.back();
}

bool CRegistryText::RemoveKey(const std::string& path) {
  if (IsRoot(path) || HasSubKeys(path)) return false;
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (SameName(it->path, path)) {
      keys_.erase(it);
      return true;
    }
  }
  return false;
}

const RegistryTextValue* CRegistryText::FindValue(const RegistryTextKey& key, const std::string& name) {
  for (const RegistryTextValue& v : key.values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

void CRegistryText::SetValue(RegistryTextKey& key, const std::string& name, uint32_t type, const uint8_t* data,
                             std::size_t size) {
  for (RegistryTextValue& v : key.values) {
    if (SameName(v.name, name)) {
      v.type = type;
      v.data.assign(data, data + size);
      return;
    }
  }
  key.values.push_back(RegistryTextValue{name, type, std::vector<uint8_t>(data, data + size)});
}

bool CRegistryText::RemoveValue(RegistryTextKey& key, const std::string& name) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (SameName(it->name, name)) {
      key.values.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace os
