// A library holding the localization library's bitmaps
// (localization/bitmaps.rc), which the contact sheet reads as the saver
// reads that library's.
#include "os/types.h"

extern "C" HV_EXPORT int ContactSheetLocalizedMarker() { return 1; }
