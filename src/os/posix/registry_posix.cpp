// Registry backend on POSIX: the REGEDIT4 text file of os/registry_text.h.
// A key handle names a key of the file's tree by its full path.
//
// Reading: the document parsed last is kept with the identity of the file it
// came from (device, inode, size, modification and change times) and a hash
// of its bytes. Every operation looks the file up (stat) and parses it again
// only when its identity changed; a file changed within a tick of the file
// system's clock before it was read (so that a change in place could leave
// its identity as it was) is read again and compared by its hash. Only a
// regular file is read: anything else (a named pipe, a device, a directory)
// is never opened for reading, never written, renamed or replaced, and said
// once on standard error; it reads as an empty registry.
//
// Writing: every change takes an advisory lock on "<file>.lock", looks at the
// file as it stands, applies itself and renames a flushed temporary copy,
// "<file>.tmp-XXXXXX", over the old one, so that two processes never lose
// each other's values and a crash never leaves half a file. A link is
// followed to its target, which gets the writes (its lock and copies beside
// it) and keeps its mode. A file the user may not write is left as it is and
// the change fails. A writer holds a lock on its copy for as long as the copy
// exists; a copy that no writer holds was left by one killed in mid-write,
// and the next writer removes it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "os/owner.h"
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

gsl::owner<Key*> FromHandle(RegistryKey key) { return reinterpret_cast<Key*>(key); }

bool NewHandle(std::string path, bool canSet, bool canCreate, RegistryKey* out) {
  gsl::owner<Key*> key = new (std::nothrow) Key{std::move(path), canSet, canCreate};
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

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows `path` through its links to the file they lead to, which need not
// exist yet; a relative link is taken from its own directory.
bool FollowLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      *target = current;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = current;
      return true;
    }
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = readlink(current.c_str(), &link[0], link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = current.find_last_of('/');
    if (link[0] == '/' || slash == std::string::npos) {
      current = link;
    } else {
      current.resize(slash + 1);
      current += link;
    }
  }
  return false;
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

// What makes a file the one read before: a change replaces it (a new inode)
// or changes its size or times.
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified, changed;
};

Identity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Same(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
         SameTime(a.changed, b.changed);
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The document last read or written by this process, for every operation.
struct Cache {
  std::mutex mutex;
  bool known = false;  // the document is that of the file of `identity`
  Identity identity{};
  Read state = Read::Missing;
  std::size_t hash = 0;  // of the bytes it was read from
  timespec readAt{};     // when they were read
  RegistryText document;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

void Forget(Cache& c) {
  c.known = false;
  c.document.Clear();
}

// Whether the file may have been changed in place since it was read without
// its identity showing it: it was changed less than a tick of the file
// system's clock before the read (whole seconds where the times have no
// fraction, else a tick of the kernel's coarse clock, with room to spare).
bool MayHaveChangedUnseen(const Cache& c) {
  const bool wholeSeconds = c.identity.modified.tv_nsec == 0 && c.identity.changed.tv_nsec == 0;
  const int64_t tick = wholeSeconds ? 2000000000 : 20000000;
  const int64_t trusted = Nanoseconds(c.readAt) - tick;
  return Nanoseconds(c.identity.modified) >= trusted || Nanoseconds(c.identity.changed) >= trusted;
}

// Says `text` on standard error unless this process said it before of the
// same file: every module of the process that reads the settings (the saver,
// its plug-ins) has a copy of this code, so what was said is marked in the
// process's environment, which they share ("HV_REGISTRY_SAID", a list of
// hashes).
void SayOnce(char what, const std::string& shown, const struct stat& st, const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      h ^= static_cast<const uint8_t*>(data)[i];
      h *= 1099511628211ull;
    }
  };
  const uint64_t device = st.st_dev, inode = st.st_ino;
  mix(&what, 1);
  mix(&device, sizeof device);
  mix(&inode, sizeof inode);
  mix(shown.data(), shown.size());
  char mark[20];
  snprintf(mark, sizeof mark, "%016llx", static_cast<unsigned long long>(h));
  const char* said = getenv("HV_REGISTRY_SAID");
  std::string marks = said != nullptr ? said : "";
  if (("," + marks + ",").find(std::string(",") + mark + ",") != std::string::npos) return;
  marks += marks.empty() ? mark : std::string(",") + mark;
  setenv("HV_REGISTRY_SAID", marks.c_str(), 1);
  fputs(text.c_str(), stderr);
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

void Refuse(const std::string& shown, const struct stat& st) {
  SayOnce('n', shown, st,
          "registry: " + shown + " is " + KindOf(st.st_mode) +
              ", not a regular file: the settings are not read from it and nothing is written to it\n");
}

// Reads an open file's bytes; past the size limit it stops.
bool ReadAll(int fd, std::size_t expected, std::string* text) {
  text->clear();
  text->reserve((expected < kMaxFileBytes ? expected : kMaxFileBytes) + 1);
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<std::size_t>(n));
    if (text->size() > kMaxFileBytes) return true;
  }
}

// Reads and parses the regular file at `path` into the cache, unless its
// bytes are those the cached document came from.
Read Load(Cache& c, const std::string& path, const std::string& shown) {
  for (int attempt = 0;; ++attempt) {
    const timespec started = Now();
    int fd;
    do {
      // Not blocking: a named pipe put in the file's place since it was
      // looked at must not hold the open up.
      fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const bool missing = errno == ENOENT || errno == ENOTDIR;
      Forget(c);
      return missing ? Read::Missing : Read::Failed;
    }
    struct stat st;
    const bool status = fstat(fd, &st) == 0;
    if (!status || !S_ISREG(st.st_mode)) {
      if (status) Refuse(shown, st);
      close(fd);
      Forget(c);
      return Read::Failed;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    const bool read = ReadAll(fd, static_cast<std::size_t>(st.st_size), &text);
    struct stat after;
    const bool steady = read && fstat(fd, &after) == 0 && Same(IdentityOf(st), IdentityOf(after));
    close(fd);
    if (!read) {
      Forget(c);
      return Read::Failed;
    }
    // Changed while it was read: read it again, or at least never trust it.
    if (!steady && attempt < 2) continue;
    const Identity identity = IdentityOf(st);
    const std::size_t hash = std::hash<std::string_view>{}(text);
    if (steady && c.known && Same(c.identity, identity) && c.hash == hash) {
      c.readAt = started;
      return c.state;
    }
    const bool parsed = text.size() <= kMaxFileBytes && c.document.Parse(text.data(), text.size());
    c.state = parsed ? Read::Parsed : Read::Corrupt;
    c.identity = identity;
    c.hash = hash;
    c.readAt = started;
    c.known = steady;
    return c.state;
  }
}

// The file at `path` as it stands, into the cache's document (empty for a
// file that is missing, cannot be read, cannot be parsed or is not a regular
// file). *found receives its status when it is there.
Read Lookup(Cache& c, const std::string& path, const std::string& shown, struct stat* found = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    Forget(c);
    return missing ? Read::Missing : Read::Failed;
  }
  if (found != nullptr) *found = st;
  if (!S_ISREG(st.st_mode)) {
    Refuse(shown, st);
    Forget(c);
    return Read::Failed;
  }
  if (c.known && Same(c.identity, IdentityOf(st)) && !MayHaveChangedUnseen(c)) return c.state;
  return Load(c, path, shown);
}

// Runs use(document) on the registry file as it stands.
template <typename Use>
auto WithDocument(Use use) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> guard(c.mutex);
  std::string path;
  if (FilePath(&path)) {
    Lookup(c, path, path);
  } else {
    Forget(c);
  }
  return use(static_cast<const RegistryText&>(c.document));
}

// Whether this process may replace the file: it has write permission (root
// as well only where the file's mode grants writing to anybody).
bool MayWrite(const std::string& path, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & 0222) != 0;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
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

// "<name>.tmp-" and the six characters mkostemp puts in.
bool IsCopyName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char ch = name[i];
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) return false;
  }
  return true;
}

// Removes the temporary copies of `path` that no writer holds: what writers
// killed in mid-write left. A live writer holds its copy locked from before
// it writes a byte until the copy is renamed or removed, so a copy whose
// lock can be taken, and which still has its name, is nobody's.
void RemoveLeftCopies(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::size_t slash = path.find_last_of('/');
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsCopyName(name, prefix)) continue;
    const std::string copy = std::string(dir).append("/").append(name);
    const int fd = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(copy.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      unlink(copy.c_str());
    }
    close(fd);
  }
  closedir(listing);
}

// A new copy beside `path`, open and locked; -1 on failure.
int NewCopy(const std::string& path, std::string* copy) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    *copy = path + ".tmp-XXXXXX";
    const int fd = mkostemp(&(*copy)[0], O_CLOEXEC);
    if (fd < 0) return -1;
    int locked;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat st;
    if (locked != 0 || fstat(fd, &st) != 0) {
      unlink(copy->c_str());
      close(fd);
      return -1;
    }
    if (st.st_nlink > 0) return fd;
    close(fd);  // removed as nobody's before the lock was taken: another one
  }
  return -1;
}

// Replaces the file at `path` with the cache's document: a copy written,
// given the old file's mode (and, for root, its owner), flushed and renamed
// over it. The cache then describes the new file.
bool WriteAtomically(Cache& c, const std::string& path, const struct stat* old) {
  const std::string text = c.document.Format();
  const timespec started = Now();
  std::string copy;
  const int fd = NewCopy(path, &copy);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  if (ok && old != nullptr) {
    ok = fchmod(fd, old->st_mode & 0777) == 0;
    if (ok && geteuid() == 0 && (old->st_uid != geteuid() || old->st_gid != getegid())) {
      if (fchown(fd, old->st_uid, old->st_gid) != 0) {
        // The file stays root's; its mode is kept all the same.
      }
    }
  }
  struct stat written;
  ok = ok && fsync(fd) == 0 && fstat(fd, &written) == 0 && rename(copy.c_str(), path.c_str()) == 0;
  if (!ok) unlink(copy.c_str());
  close(fd);
  if (!ok) return false;
  const int dirFd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  struct stat now;
  if (stat(path.c_str(), &now) == 0 && now.st_dev == written.st_dev && now.st_ino == written.st_ino) {
    c.known = true;
    c.identity = IdentityOf(now);
    c.state = Read::Parsed;
    c.hash = std::hash<std::string_view>{}(text);
    c.readAt = started;
  } else {
    Forget(c);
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
  std::string given, path;
  if (!FilePath(&given) || !MakeParentDirectories(given) || !FollowLinks(given, &path)) return false;
  Cache& c = TheCache();
  std::lock_guard<std::mutex> guard(c.mutex);
  // What is not a regular file, or not ours to write, gets no lock beside it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      Refuse(given, st);
      return false;
    }
    if (!MayWrite(path, st)) {
      SayOnce('w', given, st, "registry: " + given + " is read-only: the settings are not written to it\n");
      return false;
    }
  }
  const std::string lockPath = path + ".lock";
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  int locked;
  do {
    locked = flock(lock, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(lock);
    return false;
  }
  st = {};
  const Read read = Lookup(c, path, given, &st);
  const bool exists = read == Read::Parsed || read == Read::Corrupt;
  bool ok = read != Read::Failed && (!exists || MayWrite(path, st));
  bool changed = false;
  if (ok) ok = apply(c.document, &changed);
  bool written = false;
  if (ok && changed) {
    if (read == Read::Corrupt) {
      std::string kept;
      ok = KeepUnreadable(path, &kept);
      if (ok) {
        fprintf(stderr, "registry: %s is not a registry file that can be read; kept it as %s and started a new one\n",
                given.c_str(), kept.c_str());
      }
    }
    if (ok) {
      RemoveLeftCopies(path);
      ok = written = WriteAtomically(c, path, exists ? &st : nullptr);
    }
  }
  // A document changed but not written is not the file's.
  if (!ok || (changed && !written)) Forget(c);
  close(lock);
  return ok;
}

bool PosixOpenRoot(RegistryAccess access, RegistryKey* out) {
  return NewHandle(RegistryText::kRoot, access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool PosixOpenKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  if (!WithDocument([&](const RegistryText& document) { return document.KeyExists(path); })) return false;
  return NewHandle(std::move(path), access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool PosixCreateKey(RegistryKey parent, const char* name, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !from->canCreate || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  const bool ok = Change([&](RegistryText& document, bool* changed) {
    if (!document.KeyExists(path)) {
      document.AddKey(path);
      *changed = true;
    }
    return true;
  });
  return ok && NewHandle(std::move(path), true, true, out);
}

void PosixCloseKey(RegistryKey key) {
  gsl::owner<Key*> k = FromHandle(key);
  delete k;
}

bool PosixQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || size == nullptr) return false;
  return WithDocument([&](const RegistryText& document) {
    const RegistryTextKey* entry = document.FindKey(from->path);
    if (entry == nullptr) return false;
    const RegistryTextValue* value = RegistryText::FindValue(*entry, name);
    if (value == nullptr) return false;
    if (data != nullptr) {
      if (value->data.size() > *size) return false;
      if (!value->data.empty()) memcpy(data, value->data.data(), value->data.size());
    }
    *size = static_cast<uint32_t>(value->data.size());
    if (type != nullptr) *type = value->type;
    return true;
  });
}

bool PosixSetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet || !Representable(name) || (data == nullptr && size != 0))
    return false;
  return Change([&](RegistryText& document, bool* changed) {
    RegistryText::SetValue(document.AddKey(from->path), name, type, static_cast<const uint8_t*>(data), size);
    *changed = true;
    return true;
  });
}

bool PosixDeleteValue(RegistryKey key, const char* name) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet) return false;
  return Change([&](RegistryText& document, bool* changed) {
    RegistryTextKey* entry = document.FindKey(from->path);
    if (entry == nullptr || !RegistryText::RemoveValue(*entry, name)) return false;
    *changed = true;
    return true;
  });
}

bool PosixDeleteKey(RegistryKey parent, const char* name) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || name[0] == '\0' || !ValidComponent(name)) return false;
  const std::string path = Child(*from, name);
  return Change([&](RegistryText& document, bool* changed) {
    if (!document.RemoveKey(path)) return false;
    *changed = true;
    return true;
  });
}

const RegistryBackend kPosixRegistry = {"file",          PosixOpenRoot, PosixOpenKey,     PosixCreateKey, PosixCloseKey,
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
