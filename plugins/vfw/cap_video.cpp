// HVCapVideo.DLL: cameras through Video for Windows (vfw/cap_device.h). The
// one name it exports is the plug-in entry point.
#include "common/plugin_skeleton.h"
#include "vfw/cap_device.h"

HV_VIDEO_PLUGIN_ENTRY(capvideo::Api())
