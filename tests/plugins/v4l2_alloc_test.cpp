// HVCapVideo (V4L2) allocates nothing per frame: IsFrameReady and GetFrame
// on a started camera in process, with every operator new and (natively)
// every malloc of the program counted. TurboJPEG's decoder takes working
// memory of its own for each MJPEG picture (with malloc); that is counted
// apart and printed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/yuv_kernels.h"
#include "os/headless/fake_clock.h"
#include "v4l2/camera_device.h"
#include "v4l2/yuv_picture.h"
#include "v4l2_fake_calls.h"

namespace {
std::atomic<long> gNews{0};
std::atomic<long> gMallocs{0};
}  // namespace

// operator new takes its memory from malloc, so delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++gNews;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t size) {
  ++gMallocs;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  ++gMallocs;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  ++gMallocs;
  return __libc_realloc(p, size);
}
#define HV_COUNTS_MALLOC 1
#endif

namespace {

using os::headless::FakeClock;

struct Counted {
  long news, mallocs;
};

// Frames 17 to 116 of a camera of `fourcc` (the first sixteen fill the
// fake camera's own cycle of pictures); what IsFrameReady and GetFrame allocated.
Counted CountFrames(uint32_t fourcc) {
  FakeClock::Install();
  FakeClock::SetMilliseconds(1000);
  fakecam::FakeDevices& devices = fakecam::FakeDevices::Install();
  fakecam::Config config = fakecam::WebcamConfig();
  config.modes = fakecam::Modes({fourcc});
  devices.Add("/dev/video0", config);
  const VideoDeviceAPI& api = *v4l2video::Api();
  const VideoFormatBlock block{PF_NONE, PF_RGB565, 0, 0, 320, 240, 30, 0};
  VideoDeviceHandle device = 0;
  EXPECT_EQ(api.Open(nullptr, 0, &device), 0);
  EXPECT_EQ(api.Start(device, &block), 0);
  Counted counted{0, 0};
  for (int i = 0; i < 116; ++i) {
    FakeClock::AdvanceMilliseconds(34);
    devices.Tick("/dev/video0");
    const long news = gNews, mallocs = gMallocs;
    int32_t ready = 0;
    VideoFrame* frame = nullptr;
    EXPECT_EQ(api.IsFrameReady(device, &ready), 0);
    EXPECT_NE(ready, 0);
    EXPECT_EQ(api.GetFrame(device, &frame), 0);
    if (i >= 16) {
      counted.news += gNews - news;
      counted.mallocs += gMallocs - mallocs;
    }
    if (frame != nullptr) frame->refCount = 0;
  }
  api.Close(device);
  fakecam::FakeDevices::Uninstall();
  FakeClock::Uninstall();
  return counted;
}

TEST(V4l2Alloc, YuyvFramesAllocateNothing) {
  const Counted c = CountFrames(fakecam::kYuyv);
  EXPECT_EQ(c.news, 0);
#if HV_COUNTS_MALLOC
  EXPECT_EQ(c.mallocs, 0);
#endif
}

TEST(V4l2Alloc, MjpegFramesAllocateNothingOfTheirOwn) {
  const Counted c = CountFrames(fakecam::kMjpeg);
  EXPECT_EQ(c.news, 0);
#if HV_COUNTS_MALLOC
  std::printf("TurboJPEG's decoder: %.1f mallocs per MJPEG frame\n", c.mallocs / 100.0);
  RecordProperty("turbojpeg_mallocs_per_frame", std::to_string(c.mallocs / 100.0));
#endif
}

// The converter's own work at every level and path (same size, halved,
// enlarged; YUYV, and planes whose chroma size changes between pictures):
// everything is taken in Prepare.
TEST(V4l2Alloc, ConversionsAllocateNothingAtAnyLevel) {
  struct Case {
    int32_t width, height, outWidth, outHeight;
  };
  const Case cases[] = {{320, 240, 320, 240}, {640, 480, 320, 240}, {160, 120, 320, 240}, {37, 11, 19, 6}};
  const YuvLevel before = GetYuvLevel();
  for (const Case& c : cases) {
    const std::vector<uint8_t> yuyv(static_cast<size_t>(c.width + 1) * 2 * c.height, 90);
    const std::vector<uint8_t> planes(static_cast<size_t>(c.width) * c.height * 3, 140);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.outWidth) * c.outHeight * 2);
    VideoFrame frame{0, PF_RGB565, c.outWidth, c.outHeight, pixels.data(), nullptr};
    const int32_t stride = (c.width + 1) / 2 * 4;
    const size_t plane = static_cast<size_t>(c.width) * c.height;
    const v4l2video::YuvPlanes p{planes.data(), 1, c.width, planes.data() + plane, planes.data() + 2 * plane, 1,
                                 c.width};
    for (YuvLevel level : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
      SetYuvLevel(level);
      v4l2video::YuvConverter converter;
      ASSERT_TRUE(
          converter.Prepare(c.width, c.height, (c.width + 1) / 2, c.height, PF_RGB565, c.outWidth, c.outHeight));
      const long news = gNews, mallocs = gMallocs;
      EXPECT_TRUE(converter.Convert(v4l2video::YuyvPlanes(yuyv.data(), stride), v4l2video::YuvRange::kLimited, &frame));
      for (int32_t ch : {c.height, (c.height + 1) / 2}) {
        EXPECT_TRUE(converter.SetChromaSize((c.width + 1) / 2, ch));
        EXPECT_TRUE(converter.Convert(p, v4l2video::YuvRange::kFull, &frame));
      }
      EXPECT_TRUE(converter.SetChromaSize(c.width, c.height));
      EXPECT_TRUE(converter.Convert(p, v4l2video::YuvRange::kFull, &frame));
      EXPECT_EQ(gNews - news, 0) << c.width << "x" << c.height << " level " << level;
      EXPECT_EQ(gMallocs - mallocs, 0) << c.width << "x" << c.height << " level " << level;
    }
  }
  SetYuvLevel(before);
}

}  // namespace
