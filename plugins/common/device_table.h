// The open devices of one plug-in, addressed by the 32-bit handles the
// plug-in hands out (slot + 1; 0 is never a valid handle).
#pragma once

#include <cstdint>

#include "video/video_device_api.h"

template <typename Device, int kCapacity = 4>
class DeviceTable {
 public:
  // A free slot's device, or null when all are in use.
  Device* Add(VideoDeviceHandle* handle) {
    for (int i = 0; i < kCapacity; ++i) {
      if (!used_[i]) {
        used_[i] = true;
        devices_[i] = Device{};
        *handle = static_cast<VideoDeviceHandle>(i + 1);
        return &devices_[i];
      }
    }
    return nullptr;
  }
  Device* Find(VideoDeviceHandle handle) {
    if (handle == 0 || handle > static_cast<VideoDeviceHandle>(kCapacity) || !used_[handle - 1]) return nullptr;
    return &devices_[handle - 1];
  }
  void Remove(VideoDeviceHandle handle) {
    if (Find(handle) != nullptr) {
      devices_[handle - 1] = Device{};
      used_[handle - 1] = false;
    }
  }

 private:
  Device devices_[kCapacity] = {};
  bool used_[kCapacity] = {};
};
