// What the null and the clip plug-ins answer alike, loaded by full path as
// the video source loads them: every slot of the table filled, and a
// misuse of the table (a handle that is not open, a missing place for a
// result, a second Start) refused with kVideoErrorUnexpected, without a
// device being touched. (HVCapVideo's tests ask the same of the camera
// plug-ins.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "plugin_loader.h"
#include "support/test_support.h"

namespace {

using hvtest::Format;
using hvtest::PluginLibrary;
using hvtest::ScratchDir;
using os::headless::FakeClock;

// One frame line and the planes of an 8 x 6 clip.
std::vector<uint8_t> SmallClip() {
  const std::string header = "YUV4MPEG2 W8 H6 F30:1 Ip C420jpeg\nFRAME\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), size_t{8} * 6, 100);
  bytes.insert(bytes.end(), size_t{2} * 4 * 3, 128);
  return bytes;
}

class PluginEntries : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    ASSERT_TRUE(hvtest::WriteBytes(clip, SmallClip()));
    ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + clip).c_str()));
    ASSERT_TRUE(plugin.ok()) << plugin.path();
  }
  void TearDown() override {
    os::PutEnvironment("HV_CLIP_FILE=");
    FakeClock::Uninstall();
  }
  ScratchDir dir;
  std::string clip = dir.File("small.y4m");
  PluginLibrary plugin{GetParam()};
};

TEST_P(PluginEntries, EverySlotTheSaverCallsIsFilled) {
  const VideoDeviceAPI& api = plugin.api();
  EXPECT_EQ(plugin.version(), kVideoDeviceApiVersion);
  EXPECT_NE(api.Probe, nullptr);
  EXPECT_NE(api.Open, nullptr);
  EXPECT_NE(api.Start, nullptr);
  EXPECT_NE(api.IsFrameReady, nullptr);
  EXPECT_NE(api.GetFrame, nullptr);
  EXPECT_NE(api.Stop, nullptr);
  EXPECT_NE(api.Close, nullptr);
  EXPECT_EQ(api.reserved1, nullptr);
  EXPECT_EQ(api.reserved3, nullptr);
  EXPECT_EQ(api.reserved4, nullptr);
}

TEST_P(PluginEntries, MisuseIsRefused) {
  const VideoDeviceAPI& api = plugin.api();
  EXPECT_EQ(api.Open(nullptr, 0, nullptr), kVideoErrorUnexpected);
  const VideoFormatBlock format = Format(PF_RGB565, 8, 6, 30);
  int32_t ready = 7;
  VideoFrame* frame = nullptr;
  for (VideoDeviceHandle h : {0u, 1u, 4u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(api.Start(h, &format), kVideoErrorUnexpected) << h;
    EXPECT_EQ(api.IsFrameReady(h, &ready), kVideoErrorUnexpected) << h;
    EXPECT_EQ(api.GetFrame(h, &frame), kVideoErrorUnexpected) << h;
    api.Stop(h);
    api.Close(h);
  }
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), kVideoOk);
  ASSERT_NE(device, 0u);
  ASSERT_EQ(api.Start(device, &format), kVideoOk);
  EXPECT_EQ(api.Start(device, &format), kVideoErrorUnexpected) << "started already";
  EXPECT_EQ(api.IsFrameReady(device, nullptr), kVideoErrorUnexpected);
  EXPECT_EQ(api.GetFrame(device, nullptr), kVideoErrorUnexpected);
  ASSERT_EQ(api.IsFrameReady(device, &ready), kVideoOk);
  EXPECT_NE(ready, 0) << "the device itself was not disturbed";
  ASSERT_EQ(api.GetFrame(device, &frame), kVideoOk);
  EXPECT_EQ(frame->refCount, 1);
  frame->refCount = 0;
  api.Stop(device);
  api.Stop(device);  // twice: nothing happens
  api.Close(device);
  EXPECT_EQ(api.IsFrameReady(device, &ready), kVideoErrorUnexpected) << "closed";
  api.Close(device);
}

// Four devices at a time; a fifth Open is refused until one is closed.
TEST_P(PluginEntries, FourDevicesAtATime) {
  const VideoDeviceAPI& api = plugin.api();
  std::vector<VideoDeviceHandle> open;
  for (int i = 0; i < 4; ++i) {
    VideoDeviceHandle device = 0;
    ASSERT_EQ(api.Open(nullptr, 0, &device), kVideoOk) << i;
    for (VideoDeviceHandle other : open) EXPECT_NE(device, other);
    open.push_back(device);
  }
  VideoDeviceHandle fifth = 77;
  EXPECT_EQ(api.Open(nullptr, 0, &fifth), kVideoErrorOpen);
  EXPECT_EQ(fifth, 0u);
  api.Close(open[2]);
  EXPECT_EQ(api.Open(nullptr, 0, &fifth), kVideoOk);
  EXPECT_EQ(fifth, open[2]);
  open[2] = fifth;
  for (VideoDeviceHandle device : open) api.Close(device);
}

INSTANTIATE_TEST_SUITE_P(NullAndClip, PluginEntries, testing::Values(HV_NULL_PLUGIN, HV_CLIP_PLUGIN),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Null" : "Clip");
                         });

}  // namespace
