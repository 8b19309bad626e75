// HVCapVideo.DLL: cameras through Video for Windows (vfw/cap_device.h). The
// one name it exports is the plug-in entry point.
#include "vfw/cap_device.h"

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  if (table != nullptr) *table = capvideo::Api();
  if (version != nullptr) *version = kVideoDeviceApiVersion;
}
