// The host's replay of a clip: the saver runs on a YUV4MPEG2 clip played as
// its camera, off screen, on a simulated clock that moves one clip frame
// per picture, and every picture is printed as one line (and dumped, when
// asked) from what the saver reports of it. The clip plug-in says which of
// its frames it hands out, so that a replay knows that it played its clip.
#pragma once

#include <cstdio>
#include <string>

#include "clip/clip_report.h"
#include "host/host_api.h"
#include "os/picture_report.h"

namespace hostapp {

// Called by the saver for every picture (HVHostPictureReport).
void OnPicture(const os::PictureReport* report);
// Called by the clip plug-in for every frame it hands out (HVHostClipReport).
void OnClip(const ClipReport* report);
// Pictures reported since the program started.
long PictureCount();
// mkdir -p; true when the directory exists afterwards.
bool MakeDirectory(const std::string& path);

class Replay {
 public:
  // Checks the clip and sets the process up to play it: the clip as the
  // camera, the simulated clock, the off-screen display. 0 or an exit code.
  int Prepare(const std::string& clip, const std::string& dump, long pictures);
  // Runs the saver until the clip has been played once (or the asked
  // number of pictures is reached). 0 or an exit code.
  int Run(HVAppAPI& api);

  // Run in steps (the replay benchmark): Start, then Step for every clip
  // frame while it returns true, then Finish.
  int Start(HVAppAPI& api);
  bool Step();
  int Finish();
  // Ends the replay at the next step, as a request to stop does.
  void Stop() { stopped_ = true; }
  // Where the picture lines go (standard output unless told).
  void SetOutput(FILE* out);

 private:
  // Asked to stop, by Stop or from outside the process.
  bool Stopped() const;
  HVAppAPI* api_ = nullptr;
  std::string clip_;  // as it was given
  uint32_t wallStart_ = 0;
  int64_t logBefore_ = 0;
  uint64_t frame_ = 0;
  bool failed_ = false;
  int afterStop_ = 0;
  bool stopped_ = false;
};

}  // namespace hostapp
