// The crash report: one line in the error log for a processor fault that
// ended a scheduler pass.
#pragma once

#include <cstdint>

// Appends "<name> exception at address 0x<hex> at time <asctime>" and the
// line ends to the error log (created when missing; its size is not checked).
// A log that cannot be written loses the entry silently. Always answers
// that the guard handles the fault (1).
int WriteCrashReport(uint32_t code, uintptr_t address);

// The name written for an exception code, or null for a code without one
// (written as "Code " and the decimal number).
const char* CrashCodeName(uint32_t code);
