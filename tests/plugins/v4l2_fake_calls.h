// The fake V4L2 cameras in process: a table of device calls (open, ioctl,
// mmap, munmap, poll, close) put in force in HVCapVideo's device logic in
// place of the system's, serving tests/plugins/v4l2_fake_camera.h cameras
// by path, with failures the tests script (an errno for the n-th call of a
// kind) and counts of what is left open or mapped.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "v4l2_fake_camera.h"

namespace fakecam {

enum class Call { kOpen, kIoctl, kMmap, kPoll, kClose };

// The call (for ioctl: the request, 0 for any) fails with `error` after
// `skip` calls that go through, `times` times (-1: from then on).
struct Fault {
  Call call;
  unsigned long request;
  int error;
  int skip = 0;
  int times = 1;
};

class FakeDevices {
 public:
  // Puts an empty set of cameras in force; Uninstall restores the system's calls.
  static FakeDevices& Install();
  static void Uninstall();
  FakeDevices() { calls_.reserve(1 << 16); }  // recording a call allocates nothing

  Camera& Add(const std::string& path, const Config& config);
  Camera* Find(const std::string& path);
  void Fail(const Fault& fault);
  void ClearFaults() { faults_.clear(); }
  // `n` picture times pass for the camera at `path`.
  void Tick(const std::string& path, uint64_t n = 1);

  int OpenDescriptors() const;
  int Mappings() const { return static_cast<int>(mappings_.size()); }
  // Calls made of a kind (for ioctl: of one request, 0 for all).
  int Count(Call call, unsigned long request = 0) const;

  // The entries of the table.
  int Open(const char* path, int flags);
  int Ioctl(int fd, unsigned long request, void* argument);
  void* Mmap(void* address, std::size_t length, int protection, int flags, int fd, long offset);
  int Munmap(void* address, std::size_t length);
  int Poll(struct pollfd* fds, unsigned long count, int timeoutMs);
  int Close(int fd);

 private:
  struct ManualTicker : Ticker {
    void Start(uint32_t, uint32_t) override { pending = 0; }
    void Stop() override { pending = 0; }
    uint64_t Take() override {
      const uint64_t n = pending;
      pending = 0;
      return n;
    }
    void Wait() override { ++pending; }
    uint64_t pending = 0;
  };
  struct Device {
    std::string path;
    std::unique_ptr<ManualTicker> ticker;
    std::unique_ptr<Camera> camera;
  };
  struct Descriptor {
    int fd;
    Device* device;
    int client;
  };
  bool Faulted(Call call, unsigned long request);
  Descriptor* FindDescriptor(int fd);

  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<Descriptor> descriptors_;
  std::vector<std::pair<void*, std::size_t>> mappings_;
  std::vector<Fault> faults_;
  std::vector<std::pair<Call, unsigned long>> calls_;
  int nextFd_ = 1000;
};

}  // namespace fakecam
