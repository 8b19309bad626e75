#include "v4l2/device_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace v4l2video {
namespace {

// Through the C library's own entry points, so that a camera preloaded in
// their place (LD_PRELOAD) answers too.
int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
void* SystemMmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}
int SystemMunmap(void* address, std::size_t length) { return ::munmap(address, length); }
int SystemPoll(struct pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
int SystemClose(int fd) { return ::close(fd); }

const DeviceCalls kSystemCalls = {
    .open = SystemOpen,
    .ioctl = SystemIoctl,
    .mmap = SystemMmap,
    .munmap = SystemMunmap,
    .poll = SystemPoll,
    .close = SystemClose,
};

const DeviceCalls* gCalls = nullptr;

// Bounds on retries: a signal storm or a driver that never settles ends
// in the error instead of a hang of the saver's thread.
constexpr int kInterruptedRetries = 64;
constexpr int kAgainRetries = 4;

}  // namespace

const DeviceCalls& SystemDeviceCalls() { return kSystemCalls; }

const DeviceCalls& Calls() { return gCalls != nullptr ? *gCalls : kSystemCalls; }

const DeviceCalls* SetDeviceCalls(const DeviceCalls* calls) {
  const DeviceCalls* previous = gCalls;
  gCalls = calls;
  return previous;
}

int RetryIoctl(int fd, unsigned long request, void* argument) {
  int interrupted = 0, again = 0;
  for (;;) {
    const int result = Calls().ioctl(fd, request, argument);
    if (result != -1) return result;
    if (errno == EINTR && ++interrupted <= kInterruptedRetries) continue;
    if (errno == EAGAIN && ++again <= kAgainRetries) continue;
    return -1;
  }
}

int IoctlNoAgain(int fd, unsigned long request, void* argument) {
  for (int interrupted = 0;; ++interrupted) {
    const int result = Calls().ioctl(fd, request, argument);
    if (result != -1 || errno != EINTR || interrupted >= kInterruptedRetries) return result;
  }
}

}  // namespace v4l2video
