// HVCapVideo.so: cameras through V4L2 (v4l2/camera_device.h). The one name
// it exports is the plug-in entry point.
#include "common/plugin_skeleton.h"
#include "v4l2/camera_device.h"

HV_VIDEO_PLUGIN_ENTRY(v4l2video::Api())
