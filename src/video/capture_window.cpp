/*
 * Runs the video preview of the setup dialog over one of two back ends: a system capture window
 * connected to a driver, or a plug-in device whose pictures are drawn into a preview area. Create
 * picks the back end, and from then on a nonzero device_.opened marks the plug-in path in the
 * other methods. The normal order is Create, StartPreview, then Destroy, with Poll called
 * repeatedly in between to fetch a plug-in's frames; a capture window reports its frames through a
 * callback instead. Either way they are counted in frameMeter. InitFormat uses a hidden instance
 * to learn a driver's format for settings that have none.
 */
#include "video/capture_window.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "diagnostics/pending_error.h"
#include "os/capture.h"
#include "os/dialogs.h"
#include "pipeline/pixel_format.h"
#include "video/capture_devices.h"
#include "video/video_device_search.h"

namespace {

// The frame meter the previewing window feeds; at most one previews at a time.
CBenchmark* gFedMeter = nullptr;

// The callback has no use for its context or the frame; it finds the meter through gFedMeter,
// which is null once the previewing window has been torn down.
void OnPreviewFrame(void*, const uint8_t*, uint32_t) {
  if (gFedMeter != nullptr) gFedMeter->CountFrame();
}

// A driver format larger than this is not a format header and colour table.
constexpr uint32_t kLargestFormat = 1u << 20;
// The header's fields (a BITMAPINFOHEADER), by byte offset.
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitCountAt = 14, kCompressionAt = 16,
                      kImageSizeAt = 20, kColoursUsedAt = 32;

// Puts a little-endian value together byte by byte, so alignment does not matter: 80 02 00 00
// (hex) gives 640. The caller must make sure that at + 3 lies inside the vector; FetchFormat's
// minimum of 40 bytes covers the offsets above.
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The driver's current format bytes (at least a whole header, zero-filled
// past what the driver gave); false when it cannot be read.
bool FetchFormat(os::CaptureWindow window, std::vector<uint8_t>* bytes, uint32_t* size) {
  *size = os::CaptureFormatSize(window);
  // The size comes from the driver, so it is bounded before it decides an allocation.
  if (*size == 0 || *size > kLargestFormat) return false;
  // A driver that reports 16 bytes still gets a 40-byte buffer, so the fixed field offsets can be
  // read without running past the end.
  bytes->assign(*size < kHeaderSize ? kHeaderSize : *size, 0);
  Put32(*bytes, 0, static_cast<uint32_t>(kHeaderSize));
  return os::GetCaptureFormat(window, bytes->data(), *size);
}

// The capture format a plug-in device is first started with, when the
// settings hold none it can take.
constexpr PixelFormatType kPluginFormat = PF_I420;

}  // namespace

// The settings are kept by pointer and read again in Create, StartDevice and Destroy, so they must
// outlive this object. Opened is cleared because the destructor would otherwise try to stop a
// device that was never started.
CCaptureWindow::CCaptureWindow(HINSTANCE instance, VideoSettings* videoSettings)
    : settings(videoSettings),
      window(nullptr),
      instance_(instance),
      device_(30, instance, videoSettings, Resolution{kInitialWidth, kInitialHeight}, PF_RGB24) {
  frameMeter.SetKind(CBenchmark::k1SecondMoving);
  device_.opened = 0;
}

// Withdraws the meter before its memory goes, since the callback reaches it through a global
// pointer. Only a plug-in device is released here; a capture window is taken down by Destroy,
// which has to be called first.
CCaptureWindow::~CCaptureWindow() {
  if (gFedMeter == &frameMeter) gFedMeter = nullptr;
  ReleaseDevice();
}

// A non-null handle is not enough: the window can have gone together with its parent while the
// handle is still stored here.
bool CCaptureWindow::Alive() const { return window != nullptr && os::CaptureWindowAlive(window); }

int CCaptureWindow::Create(HWND parent) {
  if (!os::CaptureWindowsAreMade()) {
    int32_t width = settings->resolutionX, height = settings->resolutionY;
    PixelFormatType format = settings->pixelFormat;
    // Settings without a usable format still get a preview: the plug-in is then started with the
    // default format and the initial size.
    if (!IsSupportedCapture(format, width, height)) {
      format = kPluginFormat;
      width = kInitialWidth;
      height = kInitialHeight;
    }
    if (StartDevice(width, height, format) == 0) return 0;
    // Without a parent there is no area; the device runs, but Poll has nowhere to draw.
    if (parent != nullptr) area_ = os::CreatePreviewArea(parent, 0, 0, width, height);
    return 1;
  }
  window = os::CreateCaptureWindow(kTitle, parent, kInitialWidth, kInitialHeight);
  if (window == nullptr) return 0;
  const uint16_t index = static_cast<uint16_t>(settings->deviceIndex);
  // The camera is selected before the connect below, so that the mapper already finds its target
  // when it is opened.
  if (IsWdmMapperDriver(index) && IsWindows98OrLater()) SelectWdmDevice(settings->wdmDriverName);
  if (!os::ConnectCaptureDriver(window, static_cast<unsigned>(settings->deviceIndex))) {
    os::DestroyCaptureWindow(window);
    // With the handle cleared, Alive answers false and a later Destroy does nothing.
    window = nullptr;
    return 0;
  }
  return 1;
}

// Opens the settings' device through the plug-ins (never the null device)
// at this capture format and size, delivering pictures of that size for
// the preview. The search is not the saver's run: the pending error stays
// as it was.
int CCaptureWindow::StartDevice(int32_t width, int32_t height, PixelFormatType format) {
  CPendingError& pending = CPendingError::Instance();
  const int32_t code = pending.GetCode(), detail = pending.GetDetail();
  // Overwrites the whole record, including the api and module of an earlier device, so that device
  // must have been released first, as SetFormat does. The size and PF_RGB24 given here describe
  // the delivered picture; the capture format is set separately below.
  device_ = CVideoDriverInfo(30, instance_, settings, Resolution{width, height}, PF_RGB24);
  device_.format.captureFormat = format;
  device_.format.captureWidth = width;
  device_.format.captureHeight = height;
  const int opened = OpenVideoDevice(&device_, 0);
  pending.Set(code, detail);
  if (opened == 0 || device_.opened == 0) {
    // Clearing opened after a failure keeps the other methods, and ReleaseDevice, from using a
    // device that is not there.
    device_.opened = 0;
    return 0;
  }
  return 1;
}

// Does nothing when no device is open, so Destroy and the destructor can both call it. The library
// is freed last, after Stop and Close have been called through api.
void CCaptureWindow::ReleaseDevice() {
  if (device_.opened == 0) return;
  device_.opened = 0;
  device_.api->Stop(device_.device);
  device_.api->Close(device_.device);
  if (device_.module != nullptr) os::FreeLibrary(device_.module);
  device_.module = nullptr;
}

// Returns 0 except when a capture window on the mapper is taken down; then the result is that of
// clearing the selection. A 0 is therefore no sign of failure.
int CCaptureWindow::Destroy() {
  if (device_.opened != 0) {
    if (gFedMeter == &frameMeter) gFedMeter = nullptr;
    previewing_ = false;
    ReleaseDevice();
    if (area_ != nullptr) os::ShowDialogWindow(area_, false);
    area_ = nullptr;
    return 0;
  }
  if (window == nullptr) return 0;
  // The callback is removed first, so that no frame is reported while the preview, the driver and
  // the window are taken apart.
  os::SetCaptureFrameCallback(window, nullptr, nullptr);
  gFedMeter = nullptr;
  os::SetCapturePreview(window, false);
  os::AbortCapture(window);
  os::DisconnectCaptureDriver(window);
  os::DestroyCaptureWindow(window);
  window = nullptr;
  // Repeats the test made in Create, so settings->deviceIndex must still name the same driver;
  // otherwise the selection written there would not be cleared.
  const uint16_t index = static_cast<uint16_t>(settings->deviceIndex);
  if (IsWdmMapperDriver(index) && IsWindows98OrLater()) return ClearWdmDeviceSelection();
  return 0;
}

int CCaptureWindow::StartPreview() {
  // The window that starts last takes over the feed, even if another one was previewing.
  gFedMeter = &frameMeter;
  if (device_.opened != 0) {
    previewing_ = true;
    if (area_ != nullptr) os::ShowDialogWindow(area_, true);
    return 1;
  }
  if (!Alive()) return 0;
  os::SetCaptureFrameCallback(window, OnPreviewFrame, nullptr);
  if (!os::SetCapturePreviewRate(window, kPreviewRateMs)) return 0;
  if (!os::SetCapturePreview(window, true)) return 0;
  return os::ShowCaptureWindow(window, true) ? 1 : 0;
}

void CCaptureWindow::Poll() {
  if (device_.opened == 0) return;
  // A few frames at most per call, so that a fast device cannot hold the dialog.
  for (int taken = 0; taken < 4; ++taken) {
    int32_t ready = 0;
    // A nonzero return is an error, while success with ready at 0 means no frame is waiting; both
    // end this round.
    if (device_.api->IsFrameReady(device_.device, &ready) != 0 || ready == 0) return;
    VideoFrame* frame = nullptr;
    if (device_.api->GetFrame(device_.device, &frame) != 0 || frame == nullptr) return;
    // Frames are fetched even when no preview is running, but then they are neither counted nor
    // drawn, just given back.
    if (previewing_) {
      frameMeter.CountFrame();
      if (area_ != nullptr && frame->format == PF_RGB24 && frame->pixels != nullptr && frame->width > 0 &&
          frame->height > 0)
        os::DrawPreviewArea(area_, frame->pixels, frame->width, frame->height, frame->width * 3);
    }
    // Gives up the reference that came with GetFrame. It must be reached for skipped frames too,
    // or the device would never get their buffers back.
    --frame->refCount;
  }
}

int CCaptureWindow::GetFormat(PixelFormatType* format, Resolution* size) {
  *format = PF_NONE;
  // For a plug-in the answer comes from the format it was opened with; a capture window's driver
  // is asked afresh. On failure the format is PF_NONE and size is left untouched.
  if (device_.opened != 0) {
    *format = static_cast<PixelFormatType>(device_.format.captureFormat);
    *size = Resolution{device_.format.captureWidth, device_.format.captureHeight};
    return 1;
  }
  if (!Alive()) return 0;
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!FetchFormat(window, &bytes, &length)) return 0;
  *format = ClassifyCaptureFormat(Get32(bytes, kCompressionAt), Get16(bytes, kBitCountAt));
  *size = Resolution{static_cast<int32_t>(Get32(bytes, kWidthAt)), static_cast<int32_t>(Get32(bytes, kHeightAt))};
  return 1;
}

int CCaptureWindow::SetFormat(int32_t width, int32_t height, PixelFormatType format) {
  // No format chosen means nothing to change, which counts as success.
  if (format == PF_NONE) return 1;
  if (device_.opened != 0) {
    // A copy, because StartDevice replaces device_ and the old values are needed if the new format
    // is refused.
    const VideoFormatBlock before = device_.format;
    if (before.captureFormat == format && before.captureWidth == width && before.captureHeight == height) return 1;
    // A plug-in takes a new capture format when it opens the device.
    const bool shown = previewing_;
    ReleaseDevice();
    if (StartDevice(width, height, format) != 0) {
      if (area_ != nullptr) os::MoveDialogWindow(area_, 0, 0, width, height, true);
      previewing_ = shown;
      return 1;
    }
    // Goes back to the previous format. The result is 0 even if this works, and the preview counts
    // as running only if the device did open again.
    StartDevice(before.captureWidth, before.captureHeight, static_cast<PixelFormatType>(before.captureFormat));
    previewing_ = shown && device_.opened != 0;
    return 0;
  }
  if (!Alive()) return 0;
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  // Starts from the driver's current format, so header fields not set below, and bytes beyond the
  // header, keep the driver's own values.
  if (!FetchFormat(window, &bytes, &length)) return 0;
  const CaptureFormatHeader header = GetCaptureFormatHeader(format);
  Put32(bytes, 0, static_cast<uint32_t>(kHeaderSize));
  Put32(bytes, kWidthAt, static_cast<uint32_t>(width));
  Put32(bytes, kHeightAt, static_cast<uint32_t>(height));
  Put16(bytes, kPlanesAt, 1);
  Put16(bytes, kBitCountAt, header.bitCount);
  Put32(bytes, kCompressionAt, header.compression);
  const uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height);
  // Multiplies before dividing, in 64 bits: 640 x 480 at 12 bits gives 307200 x 12 / 8 = 460800
  // bytes, whereas 12 / 8 on its own would be cut to 1.
  Put32(bytes, kImageSizeAt, static_cast<uint32_t>(pixels * header.bitCount / 8));
  Put32(bytes, kColoursUsedAt, 0);
  // The length passed matches the buffer: what the driver reported, but at least the 40 bytes
  // written here.
  return os::SetCaptureFormat(window, bytes.data(), length < kHeaderSize ? static_cast<uint32_t>(kHeaderSize) : length)
             ? 1
             : 0;
}

void CCaptureWindow::GetDriverCaps(int* hasFormatDialog, int* hasSourceDialog, int* hasDisplayDialog) {
  *hasFormatDialog = *hasSourceDialog = *hasDisplayDialog = 0;
  os::CaptureDriverCaps caps{};
  // A plug-in device has no capture window, so Alive is false and the three answers stay 0.
  if (!Alive() || !os::GetCaptureDriverCaps(window, &caps)) return;
  *hasFormatDialog = caps.hasFormatDialog ? 1 : 0;
  *hasSourceDialog = caps.hasSourceDialog ? 1 : 0;
  *hasDisplayDialog = caps.hasDisplayDialog ? 1 : 0;
}

Resolution CCaptureWindow::GetImageSize() {
  if (device_.opened != 0) return Resolution{device_.format.captureWidth, device_.format.captureHeight};
  Resolution size{0, 0};
  // A failed query yields 0 x 0, not whatever it may have left in size.
  if (!Alive() || !os::GetCaptureImageSize(window, &size.width, &size.height)) return Resolution{0, 0};
  return size;
}

void CCaptureWindow::MoveTo(int x, int y) {
  const Resolution size = GetImageSize();
  // Keeps the low 16 bits as a signed number, so positions left of or above the origin survive,
  // while 40000 would become -25536.
  const int16_t left = static_cast<int16_t>(x), top = static_cast<int16_t>(y);
  if (device_.opened != 0) {
    if (area_ != nullptr) os::MoveDialogWindow(area_, left, top, size.width, size.height, true);
    return;
  }
  if (Alive()) os::PlaceCaptureWindow(window, left, top, size.width, size.height);
}

// The user may change the driver's format in this dialog; GetFormat and GetImageSize ask the
// driver on each call and so see the new one.
int CCaptureWindow::ShowFormatDialog() {
  return Alive() && os::ShowCaptureDriverDialog(window, os::CaptureDriverDialog::Format) ? 1 : 0;
}

int CCaptureWindow::ShowSourceDialog() {
  return Alive() && os::ShowCaptureDriverDialog(window, os::CaptureDriverDialog::Source) ? 1 : 0;
}

int CCaptureWindow::ShowDisplayDialog() {
  return Alive() && os::ShowCaptureDriverDialog(window, os::CaptureDriverDialog::Display) ? 1 : 0;
}

void CCaptureWindow::GetFrameRateText(char* text, unsigned size) { frameMeter.FormatFPS(text, size); }

// Fills in a format only when the settings have none. The device index is set to 0 before the
// probe is created, because the probe reads it through these same settings; it stays 0 if the
// probe fails.
int VideoSettings::InitFormat(HINSTANCE instance) {
  if (pixelFormat != PF_NONE) return 1;
  deviceIndex = 0;
  const std::unique_ptr<CCaptureWindow> probe(new (std::nothrow) CCaptureWindow(instance, this));
  if (probe == nullptr) return 0;
  // A hidden window of its own (no parent) on driver 0.
  if (probe->Create(nullptr) == 0) return 0;
  PixelFormatType format = PF_NONE;
  Resolution size{0, 0};
  int result = 0;
  // The format, size and driver name are stored and saved only if the driver's current format is a
  // supported one.
  if (probe->GetFormat(&format, &size) != 0 && IsSupportedCapture(format, size.width, size.height) != 0) {
    pixelFormat = format;
    resolutionX = size.width;
    resolutionY = size.height;
    char version[128];
    captureDriverName[0] = '\0';
    if (!os::CaptureDriverDescription(static_cast<unsigned>(deviceIndex), captureDriverName, kNameSize, version,
                                      sizeof version))
      captureDriverName[0] = '\0';
    Save();
    result = 1;
  }
  // Needed on success and failure alike, since the probe's destructor does not take down a capture
  // window.
  probe->Destroy();
  return result;
}
