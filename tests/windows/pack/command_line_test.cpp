// The screen-saver command line as the system, the display settings and
// other launchers write it, read by Kaleido.scr.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

using scr::SaverCommand;

// One command line and the request it must give. The window is compared even when hasWindow is
// false, so such rows also require it to be 0.
struct Case {
  std::vector<const char*> args;  // after the program's name
  SaverCommand command;
  bool hasWindow;
  uintptr_t window;
};

// Brackets keep blanks and argument borders visible in a failure message: "-p" and " 987 " print
// as [-p][ 987 ]. A null entry is replaced first, since a string can't be built from a null
// pointer.
std::string Show(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string("[") + (a != nullptr ? a : "(null)") + "]";
  return text.empty() ? "(none)" : text;
}

TEST(ScrCommandLine, ReadsEverySwitchLeniently) {
  // A number that is not wholly decimal, such as 12ab, -12 or 0x10, costs the request its window
  // but not its command: the row still expects Preview.
  const Case cases[] = {
      {{}, SaverCommand::Configure, false, 0},
      {{"/s"}, SaverCommand::Run, false, 0},
      {{"/S"}, SaverCommand::Run, false, 0},
      {{"-s"}, SaverCommand::Run, false, 0},
      {{"-S", "junk"}, SaverCommand::Run, false, 0},
      {{"/save"}, SaverCommand::Run, false, 0},
      {{"/c"}, SaverCommand::Configure, false, 0},
      {{"/C"}, SaverCommand::Configure, false, 0},
      {{"/c:1234"}, SaverCommand::Configure, true, 1234},
      {{"/c", "1234"}, SaverCommand::Configure, true, 1234},
      {{"-c:66"}, SaverCommand::Configure, true, 66},
      {{"/p", "1234"}, SaverCommand::Preview, true, 1234},
      {{"/P", "1234"}, SaverCommand::Preview, true, 1234},
      {{"/p:1234"}, SaverCommand::Preview, true, 1234},
      {{"/p1234"}, SaverCommand::Preview, true, 1234},
      {{"/p 1234"}, SaverCommand::Preview, true, 1234},  // one argument with a blank inside
      {{"-p", " 987 "}, SaverCommand::Preview, true, 987},
      {{"/p"}, SaverCommand::Preview, false, 0},
      {{"/p", "12ab"}, SaverCommand::Preview, false, 0},
      {{"/p", "-12"}, SaverCommand::Preview, false, 0},
      {{"/p:"}, SaverCommand::Preview, false, 0},
      {{"/p", "0x10"}, SaverCommand::Preview, false, 0},
      {{"/a", "55"}, SaverCommand::ChangePassword, true, 55},
      {{"/x"}, SaverCommand::Configure, false, 0},  // an unknown switch: the settings, as with none
      {{"/"}, SaverCommand::Configure, false, 0},
      {{"words", "/s"}, SaverCommand::Run, false, 0},  // the first switch decides
      {{"/s", "/c"}, SaverCommand::Run, false, 0},
      {{"  /s"}, SaverCommand::Run, false, 0},
      {{nullptr, "/s"}, SaverCommand::Run, false, 0},
  };
  for (const Case& c : cases) {
    // The program's name takes index 0, as in a real argv. No null pointer ends the list, so the
    // parser has to stop at the count it is given.
    std::vector<const char*> argv = {"Kaleido.scr"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const scr::SaverRequest r = scr::ParseSaverCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(r.command, c.command) << Show(c.args);
    EXPECT_EQ(r.hasWindow, c.hasWindow) << Show(c.args);
    EXPECT_EQ(r.window, c.window) << Show(c.args);
  }
}

// Tries both sides of the limit: the largest uintptr_t is still a window, while one more and ten
// times as much are not. Arithmetic that wrapped would turn the first of those into 0 and the
// second into the largest value less 9, both of which could pass for window numbers.
TEST(ScrCommandLine, AWindowNumberBeyondAHandleIsNoNumber) {
  const std::string largest = std::to_string(static_cast<uintptr_t>(-1));
  std::string beyond = largest;
  // Raising the last digit needs no carry, because the largest value ends in 5 at 32 bits
  // (4294967295) and at 64 bits alike.
  beyond.back() = static_cast<char>(beyond.back() + 1);  // ...5 -> ...6: one more than the largest
  const char* fits[] = {"Kaleido.scr", "/p", largest.c_str()};
  const scr::SaverRequest r = scr::ParseSaverCommandLine(3, fits);
  EXPECT_TRUE(r.hasWindow);
  EXPECT_EQ(r.window, static_cast<uintptr_t>(-1));
  const char* over[] = {"Kaleido.scr", "/p", beyond.c_str()};
  EXPECT_FALSE(scr::ParseSaverCommandLine(3, over).hasWindow);
  // Appending a zero makes the number one digit longer, so it overflows on a multiplication by ten
  // rather than on adding the last digit.
  const std::string longer = largest + "0";
  const char* longerArgs[] = {"Kaleido.scr", "/p", longer.c_str()};
  EXPECT_FALSE(scr::ParseSaverCommandLine(3, longerArgs).hasWindow);
}

}  // namespace
