// The system calls through which HVCapVideo (V4L2) reaches a camera: open,
// ioctl, mmap, munmap, poll and close, in one table, so that tests can put
// a camera of their own in place of the kernel's. Each entry keeps the
// POSIX contract: -1 (MAP_FAILED for mmap) with errno set on failure.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace v4l2video {

struct DeviceCalls {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  void* (*mmap)(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
  int (*munmap)(void* address, std::size_t length);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  int (*close)(int fd);
};

// The system's own calls.
const DeviceCalls& SystemDeviceCalls();

// The table in force: the system's unless a test set another.
const DeviceCalls& Calls();
// Puts `calls` in force (null: the system's again); returns the previous table.
const DeviceCalls* SetDeviceCalls(const DeviceCalls* calls);

// ioctl with EINTR retried, and EAGAIN retried a few times (a driver that
// is briefly busy); -1 with errno as the last attempt left it.
int RetryIoctl(int fd, unsigned long request, void* argument);
// ioctl with EINTR retried only: for calls where EAGAIN has a meaning
// (VIDIOC_DQBUF on a non-blocking descriptor: no picture yet).
int IoctlNoAgain(int fd, unsigned long request, void* argument);

}  // namespace v4l2video
