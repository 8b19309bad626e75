// The open devices of one plug-in, addressed by the 32-bit handles the
// plug-in hands out (slot + 1; 0 is never a valid handle). Each slot holds
// its device by value: a device is made afresh when it is added and
// destroyed, with everything it owns, when it is removed.
#pragma once

#include <cstdint>
#include <optional>

#include "video/video_device_api.h"

template <typename Device, int kCapacity = 4>
class DeviceTable {
 public:
  // A new device in a free slot, or null when all are in use.
  Device* Add(VideoDeviceHandle* handle) {
    for (int i = 0; i < kCapacity; ++i) {
      if (!devices_[i].has_value()) {
        *handle = static_cast<VideoDeviceHandle>(i + 1);
        return &devices_[i].emplace();
      }
    }
    return nullptr;
  }
  Device* Find(VideoDeviceHandle handle) {
    if (handle == 0 || handle > static_cast<VideoDeviceHandle>(kCapacity) || !devices_[handle - 1].has_value())
      return nullptr;
    return &*devices_[handle - 1];
  }
  // The handle of a device of this table (0 for another).
  VideoDeviceHandle HandleOf(const Device* device) const {
    for (int i = 0; i < kCapacity; ++i) {
      if (devices_[i].has_value() && &*devices_[i] == device) return static_cast<VideoDeviceHandle>(i + 1);
    }
    return 0;
  }
  void Remove(VideoDeviceHandle handle) {
    if (Find(handle) != nullptr) devices_[handle - 1].reset();
  }

 private:
  std::optional<Device> devices_[kCapacity];
};
