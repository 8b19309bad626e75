// A host program can follow what the clip plug-in plays: when the main
// program exports HVHostClipReport (see HV_DEFINE_HOST_CLIP_REPORT), the
// plug-in calls it for every frame of the clip it hands out and once when
// the clip stops for good. The host's replay learns from it that the
// pictures it is shown come from its clip, where the clip starts again and
// why it stopped. Without the export nothing is called.
#pragma once

#include <cstdint>

#include "os/types.h"

struct ClipReport {
  const char* path;     // the clip, as configured
  uint32_t frameIndex;  // of the frame handed out (0 = the clip's first)
  // Null for a frame handed out; when the clip has stopped for good, why
  // (then frameIndex is that of the last frame handed out).
  const char* stopped;
};

using ClipReportFn = void (*)(const ClipReport* report);

#define HV_DEFINE_HOST_CLIP_REPORT(function) \
  extern "C" HV_EXPORT void HVHostClipReport(const ::ClipReport* report) { function(report); }
