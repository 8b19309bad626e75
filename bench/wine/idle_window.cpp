// wine_idle_window.exe: a window of its own and nothing else, asleep in its
// message loop until the process is ended. What Wine costs for a program that
// does nothing (bench/run/idle_cost_wine.sh measures it before the saver).
#include "os/host_window.h"
#include "os/libraries.h"

int main() {
  HWND window = os::host::CreatePlainWindow(os::ThisModule(), "Idle", 40, 40, 320, 240);
  if (window == nullptr) return 1;
  return os::host::RunMessageLoop() == 0 ? 0 : 1;
}
