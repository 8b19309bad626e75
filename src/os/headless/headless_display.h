// The headless display: a desktop whose format, colour count and mode list
// a test sets, and a flipping pair of two memory buffers. Flips complete
// after a set number of status polls; locks, flips, mode switches and the
// other steps fail on request; the visible buffer can be read and saved as a
// PNG file so that a person can look at what was shown.
//
// Deterministic: the same calls give the same pictures. There is one
// display per process copy of this layer; every display object made by
// createDevice works on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/display.h"

namespace os::headless {

class HeadlessDisplay {
 public:
  enum Operation : int {
    kCreateDevice,
    kGetDisplayMode,
    kEnumModes,
    kSetCooperativeLevel,
    kSetDisplayMode,
    kCreateFlippingPair,
    kGetPrimaryFormat,
    kLock,
    kUnlock,
    kFlip,
    kFlipStatus,
    kOperationCount
  };
  static constexpr std::size_t kMaxModes = 64;
  static constexpr std::size_t kGuardBytes = 64;  // checked margin before and after each buffer

  // What the display has been asked, since Reset.
  struct Status {
    uint32_t devicesCreated, devicesAlive;
    uint32_t modeSwitches, modeRestores;
    bool exclusive;             // some display object holds exclusive full-screen mode
    HWND cooperativeWindow;     // the window given with it
    uint32_t width, height;     // the current mode
    DisplayPixelFormat format;  // its pixel format
    bool pairExists;
    bool locked;
    uint32_t locks, unlocks, flips, statusPolls;
    uint32_t pendingPolls;  // status polls left before the last flip is done
  };

  // The defaults: a 640 x 480 desktop in 16-bit 5-6-5 with more than 256
  // colours; the modes of DefaultModes; flips done at once; no failures; a
  // pitch 32 bytes longer than a row; no flip observer.
  static void Reset();

  static void SetDesktop(uint32_t width, uint32_t height, const DisplayPixelFormat& format);
  static void SetDesktopColours(int colours);                             // NUMCOLORS: 16, 256, or -1 for more
  static void SetModes(const DisplayModeInfo* modes, std::size_t count);  // up to kMaxModes
  // 640x480, 800x600, 1024x768 in 16-bit 5-6-5; 640x480, 800x600 in 32 bits; 640x480 in 24 bits.
  static std::vector<DisplayModeInfo> DefaultModes();
  // GetFlipStatus answers "still drawing" this many times after every flip.
  static void SetFlipPolls(uint32_t polls);
  // The next `times` calls of `operation` fail with `result`.
  static void FailNext(Operation operation, uint32_t times = 1, DisplayResult result = kDisplayGenericError);
  // The same after `skip` calls of `operation` succeeded.
  static void FailAfter(Operation operation, uint32_t skip, uint32_t times = 1,
                        DisplayResult result = kDisplayGenericError);
  // Extra bytes at the end of every buffer row.
  static void SetPitchPadding(uint32_t bytes);
  // A mode switch sends the cooperative window a deactivation and an
  // activation, as switching a real screen does (on by default).
  static void SetModeSwitchSendsActivation(bool send);
  // Called after every successful flip (the new picture is visible).
  static void SetFlipObserver(void (*observer)(void* context), void* context);

  static const Status& GetStatus();

  // The flipping pair's buffers (null when there is none). The back buffer
  // is the one the next lock hands out.
  static const uint8_t* VisibleBuffer();
  static uint8_t* BackBuffer();
  static int32_t Pitch();
  static uint32_t BytesPerPixel();
  // Both buffers' margins are untouched.
  static bool GuardsIntact();
  // The visible buffer as 8-bit red, green, blue, rows top to bottom (5- and
  // 6-bit channels widened by repeating their top bits). False without a pair.
  static bool VisibleRgb(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);
  // Saves VisibleRgb as a PNG file (written to a temporary name, then
  // renamed). False without a pair or when the file cannot be written.
  static bool SaveVisiblePng(const char* path);

  // Pixel formats and modes, for tests.
  static DisplayPixelFormat Format555();
  static DisplayPixelFormat Format565();
  static DisplayPixelFormat FormatRGB24();
  static DisplayPixelFormat FormatRGB32();
  static DisplayPixelFormat FormatPalette8();
  static DisplayModeInfo Mode(uint32_t width, uint32_t height, const DisplayPixelFormat& format);
};

}  // namespace os::headless
