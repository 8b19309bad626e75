// The tests' main: on POSIX every test program gets a system directory, a
// shared plug-in directory and a registry file of its own in a scratch
// directory (the real ones in the user's home are never touched), and the
// headless screen unless HV_DISPLAY names another. Under Wine the prefix is
// fresh per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "os/clock.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#if !defined(_WIN32)
  hvtest::ScratchDir home;
  const std::string system = home.path() + "/system";
  const std::string config = home.path() + "/config";
  setenv("HV_SYSTEM_DIR", system.c_str(), 1);
  setenv("XDG_STATE_HOME", (home.path() + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("HV_REGISTRY_FILE", (config + "/registry.reg").c_str(), 1);
  // Writable by this user only, whatever the umask: the search refuses
  // plug-ins in directories that others can change.
  const std::string plugins = home.path() + "/plugins";
  mkdir(plugins.c_str(), 0755);
  chmod(plugins.c_str(), 0755);
  setenv("HV_PLUGIN_DIR", plugins.c_str(), 1);
  // Run straight from a desktop's terminal, a test program still draws
  // off screen unless told otherwise.
  setenv("HV_DISPLAY", "headless", 0);
  return RUN_ALL_TESTS();
#else
  return RUN_ALL_TESTS();
#endif
}

// Every test program lends its clock to the modules and plug-ins it loads,
// so that a fake clock installed by a test moves theirs too.
HV_DEFINE_HOST_CLOCK()
