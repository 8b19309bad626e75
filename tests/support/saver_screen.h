// What the saver showed on a real screen, judged from a screenshot against
// the module's own bitmaps and devices: the scene (title, logos, the camera
// window with the null device's picture or the clip, the object) and the
// start logo. Shared by the checks of the Windows pack under Wine and of
// the Linux desktop under Xvfb; the pictures are compared in 5-6-5, the
// form the saver draws in on a 16-bit screen and that every deeper screen
// holds exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/types.h"
#include "sprites/sprite.h"

namespace hvtest::screen {

std::string Format(const char* format, ...);
uint16_t To565(uint32_t r, uint32_t g, uint32_t b);

// A screenshot in 5-6-5.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; }
};

// Reads a binary PPM file (P6, 8 bits per sample).
bool ReadPpm(const std::string& path, Picture* picture);

// One frame of a sprite sheet: its colours in 5-6-5, -1 where it is
// transparent (with `whole`, the transparent colour counts as a colour too).
struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<int32_t> cells;
  int32_t At(uint32_t x, uint32_t y) const { return cells[y * width + x]; }
};
Frame FrameOf(CSprite& sprite, uint32_t index, bool whole = false);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Match {
  int same = 0, opaque = 0;
  bool Whole() const { return opaque > 0 && same == opaque; }
  std::string Text() const;
};

// How many of the frame's opaque pixels at (x, y) the picture shows in the
// frame's colours, leaving out those under `skip` and those off the picture.
Match Shown(const Picture& p, const Frame& f, int x, int y, const Rect& skip = {});

// Where the sheet shows: the best of every frame at every place.
struct Found {
  bool found = false;
  int x = 0, y = 0;
  uint32_t frame = 0;
  Match match;
};
Found FindObject(const Picture& p, CSprite& sheet);

// The best of the sheet's frames at one place.
Found BestFrameAt(const Picture& p, CSprite& sheet, int x, int y);

// One picture of a video-device plug-in at the given size, in 5-6-5, taken
// through its table as the saver does.
bool DevicePicture(const std::string& path, int width, int height, std::vector<uint16_t>* out);

// Calls the check with each finding, true for one that holds.
using CheckFn = void (*)(bool ok, const std::string& what);

// The modules a run used: the saver's and the localization library's
// handles, and the full paths of the null device's and the clip's plug-ins.
struct Modules {
  HINSTANCE module = nullptr, locale = nullptr;
  std::string nullDevice, clipDevice;
};

// The running scene: the object (sheet `object`) somewhere, the title, the
// bottom logo and the corner animation where the scene puts them, and the
// camera window of videoWidth x videoHeight with the null device's picture
// and the no-camera message, or with the clip.
struct Scene {
  int videoWidth = 320, videoHeight = 240;
  uint32_t object = 116;
  bool clip = false;
};
void CheckScene(const Picture& p, const Modules& modules, const Scene& scene, CheckFn check);

// The start logo: its title and footer whole, and one frame of its
// animation, in a column in the middle of the screen.
void CheckStartLogo(const Picture& p, const Modules& modules, CheckFn check);

// The saver's title is no longer on the screen.
void CheckTitleGone(const Picture& p, const Modules& modules, CheckFn check);

}  // namespace hvtest::screen
