// What the screen-saver command line asks of Kaleido.scr: run the saver
// (/s), show its settings (/c, or no argument at all), draw the preview into
// a window of the display settings (/p <window>), or change the password (/a).
#pragma once

#include <cstdint>

namespace scr {

enum class SaverCommand {
  Run,             // /s
  Configure,       // /c, /c:<window>, no argument, or a switch this host does not know
  Preview,         // /p <window>, /p:<window>
  ChangePassword,  // /a <window>: the saver keeps no password
};

struct SaverRequest {
  SaverCommand command = SaverCommand::Configure;
  // The window the command names (the configure dialog's owner, the
  // preview's parent) as its decimal number; valid only with hasWindow.
  uintptr_t window = 0;
  bool hasWindow = false;
};

// Reads the arguments after the program's name the way the system and
// other launchers write them, leniently: the switch letter in either case,
// after '/' or '-' ("/s", "/S", "-s"), its window number joined by ':' or a
// space, in the same argument or the next ("/c:1234", "/p 1234", "/p1234").
// The first switch decides; a number that is not a whole decimal number
// within a window handle's range counts as no number.
SaverRequest ParseSaverCommandLine(int argc, const char* const* argv);

}  // namespace scr
