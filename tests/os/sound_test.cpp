/*
 * Plays two sounds under a fake clock and checks that the in-memory record and the log file named
 * by HV_SOUND_LOG show them in order with their times.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/sound.h"
#include "support/test_support.h"

namespace {

TEST(Sound, RequestsAreRecordedAndLogged) {
  hvtest::ScratchDir dir;
  const std::string log = dir.File("sounds.txt");
  ASSERT_TRUE(os::PutEnvironment(("HV_SOUND_LOG=" + log).c_str()));
  // The fake clock must be in place before the first request, or the stamps 1000 and 1250 would
  // not be exact.
  os::headless::FakeClock::Install();
  os::headless::ClearPlayedSounds();
  os::headless::FakeClock::SetMilliseconds(1000);
  os::PlayWaveResource(os::ThisModule(), 107);
  os::headless::FakeClock::SetMilliseconds(1250);
  os::PlayWaveResource(os::ThisModule(), 101);
  os::headless::FakeClock::Uninstall();
  os::PutEnvironment("HV_SOUND_LOG=");

  ASSERT_EQ(os::headless::PlayedSoundCount(), 2);
  EXPECT_EQ(os::headless::PlayedSoundAt(0).id, 107u);
  EXPECT_EQ(os::headless::PlayedSoundAt(1).milliseconds, 1250u);
  EXPECT_EQ(hvtest::ReadText(log), "1000 107\n1250 101\n");
}

}  // namespace
