// A video-device plug-in for tests, steered by $HV_TEST_VIDEO (comma-separated
// key=value: probe, open, start, ready, frame — the results to give — and
// version) and writing every call it gets to $HV_TEST_VIDEO_LOG, one per line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/environment.h"
#include "os/files.h"
#include "video/video_device_api.h"

namespace {

int Setting(const char* key, int fallback) {
  char spec[256];
  if (!os::GetEnvironment("HV_TEST_VIDEO", spec, sizeof spec)) return fallback;
  const size_t n = std::strlen(key);
  for (const char* p = spec; *p != '\0';) {
    if (std::strncmp(p, key, n) == 0 && p[n] == '=') return std::atoi(p + n + 1);
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  return fallback;
}

void Note(const char* what) {
  char path[1024];
  if (!os::GetEnvironment("HV_TEST_VIDEO_LOG", path, sizeof path) || path[0] == '\0') return;
  os::FileHandle log = os::OpenFile(path, os::OpenMode::ReadWriteAppend);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s\n", what);
  os::WriteFile(log, line, static_cast<size_t>(n));
  os::CloseFile(log);
}

uint8_t gPixels[320 * 240 * 3];
uint8_t gIntensity[320 * 240];
VideoFrame gFrame;

int32_t HV_PLUGIN_CALL Probe(uint16_t, const VideoFormatBlock*) {
  Note("Probe");
  return Setting("probe", 1);
}
int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t, VideoDeviceHandle* device) {
  Note("Open");
  *device = 77;
  return Setting("open", 0);
}
int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle, const VideoFormatBlock* format) {
  Note("Start");
  gFrame = VideoFrame{0, static_cast<PixelFormatType>(format->outputFormat), 320, 240, gPixels, gIntensity};
  return Setting("start", 0);
}
int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle, int32_t* ready) {
  *ready = Setting("ready", 1);
  return Setting("readyResult", 0);
}
int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle, VideoFrame** frame) {
  Note("GetFrame");
  gFrame.refCount = 1;
  *frame = &gFrame;
  return Setting("frame", 0);
}
void HV_PLUGIN_CALL Stop(VideoDeviceHandle) { Note("Stop"); }
void HV_PLUGIN_CALL Close(VideoDeviceHandle) { Note("Close"); }

VideoDeviceAPI gApi = {Probe, nullptr, Open, nullptr, nullptr, Start, IsFrameReady, GetFrame, Stop, Close};

}  // namespace

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  *table = &gApi;
  *version = static_cast<uint32_t>(Setting("version", 0x10003));
}
