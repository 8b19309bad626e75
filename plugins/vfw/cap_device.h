// The devices of HVCapVideo, the camera plug-in for Video for Windows: a
// hidden capture window connected to the driver of the device index, the
// driver set to the capture format and size the format block asks for (or
// left as it is when the block names none), single frames grabbed through
// the frame callback and converted into recycled frames of the screen's
// form and the window's size.
//
// Grabbing one frame at a time (WM_CAP_GRAB_FRAME_NOSTOP) runs the frame
// callback inside GetFrame, on the host's thread: the picture is converted
// straight into the frame being handed out, with no capture thread, no lock
// and no queue of copies. The streaming callback would deliver on a thread
// of the capture window's own and need all three.
#pragma once

#include "video/video_device_api.h"

namespace capvideo {

// The title of every capture window the plug-in creates.
constexpr const char* kWindowTitle = "HVCapVideo capture window";

// The plug-in's table of operations (what GetHVVideoDeviceAPI hands out).
VideoDeviceAPI* Api();

}  // namespace capvideo
