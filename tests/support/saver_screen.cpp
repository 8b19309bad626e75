/*
 * Compares a screenshot with what the bitmaps and video plug-ins should have put on the screen.
 * ReadPpm reduces the screenshot to 5-6-5, FrameOf turns a sheet's frame into the same colours,
 * and Shown counts the pixels that agree at a given place. The scene and start logo checks work
 * out each place from the screen size and report through the callback, going on after a failure.
 * The moving object is searched for first, because its rectangle is then left out of every later
 * comparison in the scene.
 */
#include "support/saver_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/clock.h"
#include "os/libraries.h"
#include "video/video_device_api.h"

namespace hvtest::screen {
namespace {

// Bitmaps of the localization library (where the scene and the start logo put them).
constexpr uint32_t kTitle = 115, kBottomLogo = 140, kCornerAnimation = 112, kNoCameraMessage = 136;
constexpr uint32_t kStartTitle = 138, kStartAnimation = 139, kStartFooter = 125;

// Mean difference per colour channel, on a 0..255 scale, between the picture
// inside `window` and `expected` (the window's size), over the rows from
// `top` to `bottom` of the window and outside `skip`.
double MeanDifference(const Picture& p, const Rect& window, const std::vector<uint16_t>& expected, int top, int bottom,
                      const Rect& skip) {
  double sum = 0;
  long count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < window.w; ++x) {
      if (skip.Contains(window.x + x, window.y + y)) continue;
      const uint16_t a = p.At(window.x + x, window.y + y);
      const uint16_t b = expected[static_cast<size_t>(y) * window.w + x];
      // Scaling gives all three channels the same weight: one step of red or blue counts about
      // 8.2, one of green about 4.0, and black against white 255 in each.
      sum += std::abs(((a >> 11) & 31) - ((b >> 11) & 31)) * 255.0 / 31 +
             std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) * 255.0 / 63 + std::abs((a & 31) - (b & 31)) * 255.0 / 31;
      count += 3;
    }
  }
  // With every pixel skipped there is nothing to judge, and the huge result fails a "close enough"
  // test where 0 would pass it.
  return count > 0 ? sum / count : 1e9;
}

}  // namespace

// Results longer than 511 characters are cut off, since the buffer also holds the terminator.
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Drops the low bits without rounding: (255, 128, 8) becomes 31, 32, 1, that is 0xFC01. Each
// argument must be at most 255, or green and blue spill into the neighbouring channel.
uint16_t To565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

std::string Match::Text() const { return Format("%d of %d pixels", same, opaque); }

// Writes to the picture only after the header and the data length have passed, so a failed read
// leaves it as it was.
bool ReadPpm(const std::string& path, Picture* picture) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  size_t at = 0;
  // Reads one decimal header number, skipping blanks and # comments before it; false when no digit
  // follows.
  auto field = [&](long* value) {
    for (;;) {
      while (at < data.size() && (data[at] == ' ' || data[at] == '\n' || data[at] == '\r' || data[at] == '\t')) ++at;
      if (at < data.size() && data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
        continue;
      }
      break;
    }
    // The bound stops v at 999999 at most, so it cannot overflow, and a number cut short that way
    // still fails the 8192 limit below.
    long v = 0;
    const size_t start = at;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && v < 100000) v = v * 10 + (data[at++] - '0');
    *value = v;
    return at > start;
  };
  if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
  at = 2;
  long w = 0, h = 0, maxval = 0;
  if (!field(&w) || !field(&h) || !field(&maxval) || maxval != 255 || w <= 0 || h <= 0 || w > 8192 || h > 8192)
    return false;
  ++at;  // the one blank after the header
  // The 8192 limits keep 3 * count at or below 201326592, which fits even a 32-bit size_t.
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (data.size() < at + 3 * count) return false;
  picture->width = static_cast<uint32_t>(w);
  picture->height = static_cast<uint32_t>(h);
  picture->pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &data[at + 3 * i];
    picture->pixels[i] = To565(p[0], p[1], p[2]);
  }
  return true;
}

// Leaves the sprite set to this frame at (0, 0). If any of the three tables is null the result is
// an empty frame, of which Shown counts no pixels, so Whole() is false.
Frame FrameOf(CSprite& sprite, uint32_t index, bool whole) {
  Frame f;
  sprite.SetPositionAndFrame(0, 0, index);
  const uint32_t* colours = sprite.GetScreenColours(PF_RGB565);
  const uint8_t* cells = sprite.GetFrameCells();
  const uint8_t* mask = sprite.GetMask();
  if (colours == nullptr || cells == nullptr || mask == nullptr) return f;
  f.width = sprite.GetFrameWidth();
  f.height = sprite.GetFrameHeight();
  f.cells.resize(static_cast<size_t>(f.width) * f.height);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      // The rows of a frame lie a whole sheet width apart: in a sheet 40 wide, row 2 of a frame 10
      // wide starts at index 80, not 20. The mask is read with the same index.
      const size_t s = static_cast<size_t>(y) * sprite.GetSheetWidth() + x;
      f.cells[y * f.width + x] = mask[s] != 0 || whole ? static_cast<int32_t>(colours[cells[s]]) : -1;
    }
  }
  return f;
}

// Skipped and off-screen pixels lower the opaque count too, so a partly hidden frame can still be
// Whole(): with 40 of 100 pixels covered, 60 of 60 is enough. A fully hidden one gives 0 of 0,
// which is not Whole().
Match Shown(const Picture& p, const Frame& f, int x, int y, const Rect& skip) {
  Match m;
  for (uint32_t j = 0; j < f.height; ++j) {
    for (uint32_t i = 0; i < f.width; ++i) {
      const int32_t v = f.At(i, j);
      const int sx = x + static_cast<int>(i), sy = y + static_cast<int>(j);
      if (v < 0 || skip.Contains(sx, sy)) continue;
      if (sx < 0 || sy < 0 || sx >= static_cast<int>(p.width) || sy >= static_cast<int>(p.height)) continue;
      ++m.opaque;
      m.same += p.At(sx, sy) == static_cast<uint16_t>(v);
    }
  }
  return m;
}

namespace {
// Compares the shares by cross-multiplying: 90 of 100 beats 170 of 200, as 18000 > 17000. The
// 64-bit products avoid overflow, and a tie keeps the earlier find. Callers must pass a match with
// opaque pixels, since the first one is taken unseen.
bool Better(const Match& m, const Found& best) {
  return !best.found ||
         m.same * static_cast<int64_t>(best.match.opaque) > best.match.same * static_cast<int64_t>(m.opaque);
}
}  // namespace

// (A few pixels spread over the frame sort out the places first.)
Found FindObject(const Picture& p, CSprite& sheet) {
  Found best;
  const uint32_t frames = sheet.GetFrameCount();
  for (uint32_t k = 0; k < frames; ++k) {
    const Frame f = FrameOf(sheet, k);
    std::vector<std::pair<uint32_t, uint32_t>> opaque;
    for (uint32_t j = 0; j < f.height; ++j)
      for (uint32_t i = 0; i < f.width; ++i)
        if (f.At(i, j) >= 0) opaque.push_back({i, j});
    // Fewer than 16 opaque pixels could not give 16 different probes.
    if (opaque.size() < 16 || f.width > p.width || f.height > p.height) continue;
    std::vector<std::pair<uint32_t, uint32_t>> probes;
    // Evenly spaced picks from the row-by-row list: of 100 opaque pixels, numbers 0, 6, 12, 18 and
    // so on up to 93.
    for (size_t n = 0; n < 16; ++n) probes.push_back(opaque[n * opaque.size() / 16]);
    for (uint32_t y = 0; y + f.height <= p.height; ++y) {
      for (uint32_t x = 0; x + f.width <= p.width; ++x) {
        bool candidate = true;
        // One differing probe rules the place out before the full count, so a place is found only
        // if all 16 probes match exactly.
        for (const auto& [i, j] : probes) {
          if (p.At(static_cast<int>(x + i), static_cast<int>(y + j)) != static_cast<uint16_t>(f.At(i, j))) {
            candidate = false;
            break;
          }
        }
        if (!candidate) continue;
        const Match m = Shown(p, f, static_cast<int>(x), static_cast<int>(y));
        if (Better(m, best)) best = Found{true, static_cast<int>(x), static_cast<int>(y), k, m};
      }
    }
  }
  return best;
}

// Scores every frame in full without probes, as there is only one place to try. A frame with no
// pixel on the picture is passed over.
Found BestFrameAt(const Picture& p, CSprite& sheet, int x, int y) {
  Found best;
  for (uint32_t k = 0; k < sheet.GetFrameCount(); ++k) {
    const Match m = Shown(p, FrameOf(sheet, k), x, y);
    if (m.opaque > 0 && Better(m, best)) best = Found{true, x, y, k, m};
  }
  return best;
}

// Goes through the plug-in's calls in order: probe, open, start, wait for a frame, stop, close. A
// failure at any step undoes just the steps already taken, and `out` changes only when a fitting
// frame arrived.
bool DevicePicture(const std::string& path, int width, int height, std::vector<uint16_t>* out) {
  os::LibraryHandle library = os::LoadLibraryByPath(path.c_str());
  if (library == nullptr) return false;
  bool taken = false;
  auto entry = reinterpret_cast<GetHVVideoDeviceAPIFn>(os::FindSymbol(library, kVideoDeviceEntryPoint));
  VideoDeviceAPI* api = nullptr;
  uint32_t version = 0;
  if (entry != nullptr) entry(&api, &version);
  VideoFormatBlock format = {PF_RGB565, PF_RGB565, width, height, width, height, 30, 0};
  VideoDeviceHandle device = 0;
  if (api != nullptr && version == kVideoDeviceApiVersion && api->Probe(0, &format) != 0 &&
      api->Open(nullptr, 0, &device) == 0) {
    if (api->Start(device, &format) == 0) {
      // Waits up to 400 times 10 ms, about 4 seconds. An error from IsFrameReady ends the wait at
      // once.
      for (int attempt = 0; attempt < 400 && !taken; ++attempt) {
        int32_t ready = 0;
        if (api->IsFrameReady(device, &ready) != 0) break;
        VideoFrame* frame = nullptr;
        if (ready != 0 && api->GetFrame(device, &frame) == 0 && frame != nullptr) {
          if (frame->format == PF_RGB565 && frame->width == width && frame->height == height) {
            out->resize(static_cast<size_t>(width) * height);
            // Two bytes per pixel, rows taken as lying without gaps. The copy comes before the
            // hold is given up and the device stopped, so it does not depend on the device's
            // memory.
            std::memcpy(out->data(), frame->pixels, out->size() * 2);
            taken = true;
          }
          // Gives up the hold on the frame even when its format or size did not fit.
          --frame->refCount;
          break;
        }
        os::SleepMilliseconds(10);
      }
      api->Stop(device);
    }
    api->Close(device);
  }
  // Must come last, as the calls through api run code in the library.
  os::FreeLibrary(library);
  return taken;
}

void CheckScene(const Picture& p, const Modules& modules, const Scene& scene, CheckFn check) {
  const int sw = static_cast<int>(p.width), sh = static_cast<int>(p.height);
  const int vw = scene.videoWidth, vh = scene.videoHeight;
  // The division by 3 rounds down before the doubling. On a 640x480 screen a 320x240 window lands
  // at (160, 152): 240 / 3 * 2 - 8.
  const Rect video{(sw - vw) / 2, ((sh - vh) / 3) * 2 - 8, vw, vh};
  std::printf("screen %dx%d, camera window %dx%d at (%d, %d)\n", sw, sh, vw, vh, video.x, video.y);

  CSprite object;
  check(object.Load(modules.module, scene.object, 4, 16), Format("the module's object sheet %u loads", scene.object));
  const Found found = FindObject(p, object);
  // Two percent may differ: of 1000 opaque pixels 980 are enough.
  check(found.found && found.match.same * 100 >= found.match.opaque * 98,
        Format("the object (sheet %u) shows, frame %u at (%d, %d): %s", scene.object, found.frame, found.x, found.y,
               found.match.Text().c_str()));
  // Stays empty when the object was not found, and then hides nothing. Otherwise it is the frame's
  // full rectangle, so what shows through the object's transparent parts is not judged either.
  Rect covered;
  if (found.found)
    covered = {found.x, found.y, static_cast<int>(object.GetFrameWidth()), static_cast<int>(object.GetFrameHeight())};

  CSprite title, bottomLogo, corner, message;
  title.Load(modules.locale, kTitle, 1, 1);
  bottomLogo.Load(modules.locale, kBottomLogo, 1, 1);
  corner.Load(modules.locale, kCornerAnimation, 4, 4);
  message.Load(modules.locale, kNoCameraMessage, 1, 1);
  const Frame titleFrame = FrameOf(title, 0), logoFrame = FrameOf(bottomLogo, 0), cornerFrame = FrameOf(corner, 0),
              messageFrame = FrameOf(message, 0);
  const int titleX = (sw - static_cast<int>(titleFrame.width)) / 2;
  Match m = Shown(p, titleFrame, titleX, 20, covered);
  check(m.Whole(), Format("the title at (%d, 20): %s", titleX, m.Text().c_str()));
  const int logoY = sh - static_cast<int>(logoFrame.height) - 20;
  m = Shown(p, logoFrame, 10, logoY, covered);
  check(m.Whole(), Format("the bottom logo at (10, %d): %s", logoY, m.Text().c_str()));
  const int cornerX = sw - static_cast<int>(cornerFrame.width) - 10,
            cornerY = sh - static_cast<int>(cornerFrame.height) - 20;
  // Only frame 0 counts here, unlike the start animation, where any frame will do.
  m = Shown(p, cornerFrame, cornerX, cornerY, covered);
  check(m.Whole(), Format("the corner animation's first frame at (%d, %d): %s", cornerX, cornerY, m.Text().c_str()));

  const int messageX = video.x + (vw - static_cast<int>(messageFrame.width)) / 2;
  const int messageY = video.y + (vh - static_cast<int>(messageFrame.height)) / 2;
  // Both branches need this count: without a clip the message must be whole, with one it must be
  // mostly absent.
  const Match shownMessage = Shown(p, messageFrame, messageX, messageY, covered);
  std::vector<uint16_t> still;
  const bool haveStill = DevicePicture(modules.nullDevice, vw, vh, &still);
  check(haveStill, "the null device hands out its picture");
  if (!scene.clip) {
    check(shownMessage.Whole(),
          Format("the no-camera message at (%d, %d): %s", messageX, messageY, shownMessage.Text().c_str()));
    // Everywhere else in the camera window: the null device's picture.
    int same = 0, count = 0;
    // Without the device's picture the loop is skipped, so `still` is not read while empty, and
    // count stays 0, which fails the check below.
    for (int y = 0; y < vh && haveStill; ++y) {
      for (int x = 0; x < vw; ++x) {
        const int sx = video.x + x, sy = video.y + y;
        if (covered.Contains(sx, sy)) continue;
        // Only the message's opaque pixels are left out; its transparent ones must show the
        // device's picture.
        const int mx = sx - messageX, my = sy - messageY;
        if (mx >= 0 && my >= 0 && mx < static_cast<int>(messageFrame.width) &&
            my < static_cast<int>(messageFrame.height) && messageFrame.At(mx, my) >= 0)
          continue;
        ++count;
        same += p.At(sx, sy) == still[static_cast<size_t>(y) * vw + x];
      }
    }
    check(count > 0 && same == count,
          Format("the null device's picture in the camera window: %d of %d pixels", same, count));
  } else {
    // Under half may agree by chance, as the clip can share colours with the message. A count of 0
    // of 0 fails.
    check(shownMessage.same * 2 < shownMessage.opaque,
          Format("no no-camera message in the camera window: %s", shownMessage.Text().c_str()));
    std::vector<uint16_t> clip;
    check(DevicePicture(modules.clipDevice, vw, vh, &clip), "the clip plug-in hands out a picture");
    if (clip.size() == static_cast<size_t>(vw) * vh && haveStill) {
      // The upper half of the room stays as it is while the hand sweeps below.
      const double fromClip = MeanDifference(p, video, clip, 0, vh / 2, covered);
      const double fromStill = MeanDifference(p, video, still, 0, vh / 2, covered);
      // Close to the clip alone is not enough; it must also be over four times closer than the
      // null device's picture. A mean of 5 from the clip needs more than 20 from the other.
      check(fromClip < 12 && fromClip * 4 < fromStill,
            Format("the clip in the camera window: %.1f from the clip's picture, %.1f from the null device's", fromClip,
                   fromStill));
    }
  }
}

void CheckStartLogo(const Picture& p, const Modules& modules, CheckFn check) {
  const int sw = static_cast<int>(p.width), sh = static_cast<int>(p.height);
  CSprite title, animation, footer;
  check(title.Load(modules.locale, kStartTitle, 1, 1) && animation.Load(modules.locale, kStartAnimation, 4, 8) &&
            footer.Load(modules.locale, kStartFooter, 1, 1),
        "the start logo's bitmaps load");
  const int aw = static_cast<int>(animation.GetFrameWidth()), ah = static_cast<int>(animation.GetFrameHeight());
  // A column in the middle of the screen, the animation 5 pixels to the left.
  const int middle = (sh - ah) / 2;
  // On a 640x480 screen a 200x100 animation belongs at (215, 190). Title and footer touch it
  // without a gap: a title 40 high starts at y = 150, the footer at 290.
  const Found shown = BestFrameAt(p, animation, (sw - aw) / 2 - 5, middle);
  check(shown.found && shown.match.Whole(), Format("the start animation at (%d, %d), frame %u: %s", shown.x, shown.y,
                                                   shown.frame, shown.match.Text().c_str()));
  const Frame titleFrame = FrameOf(title, 0), footerFrame = FrameOf(footer, 0);
  const int titleX = (sw - static_cast<int>(titleFrame.width)) / 2,
            titleY = middle - static_cast<int>(titleFrame.height);
  Match m = Shown(p, titleFrame, titleX, titleY);
  check(m.Whole(), Format("the start title at (%d, %d): %s", titleX, titleY, m.Text().c_str()));
  const int footerX = (sw - static_cast<int>(footerFrame.width)) / 2;
  m = Shown(p, footerFrame, footerX, middle + ah);
  check(m.Whole(), Format("the start footer at (%d, %d): %s", footerX, middle + ah, m.Text().c_str()));
}

// Passes when under a fifth of the title's pixels agree, at most 199 of 1000, since whatever
// replaced it may share some colours. An empty title frame fails instead of passing as gone.
void CheckTitleGone(const Picture& p, const Modules& modules, CheckFn check) {
  CSprite title;
  title.Load(modules.locale, kTitle, 1, 1);
  const Frame f = FrameOf(title, 0);
  const Match m = Shown(p, f, (static_cast<int>(p.width) - static_cast<int>(f.width)) / 2, 20);
  check(m.opaque > 0 && m.same * 5 < m.opaque, "the saver's title is gone from the screen: " + m.Text() + " left");
}

}  // namespace hvtest::screen
