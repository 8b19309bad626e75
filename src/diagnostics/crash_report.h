// The crash report: one line in the error log for a processor fault that
// ended a scheduler pass.
#pragma once

#include <cstdint>

// Appends "<name> exception at address 0x<hex> at time <asctime>" and the
// line ends to the error log as one entry, under the same size limit as the
// error report's entries (AppendToErrorLog). An entry the log cannot take is
// said on standard error instead. Always answers that the guard handles the
// fault (1).
int WriteCrashReport(uint32_t code, uintptr_t address);

// The name written for an exception code, or null for a code without one
// (written as "Code " and the decimal number).
const char* CrashCodeName(uint32_t code);
