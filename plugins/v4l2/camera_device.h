// The devices of HVCapVideo on Linux: the V4L2 camera /dev/video<index>,
// opened without blocking, set to the format, size and rate closest to
// what the format block asks (v4l2/capture_choice.h), streaming into a few
// memory-mapped buffers; its YUYV or MJPEG pictures converted and scaled
// into recycled frames of the screen's form and the window's size.
//
// Nothing here waits for the camera: IsFrameReady polls with a timeout of
// 0, GetFrame takes every picture that is ready (the newest is converted,
// the older ones go straight back), converts it and gives its buffer back.
// After Start nothing is allocated per frame (TurboJPEG's decoder keeps
// working memory of its own for each MJPEG picture).
//
// The device's errors become the plug-in's numbers: in use (EBUSY) and no
// permission (EACCES, EPERM: standard error also says once how to get it)
// give kVideoErrorOpen; a camera unplugged while running (ENODEV, EIO, or
// poll's hang-up) kVideoErrorDisconnected, after which every call answers
// the same without touching the device; formats and sizes it refuses
// kVideoErrorFormat and kVideoErrorSize; EINTR and EAGAIN are retried.
#pragma once

#include <cstddef>

#include "video/video_device_api.h"

namespace v4l2video {

// The plug-in's table of operations (what GetHVVideoDeviceAPI hands out).
VideoDeviceAPI* Api();

// "/dev/video<index>".
void DevicePath(unsigned index, char* path, std::size_t size);

// The card name of a capability record's fixed 32-byte field, which need
// not be terminated: at most 32 characters, always terminated in `name`.
void CardName(const unsigned char (&card)[32], char* name, std::size_t size);

}  // namespace v4l2video
