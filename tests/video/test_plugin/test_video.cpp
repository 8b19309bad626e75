// A video-device plug-in for tests, steered by $HV_TEST_VIDEO (comma-separated
// key=value) and writing every call it gets to $HV_TEST_VIDEO_LOG, one per line.
//
// Results to give: probe, open, start, ready, readyResult, frame; version.
// A broken plug-in: null=SLOT leaves that slot of the table empty;
// fault=OPERATION makes it store through address 0 (noting "Fault <address>"
// first), abort=OPERATION makes it call abort(); garbage=slots fills the
// table with addresses where no code is (0x10), garbage=table hands out a
// table address where no memory is (0x20). The frame it hands out: width,
// height and format as given (320, 240 and the format block's by default),
// pixels=0 or intensity=0 for a frame without that buffer, noframe=1 for
// none at all; its buffers are always 320 x 240.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/environment.h"
#include "os/files.h"
#include "support/faults.h"
#include "video/video_device_api.h"

namespace {

// The value of `key` in the steering text (empty when not given).
bool Value(const char* key, char* out, size_t size) {
  char spec[256];
  out[0] = '\0';
  if (!os::GetEnvironment("HV_TEST_VIDEO", spec, sizeof spec)) return false;
  const size_t n = std::strlen(key);
  for (const char* p = spec; *p != '\0';) {
    if (std::strncmp(p, key, n) == 0 && p[n] == '=') {
      const char* value = p + n + 1;
      const size_t length = std::strcspn(value, ",");
      if (length >= size) return false;
      std::memcpy(out, value, length);
      out[length] = '\0';
      return true;
    }
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  return false;
}

int Setting(const char* key, int fallback) {
  char value[64];
  return Value(key, value, sizeof value) ? std::atoi(value) : fallback;
}

bool Is(const char* key, const char* what) {
  char value[64];
  return Value(key, value, sizeof value) && std::strcmp(value, what) == 0;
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

// Every operation begins here: it notes the call and breaks as steered.
void Enter(const char* operation) {
  Note(operation);
  if (Is("abort", operation)) std::abort();
  if (Is("fault", operation)) {
    char line[64];
    std::snprintf(line, sizeof line, "Fault 0x%llx",
                  static_cast<unsigned long long>(hvtest::AddressOf(hv_fault_write_null_at)));
    Note(line);
    hv_fault_write_null();
  }
}

uint8_t gPixels[320 * 240 * 3];
uint8_t gIntensity[320 * 240];
VideoFrame gFrame;
PixelFormatType gStartFormat = PF_RGB24;  // as the format block asked

int32_t HV_PLUGIN_CALL Probe(uint16_t, const VideoFormatBlock*) {
  Enter("Probe");
  return Setting("probe", 1);
}
int32_t HV_PLUGIN_CALL Open(HINSTANCE, uint16_t, VideoDeviceHandle* device) {
  Enter("Open");
  *device = 77;
  return Setting("open", 0);
}
int32_t HV_PLUGIN_CALL Start(VideoDeviceHandle, const VideoFormatBlock* format) {
  Enter("Start");
  gStartFormat = static_cast<PixelFormatType>(format->outputFormat);
  gFrame = VideoFrame{0, gStartFormat, 320, 240, gPixels, gIntensity};
  return Setting("start", 0);
}
int32_t HV_PLUGIN_CALL IsFrameReady(VideoDeviceHandle, int32_t* ready) {
  if (Is("fault", "IsFrameReady") || Is("abort", "IsFrameReady")) Enter("IsFrameReady");
  *ready = Setting("ready", 1);
  return Setting("readyResult", 0);
}
int32_t HV_PLUGIN_CALL GetFrame(VideoDeviceHandle, VideoFrame** frame) {
  Enter("GetFrame");
  gFrame.refCount = 1;
  gFrame.width = Setting("width", 320);
  gFrame.height = Setting("height", 240);
  gFrame.format = static_cast<PixelFormatType>(Setting("format", gStartFormat));
  gFrame.pixels = Setting("pixels", 1) != 0 ? gPixels : nullptr;
  gFrame.intensity = Setting("intensity", 1) != 0 ? gIntensity : nullptr;
  *frame = Setting("noframe", 0) != 0 ? nullptr : &gFrame;
  return Setting("frame", 0);
}
void HV_PLUGIN_CALL Stop(VideoDeviceHandle) { Enter("Stop"); }
void HV_PLUGIN_CALL Close(VideoDeviceHandle) { Enter("Close"); }

constexpr VideoDeviceAPI kApi = {
    .Probe = Probe,
    .reserved1 = nullptr,
    .Open = Open,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .Start = Start,
    .IsFrameReady = IsFrameReady,
    .GetFrame = GetFrame,
    .Stop = Stop,
    .Close = Close,
};
VideoDeviceAPI gApi;

// A table whose every slot points where no code is.
template <typename Slot>
void Garbage(Slot* slot) {
  *slot = reinterpret_cast<Slot>(static_cast<uintptr_t>(0x10));
}

}  // namespace

extern "C" HV_EXPORT void HV_PLUGIN_CALL GetHVVideoDeviceAPI(VideoDeviceAPI** table, uint32_t* version) {
  gApi = kApi;
  if (Is("null", "Probe")) gApi.Probe = nullptr;
  if (Is("null", "Open")) gApi.Open = nullptr;
  if (Is("null", "Start")) gApi.Start = nullptr;
  if (Is("null", "IsFrameReady")) gApi.IsFrameReady = nullptr;
  if (Is("null", "GetFrame")) gApi.GetFrame = nullptr;
  if (Is("null", "Stop")) gApi.Stop = nullptr;
  if (Is("null", "Close")) gApi.Close = nullptr;
  if (Is("garbage", "slots")) {
    Garbage(&gApi.Probe);
    Garbage(&gApi.Open);
    Garbage(&gApi.Start);
    Garbage(&gApi.IsFrameReady);
    Garbage(&gApi.GetFrame);
    Garbage(&gApi.Stop);
    Garbage(&gApi.Close);
  }
  *table = Is("garbage", "table") ? reinterpret_cast<VideoDeviceAPI*>(static_cast<uintptr_t>(0x20)) : &gApi;
  *version = static_cast<uint32_t>(Setting("version", 0x10003));
}

// For the tests: the one frame this plug-in hands out, to look at its count.
extern "C" HV_EXPORT const VideoFrame* HV_PLUGIN_CALL HVTestVideoFrame() { return &gFrame; }
