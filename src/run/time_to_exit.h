// The time-to-exit flag, reached without the application object: the
// display's window procedure sets it on a key press, a close request or
// deactivation, and saves and restores it around a screen-mode switch.
// The flag itself is the application's field; the application binds it
// here when it is constructed.
#pragma once

#include <cstdint>

int GetTimeToExit();
void SetTimeToExit(int value);

// Makes `flag` the flag the two functions reach (null: a private one, as
// in tests without an application).
void BindTimeToExit(int32_t* flag);
