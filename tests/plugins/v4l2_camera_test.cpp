// HVCapVideo (V4L2) and the camera list against the fake camera preloaded
// into this program (tests/plugins/v4l2_fake_preload.cpp), as on a machine
// with a webcam: the plug-in loaded by full path the way the video source
// loads it, frames that arrive as the camera's clock makes them and show
// its pictures, an unplugged camera, a camera in use or without
// permission, and the names in the camera list.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/capture.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/libraries.h"
#include "plugin_loader.h"
#include "v4l2_fake_camera.h"
#include "v4l2_fake_pictures.h"
#include "v4l2_reference.h"

namespace {

void Env(const std::string& assignment) { ASSERT_TRUE(os::PutEnvironment(assignment.c_str())); }

const char* const kFakeSettings[] = {"HV_FAKE_V4L2_FORMATS", "HV_FAKE_V4L2_RATE",       "HV_FAKE_V4L2_HUFFMAN",
                                     "HV_FAKE_V4L2_CARD",    "HV_FAKE_V4L2_OPEN_ERROR", "HV_FAKE_V4L2_UNPLUG_AFTER",
                                     "HV_FAKE_V4L2_METADATA"};

bool Preloaded() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "hv_fake_camera") != nullptr;
}

// What the preloaded camera did.
fakecam::Stats CameraStats() {
  fakecam::Stats stats{};
  static const auto get = reinterpret_cast<int (*)(fakecam::Stats*)>(
      os::FindSymbol(os::LoadLibraryByPath(HV_FAKE_CAMERA_LIBRARY), "HVFakeCameraStats"));
  EXPECT_NE(get, nullptr);
  if (get != nullptr) get(&stats);
  return stats;
}

class V4l2Camera : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Preloaded()) << "run under LD_PRELOAD=" << HV_FAKE_CAMERA_LIBRARY;
    for (const char* name : kFakeSettings) Env(std::string(name) + "=");
  }
  void TearDown() override {
    for (const char* name : kFakeSettings) Env(std::string(name) + "=");
  }
  hvtest::PluginLibrary plugin{HV_CAPTURE_PLUGIN};
  const VideoFormatBlock window{PF_NONE, PF_RGB565, 0, 0, 320, 240, 30, 0};
};

// The sixteen pictures of the camera's cycle as the frames must show them.
std::vector<std::vector<uint8_t>> Expected(uint32_t fourcc, bool huffman, int32_t outWidth, int32_t outHeight) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t s = 0; s < fakecam::kPictureCycle; ++s) {
    const std::vector<uint8_t> rgb = fakecam::PictureRgb(s, 320, 240);
    frames.push_back(fourcc == fakecam::kMjpeg
                         ? v4l2test::ReferenceJpeg(fakecam::ToJpeg(rgb, 320, 240, TJSAMP_422, huffman), PF_RGB565,
                                                   outWidth, outHeight)
                         : v4l2test::ReferenceYuyv(fakecam::ToYuyv(rgb, 320, 240, 640), 320, 240, 640, false, PF_RGB565,
                                                   outWidth, outHeight));
  }
  return frames;
}

// The picture of the cycle a frame shows; -1 for none.
int Identify(const VideoFrame* frame, const std::vector<std::vector<uint8_t>>& expected) {
  const std::vector<uint8_t> pixels(frame->pixels,
                                    frame->pixels + static_cast<size_t>(frame->width) * frame->height * 2);
  for (size_t s = 0; s < expected.size(); ++s) {
    if (pixels == expected[s]) return static_cast<int>(s);
  }
  return -1;
}

// Frames as the camera's clock makes them, each its newest picture, none
// twice, converted as the reference does: YUYV, MJPEG, MJPEG without
// Huffman tables, taken by a loop that sleeps as long as the plug-in says
// between them. The rates the camera and the plug-in kept are recorded.
TEST_F(V4l2Camera, FramesComeAtTheCamerasRateAndShowItsPictures) {
  ASSERT_TRUE(plugin.ok()) << plugin.path();
  const VideoDeviceAPI& api = plugin.api();
  struct Row {
    const char* formats;
    bool huffman;
    uint32_t fourcc;
  };
  for (const Row& row : {Row{"YUYV,MJPG", true, fakecam::kYuyv}, Row{"MJPG", true, fakecam::kMjpeg},
                         Row{"MJPG", false, fakecam::kMjpeg}}) {
    SCOPED_TRACE(testing::Message() << row.formats << (row.huffman ? "" : " without Huffman tables"));
    Env(std::string("HV_FAKE_V4L2_FORMATS=") + row.formats);
    Env(row.huffman ? "HV_FAKE_V4L2_HUFFMAN=" : "HV_FAKE_V4L2_HUFFMAN=0");
    const std::vector<std::vector<uint8_t>> expected = Expected(row.fourcc, row.huffman, 320, 240);
    ASSERT_EQ(api.Probe(0, &window), 1);
    VideoDeviceHandle device = 0;
    ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
    ASSERT_EQ(api.Start(device, &window), 0);
    const uint32_t started = os::Milliseconds();
    const fakecam::Stats before = CameraStats();
    std::vector<int> shown;
    uint32_t first = 0, last = 0;
    while (shown.size() < 30 && os::Milliseconds() - started < 20000) {
      int32_t ready = 0;
      hvtest::SaidDue();
      ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
      if (ready == 0) {
        // Asked again when the plug-in says, as a host that waits does: by
        // the saver's rhythm, or soon when the camera is late.
        const int64_t due = hvtest::SaidDue();
        ASSERT_GE(due, 0) << "a frame not ready, and nothing said of the next";
        ASSERT_LE(due, 50) << "half as long again as one of the camera's gaps";
        os::SleepMilliseconds(static_cast<uint32_t>(due));
        continue;
      }
      VideoFrame* frame = nullptr;
      ASSERT_EQ(api.GetFrame(device, &frame), 0);
      last = os::Milliseconds();
      if (shown.empty()) first = last;
      const int picture = Identify(frame, expected);
      ASSERT_GE(picture, 0) << "frame " << shown.size() << " is none of the camera's pictures";
      EXPECT_EQ(static_cast<uint32_t>(picture), CameraStats().lastSequence % fakecam::kPictureCycle)
          << "the newest picture";
      if (!shown.empty()) {
        EXPECT_NE(picture, shown.back()) << "a picture shown twice";
      }
      shown.push_back(picture);
      frame->refCount = 0;
    }
    ASSERT_EQ(shown.size(), 30u) << "the frames stopped coming";
    const fakecam::Stats after = CameraStats();
    api.Stop(device);
    api.Close(device);
    const double seconds = (last - first) / 1000.0;
    const double rate = seconds > 0 ? 29 / seconds : 0;
    const uint64_t pictures = after.ticks - before.ticks;
    std::printf("%s: 30 frames, %.1f a second; the camera made %llu pictures, %llu of them passed over\n", row.formats,
                rate, static_cast<unsigned long long>(pictures),
                static_cast<unsigned long long>(after.delivered - before.delivered - 30));
    RecordProperty(std::string(row.huffman ? "" : "bare_") + (row.fourcc == fakecam::kMjpeg ? "mjpeg" : "yuyv") +
                       "_frames_per_second",
                   std::to_string(rate));
  }
}

// A host held up for half a second passes over the pictures the camera
// made meanwhile; afterwards it is asked to look again by the camera's
// rhythm, not by the long gap it saw, and takes every picture again.
TEST_F(V4l2Camera, AHostHeldUpIsAskedAgainByTheCamerasRhythm) {
  ASSERT_TRUE(plugin.ok());
  const VideoDeviceAPI& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  ASSERT_EQ(api.Start(device, &window), 0);
  const uint32_t started = os::Milliseconds();
  int frames = 0;
  int64_t longest = 0;
  uint32_t lastSequence = 0;
  int passedOver = 0;
  while (frames < 20 && os::Milliseconds() - started < 20000) {
    int32_t ready = 0;
    hvtest::SaidDue();
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    if (ready == 0) {
      const int64_t due = hvtest::SaidDue();
      ASSERT_GE(due, 0);
      if (frames > 5) longest = std::max(longest, due);
      os::SleepMilliseconds(static_cast<uint32_t>(due));
      continue;
    }
    VideoFrame* frame = nullptr;
    ASSERT_EQ(api.GetFrame(device, &frame), 0);
    frame->refCount = 0;
    const uint32_t sequence = CameraStats().lastSequence;
    if (frames > 6 && sequence - lastSequence > 1) ++passedOver;
    lastSequence = sequence;
    if (++frames == 5) os::SleepMilliseconds(500);
  }
  api.Stop(device);
  api.Close(device);
  ASSERT_EQ(frames, 20);
  EXPECT_LE(longest, 50) << "asked to wait half as long again as one of the camera's gaps";
  EXPECT_LE(passedOver, 3) << "pictures passed over long after the hold-up";
}

// Unplugged after a few frames: the disconnected error, soon and for good;
// nothing waits, and the device is let go.
TEST_F(V4l2Camera, AnUnpluggedCameraSaysSoWithoutAHang) {
  ASSERT_TRUE(plugin.ok());
  const VideoDeviceAPI& api = plugin.api();
  Env("HV_FAKE_V4L2_UNPLUG_AFTER=5");
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  ASSERT_EQ(api.Start(device, &window), 0);
  const uint32_t started = os::Milliseconds();
  int frames = 0;
  int32_t error = 0;
  while (error == 0 && os::Milliseconds() - started < 20000) {
    int32_t ready = 0;
    error = api.IsFrameReady(device, &ready);
    if (error != 0 || ready == 0) {
      os::SleepMilliseconds(2);
      continue;
    }
    VideoFrame* frame = nullptr;
    error = api.GetFrame(device, &frame);
    if (error == 0) {
      ++frames;
      frame->refCount = 0;
    }
  }
  EXPECT_EQ(error, kVideoErrorDisconnected);
  EXPECT_GE(frames, 1) << "frames before the unplug";
  for (int pass = 0; pass < 3; ++pass) {
    int32_t ready = 1;
    EXPECT_EQ(api.IsFrameReady(device, &ready), kVideoErrorDisconnected);
    EXPECT_EQ(ready, 0);
    VideoFrame* frame = nullptr;
    EXPECT_EQ(api.GetFrame(device, &frame), kVideoErrorDisconnected);
  }
  api.Stop(device);
  api.Close(device);
}

// A camera that cannot be opened: in use, or without permission (standard
// error names the fix). Probe still takes it, so that Open's error stands.
TEST_F(V4l2Camera, ACameraInUseOrWithoutPermissionCannotBeOpened) {
  ASSERT_TRUE(plugin.ok());
  const VideoDeviceAPI& api = plugin.api();
  for (const char* error : {"EBUSY", "EACCES"}) {
    SCOPED_TRACE(error);
    Env(std::string("HV_FAKE_V4L2_OPEN_ERROR=") + error);
    EXPECT_EQ(api.Probe(0, &window), 1);
    VideoDeviceHandle device = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.Open(nullptr, 0, &device), kVideoErrorOpen);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, 0u);
    if (std::string(error) == "EACCES") {
      EXPECT_NE(said.find("/dev/video0: permission denied"), std::string::npos) << said;
      EXPECT_NE(said.find("add yourself to the `video` group"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

// The camera list: the card name (all 32 characters of an unterminated
// one, cut to the buffer), the driver's version; nodes that cannot
// capture pictures, and nodes that are not there, are not cameras.
TEST_F(V4l2Camera, TheCameraListNamesCapturingNodesByTheirCards) {
  const os::CaptureBackend& list = os::PlatformCapture();
  Env("HV_FAKE_V4L2_METADATA=1");
  struct Row {
    const char* card;
    unsigned index;
    size_t nameSize;
    bool listed;
    std::string name;
  };
  const std::string full(32, 'W');
  const Row rows[] = {
      {"", 0, 256, true, "HV Fake Camera"},
      {full.c_str(), 0, 256, true, full},
      {full.c_str(), 0, 10, true, "WWWWWWWWW"},
      {"", 1, 256, false, ""},  // the metadata node beside it
      {"", 2, 256, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "index " << row.index << " card '" << row.card << "' buffer " << row.nameSize);
    Env(std::string("HV_FAKE_V4L2_CARD=") + row.card);
    char name[256];
    char version[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(list.driverDescription(row.index, name, row.nameSize, version, sizeof version), row.listed);
    if (!row.listed) continue;
    EXPECT_EQ(std::string(name), row.name);
    EXPECT_STREQ(version, "6.1.0");
  }
}

}  // namespace
