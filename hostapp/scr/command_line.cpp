/*
 * Turns the program's arguments into one SaverRequest. The scan skips null arguments and those
 * that do not begin with a switch, and returns at the first switch, so later ones have no effect.
 * Run returns without looking for a window; the other known switches share the code below the
 * switch statement, which reads a window number through ParseWindowNumber.
 */
#include "command_line.h"

#include <cstddef>

namespace scr {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number (blanks around it allowed) that fits a handle.
bool ParseWindowNumber(const char* text, uintptr_t* out) {
  while (IsSpace(*text)) ++text;
  if (*text < '0' || *text > '9') return false;
  uintptr_t value = 0;
  constexpr uintptr_t kMax = static_cast<uintptr_t>(-1);
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uintptr_t digit = static_cast<uintptr_t>(*text - '0');
    // Tests before multiplying, so value never wraps. With a 32-bit kMax of 4294967295 and value
    // 429496729, digit 5 passes and digit 6 is refused.
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
  }
  while (IsSpace(*text)) ++text;
  if (*text != '\0') return false;
  *out = value;
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

SaverRequest ParseSaverCommandLine(int argc, const char* const* argv) {
  SaverRequest request;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    while (IsSpace(*arg)) ++arg;
    if (*arg != '/' && *arg != '-') continue;
    // A lone "/" is fine here: arg[1] is then the terminator and falls to the default.
    switch (Lower(arg[1])) {
      case 's':
        request.command = SaverCommand::Run;
        return request;
      case 'c':
        request.command = SaverCommand::Configure;
        break;
      case 'p':
        request.command = SaverCommand::Preview;
        break;
      case 'a':
        request.command = SaverCommand::ChangePassword;
        break;
      default:
        // As with no argument: the settings.
        return request;
    }
    // The window: the rest of this argument after ':' or blanks, else the next argument.
    const char* rest = arg + 2;
    if (*rest == ':') ++rest;
    while (IsSpace(*rest)) ++rest;
    if (*rest != '\0') {
      // Text joined to the switch settles the matter: "/p:x 1234" gives no window, as the next
      // argument is not tried.
      request.hasWindow = ParseWindowNumber(rest, &request.window);
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      request.hasWindow = ParseWindowNumber(argv[i + 1], &request.window);
    }
    if (!request.hasWindow) request.window = 0;
    return request;
  }
  return request;
}

}  // namespace scr
