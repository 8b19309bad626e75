// desktop_checks: the checks of a saver run on a Linux desktop that need
// the module's own bitmaps and sounds, run by desktop_test.sh. The modules
// are loaded from the build's program directory by full path, as the host
// loads them:
//
//   desktop_checks logo SHOT.ppm --bin DIR     the start logo
//   desktop_checks scene SHOT.ppm --bin DIR [--clip]
//       the running scene: title, logos, the camera window (the null
//       device's picture with the no-camera message, or the clip), the object
//   desktop_checks gone SHOT.ppm --bin DIR     the saver is gone from the screen
//   desktop_checks sound FILE --bin DIR
//       FILE (what SDL's disk audio driver wrote) holds one of the ten
//       impact clicks whole, sample for sample
//
// Exit status 0 when every check held, 1 when one failed, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/libraries.h"
#include "os/resources.h"
#include "support/saver_screen.h"
#include "support/wave_samples.h"

namespace {

using namespace hvtest::screen;

constexpr uint32_t kImpactSounds[] = {111, 103, 104, 105, 106, 107, 108, 109, 110, 101};

int gFailures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++gFailures;
}

int Usage() {
  std::fprintf(stderr, "usage: desktop_checks logo|scene|gone SHOT.ppm | sound FILE --bin DIR [--clip]\n");
  return 2;
}

int Sound(const std::string& path, HINSTANCE module) {
  std::vector<uint8_t> heard;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) heard.insert(heard.end(), chunk, chunk + n);
    std::fclose(f);
  }
  Check(!heard.empty(), "SDL's audio wrote " + path + Format(" (%zu bytes)", heard.size()));
  int whole = 0;
  for (uint32_t id : kImpactSounds) {
    os::ResourceBytes wave;
    const std::vector<uint8_t> click = os::FindModuleResource(module, os::ResourceType::Wave, id, &wave)
                                           ? hvtest::WaveSamples(wave.data, wave.size)
                                           : std::vector<uint8_t>{};
    if (click.empty()) {
      Check(false, Format("the module's click %u reads as a WAVE file", id));
      continue;
    }
    const size_t times = hvtest::Occurrences(heard, click);
    if (times > 0) std::printf("click %u (%zu samples) heard whole %zu times\n", id, click.size(), times);
    whole += times > 0;
  }
  Check(whole > 0, "the device played at least one of the ten clicks whole, sample for sample");
  return gFailures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string bin;
  bool clip = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (a == "--clip") {
      clip = true;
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
    std::fprintf(stderr, "desktop_checks: the module and the localization library do not load from %s\n", bin.c_str());
    return 1;
  }
  // A module's handle is its load address; the localization library tells its own.
  if (void* entry = os::FindSymbol(module, "GetAppAPI")) modules.module = os::ModuleOf(entry);
  if (void* fn = os::FindSymbol(locale, "GetLocaleDLLInstance"))
    modules.locale = reinterpret_cast<HINSTANCE (*)()>(fn)();
  if (modules.module == nullptr || modules.locale == nullptr) {
    std::fprintf(stderr, "desktop_checks: the modules in %s are not the saver's\n", bin.c_str());
    return 1;
  }
  modules.nullDevice = bin + "/plugins/HVNullVideo.so";
  modules.clipDevice = bin + "/plugins/HV_ClipVideo.so";
  const std::string& command = positional[0];
  if (command == "sound") return Sound(positional[1], modules.module);
  Picture p;
  if (!ReadPpm(positional[1], &p)) {
    Check(false, "the screenshot " + positional[1] + " reads as a picture");
    return 1;
  }
  if (command == "logo") {
    CheckStartLogo(p, modules, Check);
  } else if (command == "scene") {
    CheckScene(p, modules, Scene{320, 240, 116, clip}, Check);
  } else if (command == "gone") {
    CheckTitleGone(p, modules, Check);
  } else {
    return Usage();
  }
  return gFailures == 0 ? 0 : 1;
}
