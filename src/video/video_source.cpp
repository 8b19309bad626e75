#include "video/video_source.h"

#include <new>

#include "diagnostics/pending_error.h"
#include "os/clock.h"
#include "os/wake.h"
#include "video/video_device_search.h"

CVideoSource::CVideoSource(unsigned short frameRate, HINSTANCE instance, VideoSettings* settings, Resolution output,
                           PixelFormatType outputFormat)
    : driver(frameRate, instance, settings, output, outputFormat) {}

int CVideoSource::Start() {
  lastSearch = os::CalendarSeconds();
  return OpenVideoDevice(&driver, 1);
}

void CVideoSource::Release(CVideoDriverInfo* info) { ReleaseVideoDevice(info); }

void CVideoSource::Close() {
  if (driver.opened != 0) Release(&driver);
  if (previousDriver != nullptr) {
    if (previousDriver->opened != 0) Release(previousDriver.get());
    previousDriver.reset();
  }
}

namespace {

// A device that does not say when its next frame is due is asked again as
// often as hosts asked before they could wait: every millisecond. One that
// answered with an error, a frame's time later.
constexpr uint32_t kSilentDeviceMs = 1;

uint32_t FrameIntervalMs(uint16_t frameRate) { return 1000u / (frameRate != 0 ? frameRate : 30u); }

}  // namespace

int CVideoSource::HasWork() {
  if (driver.opened == 0) return 0;
  if (driver.nullDevice != 0) RenewSearch();
  int32_t ready = 1;
  // The device itself says when its next frame is due, where it knows (the
  // pack's plug-ins do); otherwise this element says when to ask again.
  const uint32_t said = os::WorkStatements();
  const int32_t result = driver.api->IsFrameReady(driver.device, &ready);
  const bool silent = os::WorkStatements() == said;
  if (result == 0) {
    if (ready == 0 && silent) os::WorkDueIn(kSilentDeviceMs);
    return ready;
  }
  if (silent) os::WorkDueIn(FrameIntervalMs(driver.format.frameRate));
  CPendingError::Instance().RaiseDeviceError(result);
  return 0;
}

namespace {

// A frame the rest of the chain can work on: the format, the size and the
// buffers the format block asked for.
bool IsFrameAsAsked(const VideoFrame& frame, const VideoFormatBlock& format) {
  return frame.format == format.outputFormat && frame.width == format.outputWidth &&
         frame.height == format.outputHeight && frame.pixels != nullptr && frame.intensity != nullptr;
}

}  // namespace

void CVideoSource::Run() {
  if (driver.opened == 0) return;
  VideoFrame* frame = nullptr;
  int32_t result = driver.api->GetFrame(driver.device, &frame);
  if (result == 0) {
    if (frame == nullptr) {
      result = kVideoErrorUnexpected;
    } else if (!IsFrameAsAsked(*frame, driver.format)) {
      // Not passed on: the device gets it back for reuse, and the pictures
      // count as not preparable for the screen.
      frame->refCount -= 1;
      result = kVideoErrorConvert;
    } else {
      Forward(frame);
    }
  }
  CPendingError::Instance().RaiseDeviceError(result);
}

int CVideoSource::HasCamera() { return driver.nullDevice != 0 ? 0 : 1; }

void CVideoSource::RenewSearch() {
  const int64_t now = os::CalendarSeconds();
  if (now - lastSearch <= 5) return;
  CVideoDriverInfo candidate(driver);
  candidate.Reset();
  if (OpenVideoDevice(&candidate, 0) != 0) {
    std::unique_ptr<CVideoDriverInfo> kept(new (std::nothrow) CVideoDriverInfo(driver));
    if (kept != nullptr) {
      previousDriver = std::move(kept);
      driver = candidate;
    } else {
      // No room to keep the null device's record: the camera cannot take over.
      Release(&candidate);
    }
  }
  lastSearch = now;
}
