// HVCapVideo's (V4L2) devices on cameras in process, through the table of
// device calls: probing, opening and its failures (in use, no permission),
// the format, size and rate chosen and set, refusals, frames converted,
// paced and recycled, the unplugged camera, interrupted and repeated
// calls, and everything given back at Close.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "os/headless/fake_clock.h"
#include "v4l2/camera_device.h"
#include "v4l2_fake_calls.h"
#include "v4l2_fake_pictures.h"
#include "v4l2_reference.h"

namespace {

using fakecam::Call;
using fakecam::Config;
using fakecam::FakeDevices;
using fakecam::Fault;
using fakecam::kMjpeg;
using fakecam::kYuyv;
using os::headless::FakeClock;

constexpr const char* kVideo0 = "/dev/video0";
constexpr uint32_t kGrey = fakecam::FourCC('G', 'R', 'E', 'Y');
constexpr uint32_t kH264 = fakecam::FourCC('H', '2', '6', '4');

// Builds a request in which a capture size of 0 by 0 leaves the camera's size to follow from the
// output: Block(0, 0, PF_RGB24, 352, 288) makes the camera run at 352x288, while Block(160, 120,
// PF_RGB555, 320, 240) captures small and scales up.
VideoFormatBlock Block(int32_t captureWidth, int32_t captureHeight, PixelFormatType out, int32_t outWidth,
                       int32_t outHeight, uint16_t rate = 30) {
  return VideoFormatBlock{PF_NONE, out, captureWidth, captureHeight, outWidth, outHeight, rate, 0};
}
// What the saver asks of a camera it has no settings for: the window's size, in 5-6-5.
const VideoFormatBlock kWindow = Block(0, 0, PF_RGB565, 320, 240);

// Unpacks the code from its lowest byte upwards, the order V4L2 packs it in, so that a failed
// comparison prints four letters instead of a number.
std::string Fourcc(uint32_t f) { return std::string{char(f), char(f >> 8), char(f >> 16), char(f >> 24)}; }

// Gives each test its own fake cameras and clock, and turns the count of open descriptors and
// mapped buffers at the end into a check that every test makes. Time and pictures are driven by
// the test: the clock is advanced and the camera ticked, then the device table is asked.
class V4l2Device : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    devices = &FakeDevices::Install();
  }
  // The counts must be read before Uninstall, while the pointer still leads to the fakes. They are
  // those of the installation in place at the end, so tests that reinstall per row are counted
  // here for their last row.
  void TearDown() override {
    EXPECT_EQ(devices->OpenDescriptors(), 0) << "a descriptor left open";
    EXPECT_EQ(devices->Mappings(), 0) << "a buffer left mapped";
    FakeDevices::Uninstall();
    FakeClock::Uninstall();
  }
  fakecam::Camera& Add(const Config& config = fakecam::WebcamConfig(), const char* path = kVideo0) {
    return devices->Add(path, config);
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
  // open the test therefore goes on with whatever handle came back.
  VideoDeviceHandle Opened(uint16_t index = 0) {
    VideoDeviceHandle device = 0;
    EXPECT_EQ(api.Open(nullptr, index, &device), 0);
    EXPECT_NE(device, 0u);
    return device;
  }
  VideoDeviceHandle Started(const VideoFormatBlock& block = kWindow) {
    const VideoDeviceHandle device = Opened();
    EXPECT_EQ(api.Start(device, &block), 0);
    return device;
  }
  // The value starts at -1 so that a call that writes nothing cannot pass for "no frame". The
  // status must be 0, so tests that await an error such as 13 call IsFrameReady directly.
  int32_t Ready(VideoDeviceHandle device) {
    int32_t ready = -1;
    EXPECT_EQ(api.IsFrameReady(device, &ready), 0);
    return ready;
  }
  // One picture time later (and the pacer's interval on the clock): the frame.
  VideoFrame* Next(VideoDeviceHandle device, uint32_t ticks = 1, uint32_t ms = 34) {
    // 34 ms is just over the 33.3 ms of one picture at 30 a second; tests at 15 a second pass 67
    // or more. The frame comes back with its count at 1, and the caller sets it to 0 to release
    // it. It can be null when GetFrame fails, since the checks here do not stop the test.
    FakeClock::AdvanceMilliseconds(ms);
    devices->Tick(kVideo0, ticks);
    EXPECT_NE(Ready(device), 0);
    VideoFrame* frame = nullptr;
    EXPECT_EQ(api.GetFrame(device, &frame), 0);
    return frame;
  }
  // Copies the picture so it can be compared byte for byte. Rows are taken as packed without
  // padding: 320x240 at two bytes a pixel is 153600 bytes, and PF_RGB24 takes three bytes a pixel.
  static std::vector<uint8_t> Pixels(const VideoFrame* f) {
    return std::vector<uint8_t>(
        f->pixels, f->pixels + static_cast<size_t>(f->width) * f->height * (f->format == PF_RGB24 ? 3 : 2));
  }

  const VideoDeviceAPI& api = *v4l2video::Api();
  // Add, Next and TearDown all go through this pointer, so a test that reinstalls the fakes must
  // assign it again before using them.
  FakeDevices* devices = nullptr;
};

// Indexes 0 and 9 hold usable cameras, 1 to 3 hold nodes that each lack one needed capability, and
// 4 stays empty. The capability rows thus differ only in the index, and the fault rows all use the
// good camera at 0.
TEST_F(V4l2Device, ProbeTakesCaptureNodesThatAreThere) {
  Add();
  Config metadata = fakecam::WebcamConfig();
  metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;  // the second node of a UVC camera
  Add(metadata, "/dev/video1");
  Config output = fakecam::WebcamConfig();
  output.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  Add(output, "/dev/video2");
  Config readOnly = fakecam::WebcamConfig();
  readOnly.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;  // no streaming
  Add(readOnly, "/dev/video3");
  Add(fakecam::WebcamConfig(), "/dev/video9");

  struct Row {
    uint16_t index;
    Fault fault;  // call kClose: none
    int32_t expected;
    const char* why;
  };
  // A fault names the call, the ioctl request, the errno, how many matching calls succeed first
  // and how many then fail. {kOpen, 0, EINTR, 0, 2} fails two opens in a row, {kMmap, 0, ENOMEM,
  // 2} fails the third mapping, and a last value of -1 goes on failing until the faults are
  // cleared.
  const Fault none{Call::kClose, 0, 0, 0, 0};
  const Row rows[] = {
      {0, none, 1, "a camera"},
      {9, none, 1, "the last index"},
      {4, none, 0, "no node"},
      {1, none, 0, "a metadata node"},
      {2, none, 0, "an output node"},
      {3, none, 0, "a camera that cannot stream"},
      {0, {Call::kOpen, 0, EBUSY}, 1, "in use: Open says so"},
      {0, {Call::kOpen, 0, EACCES}, 1, "no permission: Open says so"},
      {0, {Call::kOpen, 0, ENODEV}, 0, "gone"},
      {0, {Call::kOpen, 0, EINTR, 0, 2}, 1, "interrupted twice"},
      {0, {Call::kIoctl, VIDIOC_QUERYCAP, ENOTTY}, 0, "not a V4L2 device"},
      {0, {Call::kIoctl, VIDIOC_QUERYCAP, EINTR}, 1, "QUERYCAP interrupted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    devices->Fail(row.fault);
    EXPECT_EQ(api.Probe(row.index, &kWindow), row.expected);
    // Counted inside the loop so that a leak is reported under the row that caused it.
    EXPECT_EQ(devices->OpenDescriptors(), 0) << "Probe keeps nothing open";
  }
  // Index 9 answered 1 above, so 10 is the first index out of range. Camera 0 is present and
  // usable, so the two zeros after this one come from the block alone: a null one, and an output
  // form that is not supported.
  EXPECT_EQ(api.Probe(10, &kWindow), 0);
  EXPECT_EQ(api.Probe(0, nullptr), 0);
  const VideoFormatBlock notAScreenForm = Block(0, 0, PF_RGB32, 320, 240);
  EXPECT_EQ(api.Probe(0, &notAScreenForm), 0);
}

// Open's failures, each leaving nothing open; without permission standard
// error names the device and the fix, once.
TEST_F(V4l2Device, OpeningFailsCleanlyAndNamesTheFixForPermissions) {
  // The permission notice is remembered per device, so EACCES and EPERM each need a node of their
  // own. The second EACCES row on index 1 must stay silent, while index 2 still speaks after index
  // 1 has been named.
  for (const char* path : {"/dev/video0", "/dev/video1", "/dev/video2"}) Add(fakecam::WebcamConfig(), path);
  struct Row {
    uint16_t index;
    int error;
    int32_t expected;
    bool notice;
  };
  const Row rows[] = {
      {0, EBUSY, 1, false}, {0, ENOENT, 1, false}, {0, ENODEV, 1, false},
      {1, EACCES, 1, true}, {1, EACCES, 1, false},  // said once
      {2, EPERM, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "/dev/video" << row.index << " errno " << row.error);
    devices->Fail(Fault{Call::kOpen, 0, row.error});
    // Starts at a value that is no result, so finding 0 afterwards proves that a failed Open
    // clears the handle itself.
    VideoDeviceHandle device = 77;
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.Open(nullptr, row.index, &device), row.expected);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, 0u);
    EXPECT_EQ(devices->OpenDescriptors(), 0);
    if (row.notice) {
      EXPECT_EQ(said, "HVCapVideo: /dev/video" + std::to_string(row.index) +
                          ": permission denied. To use the camera, add yourself to the `video` group (sudo usermod "
                          "-aG video $USER), then log out and in again.\n");
    } else {
      EXPECT_EQ(said, "");
    }
  }
  VideoDeviceHandle device = 0;
  // A missing place for the handle is a bad argument and gives 9, while an index past the last one
  // gives 1, the same number as a device that cannot be opened.
  EXPECT_EQ(api.Open(nullptr, 0, nullptr), 9);
  EXPECT_EQ(api.Open(nullptr, 10, &device), 1);
  devices->Fail(Fault{Call::kOpen, 0, EINTR, 0, 3});
  device = Opened();  // interrupted three times, then open
  api.Close(device);
}

// Start's failures by the call that fails and its errno; a failed Start
// gives every buffer back, and the device can start again.
TEST_F(V4l2Device, StartFailuresBecomeTheirErrorNumbers) {
  // All rows share this one camera and open it afresh, so anything a failed Start left behind
  // would be there for the next row to run into.
  Add();
  struct Row {
    Fault fault;
    int32_t expected;
  };
  // The number depends on the errno and on the call that returned it. EINVAL gives 3 from S_FMT, 5
  // from REQBUFS or QBUF, and 0 from S_PARM, where the rate is only a wish. EBUSY gives 1 from
  // each call tried here, and EIO or ENODEV gives 13.
  const Row rows[] = {
      {{Call::kIoctl, VIDIOC_S_FMT, EBUSY}, 1},  // another program streams from it
      {{Call::kIoctl, VIDIOC_REQBUFS, EBUSY}, 1},
      {{Call::kIoctl, VIDIOC_STREAMON, EBUSY}, 1},
      {{Call::kIoctl, VIDIOC_S_FMT, EINVAL}, 3},   // the format refused
      {{Call::kIoctl, VIDIOC_ENUM_FMT, EIO}, 13},  // unplugged while starting
      {{Call::kIoctl, VIDIOC_QUERYBUF, ENODEV}, 13},
      {{Call::kIoctl, VIDIOC_REQBUFS, ENOMEM}, 6},
      {{Call::kMmap, 0, ENOMEM}, 6},
      {{Call::kMmap, 0, ENOMEM, 2}, 6},             // the third buffer
      {{Call::kIoctl, VIDIOC_REQBUFS, EINVAL}, 5},  // no memory-mapped streaming
      {{Call::kIoctl, VIDIOC_QBUF, EINVAL, 1}, 5},
      {{Call::kIoctl, VIDIOC_STREAMON, ENOSPC}, 11},  // no room on the bus at this rate
      {{Call::kIoctl, VIDIOC_STREAMON, EPIPE}, 5},
      {{Call::kIoctl, VIDIOC_S_PARM, ENOTTY}, 0},  // keeps its own rate
      {{Call::kIoctl, VIDIOC_S_PARM, EINVAL}, 0},
      {{Call::kIoctl, VIDIOC_ENUM_FRAMEINTERVALS, ENOTTY, 0, -1}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "request " << std::hex << row.fault.request << std::dec << " errno "
                                    << row.fault.error);
    const VideoDeviceHandle device = Opened();
    // Armed after Opened, so that the calls Open makes cannot use up a fault meant for Start.
    devices->Fail(row.fault);
    // Captured only to keep a notice out of the test's output; the text itself is checked in
    // RefusedFormatsAndSizesAreNamed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.Start(device, &kWindow), row.expected);
    testing::internal::GetCapturedStderr();
    if (row.expected != 0) {
      EXPECT_EQ(devices->Mappings(), 0);
      // With 13 the camera counts as gone, so only the process's own mappings are checked and not
      // the buffers on the camera's side.
      if (row.expected != 13) {
        EXPECT_EQ(devices->Find(kVideo0)->BufferCount(), 0u) << "the buffers given back";
      }
      int32_t ready = -1;
      // The handle outlives the failed Start: it reports no frame with status 0, except after a
      // disconnect, where the 13 stays.
      EXPECT_EQ(api.IsFrameReady(device, &ready), row.expected == 13 ? 13 : 0);
      EXPECT_EQ(ready, 0);
    }
    // The rows that did start reach this without a Stop, so Close alone has to end a running
    // stream.
    api.Close(device);
    EXPECT_EQ(devices->OpenDescriptors(), 0);
  }
}

// Each call of the way from Open to the first frame interrupted (EINTR),
// or told to try again (EAGAIN), once: retried, and the frame arrives.
TEST_F(V4l2Device, InterruptedAndRepeatedCallsAreRetried) {
  Add();
  const unsigned long requests[] = {VIDIOC_QUERYCAP,
                                    VIDIOC_ENUM_FMT,
                                    VIDIOC_ENUM_FRAMESIZES,
                                    VIDIOC_ENUM_FRAMEINTERVALS,
                                    VIDIOC_S_FMT,
                                    VIDIOC_S_PARM,
                                    VIDIOC_REQBUFS,
                                    VIDIOC_QUERYBUF,
                                    VIDIOC_QBUF,
                                    VIDIOC_STREAMON,
                                    VIDIOC_DQBUF};
  for (int error : {EINTR, EAGAIN}) {
    for (unsigned long request : requests) {
      SCOPED_TRACE(testing::Message() << "errno " << error << " request " << std::hex << request);
      // Armed before Started, unlike in the test above, because the fault may belong to a call
      // made by Open, by Start or by the first GetFrame.
      devices->Fail(Fault{Call::kIoctl, request, error});
      const VideoDeviceHandle device = Started();
      ASSERT_NE(Next(device), nullptr);
      api.Close(device);
    }
    SCOPED_TRACE("poll");
    const VideoDeviceHandle device = Started();
    // Three interruptions in a row, so a single retry would not be enough to get the frame.
    devices->Fail(Fault{Call::kPoll, 0, error, 0, 3});
    ASSERT_NE(Next(device), nullptr);
    api.Close(device);
  }
}

// A camera that never has a picture when asked again: GetFrame answers at
// once (the saver's thread never waits) and works again once it has one.
TEST_F(V4l2Device, NoPictureAfterAllIsAnErrorOfThatFrameOnly) {
  Add();
  const VideoDeviceHandle device = Started();
  // Ticked by hand because Next expects GetFrame to succeed. The picture has to be reported as
  // ready before the fault is armed, so that the failure is met in GetFrame.
  devices->Tick(kVideo0);
  FakeClock::AdvanceMilliseconds(34);
  ASSERT_NE(Ready(device), 0);
  // EAGAIN on every DQBUF means that retrying must have a limit. Without one this call would never
  // return; with it, GetFrame gives 7 and leaves the frame pointer null.
  devices->Fail(Fault{Call::kIoctl, VIDIOC_DQBUF, EAGAIN, 0, -1});
  VideoFrame* frame = nullptr;
  EXPECT_EQ(api.GetFrame(device, &frame), 7);
  EXPECT_EQ(frame, nullptr);
  devices->ClearFaults();
  VideoFrame* next = Next(device);
  ASSERT_NE(next, nullptr) << "the picture that was there, and the next";
  // A count of 0 gives the frame back to the device, which may then fill it again.
  next->refCount = 0;
  api.Close(device);
}

// The formats, sizes and rates that the camera lists, and what the block
// asks: the choice set by S_FMT and S_PARM.
TEST_F(V4l2Device, TheClosestFormatSizeAndRateAreChosen) {
  struct Row {
    const char* what;
    Config config;
    VideoFormatBlock block;
    uint32_t fourcc, width, height, rate;
  };
  // YUYV is listed first but reaches only 15 a second, and MJPEG follows at 30. The block asks for
  // 30, so the rate has to outweigh both YUYV and the order of the list.
  Config yuyvSlow = fakecam::WebcamConfig();
  yuyvSlow.modes = fakecam::Modes({kYuyv}, {15, 10});
  for (fakecam::Mode& m : fakecam::Modes({kMjpeg}, {30})) yuyvSlow.modes.push_back(m);
  Config large = fakecam::WebcamConfig();
  // For a 320x240 window both sizes are large enough. YUYV at 640x480 wins as the smaller one that
  // still gives 30 a second.
  large.modes = {{kYuyv, 640, 480, {30}}, {kYuyv, 1280, 720, {10}}, {kMjpeg, 1280, 720, {30}}};
  Config unlisted = fakecam::WebcamConfig();
  unlisted.listsSizes = false;
  Config noRates = fakecam::WebcamConfig();
  noRates.listsRates = false;
  noRates.setsRate = false;
  Config stepwise = fakecam::WebcamConfig();
  // The two modes are the ends of a range, so the 352x288 that its row expects is never listed by
  // itself and has to be found between them.
  stepwise.modes = {{kYuyv, 160, 120, {30}}, {kYuyv, 1280, 960, {30}}};
  stepwise.stepwise = true;
  Config mjpegOnly = fakecam::WebcamConfig();
  // The unreadable format comes first, so taking the first entry of the list would fail.
  mjpegOnly.modes = fakecam::Modes({kH264, kMjpeg});
  // The capture size decides what the camera is set to, and the output size decides the frame. For
  // 176x144 the camera's 160x120 is too small on both sides, so 320x240 is taken, and the frame is
  // still scaled to 352x288.
  const Row rows[] = {
      {"the window's size", fakecam::WebcamConfig(), kWindow, kYuyv, 320, 240, 30},
      {"the large window", fakecam::WebcamConfig(), Block(0, 0, PF_RGB24, 352, 288), kYuyv, 352, 288, 30},
      {"the size of the settings", fakecam::WebcamConfig(), Block(160, 120, PF_RGB555, 320, 240), kYuyv, 160, 120, 30},
      {"a size the camera lacks: the smallest that covers it", fakecam::WebcamConfig(),
       Block(176, 144, PF_RGB565, 352, 288), kYuyv, 320, 240, 30},
      {"the benchmark's rate", fakecam::WebcamConfig(), Block(0, 0, PF_RGB565, 320, 240, 15), kYuyv, 320, 240, 15},
      {"YUYV too slow: MJPEG", yuyvSlow, kWindow, kMjpeg, 320, 240, 30},
      {"only large sizes", large, kWindow, kYuyv, 640, 480, 30},
      {"sizes not listed: asked for", unlisted, kWindow, kYuyv, 320, 240, 30},
      {"no rates", noRates, kWindow, kYuyv, 320, 240, 30},
      {"a stepwise range", stepwise, Block(0, 0, PF_RGB565, 352, 288), kYuyv, 352, 288, 30},
      {"MJPEG beside a format it does not read", mjpegOnly, kWindow, kMjpeg, 320, 240, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs a camera of its own at index 0, so the fakes are replaced. This is in order
    // only because the row before has closed its device.
    FakeDevices::Uninstall();
    devices = &FakeDevices::Install();
    fakecam::Camera& camera = Add(row.config);
    const VideoDeviceHandle device = Started(row.block);
    // These values are read from the fake camera after Start, so they show what the driver was
    // really set to and not what the plug-in believes it chose.
    EXPECT_EQ(Fourcc(camera.Fourcc()), Fourcc(row.fourcc));
    EXPECT_EQ(camera.Width(), row.width);
    EXPECT_EQ(camera.Height(), row.height);
    EXPECT_EQ(camera.FramesPerSecond(), row.rate);
    // 70 ms is longer than the 66.7 ms between pictures at 15 a second, so the one wait suits
    // every row.
    VideoFrame* frame = Next(device, 1, 70);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, row.block.outputWidth);
    EXPECT_EQ(frame->height, row.block.outputHeight);
    EXPECT_EQ(frame->format, row.block.outputFormat);
    frame->refCount = 0;
    api.Close(device);
  }
}

// A camera whose formats or sizes cannot serve: the error number, and
// standard error says once what the camera (by path and card name) lacks.
TEST_F(V4l2Device, RefusedFormatsAndSizesAreNamed) {
  struct Row {
    const char* what;
    Config config;
    VideoFormatBlock block;
    int32_t expected;
    // Written for index 0 and changed to the row's own path below. An empty text means that
    // nothing may be said.
    std::string said;
  };
  Config other = fakecam::WebcamConfig();
  other.card = "Grey Cam";
  other.modes = fakecam::Modes({kGrey, kH264});
  Config answersOther = fakecam::WebcamConfig();
  answersOther.card = "Liar Cam";
  // The listing looks usable and only the answer to S_FMT differs, so the format must be checked
  // again after it has been set. The Odd Cam below does the same with the size.
  answersOther.answersFourcc = kGrey;
  Config small = fakecam::WebcamConfig();
  small.card = "Tiny Cam";
  small.modes = {{kYuyv, 160, 120, {30}}, {kMjpeg, 176, 144, {30}}};
  Config otherSize = fakecam::WebcamConfig();
  otherSize.card = "Odd Cam";
  otherSize.answersOtherSize = true;
  Config unterminated = fakecam::WebcamConfig();
  unterminated.card = std::string(32, 'C');  // fills the field: no terminating zero
  unterminated.modes = fakecam::Modes({kGrey});
  // The last three rows use a good camera and a block that asks too much. They get the same
  // numbers 3 and 4 but no notice, because the camera lacks nothing.
  const Row rows[] = {
      {"neither format", other, kWindow, 3,
       "HVCapVideo: /dev/video0 (Grey Cam): the camera offers no picture format the saver reads (YUYV, MJPEG).\n"},
      {"S_FMT answers another format", answersOther, kWindow, 3,
       "HVCapVideo: /dev/video0 (Liar Cam): the camera offers no picture format the saver reads (YUYV, MJPEG).\n"},
      {"only small sizes", small, kWindow, 4,
       "HVCapVideo: /dev/video0 (Tiny Cam): the camera offers no picture size of 320x240 or larger.\n"},
      {"S_FMT answers another size", otherSize, kWindow, 4,
       "HVCapVideo: /dev/video0 (Odd Cam): the camera offers no picture size of 320x240 or larger.\n"},
      {"an unterminated card name", unterminated, kWindow, 3,
       "HVCapVideo: /dev/video0 (" + std::string(32, 'C') +
           "): the camera offers no picture format the saver reads (YUYV, MJPEG).\n"},
      {"a capture size beyond the plug-in's", fakecam::WebcamConfig(), Block(5000, 4000, PF_RGB565, 320, 240), 4, ""},
      {"an output size beyond the plug-in's", fakecam::WebcamConfig(), Block(0, 0, PF_RGB565, 320, 5000), 4, ""},
      {"no screen form", fakecam::WebcamConfig(), Block(0, 0, PF_RGB32, 320, 240), 3, ""},
  };
  // The notices are said once per device and kind: each row speaks on an
  // index of its own.
  uint16_t index = 1;
  // Eight rows take indexes 1 to 8. Index 9 is the last that Open accepts, so there is room for
  // one more row before this scheme runs out.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeDevices::Uninstall();
    devices = &FakeDevices::Install();
    std::string path = "/dev/video" + std::to_string(index);
    std::string said = row.said;
    // The 11 characters of "/dev/video0" make way for this row's path. Silent rows must skip this,
    // since the search would find nothing and replace would throw on that position.
    if (!said.empty()) said.replace(said.find("/dev/video0"), 11, path);
    Add(row.config, path.c_str());
    const VideoDeviceHandle device = Opened(index);
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.Start(device, &row.block), row.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    testing::internal::CaptureStderr();
    // The same handle is started again: the error must come back each time, while the notice must
    // not.
    EXPECT_EQ(api.Start(device, &row.block), row.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    api.Close(device);
    ++index;
  }
}

// Frames as the reference converts the camera's pictures: YUYV (with row
// padding, limited and full range) and MJPEG (with and without Huffman
// tables, 4:2:2 and 4:2:0), in each screen form, one picture per time.
TEST_F(V4l2Device, FramesShowTheCamerasPictures) {
  struct Row {
    const char* what;
    Config config;
    VideoFormatBlock block;
  };
  Config padded = fakecam::WebcamConfig();
  // At 320 pixels wide a row is 640 bytes of YUYV and 64 of padding, so the next row starts at
  // byte 704. Code that took the width for the stride would slant the picture.
  padded.padding = 64;
  Config full = fakecam::WebcamConfig();
  full.fullRange = true;
  Config mjpeg = fakecam::WebcamConfig();
  mjpeg.modes = fakecam::Modes({kMjpeg});
  Config bare = mjpeg;
  bare.huffman = false;
  Config mjpeg420 = mjpeg;
  mjpeg420.subsampling = TJSAMP_420;
  const Row rows[] = {
      {"YUYV", fakecam::WebcamConfig(), kWindow},
      {"YUYV padded rows, 5-5-5", padded, Block(0, 0, PF_RGB555, 320, 240)},
      {"YUYV full range, 24-bit", full, Block(0, 0, PF_RGB24, 352, 288)},
      {"YUYV scaled up", fakecam::WebcamConfig(), Block(160, 120, PF_RGB565, 320, 240)},
      {"MJPEG", mjpeg, kWindow},
      {"MJPEG without Huffman tables", bare, Block(0, 0, PF_RGB555, 352, 288)},
      {"MJPEG 4:2:0, 24-bit", mjpeg420, Block(0, 0, PF_RGB24, 320, 240)},
      {"MJPEG 640x480 shrunk", mjpeg, Block(640, 480, PF_RGB565, 320, 240)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeDevices::Uninstall();
    devices = &FakeDevices::Install();
    fakecam::Camera& camera = Add(row.config);
    const VideoDeviceHandle device = Started(row.block);
    EXPECT_EQ(Ready(device), 0) << "no picture yet";
    // Read back from the camera because most of the blocks leave the capture size at 0.
    const uint32_t w = camera.Width(), h = camera.Height();
    // A fresh camera numbers its pictures from 0, so the loop's counter names the picture
    // expected. Three in a row would show one that was repeated or skipped.
    for (uint32_t sequence = 0; sequence < 3; ++sequence) {
      VideoFrame* frame = Next(device);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->refCount, 1);
      ASSERT_NE(frame->intensity, nullptr);
      const std::vector<uint8_t> rgb = fakecam::PictureRgb(sequence, w, h);
      const auto out = static_cast<PixelFormatType>(row.block.outputFormat);
      std::vector<uint8_t> expected;
      if (camera.Fourcc() == kMjpeg) {
        // The comparison is exact, so the losses of JPEG have to be in the expected bytes as well:
        // the same picture is encoded with the camera's own settings and then decoded by the
        // reference.
        expected = v4l2test::ReferenceJpeg(fakecam::ToJpeg(rgb, w, h, row.config.subsampling, row.config.huffman), out,
                                           frame->width, frame->height);
      } else {
        const uint32_t stride = w * 2 + row.config.padding;
        expected = v4l2test::ReferenceYuyv(fakecam::ToYuyv(rgb, w, h, stride), static_cast<int32_t>(w),
                                           static_cast<int32_t>(h), static_cast<int32_t>(stride), row.config.fullRange,
                                           out, frame->width, frame->height);
      }
      EXPECT_EQ(Pixels(frame), expected) << "picture " << sequence;
      frame->refCount = 0;
      EXPECT_EQ(Ready(device), 0) << "one frame per picture";
    }
    api.Stop(device);
    api.Close(device);
  }
}

// Pictures that came while the saver was busy: the newest is shown, and
// every buffer is back with the camera.
TEST_F(V4l2Device, TheNewestPictureIsTakenAndEveryBufferGoesBack) {
  fakecam::Camera& camera = Add();
  const VideoDeviceHandle device = Started();
  // Read after Start, which is what requests the buffers. At least three are needed, because the
  // next step fills three before any is taken.
  const uint32_t buffers = camera.BufferCount();
  ASSERT_GE(buffers, 3u);
  VideoFrame* frame = Next(device, 3);
  ASSERT_NE(frame, nullptr);
  // All three pictures left the camera's queue although only one became a frame, so the two older
  // ones were taken out and passed over.
  EXPECT_EQ(camera.GetStats().delivered, 3u);
  EXPECT_EQ(Pixels(frame), v4l2test::ReferenceYuyv(fakecam::ToYuyv(fakecam::PictureRgb(2, 320, 240), 320, 240, 640),
                                                   320, 240, 640, false, PF_RGB565, 320, 240))
      << "picture 2, the newest";
  frame->refCount = 0;
  const uint64_t filled = camera.GetStats().filled;
  // One picture for each buffer there is. With four buffers, for example, the filled count must go
  // from 3 to 7, and a single buffer not queued again would show up as a dropped picture.
  frame = Next(device, buffers);
  EXPECT_EQ(camera.GetStats().filled, filled + buffers) << "every buffer was queued again";
  EXPECT_EQ(camera.GetStats().dropped, 0u);
  frame->refCount = 0;
  api.Close(device);
}

// Frames at the asked rate, and only while one is free: a frame the
// pipeline holds is never handed out again until its count is back to 0.
TEST_F(V4l2Device, FramesArePacedAndRecycled) {
  Add();
  const VideoDeviceHandle device = Started(Block(0, 0, PF_RGB565, 320, 240, 15));  // the camera gives 15 or 30
  // No time passes before this one: the first frame after Start is due at once, and pacing begins
  // from it.
  std::vector<VideoFrame*> held = {Next(device, 1, 0)};
  devices->Tick(kVideo0);
  // At 15 a second the interval is 66.7 ms, and the frame counts as due from 66: at 65 it is still
  // held back, and one millisecond later it is ready.
  FakeClock::AdvanceMilliseconds(65);
  EXPECT_EQ(Ready(device), 0) << "not due yet at 15 a second";
  FakeClock::AdvanceMilliseconds(1);
  EXPECT_NE(Ready(device), 0);
  VideoFrame* frame = nullptr;
  ASSERT_EQ(api.GetFrame(device, &frame), 0);
  held.push_back(frame);
  // Two frames are held already, and six more make eight, which is all the device has. None is
  // released, so each new pointer must differ from all the earlier ones.
  for (int i = 2; i < 8; ++i) {
    VideoFrame* f = Next(device, 1, 67);
    ASSERT_NE(f, nullptr);
    for (VideoFrame* other : held) EXPECT_NE(f, other);
    held.push_back(f);
  }
  devices->Tick(kVideo0);
  FakeClock::AdvanceMilliseconds(67);
  EXPECT_EQ(Ready(device), 0) << "every frame is held";
  // A picture is waiting and its time has come, but there is no frame to put it in. That gives 9,
  // not the 7 of a missing picture.
  VideoFrame* none = nullptr;
  EXPECT_EQ(api.GetFrame(device, &none), 9);
  // Releasing one from the middle shows that any free frame will do, not just the oldest. No tick
  // is needed here, because the picture that found no frame is still waiting.
  held[3]->refCount = 0;
  EXPECT_NE(Ready(device), 0);
  ASSERT_EQ(api.GetFrame(device, &frame), 0);
  EXPECT_EQ(frame, held[3]);
  EXPECT_EQ(frame->refCount, 1);
  for (VideoFrame* f : held) f->refCount = 0;
  api.Stop(device);
  EXPECT_EQ(Ready(device), 0);
  EXPECT_EQ(api.GetFrame(device, &none), 7);
  // Started again after Stop: frames again.
  ASSERT_EQ(api.Start(device, &kWindow), 0);
  EXPECT_NE(Next(device, 1, 34), nullptr);
  api.Close(device);
  api.Close(device);  // a second Close does nothing
  EXPECT_EQ(api.IsFrameReady(device, &held[0]->refCount), 9) << "a closed handle";
}

// Unplugged in the middle of a run, however the kernel says so: the
// disconnected error from then on, at once and without asking the device
// again; Stop and Close still give everything back.
TEST_F(V4l2Device, AnUnpluggedCameraEndsWithTheDisconnectedError) {
  struct Row {
    const char* what;
    Fault fault;  // call kClose: the camera itself goes
    bool ready;   // IsFrameReady still says a picture is there
    bool frame;   // the last frame still arrives
  };
  // A failing DQBUF is met only in GetFrame, so IsFrameReady still reports the picture. When QBUF
  // fails the picture is already in hand: that frame is delivered with 0, and the 13 comes with
  // the next call.
  const Row rows[] = {
      {"the node goes (poll hangs up, ioctls ENODEV)", {Call::kClose, 0, 0}, false, false},
      {"DQBUF ENODEV", {Call::kIoctl, VIDIOC_DQBUF, ENODEV, 0, -1}, true, false},
      {"DQBUF EIO (the stream's error)", {Call::kIoctl, VIDIOC_DQBUF, EIO, 0, -1}, true, false},
      {"QBUF ENODEV after the picture", {Call::kIoctl, VIDIOC_QBUF, ENODEV, 0, -1}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeDevices::Uninstall();
    devices = &FakeDevices::Install();
    fakecam::Camera& camera = Add();
    const VideoDeviceHandle device = Started();
    // Three good frames first, each released at once, so that the camera fails in a stream that is
    // already running.
    for (int i = 0; i < 3; ++i) Next(device)->refCount = 0;
    FakeClock::AdvanceMilliseconds(34);
    devices->Tick(kVideo0);
    if (row.fault.call == Call::kClose) {
      camera.Unplug();
    } else {
      devices->Fail(row.fault);
    }
    int32_t ready = 0;
    VideoFrame* frame = nullptr;
    if (row.ready) {
      EXPECT_EQ(api.IsFrameReady(device, &ready), 0);
      EXPECT_NE(ready, 0);
      EXPECT_EQ(api.GetFrame(device, &frame), row.frame ? 0 : 13);
    } else {
      EXPECT_EQ(api.IsFrameReady(device, &ready), 13);
      EXPECT_EQ(ready, 0);
    }
    // Taken once the loss has had its chance to be noticed, and compared before Stop and Close, so
    // it covers just the repeated questions in between.
    const int asked = devices->Count(Call::kIoctl) + devices->Count(Call::kPoll);
    for (int pass = 0; pass < 5; ++pass) {
      // The clock moves on past the interval each time, so that pacing cannot be the reason why
      // the device is not asked.
      FakeClock::AdvanceMilliseconds(34);
      EXPECT_EQ(api.IsFrameReady(device, &ready), 13);
      EXPECT_EQ(ready, 0);
      VideoFrame* none = nullptr;
      EXPECT_EQ(api.GetFrame(device, &none), 13);
      EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(devices->Count(Call::kIoctl) + devices->Count(Call::kPoll), asked) << "the device is left alone";
    if (frame != nullptr) frame->refCount = 0;
    api.Stop(device);
    api.Close(device);
  }
}

}  // namespace
