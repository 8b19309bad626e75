// HVCapVideo.so: cameras through V4L2 (v4l2/camera_device.h). The one name
// it exports is the plug-in entry point.
#include "v4l2/camera_device.h"

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  if (table != nullptr) *table = v4l2video::Api();
  if (version != nullptr) *version = kVideoDeviceApiVersion;
}
