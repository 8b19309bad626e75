// The camera plug-in's devices on capture drivers the tests script: opening
// and its failures, the driver's format set as the block asks, frames
// grabbed, converted and recycled, and everything let go at Close.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cap_test_support.h"
#include "os/headless/fake_capture.h"
#include "os/headless/fake_capture_window.h"
#include "os/headless/fake_clock.h"
#include "vfw/cap_device.h"
#include "vfw/capture_layout.h"

namespace {

using captest::DriverFormat;
using captest::Picture;
using captest::Reference;
using os::headless::FakeCaptureDrivers;
using os::headless::FakeCaptureWindows;
using os::headless::FakeClock;

// Takes the capture side first and the output side second, while VideoFormatBlock wants both pixel
// formats ahead of the sizes, so the return line reorders them.
VideoFormatBlock Block(PixelFormatType capture, int32_t width, int32_t height, PixelFormatType out, int32_t outWidth,
                       int32_t outHeight, uint16_t rate = 30) {
  return VideoFormatBlock{capture, out, width, height, outWidth, outHeight, rate, 0};
}

// Fills a picture with one 16-bit pixel value, low byte first: 0x7C00 becomes the bytes 00 7C.
// Rows get no padding, so the width must be even wherever rows are padded to 4 bytes.
std::vector<uint8_t> Words(uint16_t word, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

BitmapHeader HeaderOf(const std::vector<uint8_t>& format) {
  BitmapHeader h{};
  EXPECT_TRUE(ReadBitmapHeader(format.data(), static_cast<uint32_t>(format.size()), &h));
  return h;
}

class CapDevice : public testing::Test {
 protected:
  // The fakes go in before a test opens anything. original is a member and so is already built
  // when it is handed to driver 0.
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeCaptureDrivers::Install();
    FakeCaptureDrivers::Set(0, "Desk Cam", "1.0");
    FakeCaptureWindows::Install();
    FakeCaptureWindows::SetDriver(0, original.data(), static_cast<uint32_t>(original.size()));
  }
  // Both counts are read before the fakes are uninstalled. They oblige each test to close all it
  // opened, including those that expect Start to fail.
  void TearDown() override {
    EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0) << "a capture window left behind";
    EXPECT_EQ(FakeCaptureWindows::ConnectedWindows(), 0);
    FakeCaptureWindows::Uninstall();
    FakeCaptureDrivers::Uninstall();
    FakeClock::Uninstall();
  }
  // Open and Start, expecting success.
  VideoDeviceHandle Started(const VideoFormatBlock& block) {
    VideoDeviceHandle device = 0;
    EXPECT_EQ(api.Open(nullptr, 0, &device), 0);
    EXPECT_NE(device, 0u);
    EXPECT_EQ(api.Start(device, &block), 0);
    return device;
  }
  // Asks IsFrameReady before GetFrame, so the clock must have reached the next frame's time. The
  // frame comes back held; the test sets refCount to 0 to let the device use it again. A failure
  // can return null, so callers check first.
  VideoFrame* Take(VideoDeviceHandle device) {
    int32_t ready = 0;
    EXPECT_EQ(api.IsFrameReady(device, &ready), 0);
    EXPECT_NE(ready, 0);
    VideoFrame* frame = nullptr;
    EXPECT_EQ(api.GetFrame(device, &frame), 0);
    return frame;
  }
  int32_t Ready(VideoDeviceHandle device) {
    // The start value -1 makes a call that reports success without writing an answer fail the
    // tests that compare with 0.
    int32_t ready = -1;
    EXPECT_EQ(api.IsFrameReady(device, &ready), 0);
    return ready;
  }

  const VideoDeviceAPI& api = *capvideo::Api();
  // The driver's own format: 24 bits, 160 x 120, 72 dots per inch.
  const std::vector<uint8_t> original = DriverFormat(PF_RGB24, 160, 120);
};

TEST_F(CapDevice, ProbeTakesTheDriversOfTheList) {
  const VideoFormatBlock block = Block(PF_RGB555, 320, 240, PF_RGB565, 320, 240);
  EXPECT_EQ(api.Probe(0, &block), 1);
  EXPECT_EQ(api.Probe(1, &block), 0) << "no driver at 1";
  EXPECT_EQ(api.Probe(10, &block), 0);
  EXPECT_EQ(api.Probe(0, nullptr), 0);
  const VideoFormatBlock notAScreenForm = Block(PF_RGB555, 320, 240, PF_RGB32, 320, 240);
  EXPECT_EQ(api.Probe(0, &notAScreenForm), 0);
  EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0) << "Probe opens nothing";
}

TEST_F(CapDevice, OpeningFailsCleanly) {
  // Starting from 77, the 0 read afterwards shows that a failed Open overwrites the handle.
  VideoDeviceHandle device = 77;
  EXPECT_EQ(api.Open(nullptr, 3, &device), 1) << "no driver to connect";
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0);

  FakeCaptureWindows::FailCreate(true);
  EXPECT_EQ(api.Open(nullptr, 0, &device), 2) << "no capture window";
  EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0);
  FakeCaptureWindows::FailCreate(false);

  EXPECT_EQ(api.Open(nullptr, 0, nullptr), 9);
  VideoDeviceHandle first = 0, second = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &first), 0);
  // A driver held by another device gives the same error 1 as a missing one. The count of 1 below
  // shows that the failed attempt left no window of its own.
  EXPECT_EQ(api.Open(nullptr, 0, &second), 1) << "the driver is in use";
  EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 1);
  api.Close(first);
  ASSERT_EQ(api.Open(nullptr, 0, &second), 0) << "free again";
  api.Close(second);
}

TEST_F(CapDevice, TheDriverIsSetAsTheBlockAsks) {
  const VideoDeviceHandle device = Started(Block(PF_RGB555, 320, 240, PF_RGB565, 320, 240));
  const std::vector<uint8_t> now = FakeCaptureWindows::Format(0);
  const BitmapHeader h = HeaderOf(now);
  EXPECT_EQ(h.width, 320);
  EXPECT_EQ(h.height, 240);
  EXPECT_EQ(h.bitCount, 16);
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.imageSize, 320u * 240 * 2);
  EXPECT_EQ(h.colorsUsed, 0u);
  // 2835 pixels per metre is the 72 dots per inch that DriverFormat wrote. Finding it here shows
  // that Start carries over the driver's own values in the fields it does not set.
  EXPECT_EQ(h.xPelsPerMeter, 2835) << "what is not set stays";
  EXPECT_TRUE(FakeCaptureWindows::HasFrameCallback(0));

  // A red picture in 5-5-5 arrives as red 5-6-5 words.
  FakeCaptureWindows::SetFrame(0, Words(0x7C00, size_t{320} * 240).data(), 320 * 240 * 2);
  VideoFrame* frame = Take(device);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->refCount, 1);
  EXPECT_EQ(frame->format, PF_RGB565);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 240);
  ASSERT_NE(frame->intensity, nullptr);
  // 0x7C00 is red 31, green 0 and blue 0 in 5-5-5; in 5-6-5 red sits one bit higher, giving 31 x
  // 2048 = 0xF800. The sizes match and the picture is one colour, so only the packing is tested.
  EXPECT_EQ(std::vector<uint8_t>(frame->pixels, frame->pixels + ptrdiff_t{320} * 240 * 2),
            Words(0xF800, size_t{320} * 240));
  frame->refCount = 0;
  api.Stop(device);
  EXPECT_FALSE(FakeCaptureWindows::HasFrameCallback(0));
  api.Close(device);
}

// Frames at the asked rate, and only while one is free: a frame the
// pipeline holds is never handed out again until its count is back to 0.
TEST_F(CapDevice, FramesArePacedAndRecycled) {
  // 25 frames a second make 1000 / 25 = 40 ms between frames. The capture side equals the driver's
  // own format, so Start has nothing to set.
  const VideoDeviceHandle device = Started(Block(PF_RGB24, 160, 120, PF_RGB555, 320, 240, 25));
  EXPECT_EQ(FakeCaptureWindows::FormatRequests(0), 0) << "the driver was set so already";
  const std::vector<uint8_t> picture = Picture(PF_RGB24, 160, 120, 5);
  FakeCaptureWindows::SetFrame(0, picture.data(), static_cast<uint32_t>(picture.size()));
  VideoFrame* first = Take(device);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(first->pixels, first->pixels + ptrdiff_t{320} * 240 * 2),
            Reference(PF_RGB24, 160, 120, true, {}, picture, PF_RGB555, 320, 240));
  EXPECT_EQ(Ready(device), 0) << "not due yet";
  FakeClock::AdvanceMilliseconds(39);
  EXPECT_EQ(Ready(device), 0);
  FakeClock::AdvanceMilliseconds(1);
  EXPECT_NE(Ready(device), 0) << "40 ms at 25 frames a second";

  std::vector<VideoFrame*> held = {first};
  // Seven more frames on top of first make eight held at once, all different. After the next 40 ms
  // step a frame is due by the clock, so a 0 from Ready means that none is free.
  for (int i = 1; i < 8; ++i) {
    FakeClock::AdvanceMilliseconds(40);
    VideoFrame* f = Take(device);
    ASSERT_NE(f, nullptr);
    for (VideoFrame* other : held) EXPECT_NE(f, other);
    held.push_back(f);
  }
  FakeClock::AdvanceMilliseconds(40);
  EXPECT_EQ(Ready(device), 0) << "every frame is held";
  VideoFrame* none = nullptr;
  EXPECT_EQ(api.GetFrame(device, &none), 9);
  // Exactly one frame is free now, so the device has to hand out this one. The clock is not moved
  // again: the frame is still due, as the failed GetFrame did not use up its turn.
  held[3]->refCount = 0;
  VideoFrame* again = Take(device);
  EXPECT_EQ(again, held[3]);
  EXPECT_EQ(again->refCount, 1);
  for (VideoFrame* f : held) f->refCount = 0;
  api.Stop(device);
  // A stopped device is still open: asking for readiness succeeds with the answer 0 and GetFrame
  // gives 7, where a closed handle gives 9.
  EXPECT_EQ(Ready(device), 0);
  EXPECT_EQ(api.GetFrame(device, &none), 7);
  api.Close(device);
  api.Close(device);  // a second Close does nothing
}

TEST_F(CapDevice, ABlockWithoutCaptureFormatKeepsTheDrivers) {
  // The capture size of 0 x 0 is ignored with PF_NONE. Halving 160 x 120 makes each output pixel
  // the rounded mean of a 2 x 2 square.
  const VideoDeviceHandle device = Started(Block(PF_NONE, 0, 0, PF_RGB24, 80, 60));
  EXPECT_EQ(FakeCaptureWindows::FormatRequests(0), 0);
  EXPECT_EQ(FakeCaptureWindows::Format(0), original);
  const std::vector<uint8_t> picture = Picture(PF_RGB24, 160, 120, 8);
  FakeCaptureWindows::SetFrame(0, picture.data(), static_cast<uint32_t>(picture.size()));
  VideoFrame* frame = Take(device);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(frame->pixels, frame->pixels + ptrdiff_t{80} * 60 * 3),
            Reference(PF_RGB24, 160, 120, true, {}, picture, PF_RGB24, 80, 60));
  frame->refCount = 0;
  api.Close(device);  // without Stop: Close stops first
  EXPECT_FALSE(FakeCaptureWindows::HasFrameCallback(0));
}

// 5-6-5 as the capture format: the driver is set to 16 bits, and its words
// are read as 5-6-5.
TEST_F(CapDevice, SixteenBitsRead565WhenAskedFor) {
  // Both 16-bit layouts have the same bit count, so the pixels must tell them apart. 0xF800 read
  // as 5-6-5 is red 31 and comes out as 0x7C00; read as 5-5-5 its red would be 30, giving 0x7800.
  const VideoDeviceHandle device = Started(Block(PF_RGB565, 176, 144, PF_RGB555, 352, 288, 15));
  EXPECT_EQ(HeaderOf(FakeCaptureWindows::Format(0)).bitCount, 16);
  FakeCaptureWindows::SetFrame(0, Words(0xF800, size_t{176} * 144).data(), 176 * 144 * 2);
  VideoFrame* frame = Take(device);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(frame->pixels, frame->pixels + ptrdiff_t{352} * 288 * 2),
            Words(0x7C00, size_t{352} * 288));
  frame->refCount = 0;
  api.Close(device);
}

TEST_F(CapDevice, PlanarPicturesScaledUp) {
  const VideoDeviceHandle device = Started(Block(PF_YV12, 88, 72, PF_RGB565, 352, 288));
  const BitmapHeader h = HeaderOf(FakeCaptureWindows::Format(0));
  EXPECT_EQ(h.compression, kFourCC_YV12);
  EXPECT_EQ(h.bitCount, 12);
  // 88 x 72 luma bytes and two 44 x 36 chroma planes: 6336 + 2 x 1584 = 9504, the same as 12 bits
  // a pixel.
  EXPECT_EQ(h.imageSize, 88u * 72 * 12 / 8);
  const std::vector<uint8_t> picture = Picture(PF_YV12, 88, 72, 11);
  FakeCaptureWindows::SetFrame(0, picture.data(), static_cast<uint32_t>(picture.size()));
  VideoFrame* frame = Take(device);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(frame->pixels, frame->pixels + ptrdiff_t{352} * 288 * 2),
            Reference(PF_YV12, 88, 72, false, {}, picture, PF_RGB565, 352, 288));
  frame->refCount = 0;
  api.Close(device);
}

// A filter answers true for a format the driver is to accept. The && reads h only after
// ReadBitmapHeader has succeeded, as h is declared without a value.
bool NoSixteenBits(const uint8_t* format, uint32_t size, void*) {
  BitmapHeader h;
  return ReadBitmapHeader(format, size, &h) && h.bitCount != 16;
}

bool Only160x120(const uint8_t* format, uint32_t size, void*) {
  BitmapHeader h;
  return ReadBitmapHeader(format, size, &h) && h.width == 160 && h.height == 120;
}

// A refused format is error 3, a refused size error 4; either way the
// driver keeps its own format.
TEST_F(CapDevice, RefusedFormatsAndSizes) {
  // NoSixteenBits refuses 16 bits at either size, so the format is at fault: 3. Only160x120 lets
  // 16 bits pass at the driver's own size, so 320 x 240 fails for its size: 4. The rows with
  // nullptr have no filter and must fail all the same, for their formats or for sizes of 0 or
  // 5000.
  const struct {
    os::headless::FakeCaptureWindows::FormatFilter filter;
    VideoFormatBlock block;
    int32_t error;
  } cases[] = {
      {NoSixteenBits, Block(PF_RGB555, 320, 240, PF_RGB565, 320, 240), 3},
      {NoSixteenBits, Block(PF_RGB555, 160, 120, PF_RGB565, 320, 240), 3},
      {Only160x120, Block(PF_RGB555, 320, 240, PF_RGB565, 320, 240), 4},
      {Only160x120, Block(PF_RGB24, 320, 240, PF_RGB565, 320, 240), 4},
      {nullptr, Block(PF_RGB32, 320, 240, PF_RGB565, 320, 240), 3},
      {nullptr, Block(static_cast<PixelFormatType>(99), 320, 240, PF_RGB565, 320, 240), 3},
      {nullptr, Block(PF_RGB555, 320, 240, PF_RGB8, 320, 240), 3},
      {nullptr, Block(PF_RGB555, 320, 240, PF_RGB565, 0, 240), 4},
      {nullptr, Block(PF_RGB555, 320, 240, PF_RGB565, 5000, 240), 4},
      {nullptr, Block(PF_RGB555, 5000, 240, PF_RGB565, 320, 240), 4},
  };
  for (const auto& c : cases) {
    // Each round starts from the driver's own format again. The Close at its end is needed, since
    // the next Open would otherwise find the driver in use.
    FakeCaptureWindows::SetDriver(0, original.data(), static_cast<uint32_t>(original.size()));
    FakeCaptureWindows::SetFormatFilter(0, c.filter, nullptr);
    VideoDeviceHandle device = 0;
    ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
    EXPECT_EQ(api.Start(device, &c.block), c.error) << c.block.captureFormat << " " << c.block.captureWidth;
    // This also catches a Start that leaves a half-way format behind, such as 16 bits at 160 x 120
    // when only the larger size was refused.
    EXPECT_EQ(FakeCaptureWindows::Format(0), original) << "the driver's own format stands";
    EXPECT_FALSE(FakeCaptureWindows::HasFrameCallback(0));
    api.Close(device);
  }
  FakeCaptureWindows::SetFormatFilter(0, nullptr, nullptr);
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  EXPECT_EQ(api.Start(device, nullptr), 3);
  api.Close(device);
}

TEST_F(CapDevice, AnUnreadableFormat) {
  FakeCaptureWindows::HideFormat(0, true);
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock block = Block(PF_RGB555, 320, 240, PF_RGB565, 320, 240);
  EXPECT_EQ(api.Start(device, &block), 14);
  api.Close(device);
  // A format of a compression the plug-in cannot read, kept as it is.
  FakeCaptureWindows::HideFormat(0, false);
  // Byte 16 is the low byte of the header's compression field, so the size and bit count stay as
  // they were and only the compression changes.
  std::vector<uint8_t> compressed = original;
  compressed[16] = 'M';
  FakeCaptureWindows::SetDriver(0, compressed.data(), static_cast<uint32_t>(compressed.size()));
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  // PF_NONE makes Start work with the compressed format itself; naming a capture format would ask
  // the driver for another one.
  const VideoFormatBlock keep = Block(PF_NONE, 0, 0, PF_RGB565, 320, 240);
  EXPECT_EQ(api.Start(device, &keep), 3);
  api.Close(device);
}

TEST_F(CapDevice, PicturesThatDoNotCome) {
  const VideoDeviceHandle device = Started(Block(PF_RGB24, 160, 120, PF_RGB565, 320, 240));
  VideoFrame* frame = nullptr;
  // No picture has been set for the driver yet. GetFrame is called directly because Take expects
  // success.
  EXPECT_EQ(api.GetFrame(device, &frame), 7) << "the grab fails";
  EXPECT_EQ(frame, nullptr);
  const std::vector<uint8_t> picture = Picture(PF_RGB24, 160, 120, 2);
  FakeCaptureWindows::SetFrame(0, picture.data(), static_cast<uint32_t>(picture.size()) - 1);
  EXPECT_EQ(api.GetFrame(device, &frame), 8) << "a picture too short to convert";
  EXPECT_EQ(frame, nullptr);
  FakeCaptureWindows::SetFrame(0, picture.data(), static_cast<uint32_t>(picture.size()));
  EXPECT_EQ(api.GetFrame(device, &frame), 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->refCount, 1);
  frame->refCount = 0;
  api.Close(device);
}

TEST_F(CapDevice, HandlesThatAreNotOpen) {
  const VideoFormatBlock block = Block(PF_RGB24, 160, 120, PF_RGB565, 320, 240);
  int32_t ready = 0;
  VideoFrame* frame = nullptr;
  // Nothing is open yet, so every value here is a bad handle, including the 0 that a failed Open
  // leaves. Stop and Close report nothing and must simply return.
  for (VideoDeviceHandle h : {0u, 1u, 4u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(api.Start(h, &block), 9);
    EXPECT_EQ(api.IsFrameReady(h, &ready), 9);
    EXPECT_EQ(api.GetFrame(h, &frame), 9);
    api.Stop(h);
    api.Close(h);
  }
  const VideoDeviceHandle device = Started(block);
  EXPECT_EQ(api.Start(device, &block), 9) << "started already";
  EXPECT_EQ(api.IsFrameReady(device, nullptr), 9);
  EXPECT_EQ(api.GetFrame(device, nullptr), 9);
  api.Close(device);
  EXPECT_EQ(api.IsFrameReady(device, &ready), 9) << "closed";
}

}  // namespace
