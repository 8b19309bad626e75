// The replay as a user runs it: the host program started on a clip (with a
// module of its own where the case needs other plug-ins beside it), its
// lines, its dumps, its messages and its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mask_report.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// kaleido's command line with a system directory and registry of its own
// in `scratch`, and `env` (NAME=value ...) besides.
std::string Command(const hvtest::ScratchDir& scratch, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  std::string command = "env HV_SYSTEM_DIR=" + Quoted(scratch.File("system")) +
                        " HV_REGISTRY_FILE=" + Quoted(scratch.File("registry.reg")) +
                        " HV_DIALOGS=headless HV_CAPTURE=headless HV_MESSAGE_LOG=" + Quoted(scratch.File("boxes"));
  for (const std::string& e : env) command += " " + Quoted(e);
  command += " " + Quoted(HV_KALEIDO);
  for (const std::string& a : args) command += " " + Quoted(a);
  return command;
}

Result Kaleido(const hvtest::ScratchDir& scratch, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}) {
  const std::string out = scratch.File("stdout"), err = scratch.File("stderr");
  const int status = std::system((Command(scratch, args, env) + " >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.lines = hvtest::Lines(hvtest::ReadText(out));
  r.err = hvtest::ReadText(err);
  return r;
}

// The planes of frame k of a test clip: a bright square that moves across a
// dark room, so that the saver sees motion.
std::vector<uint8_t> Planes(int w, int h, int k) {
  const size_t luma = static_cast<size_t>(w) * h;
  std::vector<uint8_t> planes(luma + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool square = x >= k * 4 % w && x < k * 4 % w + w / 4 && y >= h / 3 && y < h / 3 + h / 4;
      planes[static_cast<size_t>(y) * w + x] = square ? 220 : 40;
    }
  return planes;
}

// A w x h clip at 15 frames a second with one frame for each line given.
std::vector<uint8_t> Clip(int w, int h, const std::vector<std::string>& lines) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F15:1 Ip C420jpeg\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (size_t k = 0; k < lines.size(); ++k) {
    bytes.insert(bytes.end(), lines[k].begin(), lines[k].end());
    bytes.push_back('\n');
    const auto planes = Planes(w, h, static_cast<int>(k));
    bytes.insert(bytes.end(), planes.begin(), planes.end());
  }
  return bytes;
}

// "picture hash moving x y vx vy share sound"
bool WellFormed(const std::string& line, long picture) {
  char hash[17] = "";
  long number = 0;
  unsigned long moving = 0;
  int x = 0, y = 0, share = 0;
  double vx = 0, vy = 0;
  char sound[8] = "";
  return std::sscanf(line.c_str(), "%ld %16[0-9a-f] %lu %d %d %lf %lf %d %7s", &number, hash, &moving, &x, &y, &vx, &vy,
                     &share, sound) == 9 &&
         number == picture && std::strlen(hash) == 16;
}

// A copy of the module in a directory of its own with the given plug-ins
// (file to copy, name in the plug-in directory) in its plug-in directory;
// a file to copy that is "" gives a file that is no library.
std::string ModuleWith(const hvtest::ScratchDir& scratch,
                       const std::vector<std::pair<std::string, std::string>>& plugins) {
  const fs::path directory = fs::path(scratch.path()) / "module";
  fs::create_directories(directory / "plugins");
  // The localization library is found beside the module.
  for (const fs::path module : {HV_MODULE, HV_LOCALIZATION}) fs::copy_file(module, directory / module.filename());
  for (const auto& [from, name] : plugins) {
    if (from.empty()) {
      const std::string text = "not a library\n";
      EXPECT_TRUE(hvtest::WriteBytes((directory / "plugins" / name).string(), {text.begin(), text.end()}));
    } else {
      fs::copy_file(from, directory / "plugins" / name);
    }
  }
  return (directory / fs::path(HV_MODULE).filename()).string();
}

// Every line's hash and moving pixels are those of the mask dumped for its
// picture (a PGM file): XXH3-64 of the mask's bytes, and its bytes of 255.
TEST(Replay, PrintsTheHashAndTheMovingPixelsOfTheDumpedMasks) {
  hvtest::ScratchDir scratch;
  const std::string clip = scratch.File("clip.y4m"), dump = scratch.File("dump");
  ASSERT_TRUE(hvtest::WriteBytes(clip, Clip(64, 48, std::vector<std::string>(12, "FRAME"))));
  const Result result = Kaleido(scratch, {"replay", clip, "--dump", dump});
  ASSERT_EQ(result.code, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 12u) << result.err;
  size_t moved = 0;
  for (size_t i = 0; i < result.lines.size(); ++i) {
    SCOPED_TRACE(result.lines[i]);
    ASSERT_TRUE(WellFormed(result.lines[i], static_cast<long>(i + 1)));
    unsigned long long hash = 0;
    size_t moving = 0;
    ASSERT_EQ(std::sscanf(result.lines[i].c_str(), "%*s %llx %zu", &hash, &moving), 2);
    char name[32];
    std::snprintf(name, sizeof name, "mask-%05zu.pgm", i + 1);
    const std::vector<uint8_t> pgm = hvtest::ReadBytes((fs::path(dump) / name).string());
    int w = 0, h = 0, header = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(pgm.data()), "P5\n%d %d\n255\n%n", &w, &h, &header), 2);
    ASSERT_EQ(pgm.size(), static_cast<size_t>(header) + static_cast<size_t>(w) * h);
    const uint8_t* mask = pgm.data() + header;
    EXPECT_EQ(hash, hostapp::MaskHash(mask, pgm.size() - header));
    EXPECT_EQ(moving, hostapp::CountMovingPlain(mask, pgm.size() - header));
    moved += moving;
  }
  EXPECT_GT(moved, 0u) << "the square moves";
}

// When the clip plug-in does not play the clip, the saver runs on another
// device: the replay shows none of those pictures, says that the clip was
// not played and fails.
TEST(Replay, ThatDidNotPlayItsClipSaysSoAndFails) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> plugins;
    std::vector<std::string> env;
  };
  const std::pair<std::string, std::string> null{HV_NULL_PLUGIN, "HVNullVideo.so"};
  const std::vector<Row> rows = {
      {"no clip plug-in", {null}, {}},
      {"a clip plug-in that cannot be loaded", {null, {"", "HV_ClipVideo.so"}}, {}},
      {"a clip plug-in that refuses the clip at its start",
       {null, {HV_TEST_PLUGIN, "HV_ClipVideo.so"}},
       {"HV_TEST_VIDEO=start=3"}},
      {"another plug-in that takes the camera", {null, {HV_TEST_PLUGIN, "HV_ClipVideo.so"}}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hvtest::ScratchDir scratch;
    const std::string clip = scratch.File("clip.y4m");
    ASSERT_TRUE(hvtest::WriteBytes(clip, Clip(64, 48, std::vector<std::string>(12, "FRAME"))));
    const Result result = Kaleido(scratch, {"--module", ModuleWith(scratch, r.plugins), "replay", clip}, r.env);
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_TRUE(result.lines.empty()) << result.lines.size() << " lines, the first: " << result.lines[0];
    EXPECT_NE(result.err.find("kaleido: " + clip + ": the clip was not played: the clip plug-in HV_ClipVideo"),
              std::string::npos)
        << result.err;
  }
}

// A clip cut while it is replayed stops sending pictures: the replay prints
// the pictures it had, says after how many of how many and why it ended,
// and fails.
TEST(Replay, ThatEndsShortOfItsPicturesSaysSoAndFails) {
  hvtest::ScratchDir scratch;
  const std::string clip = scratch.File("clip.y4m");
  const std::vector<uint8_t> bytes = Clip(64, 48, std::vector<std::string>(10, "FRAME"));
  ASSERT_TRUE(hvtest::WriteBytes(clip, bytes));
  const std::string err = scratch.File("stderr");
  FILE* replay = popen((Command(scratch, {"replay", clip, "--frames", "20000"}, {}) + " 2>" + Quoted(err)).c_str(),
                       "r");
  ASSERT_NE(replay, nullptr);
  // Once the first lines are out, all but the first frame is cut off.
  std::string out;
  char buffer[4096];
  if (std::fgets(buffer, sizeof buffer, replay) != nullptr) out += buffer;
  fs::resize_file(clip, bytes.size() - size_t{9} * (6 + 64 * 48 * 3 / 2));
  while (std::fgets(buffer, sizeof buffer, replay) != nullptr) out += buffer;
  const int status = pclose(replay);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<std::string> lines = hvtest::Lines(out);
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(WellFormed(lines[i], static_cast<long>(i + 1))) << lines[i];
  const std::string said = hvtest::ReadText(err);
  EXPECT_NE(said.find("kaleido: " + clip + ": the replay ended after " + std::to_string(lines.size()) +
                      " of its 20000 pictures: the clip stopped: the clip became shorter while it played\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("kaleido: replay: " + std::to_string(lines.size()) + " pictures in"), std::string::npos) << said;
}

// A clip counted from its length whose frame line in the middle turns out
// damaged: the replay shows the frames before it, as one playing of the
// clip gives them, and says where the clip ended.
TEST(Replay, OfAClipWithADamagedFrameShowsTheFramesBeforeIt) {
  hvtest::ScratchDir scratch;
  const std::string clip = scratch.File("clip.y4m");
  std::vector<std::string> lines(8, "FRAME");
  lines[3] = "FRAMX";
  ASSERT_TRUE(hvtest::WriteBytes(clip, Clip(64, 48, lines)));
  const Result result = Kaleido(scratch, {"replay", clip});
  EXPECT_EQ(result.code, 0) << result.err;
  ASSERT_EQ(result.lines.size(), 3u) << result.err;
  for (size_t i = 0; i < result.lines.size(); ++i) EXPECT_TRUE(WellFormed(result.lines[i], static_cast<long>(i + 1)));
  EXPECT_NE(result.err.find("kaleido: " + clip + ": frame 4 of the clip cannot be read as a frame"), std::string::npos)
      << result.err;
}

}  // namespace
