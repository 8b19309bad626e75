// The interface between the saver and its video-device plug-ins: the entry
// point every plug-in exports, its table of operations and the 28-byte
// format block. Plug-ins are separate libraries, so every layout here is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"
#include "pipeline/video_frame.h"

#if defined(_WIN32)
#define HV_PLUGIN_CALL __cdecl
#else
#define HV_PLUGIN_CALL
#endif

// What a video source asks of a device, handed to Probe and Start by address.
struct VideoFormatBlock {
  int32_t captureFormat;  // PixelFormatType the camera is set to capture
  int32_t outputFormat;   // PixelFormatType of the delivered frames
  int32_t captureWidth;
  int32_t captureHeight;
  int32_t outputWidth;  // size of the delivered frames
  int32_t outputHeight;
  uint16_t frameRate;  // frames per second requested
  uint16_t padding;
};
static_assert(sizeof(VideoFormatBlock) == 28);
static_assert(offsetof(VideoFormatBlock, outputFormat) == 4);
static_assert(offsetof(VideoFormatBlock, outputWidth) == 16);
static_assert(offsetof(VideoFormatBlock, frameRate) == 24);

// A device handle as a plug-in hands it out (32-bit).
using VideoDeviceHandle = uint32_t;

// Error numbers a plug-in returns: 0 success; 1..14 are recorded as the
// pending error (with the number as detail, which also picks the end
// message the user sees); others are ignored.
enum VideoDeviceError : int32_t {
  kVideoOk = 0,
  kVideoErrorOpen = 1,           // the device cannot be opened (missing, or in use)
  kVideoErrorDriver = 2,         // the driver cannot be started
  kVideoErrorFormat = 3,         // the pixel format asked for is not offered
  kVideoErrorSize = 4,           // the picture size asked for is not offered
  kVideoErrorStart = 5,          // the device cannot start sending pictures
  kVideoErrorMemory = 6,         // not enough memory for the pictures
  kVideoErrorStopped = 7,        // the device stopped sending pictures
  kVideoErrorConvert = 8,        // the pictures cannot be prepared for the screen
  kVideoErrorUnexpected = 9,     // anything else (a bad handle, a misuse)
  kVideoErrorNoDevice = 10,      // no camera and no stand-in could be opened
  kVideoErrorRate = 11,          // the device cannot deliver the rate asked for
  kVideoErrorVersion = 12,       // the plug-in does not match
  kVideoErrorDisconnected = 13,  // the device went away while running
  kVideoErrorSettings = 14,      // the device's settings cannot be read
};

// The plug-in's table. Slots 1, 3 and 4 are never called by the saver.
struct VideoDeviceAPI {
  // Slot 0: non-zero when this library takes the device.
  int32_t(HV_PLUGIN_CALL* Probe)(uint16_t deviceIndex, const VideoFormatBlock* format);
  void* reserved1;
  // Slot 2: opens the device; 0 and *device set on success.
  int32_t(HV_PLUGIN_CALL* Open)(HINSTANCE instance, uint16_t deviceIndex, VideoDeviceHandle* device);
  void* reserved3;
  void* reserved4;
  // Slot 5: frames follow as the block asks; 0 on success.
  int32_t(HV_PLUGIN_CALL* Start)(VideoDeviceHandle device, const VideoFormatBlock* format);
  // Slot 6: 0, and *ready non-zero when a frame can be taken.
  int32_t(HV_PLUGIN_CALL* IsFrameReady)(VideoDeviceHandle device, int32_t* ready);
  // Slot 7: 0 and *frame set to a frame the plug-in owns; it is handed out
  // with refCount 1 and may be reused once the count has come back to 0.
  int32_t(HV_PLUGIN_CALL* GetFrame)(VideoDeviceHandle device, VideoFrame** frame);
  // Slot 8, 9.
  void(HV_PLUGIN_CALL* Stop)(VideoDeviceHandle device);
  void(HV_PLUGIN_CALL* Close)(VideoDeviceHandle device);
};

constexpr uint32_t kVideoDeviceApiVersion = 0x10003;
constexpr const char kVideoDeviceEntryPoint[] = "GetHVVideoDeviceAPI";

// The entry point: stores the table's address and the interface version.
using GetHVVideoDeviceAPIFn = void(HV_PLUGIN_CALL*)(VideoDeviceAPI** table, uint32_t* version);
