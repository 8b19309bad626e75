/*
 * Reads, writes and deletes registry values by path, holding no key open between calls. Each
 * operation goes the same way: Compose joins the path and the sub-key, Walk goes down to the last
 * key, one call does the work there and the key is closed again. Query and Write deal in raw
 * bytes; the typed methods above them convert numbers and strings and supply the default when a
 * read fails. The path is the only state, so SetPath redirects all later calls on that object.
 */
#include "settings/registry_key.h"

#include <cstring>
#include <memory>
#include <new>

#include "os/registry.h"

namespace {

// Copies at most size - 1 characters and terminates; the source may be the
// destination itself.
void BoundedCopy(char* out, std::size_t size, const char* text) {
  // Without this, size - 1 would wrap round to a huge length, and there is no room even for the
  // zero.
  if (size == 0) return;
  std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  // When text is out itself nothing has to move, and only the cut below applies; memmove also
  // copes with a partial overlap.
  if (text != nullptr && text != out) std::memmove(out, text, n);
  out[n] = '\0';
}

// The full path: `path`, and when a sub-key is given, '\' and the sub-key;
// cut to the composition buffer.
void Compose(const char* path, const char* subKey, char (&out)[CRegistryKey::kComposedSize]) {
  std::size_t n = 0;
  const auto append = [&](const char* text) {
    // The index n runs on through all the pieces, and n + 1 keeps the last byte free for the zero.
    for (; *text != '\0' && n + 1 < sizeof out; ++text) out[n++] = *text;
  };
  append(path);
  if (subKey != nullptr) {
    append("\\");
    append(subKey);
  }
  out[n] = '\0';
}

// Walks a composed path from HKEY_LOCAL_MACHINE one component at a time,
// opening (or, when creating, creating) each below the last and closing the
// one it came from. On success *key is the last key, open; on failure
// nothing is left open.
bool Walk(const char* composed, os::RegistryAccess rootAccess, os::RegistryAccess access, bool create,
          os::RegistryKey* key) {
  os::RegistryKey current;
  if (!os::OpenRegistryRoot(rootAccess, &current)) return false;
  // "SOFTWARE\Halvard" takes two rounds: SOFTWARE is opened below the root, then Halvard below
  // SOFTWARE. An empty path yields the root itself.
  const char* rest = composed;
  while (*rest != '\0') {
    const char* end = std::strchr(rest, '\\');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - rest) : std::strlen(rest);
    char component[CRegistryKey::kComponentLength + 1];
    // Only the copy is cut; rest still moves on by the full length, so the next component starts
    // in the right place.
    const std::size_t kept = length < CRegistryKey::kComponentLength ? length : CRegistryKey::kComponentLength;
    std::memcpy(component, rest, kept);
    component[kept] = '\0';
    os::RegistryKey next;
    const bool opened = create ? os::CreateRegistryKey(current, component, &next)
                               : os::OpenRegistryKey(current, component, access, &next);
    // The parent is closed before the result is tested, so that the failure return leaves no key
    // open.
    os::CloseRegistryKey(current);
    if (!opened) return false;
    current = next;
    // Steps over the '\', or on to the terminating zero, which ends the loop. A single '\' at the
    // end of the path therefore adds no empty component.
    rest = end != nullptr ? end + 1 : rest + length;
  }
  *key = current;
  return true;
}

}  // namespace

void CRegistryKey::SetRoot() { SetPath(kRoot); }

void CRegistryKey::SetPath(const char* p) { BoundedCopy(path, sizeof path, p); }

int CRegistryKey::Query(const char* name, void* data, uint32_t* size, const char* subKey) const {
  char composed[kComposedSize];
  Compose(path, subKey, composed);
  os::RegistryKey key;
  if (!Walk(composed, os::RegistryAccess::Query, os::RegistryAccess::Query, false, &key)) return 0;
  uint32_t type = 0;
  const bool ok = os::QueryRegistryValue(key, name, &type, data, size);
  os::CloseRegistryKey(key);
  return ok ? 1 : 0;
}

int CRegistryKey::Write(const char* name, uint32_t type, const void* data, uint32_t size, const char* subKey) const {
  char composed[kComposedSize];
  Compose(path, subKey, composed);
  os::RegistryKey key;
  // Keys created on the way stay, even when setting the value fails afterwards.
  if (!Walk(composed, os::RegistryAccess::Create, os::RegistryAccess::SetValue, true, &key)) return 0;
  const bool ok = os::SetRegistryValue(key, name, type, data, size);
  os::CloseRegistryKey(key);
  return ok ? 1 : 0;
}

int CRegistryKey::ReadDword(const char* name, uint32_t defaultValue, uint32_t* out, const char* subKey) const {
  // The default fills the bytes first, and the value is read over them. With a default of 300
  // (0x012C), a stored single byte 5 gives 0x0105, which is 261.
  uint8_t bytes[4] = {static_cast<uint8_t>(defaultValue), static_cast<uint8_t>(defaultValue >> 8),
                      static_cast<uint8_t>(defaultValue >> 16), static_cast<uint8_t>(defaultValue >> 24)};
  uint32_t size = sizeof bytes;
  if (!Query(name, bytes, &size, subKey)) {
    *out = defaultValue;
    return 0;
  }
  // Values are little-endian; a shorter value keeps the default's upper bytes.
  *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return 1;
}

int CRegistryKey::ReadInt(const char* name, int32_t defaultValue, int32_t* out, const char* subKey) const {
  uint32_t value;
  // The casts carry the bit pattern both ways: -1 travels as 0xFFFFFFFF and comes back as -1.
  const int ok = ReadDword(name, static_cast<uint32_t>(defaultValue), &value, subKey);
  *out = static_cast<int32_t>(value);
  return ok;
}

int CRegistryKey::ReadWord(const char* name, uint16_t defaultValue, uint16_t* out, const char* subKey) const {
  uint32_t value;
  // A stored 65537 (0x10001) comes out as 1 and still counts as read.
  const int ok = ReadDword(name, defaultValue, &value, subKey);
  *out = static_cast<uint16_t>(value & 0xFFFFu);
  return ok;
}

int CRegistryKey::ReadString(const char* name, const char* defaultValue, char* out, uint16_t size,
                             const char* subKey) const {
  if (size == 0) return 0;
  // Read aside, so that a failed read never touches `out` (which may hold
  // the default itself).
  char local[1024];
  // Sizes up to 1024 use the stack array. A failed allocation leaves buffer null, which counts as
  // a failed read and gives the default.
  std::unique_ptr<char[]> large(size <= sizeof local ? nullptr : new (std::nothrow) char[size]);
  char* buffer = size <= sizeof local ? local : large.get();
  uint32_t length = size;
  const bool read = buffer != nullptr && Query(name, buffer, &length, subKey) != 0;
  // The text must end within the buffer: a value that fills it without a
  // terminating zero does not fit.
  bool fits = false;
  if (read) {
    if (length == 0) {
      buffer[0] = '\0';
      fits = true;
    } else if (std::memchr(buffer, '\0', length) != nullptr) {
      fits = true;
    } else if (length < size) {
      // A value may be stored without its zero. With a size of 8, seven such bytes get one at
      // index 7, while eight leave no room and fail.
      buffer[length] = '\0';
      fits = true;
    }
  }
  if (fits) BoundedCopy(out, size, buffer);
  if (fits) return 1;
  BoundedCopy(out, size, defaultValue != nullptr ? defaultValue : "");
  return 0;
}

int CRegistryKey::WriteDword(const char* name, uint32_t value, const char* subKey) const {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Write(name, os::kRegistryDword, bytes, sizeof bytes, subKey);
}

int CRegistryKey::WriteInt(const char* name, int32_t value, const char* subKey) const {
  return WriteDword(name, static_cast<uint32_t>(value), subKey);
}

int CRegistryKey::WriteString(const char* name, const char* value, const char* subKey) const {
  if (value == nullptr) value = "";
  // The length counts the terminating zero: "abc" is written as 4 bytes, and null as an empty text
  // of 1 byte.
  return Write(name, os::kRegistryString, value, static_cast<uint32_t>(std::strlen(value) + 1), subKey);
}

int CRegistryKey::DeleteValue(const char* name, const char* subKey) const {
  char composed[kComposedSize];
  Compose(path, subKey, composed);
  os::RegistryKey key;
  // Deleting a value needs the right to set values, so the keys on the way are opened with that
  // access.
  if (!Walk(composed, os::RegistryAccess::Query, os::RegistryAccess::SetValue, false, &key)) return 0;
  const bool ok = os::DeleteRegistryValue(key, name);
  os::CloseRegistryKey(key);
  return ok ? 1 : 0;
}

int GetInstallDir(char* out, uint16_t size) {
  CRegistryKey key;
  key.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
  return key.ReadString("InstallDir", "", out, size);
}

void GetHelpFilePath(char* buffer, uint16_t size) {
  if (size == 0) return;
  // The result can be ignored: a failed read leaves an empty, terminated text, which strlen below
  // can take.
  GetInstallDir(buffer, size);
  std::size_t n = std::strlen(buffer);
  // The '\' is added only if it and the zero both fit: in a buffer of 6, a directory of 4
  // characters gets one and a directory of 5 does not.
  if ((n == 0 || (buffer[n - 1] != '\\' && buffer[n - 1] != '/')) && n + 2 <= size) {
    buffer[n++] = '\\';
    buffer[n] = '\0';
  }
  static const char kName[] = "Kaleido.HLP";
  for (std::size_t i = 0; kName[i] != '\0' && n + 1 < size; ++i) buffer[n++] = kName[i];
  buffer[n] = '\0';
}
