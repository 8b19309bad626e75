// Runs a stretch of code so that a processor fault inside it (an access
// violation, an integer division by zero, a floating-point trap, a
// breakpoint, an illegal instruction) ends that stretch instead of the
// process. abort() inside it is treated the same way (as kFaultAbort): code
// of a plug-in that gives up must not take the host with it. The scheduler
// runs each pass through it, the device search each call into a plug-in, and
// both turn the fault into a crash report.
#pragma once

#include <cstdint>

namespace os {

// The platform's standard exception codes for the faults the guard reports.
// POSIX signals are mapped onto these same numbers.
enum FaultCode : uint32_t {
  kFaultDatatypeMisalignment = 0x80000002u,
  kFaultBreakpoint = 0x80000003u,
  kFaultSingleStep = 0x80000004u,
  kFaultAccessViolation = 0xC0000005u,
  kFaultIllegalInstruction = 0xC000001Du,
  kFaultNoncontinuable = 0xC0000025u,
  kFaultArrayBoundsExceeded = 0xC000008Cu,
  kFaultFloatDenormalOperand = 0xC000008Du,
  kFaultFloatDivideByZero = 0xC000008Eu,
  kFaultFloatInexactResult = 0xC000008Fu,
  kFaultFloatInvalidOperation = 0xC0000090u,
  kFaultFloatOverflow = 0xC0000091u,
  kFaultFloatStackCheck = 0xC0000092u,
  kFaultFloatUnderflow = 0xC0000093u,
  kFaultIntegerDivideByZero = 0xC0000094u,
  kFaultIntegerOverflow = 0xC0000095u,
  kFaultPrivilegedInstruction = 0xC0000096u,
  kFaultStackOverflow = 0xC00000FDu,
  kFaultCppException = 0xE06D7363u,  // a C++ exception that reached the guard
  kFaultAbort = 0x40000015u,         // abort() (the platform's code for a fatal application exit)
};

struct FaultInfo {
  uint32_t code;      // one of FaultCode, or another platform code
  uintptr_t address;  // address of the faulting instruction
};

// Runs body(context). Returns true when it returned normally; false when a
// processor fault ended it, with *fault describing it. The code after the
// fault is abandoned where it stood (no destructors run on the abandoned
// frames). A C++ exception escaping body counts as a fault with code
// kFaultCppException, abort() as one with code kFaultAbort (the address is
// then where the abort signal was raised). Guards nest: the innermost one
// takes the fault.
// Under a hold (below) it only arms the calling thread's guard; without one
// it puts the guard's handlers in place for its own stretch, and the
// process's previous handlers are in force again on return.
bool RunGuarded(void (*body)(void* context), void* context, FaultInfo* fault);

// Keeps the guard's handlers in place on the calling thread from now to the
// matching ReleaseFaultHandlers, so that every RunGuarded in between costs
// no system call. CApp holds them from the creation of a scene to its
// deletion; holds nest, and each is released on the thread that took it.
// While they are in place, a fault or abort outside any guard goes to the
// handler the process had before (or takes the default action).
// When the last hold ends, or the module holding them is unloaded, the
// process's handlers and the thread's alternate signal stack are put back
// exactly as they were. (On Windows the guard's frame needs no handlers of
// the process: both calls do nothing there.)
void HoldFaultHandlers();
void ReleaseFaultHandlers();

}  // namespace os
