// The video source element: takes camera frames from a video device plug-in
// (or the null device standing in for a camera) and feeds them to the chain.
#pragma once

#include "pipeline/element.h"

class CVideoSource : public CElement {
 public:
  // Slot 8. Non-zero while a real camera delivers the frames; 0 while the
  // null device stands in. Asked by the status overlay and by animated
  // sprites that watch the source. Must be replaced by the concrete source.
  virtual int HasCamera() = 0;
};
