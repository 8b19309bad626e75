// The video source and the plug-in search behind it, with the real null and
// clip plug-ins and a test plug-in copied into the shared plug-in directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/wake.h"
#include "support/test_elements.h"
#include "support/test_support.h"
#include "video/video_device_search.h"
#include "video/video_source.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

// The plug-ins this program loads say into its record when their next frame
// is due, as into a host's.
HV_DEFINE_HOST_WAKE()

namespace {

using os::headless::FakeClock;

std::string ProgramDirectory() {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProgramDirectory)), self, sizeof self);
  std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1);
}

std::string SystemDirectory() {
  char dir[1024];
  os::SystemDirectory(dir, sizeof dir);
  return dir;
}

std::string InSystemDirectory(const std::string& name) {
#if defined(_WIN32)
  return SystemDirectory() + "\\" + name;
#else
  return SystemDirectory() + "/" + name;
#endif
}

std::string Plugin(const std::string& base) { return base + PluginFileEnding(); }

// The entries of the error log that are not empty, carriage returns dropped.
std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (const auto& line : hvtest::Lines(hvtest::ReadText(hvtest::LogPath())))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// A 320 x 240 clip of two frames.
std::vector<uint8_t> Clip() {
  const std::string header = "YUV4MPEG2 W320 H240 F30:1 Ip C420jpeg\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint8_t luma : {60, 200}) {
    const char frame[] = "FRAME\n";
    bytes.insert(bytes.end(), frame, frame + 6);
    bytes.insert(bytes.end(), size_t{320} * 240, luma);
    bytes.insert(bytes.end(), size_t{2} * 160 * 120, 128);
  }
  return bytes;
}

class VideoSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Install();
    FakeClock::SetMilliseconds(10000);
    FakeClock::SetCalendarSeconds(1797500000);
    CPendingError::Instance().Set(2, 0);
    os::PutEnvironment(("HV_TEST_VIDEO_LOG=" + log).c_str());
    hvtest::RemoveLog();
    source.Link(&sink);
  }
  void TearDown() override {
    source.Close();
    for (const auto& path : installed) hvtest::RemovePlugin(path);
    os::PutEnvironment("HV_TEST_VIDEO=");
    os::PutEnvironment("HV_TEST_VIDEO_LOG=");
    os::PutEnvironment("HV_CLIP_FILE=");
    FakeClock::Uninstall();
    hvtest::RemoveLog();
  }
  // Puts the test plug-in into the shared plug-in directory under `name`.
  std::string Install(const std::string& name) { return InstallAt(hvtest::SharedPluginPath(name)); }
  std::string InstallAt(const std::string& to) {
    std::filesystem::copy_file(ProgramDirectory() + HV_TEST_PLUGIN, to,
                               std::filesystem::copy_options::overwrite_existing);
    installed.push_back(to);
    return to;
  }
  void Uninstall(const std::string& path) { hvtest::RemovePlugin(path); }
  void Steer(const std::string& steering) { ASSERT_TRUE(os::PutEnvironment(("HV_TEST_VIDEO=" + steering).c_str())); }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::string text = hvtest::ReadText(log), line;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        calls.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    std::filesystem::remove(log);
    return calls;
  }
  // One scheduler step of the source alone.
  bool Step() {
    if (!source.HasWork()) return false;
    source.Run();
    return true;
  }

  hvtest::ScratchDir scratch;
  std::string log = scratch.File("calls.txt");
  std::vector<std::string> installed;
  VideoSettings settings;
  CVideoSource source{30, nullptr, &settings, Resolution{320, 240}, PF_RGB24};
  hvtest::TestSink sink;
};

TEST_F(VideoSourceTest, WithoutACameraTheNullDeviceStandsIn) {
  ASSERT_EQ(source.Start(), 1);
  EXPECT_EQ(source.HasCamera(), 0);
  EXPECT_EQ(source.GetDriver().nullDevice, 1);
  EXPECT_EQ(source.GetDriver().opened, 1);
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
}

// A camera that appears while the null device runs takes over at the first
// search more than five seconds after the last.
TEST_F(VideoSourceTest, TheRenewalTakesUpACamera) {
  ASSERT_EQ(source.Start(), 1);
  ASSERT_EQ(source.HasCamera(), 0);
  const std::string clip = scratch.File("clip.y4m");
  ASSERT_TRUE(hvtest::WriteBytes(clip, Clip()));
  ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + clip).c_str()));

  FakeClock::AdvanceCalendarSeconds(5);
  FakeClock::AdvanceMilliseconds(5000);
  Step();
  EXPECT_EQ(source.HasCamera(), 0) << "not within five seconds";
  FakeClock::AdvanceCalendarSeconds(1);
  FakeClock::AdvanceMilliseconds(1000);
  Step();
  EXPECT_EQ(source.HasCamera(), 1);
  ASSERT_NE(source.GetPreviousDriver(), nullptr);
  EXPECT_EQ(source.GetPreviousDriver()->nullDevice, 1);
  EXPECT_EQ(source.GetPreviousDriver()->opened, 1);  // kept open until Close
  // The clip's picture now: luma 60 reads as 51 in every channel.
  const int before = sink.frames;
  FakeClock::AdvanceMilliseconds(100);
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, before + 1);
  source.Close();
  EXPECT_EQ(source.GetPreviousDriver(), nullptr);
  EXPECT_EQ(source.GetDriver().opened, 0);
  source.Close();  // twice: nothing
}

TEST_F(VideoSourceTest, ACameraPlugInIsTakenFirstAndReleasedAtClose) {
  Install(std::string("HV_TestVideo") + PluginFileEnding());
  ASSERT_EQ(source.Start(), 1);
  EXPECT_EQ(source.HasCamera(), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Probe", "Open", "Start"}));
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  source.Close();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetFrame", "Stop", "Close"}));
}

TEST_F(VideoSourceTest, TheCameraIsReleasedBeforeTheNullDevice) {
  Install(std::string("hv_testvideo") + PluginFileEnding());
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=probe=0"));
  ASSERT_EQ(source.Start(), 1);
  ASSERT_EQ(source.HasCamera(), 0);
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=probe=1"));
  FakeClock::AdvanceCalendarSeconds(6);
  Step();
  ASSERT_EQ(source.HasCamera(), 1);
  Calls();
  source.Close();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Stop", "Close"}));
  EXPECT_EQ(source.GetPreviousDriver(), nullptr);
}

TEST_F(VideoSourceTest, DeviceResultsBecomeThePendingError) {
  Install(std::string("HV_TestVideo") + PluginFileEnding());
  ASSERT_EQ(source.Start(), 1);
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=frame=3"));
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 0);  // no frame forwarded
  EXPECT_EQ(CPendingError::Instance().GetCode(), 7);
  EXPECT_EQ(CPendingError::Instance().GetDetail(), 3);
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=frame=0"));
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
  EXPECT_EQ(CPendingError::Instance().GetDetail(), 0);
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=readyResult=5"));
  EXPECT_FALSE(Step());
  EXPECT_EQ(CPendingError::Instance().GetCode(), 9);
}

// While no frame is ready the host hears when to ask again (os/wake.h): the
// device's own word where it has one (the null device by the rate asked
// for, a clip by its own rate), else a millisecond on; after a device
// error, a frame's time at the rate asked for.
TEST_F(VideoSourceTest, TheHostHearsWhenToAskForTheNextFrame) {
  uint32_t due = 0;
  const auto said = [&due] { return os::TakeWorkDue(&due) ? static_cast<int64_t>(due) : -1; };
  const auto check = [&](CVideoSource* from, int64_t expected, const char* what) {
    said();
    FakeClock::AdvanceMilliseconds(10);
    EXPECT_EQ(from->HasWork(), 0) << what;
    EXPECT_EQ(said(), expected) << what;
  };
  {
    CVideoSource nullDevice{30, nullptr, &settings, Resolution{320, 240}, PF_RGB24};
    nullDevice.Link(&sink);
    ASSERT_EQ(nullDevice.Start(), 1);
    ASSERT_EQ(nullDevice.HasCamera(), 0);
    ASSERT_NE(nullDevice.HasWork(), 0);
    nullDevice.Run();
    check(&nullDevice, 23, "the null device: 33 ms a frame");
    nullDevice.Close();
  }
  {
    const std::string clip = scratch.File("clip15.y4m");
    std::vector<uint8_t> bytes = Clip();
    bytes[std::string("YUV4MPEG2 W320 H240 F").size()] = '6';  // F60:1, 30 frames asked for
    ASSERT_TRUE(hvtest::WriteBytes(clip, bytes));
    ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + clip).c_str()));
    CVideoSource clipDevice{30, nullptr, &settings, Resolution{320, 240}, PF_RGB24};
    clipDevice.Link(&sink);
    ASSERT_EQ(clipDevice.Start(), 1);
    ASSERT_EQ(clipDevice.HasCamera(), 1);
    ASSERT_NE(clipDevice.HasWork(), 0);
    clipDevice.Run();
    check(&clipDevice, 6, "a clip of 60 frames a second: 16 ms a frame");
    clipDevice.Close();
    os::PutEnvironment("HV_CLIP_FILE=");
  }
  Install(std::string("HV_TestVideo") + PluginFileEnding());
  ASSERT_EQ(source.Start(), 1);
  ASSERT_EQ(source.HasCamera(), 1);
  Steer("ready=0");
  check(&source, 1, "a device that says nothing");
  Steer("ready=0,readyResult=5");
  check(&source, 33, "a device error");
}

TEST_F(VideoSourceTest, OneAttemptAtALibrary) {
  struct Row {
    const char* steering;
    int result;
    int probed;
    int pendingCode;
  };
  const Row rows[] = {
      {"probe=1", 0, 1, 2},
      {"probe=0", kLibraryNotPlugin, 0, 2},
      {"version=65538", kLibraryWrongVersion, 0, 2},
      {"open=1", 1, 1, 5},
      {"start=4", 4, 1, 8},
  };
  const std::string path = Install(std::string("HV_TestVideo") + PluginFileEnding());
  for (const auto& r : rows) {
    ASSERT_TRUE(os::PutEnvironment((std::string("HV_TEST_VIDEO=") + r.steering).c_str()));
    CPendingError::Instance().Set(2, 0);
    CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
    EXPECT_EQ(TryVideoLibrary(path.c_str(), &info), r.result) << r.steering;
    EXPECT_EQ(info.probed, r.probed) << r.steering;
    EXPECT_EQ(CPendingError::Instance().GetCode(), r.pendingCode) << r.steering;
    EXPECT_EQ(info.module != nullptr, r.result == 0) << r.steering;  // freed on every failure
    if (r.result == 0) {
      info.api->Stop(info.device);
      info.api->Close(info.device);
      os::FreeLibrary(info.module);
    }
  }
  // A device that opened but did not start is closed again before its
  // library goes.
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=start=4"));
  Calls();
  CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
  TryVideoLibrary(path.c_str(), &info);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Probe", "Open", "Start", "Close"}));

  // Not a library at all; no file; a relative name.
  const std::string junk = InSystemDirectory(std::string("HV_Junk") + PluginFileEnding());
  ASSERT_TRUE(hvtest::WriteBytes(junk, std::vector<uint8_t>{'n', 'o'}));
  installed.push_back(junk);
  EXPECT_EQ(TryVideoLibrary(junk.c_str(), &info), kLibraryNotLoaded);
  EXPECT_EQ(TryVideoLibrary(InSystemDirectory("HV_Missing.so").c_str(), &info), kLibraryNotLoaded);
  EXPECT_EQ(TryVideoLibrary((std::string("HV_TestVideo") + PluginFileEnding()).c_str(), &info), kLibraryNotLoaded);
}

// A shared plug-in that takes the device and then fails does not end the
// search: the null device still stands in, and its frames clear the error.
TEST_F(VideoSourceTest, AFatalFailureOfASharedPlugInLeavesTheNullDevice) {
  Install(std::string("HV_TestVideo") + PluginFileEnding());
  ASSERT_TRUE(os::PutEnvironment("HV_TEST_VIDEO=open=1"));
  ASSERT_EQ(source.Start(), 1);
  EXPECT_EQ(source.HasCamera(), 0);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 5);
  ASSERT_TRUE(Step());
  EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
}

TEST_F(VideoSourceTest, ASourceWithoutADeviceDoesNothing) {
  EXPECT_EQ(source.HasWork(), 0);
  source.Run();
  EXPECT_EQ(sink.frames, 0);
  source.Close();
}

// A slot the saver calls that the table leaves empty: the plug-in is
// skipped as one of another version, before any of its slots is called, and
// the null device stands in.
TEST_F(VideoSourceTest, APlugInWithAnEmptySlotIsSkipped) {
  const std::string path = Install(Plugin("HV_TestVideo"));
  for (const char* slot : {"Probe", "Open", "Start", "IsFrameReady", "GetFrame", "Stop", "Close"}) {
    Steer(std::string("null=") + slot);
    Calls();
    CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
    EXPECT_EQ(TryVideoLibrary(path.c_str(), &info), kLibraryWrongVersion) << slot;
    EXPECT_EQ(info.probed, 0) << slot;
    EXPECT_EQ(info.module, nullptr) << slot;
    EXPECT_TRUE(Calls().empty()) << slot;
    EXPECT_EQ(CPendingError::Instance().GetCode(), 2) << slot;
  }
  Steer("null=Close");
  ASSERT_EQ(source.Start(), 1);
  EXPECT_EQ(source.HasCamera(), 0);
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  source.Close();
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(LogLines().empty());
}

// A plug-in that faults or aborts while it is tried: one crash line in the
// error log, the plug-in is dropped and the null device stands in; the
// searches after it leave that plug-in alone.
TEST_F(VideoSourceTest, APlugInThatFaultsWhileTriedIsLeftOut) {
  struct Row {
    const char* steering;
    const char* line;  // how the crash line begins ("@" for the address the plug-in noted)
  };
  const Row rows[] = {
      {"fault=Probe", "Access violation exception at address @"},
      {"fault=Open", "Access violation exception at address @"},
      {"fault=Start", "Access violation exception at address @"},
      {"abort=Probe", "Code 1073741845 exception at address 0x"},
      {"garbage=slots", "Access violation exception at address 0x10 at time "},
      {"garbage=table", "Access violation exception at address 0x"},
  };
  int n = 0;
  for (const auto& r : rows) {
    // A file of its own for every row: a library that faulted stays loaded.
    const std::string path = Install(Plugin("HV_Broken" + std::to_string(n++)));
    Steer(r.steering);
    Calls();
    hvtest::RemoveLog();
    CPendingError::Instance().Set(2, 0);
    hvtest::TestSink out;
    CVideoSource broken{30, nullptr, &settings, Resolution{320, 240}, PF_RGB24};
    broken.Link(&out);
    ASSERT_EQ(broken.Start(), 1) << r.steering;
    EXPECT_EQ(broken.HasCamera(), 0) << r.steering;
    EXPECT_EQ(broken.GetDriver().nullDevice, 1) << r.steering;
    EXPECT_EQ(CPendingError::Instance().GetCode(), 2) << r.steering;
    std::string expected = r.line;
    for (const auto& call : Calls())
      if (StartsWith(call, "Fault ")) expected.replace(expected.find('@'), 1, call.substr(6) + " at time ");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u) << r.steering;
    EXPECT_TRUE(StartsWith(lines[0], expected)) << r.steering << ": " << lines[0] << " / " << expected;

    // The null device runs; six seconds on, the search passes the plug-in by.
    ASSERT_TRUE(broken.HasWork()) << r.steering;
    broken.Run();
    EXPECT_EQ(out.frames, 1) << r.steering;
    FakeClock::AdvanceCalendarSeconds(6);
    broken.HasWork();
    EXPECT_EQ(broken.HasCamera(), 0) << r.steering;
    EXPECT_TRUE(Calls().empty()) << r.steering;
    EXPECT_EQ(LogLines().size(), 1u) << r.steering;
    CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
    EXPECT_EQ(TryVideoLibrary(path.c_str(), &info), kLibraryFaulted) << r.steering;
    EXPECT_EQ(info.module, nullptr) << r.steering;
    broken.Close();
    Uninstall(path);
  }
}

// A camera whose Stop or Close faults when the scene closes: one crash line,
// the record is closed, and its library is never called again.
TEST_F(VideoSourceTest, AFaultWhileTheDeviceIsReleasedIsReported) {
  struct Row {
    const char* steering;
    std::vector<std::string> calls;
    const char* line;
  };
  const Row rows[] = {
      {"fault=Stop", {"Stop"}, "Access violation exception at address 0x"},
      {"fault=Close", {"Stop", "Close"}, "Access violation exception at address 0x"},
      {"abort=Close", {"Stop", "Close"}, "Code 1073741845 exception at address 0x"},
  };
  int n = 0;
  for (const auto& r : rows) {
    const std::string path = Install(Plugin("HV_Closing" + std::to_string(n++)));
    Steer(r.steering);
    hvtest::RemoveLog();
    hvtest::TestSink out;
    CVideoSource camera{30, nullptr, &settings, Resolution{320, 240}, PF_RGB24};
    camera.Link(&out);
    ASSERT_EQ(camera.Start(), 1) << r.steering;
    ASSERT_EQ(camera.HasCamera(), 1) << r.steering;
    ASSERT_TRUE(camera.HasWork());
    camera.Run();
    EXPECT_EQ(out.frames, 1) << r.steering;
    Calls();
    camera.Close();
    std::vector<std::string> calls;
    for (const auto& call : Calls())
      if (!StartsWith(call, "Fault ")) calls.push_back(call);
    EXPECT_EQ(calls, r.calls) << r.steering;
    EXPECT_EQ(camera.GetDriver().opened, 0) << r.steering;
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u) << r.steering;
    EXPECT_TRUE(StartsWith(lines[0], r.line)) << lines[0];
    camera.Close();  // nothing more
    EXPECT_TRUE(Calls().empty()) << r.steering;
    CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
    EXPECT_EQ(TryVideoLibrary(path.c_str(), &info), kLibraryFaulted) << r.steering;
    EXPECT_TRUE(Calls().empty()) << r.steering;
    Uninstall(path);
  }
}

// Frames that do not match the format block are dropped where they come in:
// the plug-in gets its frame back, and the device error stands (the
// pictures cannot be prepared for the screen: error 12, detail 8). The next
// good frame goes through and clears it.
TEST_F(VideoSourceTest, AFrameThatDoesNotMatchTheFormatIsDropped) {
  Install(Plugin("HV_TestVideo"));
  ASSERT_EQ(source.Start(), 1);
  ASSERT_EQ(source.HasCamera(), 1);
  using FrameFn = const VideoFrame*(HV_PLUGIN_CALL*)();
  const auto frameOf = reinterpret_cast<FrameFn>(os::FindSymbol(source.GetDriver().module, "HVTestVideoFrame"));
  ASSERT_NE(frameOf, nullptr);
  const std::string otherFormat = "format=" + std::to_string(PF_RGB565);
  for (const std::string& steering :
       {std::string("width=1280,height=960"), std::string("width=321"), std::string("height=239"),
        std::string("width=0,height=0"), std::string("width=-320"), otherFormat, std::string("pixels=0"),
        std::string("intensity=0")}) {
    Steer(steering);
    CPendingError::Instance().Set(2, 0);
    const int before = sink.frames;
    ASSERT_TRUE(Step()) << steering;
    EXPECT_EQ(sink.frames, before) << steering;
    EXPECT_EQ(frameOf()->refCount, 0) << steering << ": handed back";
    EXPECT_EQ(CPendingError::Instance().GetCode(), 12) << steering;
    EXPECT_EQ(CPendingError::Instance().GetDetail(), 8) << steering;
  }
  Steer("");
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(frameOf()->refCount, 0);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
  // Success without a frame is a misuse of the interface (error 13, detail 9).
  Steer("noframe=1");
  ASSERT_TRUE(Step());
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(CPendingError::Instance().GetCode(), 13);
  EXPECT_EQ(CPendingError::Instance().GetDetail(), 9);
}

#if !defined(_WIN32)
// The user's state directory holds the error log, not plug-ins: a shared
// plug-in put there is never loaded.
TEST_F(VideoSourceTest, SharedPlugInsAreNotTakenFromTheStateDirectory) {
  InstallAt(InSystemDirectory(Plugin("HV_TestVideo")));
  ASSERT_EQ(source.Start(), 1);
  EXPECT_EQ(source.HasCamera(), 0);
  EXPECT_TRUE(Calls().empty());
}

// A plug-in that someone else than root or this user could have put or
// changed in place is refused, and that is said once, on standard error
// and in the error log, with the file and the reason.
TEST_F(VideoSourceTest, APlugInOthersCanChangeIsRefused) {
  constexpr uid_t kKeep = static_cast<uid_t>(-1);
  constexpr uid_t kNobody = 65534;
  struct Row {
    const char* what;
    mode_t directoryMode, fileMode;
    uid_t directoryOwner, fileOwner;
    bool link;           // the plug-in is a link to a file in a directory open to all
    const char* reason;  // null: loaded
  };
  const Row rows[] = {
      {"a directory of its own", 0755, 0755, kKeep, kKeep, false, nullptr},
      {"a read-only file", 0700, 0500, kKeep, kKeep, false, nullptr},
      {"a directory open to all", 0777, 0755, kKeep, kKeep, false, "writable by group or others"},
      {"a directory open to all, sticky", 01777, 0755, kKeep, kKeep, false, "writable by group or others"},
      {"a directory its group may change", 0775, 0755, kKeep, kKeep, false, "writable by group or others"},
      {"a file open to all", 0755, 0777, kKeep, kKeep, false, "writable by group or others"},
      {"a file its group may change", 0755, 0775, kKeep, kKeep, false, "writable by group or others"},
      {"a file of another user", 0755, 0755, kKeep, kNobody, false, "belongs to user 65534"},
      {"a directory of another user", 0755, 0755, kNobody, kKeep, false, "belongs to user 65534"},
      {"a link into a directory open to all", 0755, 0755, kKeep, kKeep, true, "writable by group or others"},
  };
  int n = 0;
  for (const auto& r : rows) {
    if ((r.directoryOwner != kKeep || r.fileOwner != kKeep) && geteuid() != 0) {
      std::printf("skipped (needs root): %s\n", r.what);
      continue;
    }
    const std::string directory = scratch.File("place" + std::to_string(n++));
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    std::string file = directory + "/" + Plugin("HV_TestVideo");
    std::string problem = r.link ? scratch.File("open" + std::to_string(n)) : directory;
    if (r.link) {
      ASSERT_TRUE(std::filesystem::create_directory(problem));
      ASSERT_EQ(chmod(problem.c_str(), 0777), 0);
      const std::string target = problem + "/" + Plugin("HV_TestVideo");
      InstallAt(target);
      ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    } else {
      InstallAt(file);
      ASSERT_EQ(chmod(file.c_str(), r.fileMode), 0);
      if (r.fileOwner != kKeep) {
        ASSERT_EQ(chown(file.c_str(), r.fileOwner, kKeep), 0);
      }
    }
    ASSERT_EQ(chmod(directory.c_str(), r.directoryMode), 0);
    if (r.directoryOwner != kKeep) {
      ASSERT_EQ(chown(directory.c_str(), r.directoryOwner, kKeep), 0);
    }

    hvtest::RemoveLog();
    Calls();
    CVideoDriverInfo info(30, nullptr, &settings, Resolution{320, 240}, PF_RGB24);
    testing::internal::CaptureStderr();
    const int result = TryVideoLibrary(file.c_str(), &info);
    const std::string said = testing::internal::GetCapturedStderr();
    if (r.reason == nullptr) {
      EXPECT_EQ(result, 0) << r.what;
      EXPECT_EQ(said, "") << r.what;
      EXPECT_TRUE(LogLines().empty()) << r.what;
      if (result == 0) {
        info.api->Stop(info.device);
        info.api->Close(info.device);
        os::FreeLibrary(info.module);
      }
      continue;
    }
    EXPECT_EQ(result, kLibraryRefused) << r.what;
    EXPECT_EQ(info.module, nullptr) << r.what;
    EXPECT_TRUE(Calls().empty()) << r.what << ": nothing of it ran";
    EXPECT_NE(said.find(file), std::string::npos) << r.what << ": " << said;
    EXPECT_NE(said.find(r.reason), std::string::npos) << r.what << ": " << said;
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u) << r.what;  // the time, then the entry
    EXPECT_NE(lines[1].find(file), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(r.reason), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(problem), std::string::npos) << lines[1];

    // Once: the next attempt is refused without a word.
    testing::internal::CaptureStderr();
    EXPECT_EQ(TryVideoLibrary(file.c_str(), &info), kLibraryRefused) << r.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << r.what;
    EXPECT_EQ(LogLines().size(), 2u) << r.what;
    chmod(directory.c_str(), 0755);
  }
}

// The whole search with the shared plug-in directory open to all: the
// camera plug-in in it is refused and the null device stands in.
TEST_F(VideoSourceTest, TheSearchPassesARefusedPlugInBy) {
  const std::string path = Install(Plugin("HV_TestVideo"));
  const std::string directory = path.substr(0, path.rfind('/'));
  ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
  testing::internal::CaptureStderr();
  const int started = source.Start();
  const std::string said = testing::internal::GetCapturedStderr();
  chmod(directory.c_str(), 0755);
  ASSERT_EQ(started, 1);
  EXPECT_EQ(source.HasCamera(), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_NE(said.find(path), std::string::npos) << said;
}
#endif

// Where the shared plug-ins are looked for, in order and without repeats:
// on Windows the system directory; elsewhere $HV_PLUGIN_DIR when set and
// the installed plug-in directory, never the state directory; then the
// module's plug-in directory.
TEST(PluginPlaces, TheSharedPlugInDirectories) {
  char module[1024];
  ASSERT_GT(ModulePluginDirectory(module, sizeof module), 0u);
  const auto listed = [] {
    PluginDirectories dirs;
    SharedPluginDirectories(&dirs);
    return std::vector<std::string>(dirs.path, dirs.path + dirs.count);
  };
#if defined(_WIN32)
  EXPECT_EQ(listed(), (std::vector<std::string>{SystemDirectory(), module}));
#else
  char saved[1024] = "";
  os::GetEnvironment("HV_PLUGIN_DIR", saved, sizeof saved);
  const std::string installed = std::string(HV_TEST_INSTALL_PREFIX) + "/lib/halvard/plugins";
  ASSERT_TRUE(os::PutEnvironment("HV_PLUGIN_DIR=/opt/cameras"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"/opt/cameras", installed, module}));
  ASSERT_TRUE(os::PutEnvironment((std::string("HV_PLUGIN_DIR=") + module).c_str()));
  EXPECT_EQ(listed(), (std::vector<std::string>{module, installed}));
  ASSERT_TRUE(os::PutEnvironment("HV_PLUGIN_DIR="));
  EXPECT_EQ(listed(), (std::vector<std::string>{installed, module}));
  ASSERT_TRUE(os::PutEnvironment(("HV_PLUGIN_DIR=" + std::string(saved)).c_str()));
#endif
}

TEST(PluginNames, SharedPlugInsAreMatchedWithoutRegardToCase) {
  const std::string ending = PluginFileEnding();
  struct Row {
    std::string name;
    bool shared;
  };
  const Row rows[] = {
      {"HV_Clip" + ending, true},   {"hv_clip" + ending, true},      {"Hv_Clip.dll", ending == ".DLL"},
      {"HV_" + ending, false},      {"HVNullVideo" + ending, false}, {"HV_Clip" + ending + ".1", false},
      {"xHV_Clip" + ending, false}, {"HV-Clip" + ending, false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsSharedPluginName(r.name.c_str()), r.shared) << r.name;
  char dir[1024];
  ASSERT_GT(ModulePluginDirectory(dir, sizeof dir), 0u);
#if !defined(_WIN32)
  EXPECT_EQ(std::string(dir).substr(std::string(dir).size() - 8), "/plugins");
#endif
}

}  // namespace
