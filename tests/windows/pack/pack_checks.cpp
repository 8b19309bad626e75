// pack_checks: the checks of the installed pack that need a Windows program,
// run under Wine by pack_test.sh. Each command loads the pack's modules from
// the installation directory by full path, as Kaleido.scr does, and compares
// what a run of the host left behind with the pack's own bitmaps and devices:
//
//   pack_checks screen SHOT.ppm --pack DIR [--video WxH] [--object ID] [--camera null|clip]
//       the saver's screen: title, logos, the camera window (the null
//       device's picture with the no-camera message, or the clip) and the object
//   pack_checks desktop SHOT.ppm --pack DIR --mode WxHxBITS
//       the saver is gone from the screen and the desktop has its mode
//   pack_checks errorlog LOG --pack DIR --code N --since SECONDS
//       the error log holds exactly one entry of error N, written since then
//   pack_checks preview --pack DIR --window-file FILE [--desktop] [--seconds S]
//       lends a window to `Kaleido.scr /p` (its number goes to FILE) and
//       watches the host's window come into it and go with it; with
//       --desktop lends the desktop and reads the preview's frames back from
//       the screen, then asks the host's window to close
//   pack_checks text --pack DIR ID
//       prints a text of the installed localization library
//   pack_checks settings --pack DIR OBJECT DRIVER INDEX FORMAT WxH
//       writes the saver's settings (with that object) and the camera's (that
//       driver, index, pixel format and size) as the settings dialogs do, by
//       their Save, for the registry checks and the next run
//
// Exit status 0 when every check held, 1 when one failed, 2 for a wrong command line.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/files.h"
#include "os/host_window.h"
#include "os/libraries.h"
#include "saver/saver_settings.h"
#include "sprites/sprite.h"
#include "support/saver_screen.h"
#include "video/video_device_api.h"
#include "video/video_settings.h"

namespace {

using namespace hvtest::screen;

// Bitmaps of the module.
constexpr uint32_t kPreviewSheet = 111, kDefaultObject = 116;
constexpr int kTextLogTitle = 4;

int gFailures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++gFailures;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) return directory + name;
  return directory + "\\" + name;
}

// The pack's two modules, loaded from the installation directory.
struct Pack {
  os::LibraryHandle module = nullptr;
  os::LibraryHandle locale = nullptr;
  std::string directory;

  bool Load(const std::string& dir) {
    directory = dir;
    locale = os::LoadLibraryByPath(Join(dir, "KaleidoLocalization.dll").c_str());
    module = os::LoadLibraryByPath(Join(dir, "HVKRC.dll").c_str());
    return locale != nullptr && module != nullptr;
  }
  HINSTANCE ModuleInstance() const { return static_cast<HINSTANCE>(module); }
  HINSTANCE LocaleInstance() const { return static_cast<HINSTANCE>(locale); }
  std::string Text(int id) const {
    using GetStringFn = int (*)(unsigned int, char*, unsigned short);
    auto get = reinterpret_cast<GetStringFn>(os::FindSymbol(locale, "GetString"));
    char text[256] = "";
    if (get != nullptr) get(static_cast<unsigned>(id), text, sizeof text);
    return text;
  }
};

// One frame of a sprite sheet: its colours in 5-6-5, -1 where it is transparent.
struct Options {
  std::vector<std::string> positional;
  std::string pack, camera = "null", windowFile, mode;
  int videoWidth = 320, videoHeight = 240;
  uint32_t object = kDefaultObject;
  int code = 0;
  long long since = 0;
  double seconds = 30;
  bool desktop = false;
};

hvtest::screen::Modules ModulesOf(const Pack& pack) {
  char system[1024];
  os::SystemDirectory(system, sizeof system);
  return {pack.ModuleInstance(), pack.LocaleInstance(), Join(pack.directory, "HVNullVideo.DLL"),
          Join(system, "HV_ClipVideo.DLL")};
}

int Screen(const Options& o, const Pack& pack) {
  Picture p;
  if (!ReadPpm(o.positional[1], &p)) {
    Check(false, "the screenshot " + o.positional[1] + " reads as a picture");
    return 1;
  }
  CheckScene(p, ModulesOf(pack), {o.videoWidth, o.videoHeight, o.object, o.camera != "null"}, Check);
  return gFailures == 0 ? 0 : 1;
}

int Desktop(const Options& o, const Pack& pack) {
  Picture p;
  if (!ReadPpm(o.positional[1], &p)) {
    Check(false, "the screenshot " + o.positional[1] + " reads as a picture");
    return 1;
  }
  CheckTitleGone(p, ModulesOf(pack), Check);
  uint32_t w = 0, h = 0, bits = 0;
  const bool known = os::host::CurrentDesktopMode(&w, &h, &bits);
  const std::string mode = Format("%ux%ux%u", w, h, bits);
  Check(known && mode == o.mode, "the desktop's mode is " + (known ? mode : "(unknown)") + ", as before: " + o.mode);
  return gFailures == 0 ? 0 : 1;
}

bool ParseLogTime(const std::string& text, os::CivilTime* t) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() != 24) return false;
  char day[4], month[4];
  int n = 0;
  if (std::sscanf(text.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", day, month, &t->day, &t->hour, &t->minute, &t->second,
                  &t->year, &n) != 7 ||
      n != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != ' ')
    return false;
  t->weekday = -1;
  t->month = 0;
  for (int i = 0; i < 7; ++i)
    if (std::strcmp(day, kDays[i]) == 0) t->weekday = i;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(month, kMonths[i]) == 0) t->month = i + 1;
  return t->weekday >= 0 && t->month > 0;
}

long long Ordinal(const os::CivilTime& t) {
  return ((((static_cast<long long>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 61 +
         t.second;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c > 126) out += Format("\\x%02x", c);
    else out += static_cast<char>(c);
  }
  return out;
}

int ErrorLog(const Options& o, const Pack& pack) {
  std::string bytes;
  if (std::FILE* f = std::fopen(o.positional[1].c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
  } else {
    Check(false, "the error log " + o.positional[1] + " exists");
    return 1;
  }
  std::printf("error log: \"%s\"\n", Escaped(bytes).c_str());
  const std::string title = pack.Text(kTextLogTitle), message = pack.Text(o.code);
  Check(!title.empty() && !message.empty(), Format("the localization library has texts 4 and %d", o.code));
  const std::string tail = "\r\n    " + title + " " + message + "\r\r\n";
  Check(
      bytes.size() == 24 + tail.size() && bytes.compare(24, std::string::npos, tail) == 0,
      Format("one entry of error %d: the time, CR LF, four spaces, the title, a space, the message, CR CR LF", o.code));
  os::CivilTime written{}, from{}, to{};
  const bool parsed = ParseLogTime(bytes.substr(0, 24), &written);
  Check(parsed, "the entry begins with the local time in the 24 characters of asctime");
  if (parsed && os::LocalTime(o.since - 2, &from) && os::LocalTime(os::CalendarSeconds() + 2, &to)) {
    Check(Ordinal(from) <= Ordinal(written) && Ordinal(written) <= Ordinal(to),
          "the entry's time lies within the run: " + bytes.substr(0, 24));
  }
  return gFailures == 0 ? 0 : 1;
}

bool WriteWindowNumber(const std::string& file, HWND window) {
  const std::string temporary = file + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "%llu\n", static_cast<unsigned long long>(os::host::NumberOfWindow(window)));
  std::fclose(f);
  std::remove(file.c_str());
  return std::rename(temporary.c_str(), file.c_str()) == 0;
}

void DispatchFor(uint32_t milliseconds) {
  const uint32_t start = os::Milliseconds();
  while (os::Milliseconds() - start < milliseconds) {
    os::host::DispatchWaitingMessages();
    os::SleepMilliseconds(10);
  }
}

bool Near565(uint16_t a, uint16_t b) {
  const int dr = (a >> 11) - (b >> 11), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
  return dr >= -1 && dr <= 1 && dg >= -1 && dg <= 1 && db >= -1 && db <= 1;
}

// Which frame of the preview sheet the screen shows stretched over
// width x height pixels from its top-left corner, -1 for none. Each frame
// pixel is looked for at the middle of the block it is stretched over.
int ShownPreviewFrame(const std::vector<Frame>& frames, uint32_t width, uint32_t height, std::vector<uint32_t>* rgb,
                      int* bestPercent) {
  *bestPercent = -1;
  if (!os::host::ReadClientPixels(os::host::DesktopWindow(), width, height, rgb->data())) return -1;
  const uint32_t fw = frames[0].width, fh = frames[0].height;
  // The preview is stretched over the window's width + 1 and height + 1.
  const uint64_t sw = width + 1, sh = height + 1;
  for (size_t k = 0; k < frames.size(); ++k) {
    int same = 0, count = 0;
    for (uint32_t j = 0; j < fh; ++j) {
      const uint32_t y = static_cast<uint32_t>((2 * j + 1) * sh / (2 * fh));
      for (uint32_t i = 0; i < fw; ++i) {
        const uint32_t x = static_cast<uint32_t>((2 * i + 1) * sw / (2 * fw));
        if (x >= width || y >= height) continue;
        const uint32_t c = (*rgb)[static_cast<size_t>(y) * width + x];
        ++count;
        same += Near565(To565(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF), static_cast<uint16_t>(frames[k].At(i, j)));
      }
    }
    if (count > 0 && same * 100 / count > *bestPercent) *bestPercent = same * 100 / count;
    if (count > 0 && same * 100 >= count * 99) return static_cast<int>(k);
  }
  return -1;
}

// `Kaleido.scr /p` into a window of this program: the host's window comes
// into ours, covers its client area and goes with it. (Under Wine a window
// drawn by another program inside ours never reaches the screen, so the
// frames themselves are read with --desktop.)
int PreviewInOurWindow(const Options& o) {
  constexpr uint32_t kWidth = 152, kHeight = 113;
  HWND window = os::host::CreatePlainWindow(os::ThisModule(), "Preview host", 100, 100, kWidth, kHeight);
  Check(window != nullptr, Format("a window with a %ux%u client area to lend", kWidth, kHeight));
  if (window == nullptr || !WriteWindowNumber(o.windowFile, window)) return 1;
  std::printf("window %llu lent\n", static_cast<unsigned long long>(os::host::NumberOfWindow(window)));
  std::fflush(stdout);
  HWND child = nullptr;
  const uint32_t start = os::Milliseconds();
  while (child == nullptr && os::Milliseconds() - start < static_cast<uint32_t>(o.seconds * 1000)) {
    os::host::DispatchWaitingMessages();
    child = os::host::FirstChildWindow(window);
    os::SleepMilliseconds(20);
  }
  uint32_t w = 0, h = 0;
  const bool sized = child != nullptr && os::host::ClientSize(child, &w, &h);
  Check(sized && w == kWidth && h == kHeight,
        Format("the host put a window of its own into ours, covering its client area (%ux%u)", w, h));
  DispatchFor(1000);
  Check(os::host::FirstChildWindow(window) == child, "the host's window stays while the preview plays");
  // Closing our window takes the host's with it; the host then ends.
  os::host::DestroyHostWindow(window);
  DispatchFor(300);
  return gFailures == 0 ? 0 : 1;
}

// `Kaleido.scr /p <the desktop>`: the preview's frames, read back from the screen.
int PreviewOnTheDesktop(const Options& o, const Pack& pack) {
  CSprite sheet;
  Check(sheet.Load(pack.ModuleInstance(), kPreviewSheet, 4, 1), "the module's preview sheet loads");
  std::vector<Frame> frames;
  // The preview picture is drawn whole: it has no transparent colour.
  for (uint32_t k = 0; k < 4; ++k) frames.push_back(FrameOf(sheet, k, true));
  if (frames[0].width == 0) return 1;
  const HWND desktop = os::host::DesktopWindow();
  uint32_t width = 0, height = 0;
  if (!os::host::ClientSize(desktop, &width, &height) || width == 0 || height == 0 ||
      !WriteWindowNumber(o.windowFile, desktop))
    return 1;
  std::printf("the desktop (%llu, %ux%u) lent\n", static_cast<unsigned long long>(os::host::NumberOfWindow(desktop)),
              width, height);
  std::fflush(stdout);
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
  std::vector<int> seen;  // the frames in the order they appeared
  bool inOrder = true;
  int best = -1;  // the best share of one frame's pixels seen where none was whole
  const uint32_t start = os::Milliseconds();
  while (os::Milliseconds() - start < static_cast<uint32_t>(o.seconds * 1000) && seen.size() < 9) {
    os::host::DispatchWaitingMessages();
    int percent = -1;
    const int k = ShownPreviewFrame(frames, width, height, &rgb, &percent);
    if (k < 0 && percent > best) best = percent;
    if (k >= 0 && (seen.empty() || seen.back() != k)) {
      if (!seen.empty() && k != (seen.back() + 1) % 4) inOrder = false;
      seen.push_back(k);
    }
    os::SleepMilliseconds(15);
  }
  std::string order;
  for (int k : seen) order += Format(" %d", k);
  Check(seen.size() >= 9 && inOrder, "the preview's frames, one after the other:" + order +
                                         (seen.empty() ? Format(" (at best %d%% of a frame)", best) : ""));
  const HWND host = os::host::FindTopWindow("HVKaleidoPreview");
  Check(host != nullptr && os::host::AskToClose(host), "the host's preview window is asked to close");
  DispatchFor(300);
  return gFailures == 0 ? 0 : 1;
}

int SaveSettings(const Options& o) {
  const std::vector<std::string>& p = o.positional;
  int width = 0, height = 0;
  if (std::sscanf(p[5].c_str(), "%dx%d", &width, &height) != 2) return 2;
  CSaverSettings saver;
  saver.Load();
  std::snprintf(saver.objectName, sizeof saver.objectName, "%s", p[1].c_str());
  Check(saver.Save() == 1, "the saver's eight settings are written");
  VideoSettings video;
  video.deviceIndex = std::atoi(p[3].c_str());
  std::snprintf(video.captureDriverName, sizeof video.captureDriverName, "%s", p[2].c_str());
  video.wdmDriverName[0] = '\0';
  video.pixelFormat = static_cast<PixelFormatType>(std::atoi(p[4].c_str()));
  video.resolutionX = width;
  video.resolutionY = height;
  Check(video.Save() == 1, "the camera's six settings are written");
  return gFailures == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pack_checks screen|desktop|errorlog|preview|text|settings ... --pack DIR (see the source)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--pack" && hasValue) {
      o.pack = argv[++i];
    } else if (a == "--camera" && hasValue) {
      o.camera = argv[++i];
    } else if (a == "--window-file" && hasValue) {
      o.windowFile = argv[++i];
    } else if (a == "--mode" && hasValue) {
      o.mode = argv[++i];
    } else if (a == "--video" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &o.videoWidth, &o.videoHeight) != 2) return Usage();
    } else if (a == "--object" && hasValue) {
      o.object = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--code" && hasValue) {
      o.code = std::atoi(argv[++i]);
    } else if (a == "--since" && hasValue) {
      o.since = std::atoll(argv[++i]);
    } else if (a == "--desktop") {
      o.desktop = true;
    } else if (a == "--seconds" && hasValue) {
      o.seconds = std::atof(argv[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      o.positional.push_back(a);
    }
  }
  if (o.positional.empty() || o.pack.empty()) return Usage();
  const std::string& command = o.positional[0];
  Pack pack;
  if (!pack.Load(o.pack)) {
    std::fprintf(stderr, "pack_checks: the pack's module and localization library do not load from %s\n",
                 o.pack.c_str());
    return 1;
  }
  if (command == "text" && o.positional.size() == 2) {
    std::printf("%s\n", pack.Text(std::atoi(o.positional[1].c_str())).c_str());
    return 0;
  }
  if (command == "settings" && o.positional.size() == 6) return SaveSettings(o);
  if (command == "screen" && o.positional.size() == 2) return Screen(o, pack);
  if (command == "desktop" && o.positional.size() == 2 && !o.mode.empty()) return Desktop(o, pack);
  if (command == "errorlog" && o.positional.size() == 2 && o.code > 0) return ErrorLog(o, pack);
  if (command == "preview" && o.positional.size() == 1 && !o.windowFile.empty())
    return o.desktop ? PreviewOnTheDesktop(o, pack) : PreviewInOurWindow(o);
  return Usage();
}
