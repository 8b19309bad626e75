// Clock backend in the browser (and under node): performance.now() for the
// millisecond counter, Date for the calendar, the page's time zone for the
// local time (emscripten's localtime_r asks the JavaScript Date).
#include <emscripten.h>
#include <emscripten/html5.h>
#include <time.h>

#include <cmath>

#include "os/clock.h"

// A real pause where the engine allows one (node's main thread may wait on
// an atomic); false on a page's main thread, which must not block.
EM_JS(int, hv_web_pause, (double ms), {
  if (typeof SharedArrayBuffer === 'undefined' || typeof Atomics === 'undefined' ||
      typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  return 1;
});

namespace os {
namespace {

uint32_t WebMilliseconds() {
  // emscripten_get_now is performance.now(): milliseconds since the page (or
  // the node process) started, never going back. Wraps like timeGetTime.
  const double now = emscripten_get_now();
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(now)));
}

int64_t WebCalendarSeconds() { return static_cast<int64_t>(std::floor(emscripten_date_now() / 1000.0)); }

bool WebLocalTime(int64_t seconds, CivilTime* out) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts;
  if (localtime_r(&t, &parts) == nullptr) return false;
  *out = CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
  return true;
}

const ClockBackend kWebClock = {"web", WebMilliseconds, WebCalendarSeconds, WebLocalTime};

}  // namespace

const ClockBackend& PlatformClock() { return kWebClock; }

// A page is never stopped as a process is: its clock is the source's.
const ClockBackend& StoppedTimeLeftOut(const ClockBackend& source) { return source; }

// A host in the browser returns to the event loop instead of sleeping; under
// node (the host program's runs) this is a real pause.
void SleepMilliseconds(uint32_t ms) {
  if (hv_web_pause(ms)) return;
  const double until = emscripten_get_now() + ms;
  while (emscripten_get_now() < until) {
  }
}

}  // namespace os
