// An X display of the test's own: Xvfb started on a free display number
// (-displayfd), named by $DISPLAY for the rest of the process, and ended
// with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace hvtest {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of width x height x 24; ok() tells whether
  // it came up (why not is in error()).
  XvfbDisplay(int width = 1024, int height = 768);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string name_, error_;
};

}  // namespace hvtest
