/*
 * Turns a processor exception code and its address into one error-log entry. The code is looked up
 * in a fixed table, the text is built in a LogEntry on the stack, and AppendToErrorLog gets it as
 * a whole. Its result is not looked at, so the caller receives 1 even when the log took nothing.
 */
#include "diagnostics/crash_report.h"

#include "diagnostics/log_file.h"

const char* CrashCodeName(uint32_t code) {
  switch (code) {
    case 0x80000002u:
      return "Datatype Misalignment";
    case 0x80000003u:
      return "Breakpoint";
    case 0x80000004u:
      return "Single Step";
    case 0xC0000005u:
      return "Access violation";
    case 0xC0000025u:
      return "Noncontinuable exception";
    case 0xC000008Cu:
      return "Array Bounds Exceeded";
    case 0xC000008Du:
      return "Floating point denormal operand";
    case 0xC000008Eu:
      return "Floating point divide by zero";
    case 0xC000008Fu:
      return "Floating point inexact result";
    case 0xC0000090u:
      return "Floating point invalid operation";
    case 0xC0000091u:
      return "Floating point overflow";
    case 0xC0000092u:
      return "Floating point stack check";
    case 0xC0000093u:
      return "Floating point Underflow";
    case 0xC0000094u:
      return "Integer Divide by Zero";
    case 0xC0000095u:
      return "Integer Overflow";
    case 0xC0000096u:
      return "Priv Instruction";
    default:
      // Null tells WriteCrashReport to write the number instead: 0xC0000006, which has no case
      // here, becomes "Code 3221225478".
      return nullptr;
  }
}

int WriteCrashReport(uint32_t code, uintptr_t address) {
  LogEntry entry;
  if (const char* name = CrashCodeName(code)) {
    entry.Text(name);
  } else {
    entry.Text("Code ");
    entry.Decimal(code);
  }
  entry.Text(" exception at address ");
  entry.Hex(address);
  entry.Text(" at time ");
  entry.LocalTime();
  entry.Text("\r\n");
  AppendToErrorLog(entry);
  return 1;
}
