/*
 * Launches an X server as a child process and learns its display number through a pipe. Success
 * points DISPLAY at that server for this process and its later children. Failure leaves a reason
 * in error_ and no child to end.
 */
#include "desktop/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace hvtest {

XvfbDisplay::XvfbDisplay(int width, int height) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    const std::string fd = std::to_string(pipe_fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached only when exec failed; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held this end, a dead child would never show as end of file.
  close(pipe_fds[1]);
  if (pid_ < 0) {
    close(pipe_fds[0]);
    error_ = "cannot fork";
    return;
  }
  // Xvfb writes the number once it listens.
  std::string number;
  pollfd p{pipe_fds[0], POLLIN, 0};
  // The 20 seconds start anew for each byte.
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipe_fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (is the xvfb package there?)";
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace hvtest
