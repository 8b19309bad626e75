// CVideoDriverInfo: built from the settings, copied, reset.
#include <gtest/gtest.h>

#include <cstring>

#include "video/video_driver_info.h"

namespace {

VideoSettings Settings() {
  VideoSettings s;
  // 0x10003 is 0x10000 + 3, so the info's deviceIndex must come out as 3.
  s.deviceIndex = 0x10003;  // only the low 16 bits are kept
  std::strcpy(s.captureDriverName, "Cam A");
  std::strcpy(s.wdmDriverName, "Behind A");
  s.pixelFormat = PF_I420;
  s.resolutionX = 176;
  s.resolutionY = 144;
  return s;
}

TEST(VideoDriverInfo, BuiltFromTheSettings) {
  VideoSettings s = Settings();
  HINSTANCE self = reinterpret_cast<HINSTANCE>(0x400000);
  // The capture format and size come from the settings (I420, 176 x 144), the output ones from the
  // arguments (RGB565, 320 x 240). They differ so that a mix-up of the two would show.
  CVideoDriverInfo info(15, self, &s, Resolution{320, 240}, PF_RGB565);
  std::strcpy(s.captureDriverName, "changed later");  // not referred to afterwards
  EXPECT_EQ(info.probed, 0);
  EXPECT_EQ(info.instance, self);
  EXPECT_EQ(info.module, nullptr);
  EXPECT_EQ(info.deviceIndex, 3);
  EXPECT_STREQ(info.captureDriverName, "Cam A");
  EXPECT_STREQ(info.wdmDriverName, "Behind A");
  EXPECT_EQ(info.api, nullptr);
  EXPECT_EQ(info.device, 0u);
  EXPECT_EQ(info.format.captureFormat, PF_I420);
  EXPECT_EQ(info.format.outputFormat, PF_RGB565);
  EXPECT_EQ(info.format.captureWidth, 176);
  EXPECT_EQ(info.format.captureHeight, 144);
  EXPECT_EQ(info.format.outputWidth, 320);
  EXPECT_EQ(info.format.outputHeight, 240);
  EXPECT_EQ(info.format.frameRate, 15);
  EXPECT_EQ(info.opened, 0);
  EXPECT_EQ(info.nullDevice, 0);
}

TEST(VideoDriverInfo, CopiesAndReset) {
  VideoSettings s = Settings();
  CVideoDriverInfo info(30, nullptr, &s, Resolution{352, 288}, PF_RGB24);
  VideoDeviceAPI api{};
  info.probed = 1;
  info.module = reinterpret_cast<os::LibraryHandle>(0x1000);
  info.api = &api;
  info.device = 77;
  info.opened = 1;
  info.nullDevice = 1;

  // A copy takes over the module and the opened flag too, so two objects now refer to one open
  // device.
  CVideoDriverInfo copy(info);
  EXPECT_EQ(std::memcmp(&copy.format, &info.format, sizeof info.format), 0);
  EXPECT_EQ(copy.module, info.module);
  EXPECT_EQ(copy.opened, 1);
  EXPECT_STREQ(copy.wdmDriverName, "Behind A");

  // Reset gives up the claim by clearing module, opened and nullDevice in this object alone. That
  // lets a copy be dropped while the original goes on using the device.
  copy.Reset();
  EXPECT_EQ(copy.opened, 0);
  EXPECT_EQ(copy.module, nullptr);
  EXPECT_EQ(copy.nullDevice, 0);
  EXPECT_EQ(copy.api, &api);  // the rest stays
  EXPECT_EQ(copy.device, 77u);
  EXPECT_EQ(copy.probed, 1);
  EXPECT_EQ(info.opened, 1);  // the original keeps its claim

  VideoSettings other = Settings();
  std::strcpy(other.captureDriverName, "Cam B");
  // Built with another name, rate and format, so the checks below can tell assigned values from
  // those it had before.
  CVideoDriverInfo assigned(15, nullptr, &other, Resolution{320, 240}, PF_RGB555);
  assigned = info;
  EXPECT_STREQ(assigned.captureDriverName, "Cam A");
  EXPECT_EQ(assigned.format.frameRate, 30);
  EXPECT_EQ(assigned.device, 77u);
  // Self-assignment must leave the object as it was.
  assigned = assigned;
  EXPECT_EQ(assigned.device, 77u);
}

}  // namespace
