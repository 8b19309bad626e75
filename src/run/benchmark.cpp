/*
 * Counts pictures against the millisecond clock and turns the count into frames per second.
 * SetKind clears the state and selects the measurement, CountFrame advances it once per picture,
 * and GetFPS and FormatFPS read what it left. kNoResult marks a measurement without a result yet,
 * and a zero start time marks a clock that is not running.
 */
#include "run/benchmark.h"

#include "os/clock.h"
#include "os/environment.h"
#include "settings/text.h"

void CBenchmark::SetKind(int32_t newKind) {
  kind = newKind;
  startTime = 0;
  frameCount = 0;
  fps = kNoResult;
  if (kind != kNone) return;
  char value[64];
  if (!os::GetEnvironment("HVBenchmarkType", value, sizeof value)) return;
  if (SameIgnoringCase(value, "100Frames")) {
    kind = k100Frames;
  } else if (SameIgnoringCase(value, "1SecondMoving")) {
    kind = k1SecondMoving;
  }
}

bool CBenchmark::StartWindow(uint32_t now) {
  if (startTime != 0) return false;
  frameCount = 0;
  startTime = now;
  fps = kNoResult;
  return true;
}

void CBenchmark::CountFrame() {
  switch (kind) {
    case k100Frames: {
      if (fps != kNoResult) return;
      const uint32_t now = os::Milliseconds();
      if (startTime == 0) {
        // The 21st picture starts the clock; the 20 before it are not timed.
        if (frameCount == 20) {
          startTime = now;
          frameCount = 0;
        } else {
          ++frameCount;
        }
      } else if (frameCount == 100) {
        // Rounded to the nearest whole rate: 3500 ms gives 28.57, whose fraction adds 1, making
        // 29.
        const double x = 100000.0 / static_cast<double>(now - startTime);
        const double whole = static_cast<double>(static_cast<uint32_t>(x));
        fps = static_cast<uint16_t>(static_cast<uint32_t>(x) + (x - whole >= 0.5 ? 1u : 0u));
        startTime = os::Milliseconds();
        frameCount = 0;
      } else {
        ++frameCount;
      }
      return;
    }
    case k1SecondMoving: {
      const uint32_t now = os::Milliseconds();
      if (StartWindow(now)) return;
      ++frameCount;
      // Differences are taken modulo 2^32, so the windows keep going when
      // the clock wraps.
      if (now - startTime > 1000u) {
        // The window moves on by exactly 1000 ms, not to now, so lateness does not add up: one
        // started at 5000 and closed at 6010 is followed by one starting at 6000.
        startTime += 1000u;
        fps = frameCount;
        frameCount = 0;
      }
      return;
    }
    case kFiveSeconds: {
      const uint32_t now = os::Milliseconds();
      if (StartWindow(now)) return;
      if (fps != kNoResult) return;
      ++frameCount;
      if (now - startTime > 5000u) fps = static_cast<uint16_t>(frameCount / 5);
      return;
    }
    default:
      return;
  }
}

int CBenchmark::GetFPS(unsigned short* out) const {
  if (fps == kNoResult) {
    *out = 0;
    return 0;
  }
  *out = fps;
  return 1;
}

int CBenchmark::FormatFPS(char* text, unsigned size) const {
  unsigned short value;
  const int result = GetFPS(&value);
  if (size == 0) return result;
  char digits[6];
  int at = sizeof digits;
  // Digits come out last first, so they fill the buffer from its end; the do loop still yields "0"
  // when there is no result.
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  unsigned n = 0;
  for (; at < static_cast<int>(sizeof digits) && n + 1 < size; ++at) text[n++] = digits[at];
  text[n] = '\0';
  return result;
}
