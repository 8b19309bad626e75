/*
 * Runs a private X server for the life of one object: the constructor spawns it, waits on a pipe
 * for the display number and points DISPLAY there, and the destructor ends the server and reaps
 * it. A non-empty display name is the sign of a started server, so commands and screenshots return
 * false when no number arrived.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace hvtest {

Xvfb::Xvfb(int depth) {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string screen = "640x480x" + std::to_string(depth);
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end: while it stayed open, a server that died early would give
  // no end of file, and the loop below would wait out its 20 seconds.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  // The server writes its display number once it takes connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  if (const char* previous = std::getenv("DISPLAY")) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (hadPrevious_) {
    setenv("DISPLAY", previous_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

bool Xvfb::Run(const std::string& command) const {
  if (!Started()) return false;
  return std::system(("DISPLAY=" + display_ + " " + command).c_str()) == 0;
}

bool Xvfb::Screenshot(std::vector<uint8_t>* rgb) const {
  if (!Started()) return false;
  const std::string command = "xwd -root -silent -display " + display_ + " | convert xwd:- -depth 8 rgb:-";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  rgb->assign(size_t{640} * 480u * 3u, 0);
  const size_t got = std::fread(rgb->data(), 1, rgb->size(), pipe);
  // The status is that of convert, the pipeline's last command, so the byte count must also match:
  // 640 x 480 x 3 = 921600.
  const int status = pclose(pipe);
  return status == 0 && got == rgb->size();
}

}  // namespace hvtest
