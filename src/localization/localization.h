// The pack's localization library (KaleidoLocalization), linked at load
// time: every text the user sees, the two dialog templates and the bitmaps
// of the title, logos, notices and end messages. Each function works
// without any set-up.
#pragma once

#include <cstdint>

#include "os/types.h"

#if defined(_WIN32)
#if defined(HV_BUILDING_LOCALIZATION)
#define HV_LOCALIZATION_API __declspec(dllexport)
#else
#define HV_LOCALIZATION_API __declspec(dllimport)
#endif
#else
#define HV_LOCALIZATION_API __attribute__((visibility("default")))
#endif

// The pack's screen savers, as the library numbers them.
enum KaleidoScreenSaver : int32_t {
  KaleidoRicochet = 0,
};

// Text ids of the library that this saver uses.
enum LocalizationText : uint32_t {
  kTextLogTitle = 4,            // the title of every error log entry
  kTextHelpMenuItem = 18,       // the one item of the help popup menu
  kTextVideoSetupCaption = 30,  // caption of the video setup warnings
  kTextNoCameraWarning = 32,    // video setup: no camera could be opened
  kTextFormatWarning = 33,      // video setup: the driver's format is not usable
  kTextSizeWarning = 34,        // video setup: the driver's picture size is not usable
};

extern "C" {

// Writes the text with that id, zero-terminated and cut to the buffer of
// `size` bytes; an id the library does not know gives "". Returns the
// length written.
HV_LOCALIZATION_API int GetString(unsigned int id, char* buffer, unsigned short size);
// The module whose resources hold the dialog templates and bitmaps.
HV_LOCALIZATION_API HINSTANCE GetLocaleDLLInstance();
// Template id of a saver's configure dialog.
HV_LOCALIZATION_API int GetConfigDialogID(KaleidoScreenSaver saver);
// Template id of the video setup dialog.
HV_LOCALIZATION_API int GetVideoSetupDialogID();

}  // extern "C"
