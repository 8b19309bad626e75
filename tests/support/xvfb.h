// An X display of a test's own: Xvfb started on a free display number
// (-displayfd) with one 640x480 screen of the given depth, DISPLAY set to
// it while the object lives, the server ended with it. Also screenshots of
// it, and xdotool and other X programs run against it. POSIX only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

class Xvfb {
 public:
  explicit Xvfb(int depth);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Started() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }

  // The whole screen as 8-bit red, green, blue, rows top to bottom
  // (xwd, converted by ImageMagick). False when it cannot be taken.
  bool Screenshot(std::vector<uint8_t>* rgb) const;
  // Runs a shell command with DISPLAY set; true when it exits with 0.
  bool Run(const std::string& command) const;

 private:
  int pid_ = -1;
  std::string display_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace hvtest
