#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "clip/clip_report.h"
#include "clip/y4m_reader.h"
#include "plugin_loader.h"
#include "settings/registry_key.h"
#include "special_files.h"
#include "support/test_support.h"

// What the clip plug-in told this program of the frames it handed out.
struct HeardOfClip {
  std::string path;
  uint32_t frameIndex;
  std::string stopped;
  bool operator==(const HeardOfClip&) const = default;
};
std::vector<HeardOfClip> gHeard;
void HearClip(const ClipReport* report) {
  gHeard.push_back({report->path, report->frameIndex, report->stopped != nullptr ? report->stopped : ""});
}
HV_DEFINE_HOST_CLIP_REPORT(HearClip)

namespace {

using hvtest::Format;
using hvtest::PluginLibrary;
using hvtest::ScratchDir;
using os::headless::FakeClock;

// A w x h clip whose frame k has every luma sample lumas[k] and neutral chroma.
std::vector<uint8_t> Clip(int w, int h, const char* rate, const std::vector<uint8_t>& lumas, size_t cutLast = 0) {
  std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + rate +
                       " Ip A1:1 C420jpeg\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  for (uint8_t luma : lumas) {
    const char frame[] = "FRAME\n";
    bytes.insert(bytes.end(), frame, frame + 6);
    bytes.insert(bytes.end(), static_cast<size_t>(w) * h, luma);
    bytes.insert(bytes.end(), 2 * chroma, 128);
  }
  bytes.resize(bytes.size() - cutLast);
  return bytes;
}

class ClipVideo : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(5000);
    ASSERT_TRUE(plugin.ok()) << plugin.path();
  }
  void TearDown() override {
    os::PutEnvironment("HV_CLIP_FILE=");
    FakeClock::Uninstall();
  }
  void UseClip(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(hvtest::WriteBytes(path, bytes));
    ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + path).c_str()));
  }
  // Grey level of the first pixel of a 24-bit frame.
  static int Grey(const VideoFrame* f) { return f->pixels[0]; }

  PluginLibrary plugin{HV_CLIP_PLUGIN};
  ScratchDir dir;
  std::string path = dir.File("clip.y4m");
};

TEST_F(ClipVideo, TakesTheDeviceOnlyWithAValidClip) {
  const VideoFormatBlock format = Format(PF_RGB24, 320, 240, 30);
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);  // nothing configured
  ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + dir.File("missing.y4m")).c_str()));
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
  UseClip(std::vector<uint8_t>{'n', 'o', 'p', 'e', '\n'});
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
  UseClip(Clip(8, 6, "30:1", {100}, 1));  // the only frame is cut short
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
  UseClip(Clip(8, 6, "30:1", {100}));
  EXPECT_NE(plugin.api().Probe(0, &format), 0);
}

// Without the environment variable the registry names the clip.
TEST_F(ClipVideo, TheRegistryNamesTheClip) {
  ASSERT_TRUE(hvtest::WriteBytes(path, Clip(8, 6, "30:1", {100})));
  CRegistryKey key;
  key.SetPath("SOFTWARE\\Halvard\\Clip Video");
  const VideoFormatBlock format = Format(PF_RGB24, 320, 240, 30);
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
  ASSERT_EQ(key.WriteString("File", path.c_str()), 1);
  EXPECT_NE(plugin.api().Probe(0, &format), 0);
  VideoDeviceHandle device = 0;
  EXPECT_EQ(plugin.api().Open(nullptr, 0, &device), 0);
  plugin.api().Close(device);
  ASSERT_EQ(key.DeleteValue("File"), 1);
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
}

TEST_F(ClipVideo, RefusalsAreSaidOncePerClip) {
  UseClip(std::vector<uint8_t>{'Y', 'U', 'V', '4', 'M', 'P', 'E', 'G', '2', ' ', 'W', '8', ' ', 'H',
                               '6', ' ', 'F', '3', '0', ':', '1', ' ', 'C', '4', '4', '4', '\n'});
  const VideoFormatBlock format = Format(PF_RGB24, 320, 240, 30);
  testing::internal::CaptureStderr();
  plugin.api().Probe(0, &format);
  plugin.api().Probe(0, &format);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "HV_ClipVideo: " + path + ": unsupported chroma format (only 4:2:0 with 8 bits is played)\n");
}

// Frames come in the clip's order at the clip's rate, loop at the end, and a
// truncated last frame is never shown.
TEST_F(ClipVideo, PlaysLoopsAndPaces) {
  UseClip(Clip(8, 6, "10:1", {16, 126, 235, 60}, 10));
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock format = Format(PF_RGB24, 8, 6, 30);
  ASSERT_EQ(api.Start(device, &format), 0);
  std::vector<int> greys;
  for (int i = 0; i < 7; ++i) {
    int32_t ready = 0;
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    ASSERT_NE(ready, 0) << i;
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    EXPECT_EQ(f->refCount, 1);
    greys.push_back(Grey(f));
    f->refCount = 0;
    // 100 ms a frame: not ready 99 ms later.
    FakeClock::AdvanceMilliseconds(99);
    api.IsFrameReady(device, &ready);
    EXPECT_EQ(ready, 0) << i;
    FakeClock::AdvanceMilliseconds(1);
  }
  EXPECT_EQ(greys, (std::vector<int>{0, 128, 255, 0, 128, 255, 0}));
  api.Stop(device);
  api.Close(device);
}

// Between frames the device tells the host when to ask again, by the clip's
// own rate (15 a second here, although 30 were asked for): when the next
// frame is due, or, while the saver holds every frame, a frame's time on.
TEST_F(ClipVideo, SaysWhenTheNextFrameIsDue) {
  UseClip(Clip(8, 6, "15:1", {16, 126, 235, 60}));
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock format = Format(PF_RGB24, 8, 6, 30);
  ASSERT_EQ(api.Start(device, &format), 0);
  hvtest::SaidDue();
  int32_t ready = 0;
  std::vector<VideoFrame*> held;
  // Frames 1 and 2 are due 66 and 133 ms after the start.
  for (const int64_t left : {56, 57}) {
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    ASSERT_NE(ready, 0);
    EXPECT_EQ(hvtest::SaidDue(), -1) << "a frame ready: nothing to say";
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    held.push_back(f);
    FakeClock::AdvanceMilliseconds(10);
    api.IsFrameReady(device, &ready);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(hvtest::SaidDue(), left);
    FakeClock::AdvanceMilliseconds(static_cast<uint32_t>(left));
  }
  // Every frame held: due, but none free.
  for (int i = 0; i < 64; ++i) {
    api.IsFrameReady(device, &ready);
    if (ready == 0) break;
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    held.push_back(f);
    FakeClock::AdvanceMilliseconds(67);
  }
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(hvtest::SaidDue(), 66);
  for (VideoFrame* f : held) f->refCount = 0;
  api.Stop(device);
  api.Close(device);
}

// A clip cut short while it plays is a camera that stopped sending
// pictures: the device says so from then on, rather than looping what is left.
TEST_F(ClipVideo, AClipCutWhileItPlaysStops) {
  const std::vector<uint8_t> bytes = Clip(8, 6, "10:1", {16, 126, 235, 60});
  UseClip(bytes);
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock format = Format(PF_RGB24, 8, 6, 30);
  ASSERT_EQ(api.Start(device, &format), 0);
  const auto next = [&](int32_t* readyResult) {
    FakeClock::AdvanceMilliseconds(100);
    int32_t ready = 0;
    *readyResult = api.IsFrameReady(device, &ready);
    VideoFrame* f = nullptr;
    const int32_t result = api.GetFrame(device, &f);
    if (result == kVideoOk) f->refCount = 0;
    return result;
  };
  int32_t readyResult = 0;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(next(&readyResult), kVideoOk);
  // Only the first frame is left.
  const size_t frameBytes = 6 + 8 * 6 + 2 * 4 * 3;
  std::filesystem::resize_file(path, bytes.size() - 3 * frameBytes);
  testing::internal::CaptureStderr();
  int32_t result = kVideoOk;
  int delivered = 0;
  for (int i = 0; i < 12 && result == kVideoOk; ++i) {
    result = next(&readyResult);
    delivered += result == kVideoOk;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, kVideoErrorStopped);
  EXPECT_LE(delivered, 2) << "at most the frames read ahead before the cut";
  // And so it stays, said once.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(next(&readyResult), kVideoErrorStopped);
    EXPECT_EQ(readyResult, kVideoErrorStopped);
  }
  EXPECT_EQ(said, "HV_ClipVideo: " + path + ": the clip became shorter while it played\n");
  api.Stop(device);
  api.Close(device);
}

// What a clip's path may name besides a clip file, each refused at once
// with its reason, so that the next plug-in gets the device.
TEST_F(ClipVideo, RefusesWhatIsNotAClipFile) {
  const std::vector<uint8_t> clip = Clip(8, 6, "30:1", {100, 200});
  struct Row {
    const char* what;
    std::string path;
    std::string reason;
  };
  std::vector<Row> rows = {{"a directory", dir.path(), "the clip is a directory, not a file"}};
#if !defined(_WIN32)
  const std::string fed = dir.File("fed.fifo"), lonely = dir.File("lonely.fifo");
  ASSERT_TRUE(hvtest::MakeFifo(fed));
  ASSERT_TRUE(hvtest::MakeFifo(lonely));
  hvtest::FifoWriter writer(fed, clip);
  ASSERT_TRUE(writer.ok());
  rows.push_back({"a FIFO with a writer", fed, "the clip is a FIFO, not a regular file"});
  rows.push_back({"a FIFO without a writer", lonely, "the clip is a FIFO, not a regular file"});
  rows.push_back({"a device", "/dev/null", "the clip is a device, not a regular file"});
  rows.push_back({"a device that never ends", "/dev/zero", "the clip is a device, not a regular file"});
#else
  rows.push_back({"a device", "NUL", "the clip is a device, not a regular file"});
#endif
  // Its first 511 characters name a clip that is not the one named.
  const std::string longest = hvtest::PathOfLength(dir.path(), kMaxClipPath);
#if !defined(_WIN32)
  ASSERT_TRUE(hvtest::WriteBytes(longest, clip));
#endif
  rows.push_back({"a path too long", longest + ".y4m",
                  "the clip's path is longer than " + std::to_string(kMaxClipPath) + " characters"});
  const VideoFormatBlock format = Format(PF_RGB24, 320, 240, 30);
  for (const Row& r : rows) {
    ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + r.path).c_str()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin.api().Probe(0, &format), 0) << r.what;
    VideoDeviceHandle device = 0;
    EXPECT_EQ(plugin.api().Open(nullptr, 0, &device), kVideoErrorOpen) << r.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("HV_ClipVideo: ", 0), 0u) << r.what << ": " << said;
    EXPECT_NE(said.find(": " + r.reason + "\n"), std::string::npos) << r.what << ": " << said;
  }
#if !defined(_WIN32)
  // The longest path the plug-in takes.
  ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + longest).c_str()));
  EXPECT_NE(plugin.api().Probe(0, &format), 0);
#endif
  // Nor from the registry.
  os::PutEnvironment("HV_CLIP_FILE=");
  CRegistryKey key;
  key.SetPath("SOFTWARE\\Halvard\\Clip Video");
  ASSERT_EQ(key.WriteString("File", dir.File(std::string(600, 'r')).c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plugin.api().Probe(0, &format), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the clip's path is longer than"), std::string::npos) << said;
  ASSERT_EQ(key.DeleteValue("File"), 1);
}

// The host hears of every frame handed out, in the clip's order, and once
// of the stop of a clip cut short, with its reason.
TEST_F(ClipVideo, TellsTheHostOfEveryFrameAndOfItsStop) {
  const std::vector<uint8_t> bytes = Clip(8, 6, "10:1", {16, 126, 235});
  UseClip(bytes);
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock format = Format(PF_RGB24, 8, 6, 30);
  ASSERT_EQ(api.Start(device, &format), 0);
  gHeard.clear();
  const auto next = [&]() {
    FakeClock::AdvanceMilliseconds(100);
    VideoFrame* f = nullptr;
    const int32_t result = api.GetFrame(device, &f);
    if (result == kVideoOk) f->refCount = 0;
    return result;
  };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(next(), kVideoOk);
  std::vector<HeardOfClip> expected;
  for (uint32_t k : {0u, 1u, 2u, 0u, 1u}) expected.push_back({path, k, ""});
  EXPECT_EQ(gHeard, expected);
  std::filesystem::resize_file(path, bytes.size() - 1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) next();
  testing::internal::GetCapturedStderr();
  // Frame 2 went with the cut; the stop comes once, after the last frame handed out.
  expected.push_back({path, 1, "the clip became shorter while it played"});
  EXPECT_EQ(gHeard, expected);
  api.Stop(device);
  api.Close(device);
}

TEST_F(ClipVideo, ScalesAndConvertsToTheAskedForm) {
  UseClip(Clip(16, 12, "30:1", {235}));
  const auto& api = plugin.api();
  for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
    VideoDeviceHandle device = 0;
    ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
    const VideoFormatBlock format = Format(out, 320, 240, 30);
    ASSERT_EQ(api.Start(device, &format), 0);
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    EXPECT_EQ(f->width, 320);
    EXPECT_EQ(f->height, 240);
    EXPECT_EQ(f->format, out);
    // White everywhere, in the form asked for.
    const uint8_t white555[] = {0xFF, 0x7F}, white565[] = {0xFF, 0xFF}, white24[] = {255, 255, 255};
    const uint8_t* white = out == PF_RGB555 ? white555 : out == PF_RGB565 ? white565 : white24;
    const int bpp = out == PF_RGB24 ? 3 : 2;
    for (int i = 0; i < 320 * 240; i += 97)
      ASSERT_EQ(0, std::memcmp(f->pixels + static_cast<ptrdiff_t>(i) * bpp, white, bpp)) << i;
    f->refCount = 0;
    api.Stop(device);
    api.Close(device);
  }
}

TEST_F(ClipVideo, RefusesFormatsItCannotDeliver) {
  UseClip(Clip(8, 6, "30:1", {100}));
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  const VideoFormatBlock bad = Format(PF_RGB32, 320, 240, 30);
  EXPECT_EQ(api.Start(device, &bad), kVideoErrorFormat);
  api.Close(device);
  os::PutEnvironment("HV_CLIP_FILE=");
  EXPECT_EQ(api.Open(nullptr, 0, &device), kVideoErrorOpen);  // nothing to open
}

}  // namespace

// A device stopped and started again, as the saver does across the video
// setup dialog and a run, plays on from a pool of its own each time and
// leaves nothing behind at its close (the sanitizer build's leak check).
TEST_F(ClipVideo, StopAndStartAgain) {
  UseClip(Clip(8, 6, "10:1", {16, 126, 235}));
  const auto& api = plugin.api();
  VideoDeviceHandle device = 0;
  ASSERT_EQ(api.Open(nullptr, 0, &device), 0);
  struct Round {
    PixelFormatType format;
    int32_t width, height;
  };
  for (const Round r : {Round{PF_RGB24, 8, 6}, Round{PF_RGB565, 16, 12}, Round{PF_RGB555, 8, 6}}) {
    const VideoFormatBlock format = Format(r.format, r.width, r.height, 30);
    ASSERT_EQ(api.Start(device, &format), 0);
    FakeClock::AdvanceMilliseconds(100);
    int32_t ready = 0;
    ASSERT_EQ(api.IsFrameReady(device, &ready), 0);
    EXPECT_NE(ready, 0);
    VideoFrame* f = nullptr;
    ASSERT_EQ(api.GetFrame(device, &f), 0);
    EXPECT_EQ(f->format, r.format);
    EXPECT_EQ(f->width, r.width);
    EXPECT_EQ(f->height, r.height);
    f->refCount = 0;
    api.Stop(device);
  }
  api.Close(device);
}

// The saver unloads the plug-in after a search that found no camera and
// loads it again for the next one: a refusal is still said only once in
// the process.
TEST(ClipVideoReloaded, SaysARefusalOncePerProcess) {
  ScratchDir dir;
  const std::string path = dir.File("odd.y4m");
  const std::string header = "YUV4MPEG2 W8 H6 F30:1 C444\n";
  ASSERT_TRUE(hvtest::WriteBytes(path, std::vector<uint8_t>(header.begin(), header.end())));
  ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + path).c_str()));
  const VideoFormatBlock format = Format(PF_RGB24, 320, 240, 30);
  std::string said;
  for (int search = 0; search < 3; ++search) {
    PluginLibrary plugin{HV_CLIP_PLUGIN};
    ASSERT_TRUE(plugin.ok()) << plugin.path();
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin.api().Probe(0, &format), 0);
    said += testing::internal::GetCapturedStderr();
  }
  os::PutEnvironment("HV_CLIP_FILE=");
  EXPECT_EQ(said, "HV_ClipVideo: " + path + ": unsupported chroma format (only 4:2:0 with 8 bits is played)\n");
}
