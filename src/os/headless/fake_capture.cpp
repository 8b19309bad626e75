/*
 * Answers driver description queries from a fixed table instead of real hardware. Install swaps
 * the backend in and keeps the earlier one for Uninstall to put back; tests then fill the table
 * through Set. If nothing filled it first, the first query reads the list from the environment,
 * and gFilled keeps that from happening again or overwriting what a test set.
 */
#include "os/headless/fake_capture.h"

#include <cstring>

#include "os/environment.h"

namespace os::headless {
namespace {

struct Driver {
  bool known;
  char name[256];
  char version[128];
};

Driver gDrivers[kMaxCaptureDriverIndex + 1] = {};
bool gFilled = false;  // set by a test, or taken from the environment once
const CaptureBackend* gPrevious = nullptr;
bool gInstalled = false;

// Cuts the text to fit and ends it with a null byte; size must be at least 1, since size - 1 would
// wrap at 0.
void Copy(char* out, std::size_t size, const char* text, std::size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void FillFromEnvironment() {
  // Set before the lookup, so an absent variable is not asked for again.
  gFilled = true;
  char list[2048];
  if (!GetEnvironment("HV_CAPTURE_DRIVERS", list, sizeof list)) return;
  unsigned index = 0;
  const char* p = list;
  while (index <= kMaxCaptureDriverIndex) {
    const char* end = std::strchr(p, ';');
    const std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (length > 0) {
      // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the search ends with the entry, not the string
      const char* bar = static_cast<const char*>(std::memchr(p, '|', length));
      Driver& d = gDrivers[index];
      d.known = true;
      Copy(d.name, sizeof d.name, p, bar ? static_cast<std::size_t>(bar - p) : length);
      if (bar) {
        // For "Cam C|1.0" length is 9 and bar sits at 5, so 9 - 6 = 3 characters of version
        // follow.
        Copy(d.version, sizeof d.version, bar + 1, length - static_cast<std::size_t>(bar + 1 - p));
      } else {
        d.version[0] = '\0';
      }
    }
    // An empty entry still uses up its index.
    ++index;
    if (!end) break;
    p = end + 1;
  }
}

bool FakeDescription(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize) {
  if (!gFilled) FillFromEnvironment();
  if (index > kMaxCaptureDriverIndex || !gDrivers[index].known) return false;
  Copy(name, nameSize, gDrivers[index].name, std::strlen(gDrivers[index].name));
  Copy(version, versionSize, gDrivers[index].version, std::strlen(gDrivers[index].version));
  return true;
}

const CaptureBackend kFakeCapture = {"headless", FakeDescription};

}  // namespace

void FakeCaptureDrivers::Install() {
  Clear();
  // A second Install would otherwise save the fake itself as the backend to restore.
  if (gInstalled) return;
  gPrevious = SetCaptureBackend(&kFakeCapture);
  gInstalled = true;
}

void FakeCaptureDrivers::Uninstall() {
  if (!gInstalled) return;
  SetCaptureBackend(gPrevious);
  gPrevious = nullptr;
  gInstalled = false;
}

void FakeCaptureDrivers::Set(unsigned index, const char* name, const char* version) {
  gFilled = true;
  if (index > kMaxCaptureDriverIndex) return;
  Driver& d = gDrivers[index];
  d.known = true;
  Copy(d.name, sizeof d.name, name ? name : "", name ? std::strlen(name) : 0);
  Copy(d.version, sizeof d.version, version ? version : "", version ? std::strlen(version) : 0);
}

void FakeCaptureDrivers::Remove(unsigned index) {
  if (index <= kMaxCaptureDriverIndex) gDrivers[index].known = false;
}

void FakeCaptureDrivers::Clear() {
  gFilled = true;
  for (Driver& d : gDrivers) d = Driver{};
}

const CaptureBackend& FakeCaptureDrivers::Backend() { return kFakeCapture; }

}  // namespace os::headless
