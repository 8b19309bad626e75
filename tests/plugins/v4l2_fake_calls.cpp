/*
 * Puts a table of plain functions in force that pass device calls on to one global set of fake
 * cameras. An open finds its camera by path and gets a made-up descriptor, and later calls use
 * that descriptor to find the camera and its client number again. Calls other than munmap are
 * first recorded and matched against the scripted faults. Install has to come before any call
 * through the table, because the table functions use the global set without checking it.
 */
#include "v4l2_fake_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>

#include "os/owner.h"
#include "v4l2/device_calls.h"

namespace fakecam {
namespace {

gsl::owner<FakeDevices*> gDevices = nullptr;

int TableOpen(const char* path, int flags) { return gDevices->Open(path, flags); }
int TableIoctl(int fd, unsigned long request, void* argument) { return gDevices->Ioctl(fd, request, argument); }
void* TableMmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  return gDevices->Mmap(address, length, protection, flags, fd, offset);
}
int TableMunmap(void* address, std::size_t length) { return gDevices->Munmap(address, length); }
int TablePoll(struct pollfd* fds, nfds_t count, int timeoutMs) { return gDevices->Poll(fds, count, timeoutMs); }
int TableClose(int fd) { return gDevices->Close(fd); }

const v4l2video::DeviceCalls kTable = {
    .open = TableOpen,
    .ioctl = TableIoctl,
    .mmap = TableMmap,
    .munmap = TableMunmap,
    .poll = TablePoll,
    .close = TableClose,
};

}  // namespace

// Ends any earlier set first, so references and pointers taken from a previous Install are dead
// after this.
FakeDevices& FakeDevices::Install() {
  Uninstall();
  gDevices = new FakeDevices;
  v4l2video::SetDeviceCalls(&kTable);
  return *gDevices;
}

void FakeDevices::Uninstall() {
  // The table is withdrawn before the set is deleted, as its functions would otherwise reach a
  // deleted object. Mappings a test left behind are then unmapped for real.
  v4l2video::SetDeviceCalls(nullptr);
  if (gDevices != nullptr) {
    for (auto& [address, length] : gDevices->mappings_) munmap(address, length);
  }
  delete gDevices;
  gDevices = nullptr;
}

// The camera keeps a bare pointer to its ticker, so the ticker is made first. Devices sit behind
// unique_ptr, which keeps the returned reference and the descriptors' device pointers good while
// the vector grows.
Camera& FakeDevices::Add(const std::string& path, const Config& config) {
  auto device = std::make_unique<Device>();
  device->path = path;
  device->ticker = std::make_unique<ManualTicker>();
  device->camera = std::make_unique<Camera>(config, device->ticker.get());
  devices_.push_back(std::move(device));
  return *devices_.back()->camera;
}

Camera* FakeDevices::Find(const std::string& path) {
  for (auto& d : devices_) {
    if (d->path == path) return d->camera.get();
  }
  return nullptr;
}

void FakeDevices::Fail(const Fault& fault) { faults_.push_back(fault); }

// Only adds to the pending ticks; the pictures are made when a later poll or dequeue takes them.
// Ticks for a camera that isn't streaming are lost.
void FakeDevices::Tick(const std::string& path, uint64_t n) {
  for (auto& d : devices_) {
    if (d->path == path && d->camera->Streaming()) d->ticker->pending += n;
  }
}

int FakeDevices::OpenDescriptors() const { return static_cast<int>(descriptors_.size()); }

int FakeDevices::Count(Call call, unsigned long request) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const auto& c) {
    return c.first == call && (request == 0 || c.second == request);
  }));
}

bool FakeDevices::Faulted(Call call, unsigned long request) {
  // Recorded before the faults are tried, so Count includes calls that were made to fail.
  calls_.emplace_back(call, request);
  for (Fault& f : faults_) {
    if (f.call != call || (f.request != 0 && f.request != request) || f.times == 0) continue;
    // With skip 2 and times 1, the first two matching calls go through, the third fails and the
    // fourth goes through again. A fault that is still skipping lets later faults see the same
    // call; one that fires ends the search.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    errno = f.error;
    return true;
  }
  return false;
}

FakeDevices::Descriptor* FakeDevices::FindDescriptor(int fd) {
  for (Descriptor& d : descriptors_) {
    if (d.fd == fd) return &d;
  }
  return nullptr;
}

int FakeDevices::Open(const char* path, int flags) {
  if (Faulted(Call::kOpen, 0)) return -1;
  for (auto& d : devices_) {
    if (d->path == path) {
      // Numbers are never reused, so a descriptor kept after its close gets EBADF, not another
      // client's camera.
      const int fd = nextFd_++;
      descriptors_.push_back(Descriptor{fd, d.get(), d->camera->Open((flags & O_NONBLOCK) != 0)});
      return fd;
    }
  }
  errno = ENOENT;
  return -1;
}

int FakeDevices::Ioctl(int fd, unsigned long request, void* argument) {
  if (Faulted(Call::kIoctl, request)) return -1;
  Descriptor* d = FindDescriptor(fd);
  if (d == nullptr) {
    errno = EBADF;
    return -1;
  }
  const int result = d->device->camera->Ioctl(d->client, request, argument);
  if (result == 0) return 0;
  // The camera answers -EBUSY, for example, and the caller sees -1 with errno EBUSY, as from the
  // system.
  errno = -result;
  return -1;
}

void* FakeDevices::Mmap(void* address, std::size_t length, int protection, int flags, int fd, long offset) {
  if (Faulted(Call::kMmap, 0)) return MAP_FAILED;
  Descriptor* d = FindDescriptor(fd);
  int memfd = -1;
  if (d == nullptr || !d->device->camera->MapTarget(length, offset, &memfd)) {
    errno = d == nullptr ? EBADF : EINVAL;
    return MAP_FAILED;
  }
  // The buffers lie back to back in the memfd, so the client's offset is used unchanged.
  void* p = mmap(address, length, protection, flags, memfd, offset);
  if (p != MAP_FAILED) mappings_.emplace_back(p, length);
  return p;
}

int FakeDevices::Munmap(void* address, std::size_t length) {
  // Only the exact address and length of an earlier Mmap match; part of a mapping is refused with
  // EINVAL.
  const auto it = std::find(mappings_.begin(), mappings_.end(), std::pair{address, length});
  if (it == mappings_.end()) {
    errno = EINVAL;
    return -1;
  }
  mappings_.erase(it);
  return munmap(address, length);
}

// The timeout is ignored: time passes only through Tick, so waiting would change nothing. A result
// of 0 reads as a timeout.
int FakeDevices::Poll(struct pollfd* fds, unsigned long count, int) {
  if (Faulted(Call::kPoll, 0)) return -1;
  int ready = 0;
  for (unsigned long i = 0; i < count; ++i) {
    fds[i].revents = 0;
    Descriptor* d = FindDescriptor(fds[i].fd);
    if (d == nullptr) {
      fds[i].revents = POLLNVAL;
    } else if (d->device->camera->Unplugged()) {
      fds[i].revents = POLLERR | POLLHUP;
    } else if (!d->device->camera->Streaming()) {
      fds[i].revents = POLLERR;
    } else if (d->device->camera->HasPicture()) {
      fds[i].revents = static_cast<short>(fds[i].events & (POLLIN | POLLRDNORM));
    }
    ready += fds[i].revents != 0;
  }
  return ready;
}

int FakeDevices::Close(int fd) {
  Faulted(Call::kClose, 0);
  const auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                               [fd](const Descriptor& d) { return d.fd == fd; });
  if (it == descriptors_.end()) {
    errno = EBADF;
    return -1;
  }
  // The client number is read from the entry, so the camera is told before the entry is erased.
  it->device->camera->Close(it->client);
  descriptors_.erase(it);
  return 0;
}

}  // namespace fakecam
