// A run's start with each allocation that may fail failing in turn (every
// operator new that takes std::nothrow: the scene, the display, its
// device, the sprites' sheets, every element): the start either succeeds
// (a sprite that could not be loaded is only never drawn) or fails with
// the display closed and the desktop back, and nothing built is left
// behind (the sanitizer build's leak check sees to that at the exit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "app/saver_app.h"
#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "os/headless/headless_display.h"
#include "os/libraries.h"

namespace {
long gNothrowNews = 0;
long gFailAt = 0;  // the nothrow allocation that fails (1 = the first); 0: none
}  // namespace

// operator new takes its memory from malloc, so delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (++gNothrowNews == gFailAt) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using os::headless::HeadlessDisplay;

TEST(SceneAllocation, EveryFailureLeavesNothingBehind) {
  os::PutEnvironment("HVDoNotShowInitLogo=TRUE");
  os::PutEnvironment("HVDoNotShowTermLogo=TRUE");
  int failedStarts = 0;
  for (long failAt = 1;; ++failAt) {
    HeadlessDisplay::Reset();
    CPendingError::Instance().Set(CPendingError::kNone, 0);
    CSaverApp saver;
    saver.instance = os::ThisModule();  // this program carries the module's bitmaps
    gNothrowNews = 0;
    gFailAt = failAt;
    const int started = saver.Initialize();
    gFailAt = 0;
    const bool failed = gNothrowNews >= failAt;
    if (started != 0) {
      EXPECT_NE(saver.scene, nullptr) << failAt;
      saver.Terminate();
    } else {
      ++failedStarts;
      EXPECT_TRUE(failed) << "only a failed allocation stops this start";
      EXPECT_EQ(saver.scene, nullptr) << failAt;
    }
    EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u) << failAt;
    EXPECT_FALSE(HeadlessDisplay::GetStatus().exclusive) << failAt;
    if (!failed) break;  // a start with every allocation granted: all were tried
    ASSERT_LT(failAt, 10000) << "the start never stopped allocating";
  }
  EXPECT_GT(failedStarts, 8) << "the scene, the display and the elements each stop the start";
  os::PutEnvironment("HVDoNotShowInitLogo=");
  os::PutEnvironment("HVDoNotShowTermLogo=");
  HeadlessDisplay::Reset();
}

}  // namespace
