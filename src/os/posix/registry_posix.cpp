// Registry backend on POSIX: the REGEDIT4 text file of os/registry_text.h.
// A key handle names a key of the file's tree by its full path. Reads parse
// the file as it stands (a writer replaces it by a rename, so a reader always
// sees a whole file). Every change takes an advisory lock on "<file>.lock",
// re-reads the file, applies itself and renames a flushed temporary file over
// the old one, so that two processes never lose each other's values and a
// crash never leaves half a file.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "os/registry.h"
#include "os/registry_text.h"

namespace os {
namespace {

constexpr std::size_t kMaxFileBytes = 16u << 20;

struct Key {
  std::string path;
  bool canSet;
  bool canCreate;
};

Key* FromHandle(RegistryKey key) { return reinterpret_cast<Key*>(key); }

bool NewHandle(std::string path, bool canSet, bool canCreate, RegistryKey* out) {
  Key* key = new (std::nothrow) Key{std::move(path), canSet, canCreate};
  if (key == nullptr) return false;
  *out = reinterpret_cast<RegistryKey>(key);
  return true;
}

bool NonEmpty(const char* s) { return s != nullptr && s[0] != '\0'; }

bool FilePath(std::string* out) {
  const char* file = getenv("HV_REGISTRY_FILE");
  const char* config = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (NonEmpty(file)) {
    *out = file;
  } else if (NonEmpty(config) && config[0] == '/') {
    *out = std::string(config) + "/halvard/registry.reg";
  } else if (NonEmpty(home)) {
    *out = std::string(home) + "/.config/halvard/registry.reg";
  } else {
    return false;
  }
  return true;
}

bool MakeParentDirectories(const std::string& file) {
  std::string dir = file;
  for (std::size_t i = 1; i < dir.size(); ++i) {
    if (dir[i] != '/') continue;
    dir[i] = '\0';
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    dir[i] = '/';
  }
  return true;
}

// A name the text form can carry on one line.
bool Representable(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\r') return false;
  }
  return true;
}

bool ValidComponent(const char* name) { return Representable(name) && strchr(name, '\\') == nullptr; }

std::string Child(const Key& parent, const char* name) {
  return name[0] == '\0' ? parent.path : parent.path + "\\" + name;
}

enum class Read { Missing, Parsed, Corrupt, Failed };

Read ReadDocument(const std::string& path, CRegistryText* document) {
  document->Clear();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Failed;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return Read::Failed;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) break;
  }
  close(fd);
  if (text.size() > kMaxFileBytes || !document->Parse(text.data(), text.size())) return Read::Corrupt;
  return Read::Parsed;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// Moves a file that could not be parsed aside, to "<file>.bad" or, when
// that is taken, the first free "<file>.bad.N"; never over an older one.
bool KeepUnreadable(const std::string& path, std::string* kept) {
  for (int n = 1; n <= 100; ++n) {
    std::string candidate = path + ".bad";
    if (n > 1) {
      char suffix[8];
      snprintf(suffix, sizeof suffix, ".%d", n);
      candidate += suffix;
    }
    struct stat st;
    if (lstat(candidate.c_str(), &st) == 0) continue;
    if (errno != ENOENT) return false;
    if (rename(path.c_str(), candidate.c_str()) != 0) return false;
    *kept = candidate;
    return true;
  }
  return false;
}

// One change under the lock: apply(document, &changed) on the file as it
// stands now; the file is replaced only when something changed.
template <typename Apply>
bool Change(Apply apply) {
  std::string path;
  if (!FilePath(&path) || !MakeParentDirectories(path)) return false;
  const std::string lockPath = path + ".lock";
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  int locked;
  do {
    locked = flock(lock, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(lock);
    return false;
  }
  CRegistryText document;
  const Read read = ReadDocument(path, &document);
  bool ok = read != Read::Failed;
  bool changed = false;
  if (ok) ok = apply(document, &changed);
  if (ok && changed) {
    if (read == Read::Corrupt) {
      std::string kept;
      ok = KeepUnreadable(path, &kept);
      if (ok) {
        fprintf(stderr, "registry: %s is not a registry file that can be read; kept it as %s and started a new one\n",
                path.c_str(), kept.c_str());
      }
    }
    if (ok) ok = WriteAtomically(path, document.Format());
  }
  close(lock);
  return ok;
}

// The file as it stands, for reading; a missing or unreadable file reads as
// an empty registry.
void Current(CRegistryText* document) {
  std::string path;
  if (!FilePath(&path)) {
    document->Clear();
    return;
  }
  ReadDocument(path, document);
}

bool PosixOpenRoot(RegistryAccess access, RegistryKey* out) {
  return NewHandle(CRegistryText::kRoot, access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool PosixOpenKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  CRegistryText document;
  Current(&document);
  if (!document.KeyExists(path)) return false;
  return NewHandle(std::move(path), access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool PosixCreateKey(RegistryKey parent, const char* name, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !from->canCreate || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  const bool ok = Change([&](CRegistryText& document, bool* changed) {
    if (!document.KeyExists(path)) {
      document.AddKey(path);
      *changed = true;
    }
    return true;
  });
  return ok && NewHandle(std::move(path), true, true, out);
}

void PosixCloseKey(RegistryKey key) { delete FromHandle(key); }

bool PosixQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || size == nullptr) return false;
  CRegistryText document;
  Current(&document);
  const RegistryTextKey* entry = document.FindKey(from->path);
  if (entry == nullptr) return false;
  const RegistryTextValue* value = CRegistryText::FindValue(*entry, name);
  if (value == nullptr) return false;
  if (data != nullptr) {
    if (value->data.size() > *size) return false;
    if (!value->data.empty()) memcpy(data, value->data.data(), value->data.size());
  }
  *size = static_cast<uint32_t>(value->data.size());
  if (type != nullptr) *type = value->type;
  return true;
}

bool PosixSetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet || !Representable(name) || (data == nullptr && size != 0))
    return false;
  return Change([&](CRegistryText& document, bool* changed) {
    CRegistryText::SetValue(document.AddKey(from->path), name, type, static_cast<const uint8_t*>(data), size);
    *changed = true;
    return true;
  });
}

bool PosixDeleteValue(RegistryKey key, const char* name) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet) return false;
  return Change([&](CRegistryText& document, bool* changed) {
    RegistryTextKey* entry = document.FindKey(from->path);
    if (entry == nullptr || !CRegistryText::RemoveValue(*entry, name)) return false;
    *changed = true;
    return true;
  });
}

bool PosixDeleteKey(RegistryKey parent, const char* name) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || name[0] == '\0' || !ValidComponent(name)) return false;
  const std::string path = Child(*from, name);
  return Change([&](CRegistryText& document, bool* changed) {
    if (!document.RemoveKey(path)) return false;
    *changed = true;
    return true;
  });
}

const RegistryBackend kPosixRegistry = {"file",         PosixOpenRoot, PosixOpenKey,     PosixCreateKey, PosixCloseKey,
                                        PosixQueryValue, PosixSetValue, PosixDeleteValue, PosixDeleteKey};

}  // namespace

const RegistryBackend& PlatformRegistry() { return kPosixRegistry; }

std::size_t RegistryFilePath(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  std::string path;
  if (!FilePath(&path)) return 0;
  std::size_t n = path.size();
  if (n > size - 1) n = size - 1;
  memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace os
