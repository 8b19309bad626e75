// What the saver keeps for as long as the module is loaded, from one scene
// to the next: the bouncing object's clocks, speed range and sound module,
// and where the display's mode trace goes. The application object owns the
// one of the module and hands each scene's elements the part they use; a
// test makes a fresh one.
#pragma once

#include "display/display_trace.h"
#include "saver/bouncing_object.h"

struct SaverState {
  BouncingState bouncing;
  DisplayTrace::Target displayTrace;  // no sink: the default trace
};
