// The conversion kernels' levels as the plug-in tests go through them: the
// levels this processor runs, their names, and a level held for a scope.
#pragma once

#include <vector>

#include "common/yuv_kernels.h"

namespace yuvtest {

inline const char* LevelName(YuvLevel l) { return l == kYuvAvx2 ? "avx2" : l == kYuvSse2 ? "sse2" : "plain"; }

// Every level this processor runs, the plain loop first; without it, only
// the levels above the plain loop.
inline std::vector<YuvLevel> Levels(bool withPlain = true) {
  std::vector<YuvLevel> levels;
  for (YuvLevel l : {kYuvPlain, kYuvSse2, kYuvAvx2}) {
    if ((withPlain || l != kYuvPlain) && l <= SupportedYuvLevel()) levels.push_back(l);
  }
  return levels;
}

// Selects a level for the life of the object.
class Level {
 public:
  explicit Level(YuvLevel level) : previous_(GetYuvLevel()) { SetYuvLevel(level); }
  ~Level() { SetYuvLevel(previous_); }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  YuvLevel previous_;
};

}  // namespace yuvtest
