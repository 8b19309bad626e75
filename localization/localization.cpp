// The exports of the pack's localization library.
#include "localization/localization.h"

#include <cstring>

#include "os/libraries.h"
#include "texts.h"

namespace {

// Template ids of the library's dialog resources.
constexpr int kRicochetConfigDialog = 200;
constexpr int kVideoSetupDialog = 201;

}  // namespace

extern "C" {

// Returns the number of characters copied, without the terminator. An unknown id gives an empty
// string and 0; a null buffer or zero size also gives 0, with nothing written.
HV_LOCALIZATION_API int GetString(unsigned int id, char* buffer, unsigned short size) {
  if (buffer == nullptr || size == 0) return 0;
  const char* text = FindText(id);
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  // Longer texts are cut to leave room for the terminator: "Globe" with size 5 becomes "Glob" and
  // returns 4. The subtraction cannot wrap, since size 0 has already returned.
  if (n > static_cast<std::size_t>(size) - 1) n = static_cast<std::size_t>(size) - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HV_LOCALIZATION_API HINSTANCE GetLocaleDLLInstance() { return os::ThisModule(); }

HV_LOCALIZATION_API int GetConfigDialogID(KaleidoScreenSaver saver) {
  return saver == KaleidoRicochet ? kRicochetConfigDialog : 0;
}

HV_LOCALIZATION_API int GetVideoSetupDialogID() { return kVideoSetupDialog; }

}  // extern "C"
