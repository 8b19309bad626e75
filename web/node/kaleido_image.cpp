// kaleido, the host program, built for node: its record in the image's table
// of libraries lists what it lends to the module (the exports that
// hostapp/main.cpp defines), so that the module finds them as it finds a
// native host's. Registered before any other static object is constructed.
#include "image/built_in_image.h"
#include "os/clock.h"
#include "os/display.h"
#include "clip/clip_report.h"
#include "os/picture_report.h"

extern "C" {
const os::ClockBackend* HVHostClock();
const os::ScreenBackend* HVHostScreen();
void HVHostPictureReport(const os::PictureReport* report);
void HVHostClipReport(const ClipReport* report);
}

namespace {

const os::web::BuiltInSymbol kHostSymbols[] = {
    {"HVHostClock", reinterpret_cast<void*>(&HVHostClock)},
    {"HVHostScreen", reinterpret_cast<void*>(&HVHostScreen)},
    {"HVHostPictureReport", reinterpret_cast<void*>(&HVHostPictureReport)},
    {"HVHostClipReport", reinterpret_cast<void*>(&HVHostClipReport)},
};
const os::web::BuiltInLibrary kHost = {"kaleido.js", kHostSymbols, sizeof kHostSymbols / sizeof kHostSymbols[0]};

struct Registration {
  Registration() { web::UseImage(&kHost); }
} gRegistration __attribute__((init_priority(101)));

}  // namespace
