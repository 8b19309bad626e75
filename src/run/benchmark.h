// The frame-rate measurement: the display counts every picture it composes
// here and shows the result as "FPS nn"; the host starts a five-second run
// and reads the result; the video setup preview keeps a private one-second one.
#pragma once

#include <cstdint>

class CBenchmark {
 public:
  enum Kind : int32_t {
    kNone = 0,           // nothing is measured
    k100Frames = 1,      // "100Frames": 20 warm-up pictures, then 100 timed; final
    k1SecondMoving = 2,  // "1SecondMoving": pictures per one-second window, renewed
    kFiveSeconds = 3,    // set by AppDoBenchmark: pictures of the first five seconds / 5; final
  };
  static constexpr uint16_t kNoResult = 0xFFFF;

  CBenchmark() = default;

  // Sets the kind and discards any result. With 0 the environment variable
  // "HVBenchmarkType" picks the kind ("100Frames" or "1SecondMoving",
  // ignoring case; anything else, or no variable, leaves 0).
  void SetKind(int32_t newKind);
  // Once per picture.
  void CountFrame();
  // Writes the result (0 when there is none) and returns 1 when there is one.
  int GetFPS(unsigned short* out) const;
  // The GetFPS value as decimal digits, cut to size - 1 characters and
  // terminated; returns what GetFPS returned.
  int FormatFPS(char* text, unsigned size) const;
  // Frames per second to ask of the camera: 15 for "100Frames", else 30.
  int GetCaptureRate() const { return kind == k100Frames ? 15 : 30; }

  int32_t GetKind() const { return kind; }

 private:
  // The first call of a timed window only starts it (true).
  bool StartWindow(uint32_t now);

  int32_t kind = kNone;
  uint32_t startTime = 0;  // 0: not started
  uint16_t frameCount = 0;
  uint16_t fps = kNoResult;
};
