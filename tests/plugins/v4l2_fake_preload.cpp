// The tests' fake camera as a library preloaded into a program
// (LD_PRELOAD): it answers open, close, ioctl and mmap, the stat family and
// access for /dev/video0 (and, with HV_FAKE_V4L2_METADATA=1, a metadata
// node /dev/video1) and passes every other path and descriptor straight to
// the kernel. Each open of the camera is a non-blocking 30 Hz timerfd, so
// that poll and O_NONBLOCK behave as with a device; its buffers are a
// memfd (tests/plugins/v4l2_fake_camera.h).
//
// Set by the environment when the camera is opened with no one else holding it:
//   HV_FAKE_V4L2_FORMATS       "YUYV,MJPG" (the default), or one of them
//   HV_FAKE_V4L2_RATE          frames per second it lists and gives (30 and 15)
//   HV_FAKE_V4L2_HUFFMAN       0: MJPEG frames without Huffman tables
//   HV_FAKE_V4L2_CARD          its card name (32 characters leave it unterminated)
//   HV_FAKE_V4L2_OPEN_ERROR    an errno name (EACCES, EPERM, EBUSY) that every open fails with
//   HV_FAKE_V4L2_UNPLUG_AFTER  frames after which it is unplugged: the
//                              descriptor hangs up, every ioctl says ENODEV
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "v4l2_fake_camera.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using fakecam::Camera;
using fakecam::Config;

// The client's descriptor is the timerfd whose ticks are the camera's pictures.
struct TimerTicker : fakecam::Ticker {
  void Start(uint32_t numerator, uint32_t denominator) override {
    const long ns = static_cast<long>(1000000000LL * numerator / (denominator != 0 ? denominator : 30));
    itimerspec t{{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    timerfd_settime(fd, 0, &t, nullptr);
  }
  void Stop() override {
    itimerspec off{};
    timerfd_settime(fd, 0, &off, nullptr);
    Take();
  }
  uint64_t Take() override {
    uint64_t n = 0;
    return syscall(SYS_read, fd, &n, sizeof n) == static_cast<long>(sizeof n) ? n : 0;
  }
  void Wait() override {
    pollfd p{fd, POLLIN, 0};
    syscall(SYS_poll, &p, 1, -1);
  }
  int fd = -1;
};

struct Node {
  const char* path;
  unsigned minor;
  std::unique_ptr<TimerTicker> ticker;
  std::unique_ptr<Camera> camera;
  int clients = 0;
  bool hungUp = false;
};

struct Client {
  int fd;
  Node* node;
  int id;
};

// Recursive: the camera itself maps and closes its memfd through these entry points.
std::recursive_mutex gLock;
Node gNodes[2] = {{"/dev/video0", 0, nullptr, nullptr}, {"/dev/video1", 1, nullptr, nullptr}};
Client gClients[64];
int gClientCount = 0;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

Config ConfigFor(const Node& node) {
  Config c = fakecam::WebcamConfig();
  std::vector<uint32_t> formats;
  const char* f = Env("HV_FAKE_V4L2_FORMATS");
  if (f == nullptr || std::strstr(f, "YUYV") != nullptr) formats.push_back(fakecam::kYuyv);
  if (f == nullptr || std::strstr(f, "MJPG") != nullptr) formats.push_back(fakecam::kMjpeg);
  std::vector<uint32_t> rates = {30, 15};
  if (const char* r = Env("HV_FAKE_V4L2_RATE")) rates = {static_cast<uint32_t>(std::atoi(r))};
  c.modes = fakecam::Modes(formats, rates);
  if (const char* h = Env("HV_FAKE_V4L2_HUFFMAN")) c.huffman = std::strcmp(h, "0") != 0;
  if (const char* card = Env("HV_FAKE_V4L2_CARD")) c.card = card;
  if (const char* u = Env("HV_FAKE_V4L2_UNPLUG_AFTER")) c.unplugAfter = static_cast<uint32_t>(std::atoi(u));
  if (node.minor == 1) {
    c.card += " (metadata)";
    c.deviceCaps = 0x00800000 | 0x04000000;  // V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING
  }
  return c;
}

int OpenError() {
  const char* e = Env("HV_FAKE_V4L2_OPEN_ERROR");
  if (e == nullptr) return 0;
  if (std::strcmp(e, "EACCES") == 0) return EACCES;
  if (std::strcmp(e, "EPERM") == 0) return EPERM;
  if (std::strcmp(e, "EBUSY") == 0) return EBUSY;
  return std::atoi(e);
}

Node* NodeOf(const char* path) {
  if (path == nullptr) return nullptr;
  if (std::strcmp(path, gNodes[0].path) == 0) return &gNodes[0];
  if (std::strcmp(path, gNodes[1].path) == 0 && Env("HV_FAKE_V4L2_METADATA") != nullptr) return &gNodes[1];
  return nullptr;
}

Client* ClientOf(int fd) {
  for (int i = 0; i < gClientCount; ++i) {
    if (gClients[i].fd == fd) return &gClients[i];
  }
  return nullptr;
}

int Fail(int error) {
  errno = error;
  return -1;
}

int OpenNode(Node* node, int flags) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  if (const int error = OpenError()) return Fail(error);
  if (gClientCount == static_cast<int>(sizeof gClients / sizeof gClients[0])) return Fail(EMFILE);
  if (node->clients == 0) {  // a camera as the environment says now
    node->camera.reset();
    node->ticker = std::make_unique<TimerTicker>();
    node->camera = std::make_unique<Camera>(ConfigFor(*node), node->ticker.get());
    node->hungUp = false;
  }
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | ((flags & O_CLOEXEC) != 0 ? TFD_CLOEXEC : 0));
  if (fd < 0) return -1;
  gClients[gClientCount++] = Client{fd, node, node->camera->Open((flags & O_NONBLOCK) != 0)};
  ++node->clients;
  return fd;
}

// An unplugged camera's descriptors hang up: each becomes a pipe whose writer is gone.
void HangUp(Node* node) {
  if (node->hungUp || !node->camera->Unplugged()) return;
  node->hungUp = true;
  for (int i = 0; i < gClientCount; ++i) {
    if (gClients[i].node != node) continue;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) continue;
    syscall(SYS_close, ends[1]);
    dup2(ends[0], gClients[i].fd);
    syscall(SYS_close, ends[0]);
  }
}

void FillStat(const Node& node, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFCHR | 0660;
  st->st_rdev = makedev(81, node.minor);
  st->st_nlink = 1;
  st->st_blksize = 4096;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode) {
  if (Node* node = NodeOf(path)) return OpenNode(node, flags);
  return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
}

int StatAt(int dirfd, const char* path, struct stat* st, int flags) {
  if (const Node* node = NodeOf(path)) {
    FillStat(*node, st);
    return 0;
  }
  return static_cast<int>(syscall(SYS_newfstatat, dirfd, path, st, flags));
}

}  // namespace

FAKE_EXPORT int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(AT_FDCWD, path, flags, mode);
}
FAKE_EXPORT int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(AT_FDCWD, path, flags, mode);
}
FAKE_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(dirfd, path, flags, mode);
}
FAKE_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(dirfd, path, flags, mode);
}
FAKE_EXPORT int __open_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0); }
FAKE_EXPORT int __open64_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0); }
FAKE_EXPORT int __openat_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0); }
FAKE_EXPORT int __openat64_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0); }

FAKE_EXPORT int close(int fd) {
  {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    if (Client* c = ClientOf(fd)) {
      c->node->ticker->fd = fd;
      c->node->camera->Close(c->id);
      --c->node->clients;
      *c = gClients[--gClientCount];
    }
  }
  return static_cast<int>(syscall(SYS_close, fd));
}

FAKE_EXPORT int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    if (Client* c = ClientOf(fd)) {
      c->node->ticker->fd = fd;
      const int result = c->node->camera->Ioctl(c->id, request, argument);
      HangUp(c->node);
      return result == 0 ? 0 : Fail(-result);
    }
  }
  return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
}

FAKE_EXPORT void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    if (Client* c = ClientOf(fd)) {
      int memfd = -1;
      if (!c->node->camera->MapTarget(length, offset, &memfd)) {
        errno = EINVAL;
        return MAP_FAILED;
      }
      fd = memfd;
    }
  }
  return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}
FAKE_EXPORT void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}

FAKE_EXPORT int stat(const char* path, struct stat* st) { return StatAt(AT_FDCWD, path, st, 0); }
// The 64-bit forms share the layout on the 64-bit machines the tests run on.
FAKE_EXPORT int stat64(const char* path, struct stat64* st) {
  return StatAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(st), 0);
}
FAKE_EXPORT int lstat(const char* path, struct stat* st) { return StatAt(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
FAKE_EXPORT int lstat64(const char* path, struct stat64* st) {
  return StatAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(st), AT_SYMLINK_NOFOLLOW);
}
FAKE_EXPORT int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  return StatAt(dirfd, path, st, flags);
}
FAKE_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  return StatAt(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}
FAKE_EXPORT int __xstat(int, const char* path, struct stat* st) { return StatAt(AT_FDCWD, path, st, 0); }
FAKE_EXPORT int __xstat64(int, const char* path, struct stat* st) { return StatAt(AT_FDCWD, path, st, 0); }
FAKE_EXPORT int __lxstat(int, const char* path, struct stat* st) {
  return StatAt(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
FAKE_EXPORT int __lxstat64(int, const char* path, struct stat* st) {
  return StatAt(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
FAKE_EXPORT int fstat(int fd, struct stat* st) {
  {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    if (Client* c = ClientOf(fd)) {
      FillStat(*c->node, st);
      return 0;
    }
  }
  return static_cast<int>(syscall(SYS_fstat, fd, st));
}
FAKE_EXPORT int fstat64(int fd, struct stat64* st) { return fstat(fd, reinterpret_cast<struct stat*>(st)); }
// Tools tell a device's kind by its uevent in sysfs (DEVNAME=video0); a
// memfd holds it, since streams of the C++ library read through the descriptor.
FILE* OpenUevent(const char* path, const char* mode) {
  for (const Node& node : gNodes) {
    char uevent[64];
    std::snprintf(uevent, sizeof uevent, "/sys/dev/char/81:%u/uevent", node.minor);
    if (std::strcmp(path, uevent) != 0 || (node.minor == 1 && Env("HV_FAKE_V4L2_METADATA") == nullptr)) continue;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "MAJOR=81\nMINOR=%u\nDEVNAME=video%u\n", node.minor, node.minor);
    const int fd = memfd_create("uevent", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (syscall(SYS_write, fd, text, n) != n || lseek(fd, 0, SEEK_SET) != 0) {
      syscall(SYS_close, fd);
      return nullptr;
    }
    return fdopen(fd, mode);
  }
  return nullptr;
}
FAKE_EXPORT FILE* fopen(const char* path, const char* mode) {
  if (FILE* f = path != nullptr ? OpenUevent(path, mode) : nullptr) return f;
  static auto next = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen"));
  return next(path, mode);
}
FAKE_EXPORT FILE* fopen64(const char* path, const char* mode) {
  if (FILE* f = path != nullptr ? OpenUevent(path, mode) : nullptr) return f;
  static auto next = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen64"));
  return next(path, mode);
}

FAKE_EXPORT int access(const char* path, int mode) {
  if (NodeOf(path) != nullptr) return 0;
  return static_cast<int>(syscall(SYS_faccessat, AT_FDCWD, path, mode));
}

// What the camera did, for the tests in the program it is preloaded into.
FAKE_EXPORT int HVFakeCameraStats(fakecam::Stats* out) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  if (out == nullptr || gNodes[0].camera == nullptr) return 0;
  *out = gNodes[0].camera->GetStats();
  return 1;
}

// Programs built with AddressSanitizer insist that its runtime comes first
// among their libraries; preloaded, this library comes first.
FAKE_EXPORT const char* __asan_default_options() { return "verify_asan_link_order=0"; }
