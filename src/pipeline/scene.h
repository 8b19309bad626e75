// The scene: the ordered list of one run's elements, which it owns, and the
// scheduler's pass over it.
#pragma once

#include <cstdint>

#include "pipeline/element.h"

class CScene {
 public:
  static constexpr uint16_t kMaxElements = 50;

  CScene() = default;
  CScene(const CScene&) = delete;
  CScene& operator=(const CScene&) = delete;
  // Elements still in the scene are not deleted here: the application calls
  // DeleteAll when a run ends.
  ~CScene() = default;

  // Appends an element; 0 (nothing changes) for null or a 51st element.
  int Add(CElement* element);
  uint16_t Count() const { return count; }
  // The element at a position (taken as 16-bit); no range check beyond the
  // array itself, which answers null past the used entries.
  CElement* At(uint16_t index) const { return index < kMaxElements ? elements[index] : nullptr; }

  // Starts every element in list order. When position i fails, Stop and
  // then Close are called on positions i-1 down to 0 (the failed element
  // gets neither) and the result is 0; the pending error is then what it
  // was when the start failed, whatever the roll-back did with it.
  int StartAll();
  // Stop on every element from the last to the first, then Close likewise.
  void StopAll();
  // Deletes every element in list order; the count becomes 0.
  void DeleteAll();

 private:
  CElement* elements[kMaxElements] = {};
  uint16_t count = 0;
};

// One scheduler pass over the scene, under the fault guard: every element
// whose HasWork holds and then whose links can all accept runs once, in
// list order (the count is read anew at every step). Returns 1 after a
// complete pass; 0 when a processor fault abandoned it, after the crash
// report was appended to the error log. The scene stays as it is.
// Afterwards it says when the next pass is due (os/wake.h): at once when an
// element ran, else within a second at the latest, unless an element said
// sooner during the pass (the video source its device's next frame, the
// display its flip still on its way).
int RunScenePass(CScene* scene);
