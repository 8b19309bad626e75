// dialog_driver: a user of the pack's dialogs under Wine, from a program of
// its own in the same prefix (dialogs_test.sh runs it beside Kaleido.scr):
//
//   dialog_driver wait TITLE SECONDS [--containing TEXT]
//       waits until a dialog of that title is shown (with a control of that text)
//   dialog_driver read TITLE
//       prints one line per control: id, class, shown/hidden,
//       enabled/disabled, its place in the dialog's client area, its help id,
//       and what its kind holds (text, check, position and range, items and
//       selection)
//   dialog_driver do TITLE STEPS
//       STEPS separated by ';': "bar ID POS", "choose ID INDEX",
//       "type ID TEXT", "click ID", "drop ID 1|0" (a combo box's list), "escape"
//   dialog_driver owner TITLE WINDOW
//       the dialog's root owner is that window (a number), which takes no input
//   dialog_driver text DIR ID
//       prints a text of the localization library installed in DIR
//   dialog_driver lend TITLE FILE SECONDS
//       shows a window of that title, writes its number to FILE and keeps
//       it for SECONDS; exits 0 when it was disabled at some time and is
//       enabled again at the end
//
// Exit status 0 when done, 1 when a dialog or control was not found, 2 for a
// wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/host_window.h"
#include "os/libraries.h"
#include "os/win32/dialog_probe_win32.h"

namespace {

using os::win32::DialogProbe;
using os::win32::ProbedControl;

HWND Dialog(const char* title) {
  HWND dialog = DialogProbe::FindDialog(title);
  if (dialog == nullptr) std::printf("no dialog \"%s\" is shown\n", title);
  return dialog;
}

int Wait(const char* title, double seconds, const char* containing) {
  const uint32_t start = os::Milliseconds();
  while (os::Milliseconds() - start < seconds * 1000) {
    if (DialogProbe::FindDialog(title, containing) != nullptr) return 0;
    os::SleepMilliseconds(100);
  }
  std::printf("no dialog \"%s\"%s%s within %.0f s\n", title, containing ? " with " : "", containing ? containing : "",
              seconds);
  return 1;
}

int ReadAll(const char* title) {
  HWND dialog = Dialog(title);
  if (dialog == nullptr) return 1;
  int32_t left, top, right, bottom;
  DialogProbe::ClientArea(dialog, &left, &top, &right, &bottom);
  std::printf("client %dx%d at %d,%d\n", right - left, bottom - top, left, top);
  std::vector<ProbedControl> controls;
  DialogProbe::Controls(dialog, &controls);
  for (const ProbedControl& c : controls) {
    std::printf("%d %s %s %s at=%d,%d size=%dx%d help=%u text='%s'", c.id, c.className.c_str(),
                c.visible ? "shown" : "hidden", c.enabled ? "enabled" : "disabled", c.left - left, c.top - top,
                c.right - c.left, c.bottom - c.top, c.helpId, c.text.c_str());
    if (c.check >= 0) std::printf(" check=%d", c.check);
    if (c.minimum != 0 || c.maximum != 0) std::printf(" pos=%d range=%d..%d", c.position, c.minimum, c.maximum);
    if (c.className == "ComboBox") {
      std::printf(" sel=%d items=", c.selection);
      for (std::size_t i = 0; i < c.items.size(); ++i) std::printf("%s%s", i ? "|" : "", c.items[i].c_str());
    }
    std::printf("\n");
  }
  return 0;
}

int Do(const char* title, const std::string& steps) {
  HWND dialog = Dialog(title);
  if (dialog == nullptr) return 1;
  std::size_t at = 0;
  while (at <= steps.size()) {
    std::size_t end = steps.find(';', at);
    if (end == std::string::npos) end = steps.size();
    std::string step = steps.substr(at, end - at);
    at = end + 1;
    while (!step.empty() && step.front() == ' ') step.erase(0, 1);
    if (step.empty()) continue;
    char verb[16] = "";
    int id = 0, n = 0, used = 0;
    std::sscanf(step.c_str(), "%15s %d%n", verb, &id, &used);
    bool done = false;
    if (std::strcmp(verb, "escape") == 0) {
      done = DialogProbe::Escape(dialog);
    } else if (std::strcmp(verb, "click") == 0) {
      done = DialogProbe::Click(dialog, id);
    } else if (std::strcmp(verb, "bar") == 0 && std::sscanf(step.c_str() + used, "%d", &n) == 1) {
      done = DialogProbe::MoveTrackbar(dialog, id, n);
    } else if (std::strcmp(verb, "drop") == 0 && std::sscanf(step.c_str() + used, "%d", &n) == 1) {
      done = DialogProbe::DropList(dialog, id, n != 0);
    } else if (std::strcmp(verb, "choose") == 0 && std::sscanf(step.c_str() + used, "%d", &n) == 1) {
      done = DialogProbe::Choose(dialog, id, n);
    } else if (std::strcmp(verb, "type") == 0) {
      std::string text = step.substr(static_cast<std::size_t>(used));
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      done = DialogProbe::Type(dialog, id, text.c_str());
    }
    if (!done) {
      std::printf("step \"%s\" could not be done\n", step.c_str());
      return 1;
    }
    // Let the dialog take each step before the next.
    os::SleepMilliseconds(150);
  }
  return 0;
}

int Owner(const char* title, const char* number) {
  HWND dialog = Dialog(title);
  if (dialog == nullptr) return 1;
  HWND window = os::host::WindowFromNumber(std::strtoul(number, nullptr, 10));
  HWND root = DialogProbe::RootOwner(dialog);
  std::printf("root owner %lu, window %s\n", static_cast<unsigned long>(os::host::NumberOfWindow(root)),
              DialogProbe::IsEnabled(window) ? "enabled" : "disabled");
  return root == window && !DialogProbe::IsEnabled(window) ? 0 : 1;
}

int Lend(const char* title, const char* file, double seconds) {
  HWND window = os::host::CreatePlainWindow(os::ThisModule(), title, 60, 60, 500, 380);
  if (window == nullptr) return 1;
  FILE* out = std::fopen(file, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lu\n", static_cast<unsigned long>(os::host::NumberOfWindow(window)));
  std::fclose(out);
  bool disabled = false;
  const uint32_t start = os::Milliseconds();
  while (os::Milliseconds() - start < seconds * 1000) {
    os::host::DispatchWaitingMessages();
    if (!DialogProbe::IsEnabled(window)) disabled = true;
    os::SleepMilliseconds(20);
  }
  const bool enabledAgain = DialogProbe::IsEnabled(window);
  std::printf("the lent window was %s while the dialog showed and is %s now\n",
              disabled ? "disabled" : "never disabled", enabledAgain ? "enabled" : "still disabled");
  os::host::DestroyHostWindow(window);
  return disabled && enabledAgain ? 0 : 1;
}

int Text(const char* directory, unsigned id) {
  const std::string path = std::string(directory) + "\\KaleidoLocalization.dll";
  os::LibraryHandle library = os::LoadLibraryByPath(path.c_str());
  auto getString = reinterpret_cast<int (*)(unsigned, char*, unsigned short)>(
      library != nullptr ? os::FindSymbol(library, "GetString") : nullptr);
  if (getString == nullptr) {
    std::printf("cannot load %s\n", path.c_str());
    return 1;
  }
  char text[1024];
  getString(id, text, sizeof text);
  std::printf("%s\n", text);
  os::FreeLibrary(library);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 4 && std::strcmp(argv[1], "wait") == 0) {
    const char* containing = argc >= 6 && std::strcmp(argv[4], "--containing") == 0 ? argv[5] : nullptr;
    return Wait(argv[2], std::atof(argv[3]), containing);
  }
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return ReadAll(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "do") == 0) return Do(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "owner") == 0) return Owner(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "text") == 0) return Text(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
  if (argc == 5 && std::strcmp(argv[1], "lend") == 0) return Lend(argv[2], argv[3], std::atof(argv[4]));
  std::fprintf(stderr, "dialog_driver: see the usage at the top of dialog_driver.cpp\n");
  return 2;
}
