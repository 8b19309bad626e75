// The host's replay of a clip: the saver runs on a YUV4MPEG2 clip played as
// its camera, off screen, on a simulated clock that moves one clip frame
// per picture, and every picture is printed as one line (and dumped, when
// asked) from what the saver reports of it.
#pragma once

#include <string>

#include "host/host_api.h"
#include "os/picture_report.h"

namespace hostapp {

// Called by the saver for every picture (HVHostPictureReport).
void OnPicture(const os::PictureReport* report);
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
};

}  // namespace hostapp
