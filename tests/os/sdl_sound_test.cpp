// Sound through SDL's audio, as the saver's clicks go: into SDL's disk
// audio driver's file (SDL_DISKAUDIOFILE in a scratch directory), a new
// click in place of the one still queued, and silence without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/libraries.h"
#include "os/resources.h"
#include "os/sdl/sdl_sound.h"
#include "support/test_support.h"
#include "support/wave_samples.h"

namespace {

class SdlSound : public testing::Test {
 protected:
  void SetUp() override {
    library = os::LoadLibraryByPath(HV_MODULE_FILE);
    ASSERT_NE(library, nullptr);
    void* entry = os::FindSymbol(library, "GetAppAPI");
    ASSERT_NE(entry, nullptr);
    module = os::ModuleOf(entry);
    os::sdl::CloseSound();  // SDL reads its audio driver's settings when its audio starts
  }
  void TearDown() override {
    os::sdl::CloseSound();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    os::FreeLibrary(library);
  }
  std::vector<uint8_t> Click(uint32_t id) const {
    os::ResourceBytes wave{};
    if (!os::FindModuleResource(module, os::ResourceType::Wave, id, &wave)) return {};
    return hvtest::WaveSamples(wave.data, wave.size);
  }
  // Until the device has taken everything queued (or ten seconds pass).
  static bool Drained() {
    const uint32_t start = os::Milliseconds();
    while (os::sdl::QueuedBytes() > 0) {
      if (os::Milliseconds() - start > 10000) return false;
      os::SleepMilliseconds(5);
    }
    return true;
  }

  os::LibraryHandle library = nullptr;
  HINSTANCE module = nullptr;
  hvtest::ScratchDir dir;
};

TEST_F(SdlSound, AClickReachesTheDeviceSampleForSample) {
  const std::string file = dir.File("audio.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  const std::vector<uint8_t> click = Click(107);
  ASSERT_EQ(click.size(), 594u);
  ASSERT_TRUE(os::sdl::PlayWave(module, 107));
  ASSERT_TRUE(Drained());
  os::sdl::CloseSound();  // the last buffer goes out, the file is closed
  const std::vector<uint8_t> heard = hvtest::ReadBytes(file);
  EXPECT_EQ(hvtest::Occurrences(heard, click), 1u) << heard.size() << " bytes written";
  // After it, the silence of unsigned 8-bit samples to the end.
  const auto at = std::search(heard.begin(), heard.end(), click.begin(), click.end());
  ASSERT_NE(at, heard.end());
  EXPECT_EQ(std::count(at + static_cast<std::ptrdiff_t>(click.size()), heard.end(), uint8_t{0x80}),
            heard.end() - at - static_cast<std::ptrdiff_t>(click.size()));
}

TEST_F(SdlSound, ANewClickTakesThePlaceOfTheOneStillQueued) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", dir.File("audio.raw").c_str(), 1);
  const size_t oneClick = Click(101).size();
  ASSERT_TRUE(os::sdl::PlayWave(module, 107));
  ASSERT_TRUE(os::sdl::PlayWave(module, 101));
  // Queued one after the other, there would be more than one click's worth.
  EXPECT_LE(os::sdl::QueuedBytes(), oneClick);
  ASSERT_TRUE(Drained());
  os::sdl::CloseSound();
  const std::vector<uint8_t> heard = hvtest::ReadBytes(dir.File("audio.raw"));
  EXPECT_EQ(hvtest::Occurrences(heard, Click(101)), 1u) << "the new click whole";
  EXPECT_EQ(hvtest::Occurrences(heard, Click(107)), 0u) << "the old one cut short";
}

TEST_F(SdlSound, WithoutADeviceNothingIsHeardAndNothingWaits) {
  for (const char* driver : {"dummy", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    os::sdl::CloseSound();
    setenv("SDL_AUDIODRIVER", driver, 1);
    const bool device = std::string(driver) == "dummy";  // SDL's own device that plays nowhere
    EXPECT_EQ(os::sdl::PlayWave(module, 107), device);
    EXPECT_EQ(os::sdl::PlayWave(module, 101), device) << "and no second try at a device";
  }
}

TEST_F(SdlSound, WhatIsNoWaveIsNotPlayed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(os::sdl::PlayWave(module, 4242)) << "no such resource";
  EXPECT_FALSE(os::sdl::PlayWave(nullptr, 107)) << "no module";
  EXPECT_TRUE(os::sdl::PlayWave(module, 107));
}

}  // namespace
