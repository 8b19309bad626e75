// What the plug-in skeleton shares out besides the table: the format
// block's check, and the messages said once per process (marked in the
// environment, where a plug-in loaded again finds them).
#include <gtest/gtest.h>

#include <string>

#include "common/frame_pool.h"
#include "common/plugin_skeleton.h"
#include "os/environment.h"

namespace {

TEST(PluginSkeleton, TheFormatBlocksCheck) {
  struct Row {
    const char* what;
    int32_t format, width, height;
    int32_t result;
  };
  const Row rows[] = {
      {"5-5-5", PF_RGB555, 320, 240, kVideoOk},
      {"5-6-5", PF_RGB565, 1, 1, kVideoOk},
      {"24 bits, the largest", PF_RGB24, kMaxPluginFrameSide, kMaxPluginFrameSide, kVideoOk},
      {"32 bits", PF_RGB32, 320, 240, kVideoErrorFormat},
      {"a capture form", PF_YV12, 320, 240, kVideoErrorFormat},
      {"no form", PF_NONE, 320, 240, kVideoErrorFormat},
      {"a form beyond the table", 1000, 320, 240, kVideoErrorFormat},
      {"no width", PF_RGB565, 0, 240, kVideoErrorSize},
      {"a negative height", PF_RGB565, 320, -240, kVideoErrorSize},
      {"too wide", PF_RGB565, kMaxPluginFrameSide + 1, 240, kVideoErrorSize},
      {"too high", PF_RGB565, 320, kMaxPluginFrameSide + 1, kVideoErrorSize},
      {"a bad form and a bad size: the form", PF_RGB32, 0, 0, kVideoErrorFormat},
  };
  for (const Row& r : rows) {
    const VideoFormatBlock block{PF_NONE, r.format, 0, 0, r.width, r.height, 30, 0};
    EXPECT_EQ(CheckOutputFormat(&block), r.result) << r.what;
  }
  EXPECT_EQ(CheckOutputFormat(nullptr), kVideoErrorFormat);
}

class SaidOnce : public testing::Test {
 protected:
  void SetUp() override { os::PutEnvironment("HV_PLUGIN_SAID="); }
  void TearDown() override { os::PutEnvironment("HV_PLUGIN_SAID="); }
  // What SayOnce wrote on standard error.
  static std::string Said(const char* plugin, const char* key, const char* text, bool* first = nullptr) {
    testing::internal::CaptureStderr();
    const bool said = SayOnce(plugin, key, text);
    if (first != nullptr) *first = said;
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SaidOnce, PerPlugInAndKey) {
  bool first = false;
  EXPECT_EQ(Said("HVCapVideo", "p0", "/dev/video0: permission denied.", &first),
            "HVCapVideo: /dev/video0: permission denied.\n");
  EXPECT_TRUE(first);
  EXPECT_EQ(Said("HVCapVideo", "p0", "/dev/video0: permission denied, again.", &first), "");
  EXPECT_FALSE(first);
  EXPECT_EQ(Said("HVCapVideo", "p1", "/dev/video1: permission denied."),
            "HVCapVideo: /dev/video1: permission denied.\n");
  EXPECT_EQ(Said("HV_ClipVideo", "p0", "another plug-in's p0"), "HV_ClipVideo: another plug-in's p0\n");
  // Without a key the text is its own.
  EXPECT_EQ(Said("HV_ClipVideo", nullptr, "a.y4m: not a clip"), "HV_ClipVideo: a.y4m: not a clip\n");
  EXPECT_EQ(Said("HV_ClipVideo", nullptr, "a.y4m: not a clip"), "");
  EXPECT_EQ(Said("HV_ClipVideo", nullptr, "b.y4m: not a clip"), "HV_ClipVideo: b.y4m: not a clip\n");
}

// The marks are bounded: beyond 64 the oldest goes, and what it marked may
// be said again; the newest ones stay.
TEST_F(SaidOnce, TheOldestMarksGoFirst) {
  for (int i = 0; i < 70; ++i) {
    const std::string key = "k" + std::to_string(i);
    EXPECT_NE(Said("P", key.c_str(), "text"), "") << i;
  }
  char said[4096] = "";
  ASSERT_TRUE(os::GetEnvironment("HV_PLUGIN_SAID", said, sizeof said));
  EXPECT_EQ(std::string(said).size(), 64u * 17 - 1) << said;
  for (int i = 6; i < 70; ++i) {
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(Said("P", key.c_str(), "text"), "") << i;
  }
  EXPECT_EQ(Said("P", "k0", "text"), "P: text\n");
}

// Whatever else the variable holds is no mark of ours and is not read past.
TEST_F(SaidOnce, AStrangeMarkerIsNoHarm) {
  const std::string junk(5000, 'x');
  ASSERT_TRUE(os::PutEnvironment(("HV_PLUGIN_SAID=" + junk).c_str()));
  EXPECT_EQ(Said("P", "k", "text"), "P: text\n");
  EXPECT_EQ(Said("P", "k", "text"), "");
}

}  // namespace
