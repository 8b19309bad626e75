/*
 * Both accessors go through a pointer that is never null, even before binding.
 */
#include "run/time_to_exit.h"

namespace {
int32_t gUnbound = 0;
int32_t* gFlag = &gUnbound;
}  // namespace

int GetTimeToExit() { return *gFlag; }
void SetTimeToExit(int value) { *gFlag = value; }
void BindTimeToExit(int32_t* flag) { gFlag = flag != nullptr ? flag : &gUnbound; }
