// The registry's text form, REGEDIT4, read into memory and written back:
// the store of the POSIX registry backend, kept free of platform calls so
// that its rules are the same (and tested) everywhere.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Halvard]
//   "Sleep Mode"=dword:00000001
//   "Object"="Beach Ball"          (escapes \\ and \")
//   "Raw"=hex:01,02,ff             (hex(N): for other types; lines may end in \)
//   @="the key's default value"
//
// Key paths and value names compare without regard to ASCII letter case.
// Both are indexed by name, so that finding one takes the same time in a
// file of a few keys as in one of the largest size read (16 MB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct RegistryTextValue {
  std::string name;  // "" is the key's default value (@)
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// Positions of entries (keys of a document, values of a key) by the hash of
// their name in lower case, in an open-addressed table; kept by
// RegistryText.
struct RegistryTextIndex {
  std::vector<uint64_t> slots;  // the hash in the high half, position + 1 in the low; 0: free
  std::size_t count = 0;
};

struct RegistryTextKey {
  std::string path;  // full path from the hive: "HKEY_LOCAL_MACHINE\SOFTWARE\Halvard"
  // Change them only through RegistryText's SetValue and RemoveValue, which
  // keep the index below.
  std::vector<RegistryTextValue> values;
  // The values by name, once the key has more than a few (empty until then).
  RegistryTextIndex valueIndex;
};

class RegistryText {
 public:
  static constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";

  // Replaces the contents with those of a file's text. False, leaving the
  // document empty, when the text is not a registry file this store wrote
  // or could have written: a header other than REGEDIT4, a value outside a
  // key, a malformed line, a deletion entry ("[-key]", "name"=-).
  bool Parse(const char* text, std::size_t length);
  // The whole file: header, then every key with its values, in order.
  std::string Format() const;

  void Clear();
  bool Empty() const { return keys_.empty(); }

  // A key exists when it is the root, is listed itself, or lies on the
  // path of a listed key (its parents need no line of their own).
  bool KeyExists(const std::string& path) const;
  bool HasSubKeys(const std::string& path) const;
  // The key's own entry, or null when it has none. The entry stays where it
  // is until the next AddKey or RemoveKey.
  RegistryTextKey* FindKey(const std::string& path);
  const RegistryTextKey* FindKey(const std::string& path) const;
  // The key's entry, added at the end when missing.
  RegistryTextKey& AddKey(const std::string& path);
  // Removes a key without sub-keys; false when it has some or does not exist.
  bool RemoveKey(const std::string& path);

  static const RegistryTextValue* FindValue(const RegistryTextKey& key, const std::string& name);
  static void SetValue(RegistryTextKey& key, const std::string& name, uint32_t type, const uint8_t* data,
                       std::size_t size);
  static bool RemoveValue(RegistryTextKey& key, const std::string& name);

  static bool SameName(const std::string& a, const std::string& b);

  const std::vector<RegistryTextKey>& Keys() const { return keys_; }

 private:
  // A parent path of listed keys, with how many listed keys lie below it
  // (0 once they are all removed).
  struct Parent {
    std::string path;
    std::size_t below;
  };

  std::size_t Position(std::string_view path) const;        // in keys_, or npos
  std::size_t ParentPosition(std::string_view path) const;  // in parents_, or npos
  RegistryTextKey& Add(std::string_view path);
  void Reindex();

  std::vector<RegistryTextKey> keys_;  // in the file's order
  RegistryTextIndex keyIndex_;         // keys_ by path
  std::vector<Parent> parents_;
  RegistryTextIndex parentIndex_;  // parents_ by path
};

}  // namespace os
