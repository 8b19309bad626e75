/*
 * Drives the null video plug-in through its function table and checks the frames it hands out,
 * their pacing and its error answers. Each streaming test goes Open, Start, then IsFrameReady and
 * GetFrame in turn, then Stop and Close. A frame stays with the test until its refCount is set to
 * 0, which is the only release there is. Time moves only when a test advances the fake clock, so
 * due times are exact.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os/headless/fake_clock.h"
#include "plugin_loader.h"

namespace {

using hvtest::Format;
using hvtest::PluginLibrary;
using os::headless::FakeClock;

// The plug-in is a member, so it is loaded before SetUp installs the fake clock and is unloaded
// only after TearDown has removed it.
class NullVideo : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    ASSERT_TRUE(plugin.ok()) << plugin.path();
  }
  void TearDown() override { FakeClock::Uninstall(); }
  PluginLibrary plugin{HV_NULL_PLUGIN};
};

TEST_F(NullVideo, EntryPointAndProbe) {
  EXPECT_EQ(plugin.version(), 0x10003u);
  const VideoFormatBlock format = Format(PF_RGB565, 320, 240, 30);
  for (uint16_t index : {0, 3, 9, 65535}) EXPECT_NE(plugin.api().Probe(index, &format), 0) << index;
}

// Frames of the asked size and format, all the same calm dark picture, paced.
TEST_F(NullVideo, StillFramesAtTheAskedRate) {
  struct Case {
    PixelFormatType format;
    int32_t width, height;
    uint32_t bytesPerPixel;
  };
  for (const Case c : {Case{PF_RGB555, 320, 240, 2}, Case{PF_RGB565, 352, 288, 2}, Case{PF_RGB24, 320, 240, 3},
                       Case{PF_RGB24, 3, 3, 3}}) {
    const auto& api = plugin.api();
    VideoDeviceHandle device = 0;
    ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
    const VideoFormatBlock format = Format(c.format, c.width, c.height, 30);
    ASSERT_EQ(api.Start(device, &format), 0);
    int32_t ready = 0;
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    EXPECT_NE(ready, 0);
    VideoFrame* first = nullptr;
    ASSERT_EQ(api.GetFrame(device, &first), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(first->format, c.format);
    EXPECT_EQ(first->width, c.width);
    EXPECT_EQ(first->height, c.height);
    ASSERT_NE(first->intensity, nullptr);
    const size_t bytes = static_cast<size_t>(c.width) * c.height * c.bytesPerPixel;
    // A copy, because the frame's own buffer may be filled again once it is released below.
    std::vector<uint8_t> picture(first->pixels, first->pixels + bytes);
    // Dark: every channel of every pixel well below mid-grey.
    for (size_t i = 0; i < bytes; i += c.bytesPerPixel) {
      int r, g, b;
      if (c.bytesPerPixel == 3) {
        b = picture[i], g = picture[i + 1], r = picture[i + 2];
      } else {
        // Two-byte pixels are stored low byte first. In 565, 0x1082 splits into 2, 4 and 2, and
        // the shifts bring all three to 16 on the 8-bit scale.
        const int v = picture[i] | picture[i + 1] << 8;
        const bool f565 = c.format == PF_RGB565;
        r = (v >> (f565 ? 11 : 10) & 31) << 3;
        g = f565 ? (v >> 5 & 63) << 2 : (v >> 5 & 31) << 3;
        b = (v & 31) << 3;
      }
      ASSERT_LT(r, 64);
      ASSERT_LT(g, 64);
      ASSERT_LT(b, 64);
    }
    first->refCount = 0;  // the chain is done with it

    // Not before 33 ms; then the same picture again.
    FakeClock::AdvanceMilliseconds(20);
    // ready is still nonzero from the first frame, so a 0 here shows that the call wrote it.
    api.IsFrameReady(device, &ready);
    EXPECT_EQ(ready, 0);
    // 20 + 13 = 33, which is 1000 / 30 rounded down: a frame counts as ready at the very
    // millisecond it falls due.
    FakeClock::AdvanceMilliseconds(13);
    api.IsFrameReady(device, &ready);
    EXPECT_NE(ready, 0);
    VideoFrame* second = nullptr;
    ASSERT_EQ(api.GetFrame(device, &second), 0);
    EXPECT_EQ(0, std::memcmp(second->pixels, picture.data(), bytes));
    second->refCount = 0;
    api.Stop(device);
    api.IsFrameReady(device, &ready);
    EXPECT_EQ(ready, 0);
    api.Close(device);
  }
}

TEST_F(NullVideo, FramesAreRecycledOnlyWhenReleased) {
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  // At 100 frames a second one falls due every 10 ms, the step of the loop below, so only a lack
  // of free frames can end it. The bound of 64 stops a pool that never runs out.
  const VideoFormatBlock format = Format(PF_RGB555, 32, 24, 100);
  ASSERT_EQ(api.Start(device, &format), 0);
  std::vector<VideoFrame*> held;
  int32_t ready = 1;
  for (int i = 0; i < 64; ++i) {
    FakeClock::AdvanceMilliseconds(10);
    api.IsFrameReady(device, &ready);
    if (!ready) break;
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    for (VideoFrame* h : held) ASSERT_NE(h, f);  // never one still held
    held.push_back(f);
  }
  EXPECT_EQ(ready, 0);
  EXPECT_GE(held.size(), 4u);
  VideoFrame* none = nullptr;
  EXPECT_EQ(api.GetFrame(device, &none), kVideoErrorStopped);  // nothing free: no frame
  // With one frame released and the rest held, the next GetFrame has to return this very one.
  held[1]->refCount = 0;
  FakeClock::AdvanceMilliseconds(10);
  api.IsFrameReady(device, &ready);
  EXPECT_NE(ready, 0);
  VideoFrame* again = nullptr;
  ASSERT_EQ(api.GetFrame(device, &again), 0);
  EXPECT_EQ(again, held[1]);
  api.Stop(device);
  api.Close(device);
}

// Between frames the device tells the host when to ask again: when the next
// one is due, or, while the saver holds every frame, a frame's time on.
TEST_F(NullVideo, SaysWhenTheNextFrameIsDue) {
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock format = Format(PF_RGB565, 32, 24, 30);  // 33 ms a frame
  ASSERT_EQ(api.Start(device, &format), 0);
  // Reading the record empties it, so nothing said during Open or Start is taken for an answer
  // below.
  hvtest::SaidDue();
  int32_t ready = 0;
  std::vector<VideoFrame*> held;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    ASSERT_NE(ready, 0);
    EXPECT_EQ(hvtest::SaidDue(), -1) << "a frame ready: nothing to say";
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    held.push_back(f);
    FakeClock::AdvanceMilliseconds(20);
    api.IsFrameReady(device, &ready);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(hvtest::SaidDue(), 13) << i;
    FakeClock::AdvanceMilliseconds(13);
  }
  // Every frame held: due, but none free.
  for (int i = 0; i < 64; ++i) {
    api.IsFrameReady(device, &ready);
    if (ready == 0) break;
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    held.push_back(f);
    FakeClock::AdvanceMilliseconds(33);
  }
  EXPECT_EQ(hvtest::SaidDue(), 33);
  // However long the frame is overdue, the wait named is one period from now, neither zero nor a
  // sum of missed periods.
  FakeClock::AdvanceMilliseconds(100);
  api.IsFrameReady(device, &ready);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(hvtest::SaidDue(), 33);
  for (VideoFrame* f : held) f->refCount = 0;
  api.Stop(device);
  api.Close(device);
}

TEST_F(NullVideo, RefusesWhatItCannotDeliver) {
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  // A refused Start must leave the device open and not started, or the next one would answer
  // kVideoErrorUnexpected instead.
  for (const VideoFormatBlock& bad : {Format(PF_RGB32, 320, 240, 30), Format(PF_YV12, 320, 240, 30)}) {
    EXPECT_EQ(api.Start(device, &bad), kVideoErrorFormat);
  }
  // 100000 x 100000 is 10,000,000,000 pixels, which in 32 bits would wrap to 1,410,065,408, so the
  // size check cannot rest on a 32-bit product.
  for (const VideoFormatBlock& bad :
       {Format(PF_RGB565, 0, 240, 30), Format(PF_RGB565, 320, -1, 30), Format(PF_RGB565, 100000, 100000, 30)}) {
    EXPECT_EQ(api.Start(device, &bad), kVideoErrorSize);
  }
  EXPECT_EQ(api.Start(device, nullptr), kVideoErrorFormat);
  int32_t ready = 1;
  EXPECT_EQ(api.IsFrameReady(device + 100, &ready), kVideoErrorUnexpected);
  VideoFrame* f = nullptr;
  EXPECT_EQ(api.GetFrame(0, &f), kVideoErrorUnexpected);
  api.Close(device);
  api.Close(device);  // twice: nothing happens
}

}  // namespace
