// hack_checks: what the saver showed in windows that are not full screen,
// judged from a screenshot against the module's own bitmaps (hack_test.sh
// and xscreensaver_test.sh run it). The modules are loaded from DIR by full
// path, as the host loads them.
//
//   hack_checks scene SHOT.ppm --bin DIR --area X,Y,W,H
//       the running scene, 640x480, drawn into the window at (X, Y) of W x H
//       pixels as large as it fits with its proportions kept: black around
//       it, the title and the bottom logo where the scene puts them, scaled
//   hack_checks object SHOT.ppm --bin DIR [--sheet N]
//       prints "object X Y" where the object (sheet N, 116 the globe) shows
//   hack_checks preview SHOT.ppm --bin DIR --area X,Y,W,H
//       one of the preview's four frames stretched over the window
//   hack_checks fps SHOT.ppm --bin DIR
//       the frame rate, "FPS" and two digits of the module's glyphs, at the
//       top left of a full-screen picture; prints "fps N"
//
// Exit status 0 when every check held, 1 when one failed, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/libraries.h"
#include "support/saver_screen.h"

namespace {

using namespace hvtest::screen;

// The scene's size and the bitmaps where it puts them (as CheckScene knows them).
constexpr int kSceneWidth = 640, kSceneHeight = 480;
constexpr uint32_t kTitle = 115, kBottomLogo = 140, kPreviewSheet = 111, kRateGlyphs = 103;

int gFailures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++gFailures;
}

int Usage() {
  std::fprintf(stderr, "usage: hack_checks scene|object|preview|fps SHOT.ppm --bin DIR [--area X,Y,W,H] [--sheet N]\n");
  return 2;
}

// Where a picture of width x height goes in an output of outputWidth x
// outputHeight: as large as fits with its proportions kept, in the middle.
Rect Letterbox(int outputWidth, int outputHeight, int width, int height) {
  int64_t w = outputWidth, h = outputHeight;
  if (static_cast<int64_t>(outputWidth) * height <= static_cast<int64_t>(outputHeight) * width) {
    h = static_cast<int64_t>(height) * outputWidth / width;
  } else {
    w = static_cast<int64_t>(width) * outputHeight / height;
  }
  return Rect{static_cast<int>((outputWidth - w) / 2), static_cast<int>((outputHeight - h) / 2), static_cast<int>(w),
              static_cast<int>(h)};
}

// The same colour within one step of 5-6-5 in each channel: a 16-bit X
// server gives the windows SDL makes itself a DirectColor visual, whose
// colour map shows some colours a step off (black as 8, 0, 8).
bool Near(uint16_t a, uint16_t b) {
  const auto close = [](int x, int y) { return x - y <= 1 && y - x <= 1; };
  return close(a >> 11, b >> 11) && close((a >> 5) & 63, (b >> 5) & 63) && close(a & 31, b & 31);
}

// How many of the screen's pixels inside `shown` (the scaled picture) whose
// nearest source pixel is an opaque pixel of `f` at (fx, fy) of the
// picture show that pixel's colour (Near), within one source pixel (the
// scaling's rounding may take the next one).
Match ShownScaled(const Picture& p, const Rect& shown, int sourceWidth, int sourceHeight, const Frame& f, int fx,
                  int fy) {
  Match m;
  for (int oy = 0; oy < shown.h; ++oy) {
    const int sy = static_cast<int>((oy + 0.5) * sourceHeight / shown.h) - fy;
    if (sy < 0 || sy >= static_cast<int>(f.height)) continue;
    for (int ox = 0; ox < shown.w; ++ox) {
      const int sx = static_cast<int>((ox + 0.5) * sourceWidth / shown.w) - fx;
      if (sx < 0 || sx >= static_cast<int>(f.width) || f.At(sx, sy) < 0) continue;
      const int px = shown.x + ox, py = shown.y + oy;
      if (px < 0 || py < 0 || px >= static_cast<int>(p.width) || py >= static_cast<int>(p.height)) continue;
      ++m.opaque;
      bool same = false;
      for (int dy = -1; dy <= 1 && !same; ++dy) {
        for (int dx = -1; dx <= 1 && !same; ++dx) {
          const int x = sx + dx, y = sy + dy;
          // (Where the frame is transparent the picture is black around the logos.)
          if (x >= 0 && y >= 0 && x < static_cast<int>(f.width) && y < static_cast<int>(f.height))
            same = Near(p.At(px, py), f.At(x, y) >= 0 ? static_cast<uint16_t>(f.At(x, y)) : 0);
        }
      }
      m.same += same;
    }
  }
  return m;
}

bool Nearly(const Match& m) { return m.opaque > 0 && m.same * 100 >= m.opaque * 95; }

void SceneInWindow(const Picture& p, const Modules& modules, const Rect& area) {
  const Rect inside = Letterbox(area.w, area.h, kSceneWidth, kSceneHeight);
  const Rect shown{area.x + inside.x, area.y + inside.y, inside.w, inside.h};
  std::printf("window %dx%d at (%d, %d): the picture %dx%d at (%d, %d)\n", area.w, area.h, area.x, area.y, shown.w,
              shown.h, shown.x, shown.y);
  long black = 0, around = 0;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (shown.Contains(x, y) || x < 0 || y < 0 || x >= static_cast<int>(p.width) || y >= static_cast<int>(p.height))
        continue;
      ++around;
      black += Near(p.At(x, y), 0);
    }
  }
  Check(black == around, Format("black around the picture: %ld of %ld pixels", black, around));
  long lit = 0;
  for (int y = shown.y; y < shown.y + shown.h; ++y) {
    for (int x = shown.x; x < shown.x + shown.w; ++x) lit += !Near(p.At(x, y), 0);
  }
  Check(lit > 0, Format("the picture is not black: %ld pixels lit", lit));

  CSprite title, bottomLogo;
  title.Load(modules.locale, kTitle, 1, 1);
  bottomLogo.Load(modules.locale, kBottomLogo, 1, 1);
  const Frame titleFrame = FrameOf(title, 0), logoFrame = FrameOf(bottomLogo, 0);
  const int titleX = (kSceneWidth - static_cast<int>(titleFrame.width)) / 2;
  Match m = ShownScaled(p, shown, kSceneWidth, kSceneHeight, titleFrame, titleX, 20);
  Check(Nearly(m), Format("the title at (%d, 20) of the picture, scaled: %s", titleX, m.Text().c_str()));
  const int logoY = kSceneHeight - static_cast<int>(logoFrame.height) - 20;
  m = ShownScaled(p, shown, kSceneWidth, kSceneHeight, logoFrame, 10, logoY);
  Check(Nearly(m), Format("the bottom logo at (10, %d) of the picture, scaled: %s", logoY, m.Text().c_str()));
}

void Object(const Picture& p, const Modules& modules, uint32_t sheet) {
  CSprite object;
  Check(object.Load(modules.module, sheet, 4, 16), Format("the module's object sheet %u loads", sheet));
  const Found found = FindObject(p, object);
  const bool whole = found.found && found.match.same * 100 >= found.match.opaque * 90;
  Check(whole, Format("the object (sheet %u) shows, frame %u: %s", sheet, found.frame, found.match.Text().c_str()));
  if (whole) std::printf("object %d %d\n", found.x, found.y);
}

void PreviewInWindow(const Picture& p, const Modules& modules, const Rect& area) {
  CSprite sheet;
  Check(sheet.Load(modules.module, kPreviewSheet, 4, 1), "the module's preview sheet loads");
  // Stretched over the window (a pixel more each way, as the picture's rule
  // has it, which the window cuts off).
  const Rect over{area.x, area.y, area.w + 1, area.h + 1};
  Found best;
  for (uint32_t k = 0; k < sheet.GetFrameCount(); ++k) {
    const Frame f = FrameOf(sheet, k, true);
    Match m = ShownScaled(p, over, static_cast<int>(f.width), static_cast<int>(f.height), f, 0, 0);
    if (!best.found || m.same > best.match.same) best = Found{true, area.x, area.y, k, m};
  }
  Check(best.found && best.match.same * 100 >= best.match.opaque * 98,
        Format("the preview's frame %u stretched over the window %dx%d at (%d, %d): %s", best.frame, area.w, area.h,
               area.x, area.y, best.match.Text().c_str()));
}

// "FPS " and two digits at (10, 10), one glyph after the other (glyph k of
// the 10 x 4 sheet: digits 0 to 9, then the letters, 38 the blank).
void Fps(const Picture& p, const Modules& modules) {
  CSprite glyphs;
  Check(glyphs.Load(modules.module, kRateGlyphs, 10, 4), "the module's glyph sheet loads");
  const int width = static_cast<int>(glyphs.GetFrameWidth());
  const uint32_t letters[] = {10 + 'F' - 'A', 10 + 'P' - 'A', 10 + 'S' - 'A', 38};
  for (int i = 0; i < 4; ++i) {
    const Match m = Shown(p, FrameOf(glyphs, letters[i]), 10 + i * width, 10);
    Check(m.Whole(), Format("glyph %d of \"FPS \" at (%d, 10): %s", i, 10 + i * width, m.Text().c_str()));
  }
  int rate = 0;
  for (int i = 4; i < 6; ++i) {
    Found best;
    for (uint32_t digit = 0; digit < 10; ++digit) {
      const Match m = Shown(p, FrameOf(glyphs, digit), 10 + i * width, 10);
      if (m.Whole() && (!best.found || m.opaque > best.match.opaque)) best = Found{true, 0, 0, digit, m};
    }
    Check(best.found, Format("a digit at (%d, 10)", 10 + i * width));
    rate = rate * 10 + static_cast<int>(best.frame);
  }
  Check(rate > 0, Format("the frame rate shown is %d", rate));
  std::printf("fps %d\n", rate);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string bin;
  Rect area{0, 0, kSceneWidth, kSceneHeight};
  uint32_t objectSheet = 116;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (a == "--area" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &area.x, &area.y, &area.w, &area.h) != 4 || area.w <= 0 || area.h <= 0)
        return Usage();
    } else if (a == "--sheet" && i + 1 < argc) {
      objectSheet = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || bin.empty()) return Usage();
  Modules modules;
  os::LibraryHandle locale = os::LoadLibraryByPath((bin + "/libKaleidoLocalization.so").c_str());
  os::LibraryHandle module = os::LoadLibraryByPath((bin + "/libHVKRC.so").c_str());
  if (locale == nullptr || module == nullptr) {
    std::fprintf(stderr, "hack_checks: the module and the localization library do not load from %s\n", bin.c_str());
    return 1;
  }
  if (void* entry = os::FindSymbol(module, "GetAppAPI")) modules.module = os::ModuleOf(entry);
  if (void* fn = os::FindSymbol(locale, "GetLocaleDLLInstance"))
    modules.locale = reinterpret_cast<HINSTANCE (*)()>(fn)();
  if (modules.module == nullptr || modules.locale == nullptr) {
    std::fprintf(stderr, "hack_checks: the modules in %s are not the saver's\n", bin.c_str());
    return 1;
  }
  Picture p;
  if (!ReadPpm(positional[1], &p)) {
    Check(false, "the screenshot " + positional[1] + " reads as a picture");
    return 1;
  }
  const std::string& command = positional[0];
  if (command == "scene") {
    SceneInWindow(p, modules, area);
  } else if (command == "object") {
    Object(p, modules, objectSheet);
  } else if (command == "preview") {
    PreviewInWindow(p, modules, area);
  } else if (command == "fps") {
    Fps(p, modules);
  } else {
    return Usage();
  }
  return gFailures == 0 ? 0 : 1;
}
