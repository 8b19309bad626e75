// The skeleton of a video-device plug-in: what every plug-in does behind
// its entry points, around the few operations in which one device differs
// from another.
//
// A plug-in keeps one open device in a Device of its own, made by value
// when the device opens and destroyed with what it owns when it closes,
// with a member `bool started`; it writes its operations, every one named,
// in a DeviceOperations<Device> (in an unnamed namespace, so that each
// plug-in's tables stay its own), and VideoPluginTable<Device, operations>()
// is its table. Around those the skeleton:
// - keeps up to four open devices, addressed by the handles it hands out;
//   a handle that is not open, or no place for a result, is
//   kVideoErrorUnexpected before the plug-in is asked (Stop and Close then
//   do nothing); the operations are never given a null device;
// - Open: *handle is 0 unless it succeeds; a fifth device is
//   kVideoErrorOpen; when the plug-in's open fails the device is dropped
//   again;
// - Start: a started device is kVideoErrorUnexpected, a block without a
//   screen form (2, 3, 6) kVideoErrorFormat, one whose frames are not 1 to
//   kMaxPluginFrameSide pixels a side kVideoErrorSize; then the plug-in's
//   start, after which a success marks the device started;
// - IsFrameReady: *ready is 0 unless the plug-in says otherwise;
// - GetFrame: the frame the plug-in gives is handed out with refCount 1;
// - Stop: only a started device is stopped (and marked so);
// - Close: a started device is stopped first, then the plug-in's close,
//   then the device is dropped.
//
// HV_VIDEO_PLUGIN_ENTRY(table) defines the one name a plug-in exports.
#pragma once

#include <cstdint>

#include "common/device_table.h"
#include "video/video_device_api.h"

// kVideoOk when a format block asks for frames the plug-ins can deliver: a
// screen form (2, 3 or 6) and a size of 1 to kMaxPluginFrameSide pixels a
// side; else kVideoErrorFormat (also for no block at all) or kVideoErrorSize.
int32_t CheckOutputFormat(const VideoFormatBlock* format);

// Says "<plugin>: <text>" on standard error once per process and key (a
// null key: the text is its own key). The saver unloads a plug-in after a
// search that found no camera and loads it again for the next one, so what
// was said is marked in the process's environment (HV_PLUGIN_SAID, a list
// of hashes), which outlives the library. False when it was said before.
bool SayOnce(const char* plugin, const char* key, const char* text);

// What one plug-in does with its devices.
template <typename Device>
struct DeviceOperations {
  // Non-zero when this plug-in takes the device.
  int32_t (*probe)(uint16_t deviceIndex, const VideoFormatBlock* format);
  // 0 when the device opened.
  int32_t (*open)(Device* device, HINSTANCE instance, uint16_t deviceIndex);
  // 0 when frames follow as the block (already checked) asks.
  int32_t (*start)(Device* device, const VideoFormatBlock& format);
  // 0, and *ready non-zero when a frame can be taken.
  int32_t (*isFrameReady)(Device* device, int32_t* ready);
  // 0 and *frame set to a frame of the device that nobody holds.
  int32_t (*getFrame)(Device* device, VideoFrame** frame);
  // A started device stops sending frames; null when the skeleton's
  // marking it stopped is all there is to do.
  void (*stop)(Device* device);
  // Lets go of what the device holds beyond its own members (a file, a
  // window); null when there is nothing.
  void (*close)(Device* device);
};

template <typename Device, const DeviceOperations<Device>& kDevice>
class VideoPlugin {
 public:
  // The open device of a handle, or null; the handle of an open device.
  static Device* Find(VideoDeviceHandle handle) { return devices_.Find(handle); }
  static VideoDeviceHandle HandleOf(const Device* device) { return devices_.HandleOf(device); }

  static int32_t HV_PLUGIN_CALL Probe(uint16_t deviceIndex, const VideoFormatBlock* format) {
    return kDevice.probe(deviceIndex, format);
  }

  static int32_t HV_PLUGIN_CALL Open(HINSTANCE instance, uint16_t deviceIndex, VideoDeviceHandle* handle) {
    if (handle == nullptr) return kVideoErrorUnexpected;
    *handle = 0;
    VideoDeviceHandle opened = 0;
    Device* device = devices_.Add(&opened);
    if (device == nullptr) return kVideoErrorOpen;
    const int32_t result = kDevice.open(device, instance, deviceIndex);
    if (result != kVideoOk) {
      devices_.Remove(opened);
      return result;
    }
    *handle = opened;
    return kVideoOk;
  }

  static int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle handle, const VideoFormatBlock* format) {
    Device* device = devices_.Find(handle);
    if (device == nullptr || device->started) return kVideoErrorUnexpected;
    if (const int32_t refused = CheckOutputFormat(format)) return refused;
    const int32_t result = kDevice.start(device, *format);
    if (result == kVideoOk) device->started = true;
    return result;
  }

  static int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle handle, int32_t* ready) {
    Device* device = devices_.Find(handle);
    if (device == nullptr || ready == nullptr) return kVideoErrorUnexpected;
    *ready = 0;
    return kDevice.isFrameReady(device, ready);
  }

  static int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle handle, VideoFrame** frame) {
    Device* device = devices_.Find(handle);
    if (device == nullptr || frame == nullptr) return kVideoErrorUnexpected;
    VideoFrame* given = nullptr;
    const int32_t result = kDevice.getFrame(device, &given);
    if (result != kVideoOk) return result;
    if (given == nullptr) return kVideoErrorUnexpected;
    given->refCount = 1;
    *frame = given;
    return kVideoOk;
  }

  static void HV_PLUGIN_CALL Stop(VideoDeviceHandle handle) {
    Device* device = devices_.Find(handle);
    if (device == nullptr || !device->started) return;
    if (kDevice.stop != nullptr) kDevice.stop(device);
    device->started = false;
  }

  static void HV_PLUGIN_CALL Close(VideoDeviceHandle handle) {
    Device* device = devices_.Find(handle);
    if (device == nullptr) return;
    Stop(handle);
    if (kDevice.close != nullptr) kDevice.close(device);
    devices_.Remove(handle);
  }

 private:
  static inline DeviceTable<Device> devices_;
};

// The plug-in's table of operations, as GetHVVideoDeviceAPI hands it out.
template <typename Device, const DeviceOperations<Device>& kDevice>
VideoDeviceAPI* VideoPluginTable() {
  using Skeleton = VideoPlugin<Device, kDevice>;
  static VideoDeviceAPI table = {
      .Probe = Skeleton::Probe,
      .reserved1 = nullptr,
      .Open = Skeleton::Open,
      .reserved3 = nullptr,
      .reserved4 = nullptr,
      .Start = Skeleton::Start,
      .IsFrameReady = Skeleton::IsFrameReady,
      .GetFrame = Skeleton::GetFrame,
      .Stop = Skeleton::Stop,
      .Close = Skeleton::Close,
  };
  return &table;
}

// The entry point every plug-in exports: stores the table's address and the
// interface version.
#define HV_VIDEO_PLUGIN_ENTRY(tableExpression)                                                              \
  extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) { \
    if (table != nullptr) *table = (tableExpression);                                                       \
    if (version != nullptr) *version = kVideoDeviceApiVersion;                                              \
  }
