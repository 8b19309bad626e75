// Fault guard on POSIX: signal handlers installed for the length of one
// guarded stretch, leaving it with siglongjmp. Signals are reported with the
// Windows exception codes the crash report names. SIGABRT is among them:
// abort() lets a handler leave by a jump and may be called again afterwards.
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>

#include "os/fault_guard.h"

namespace os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct Guard {
  sigjmp_buf jump;
  FaultInfo fault;
  Guard* outer;
  struct sigaction previous[kSignalCount];
};

thread_local Guard* tCurrent = nullptr;

// A stack of our own for the handler, so that a stack overflow can be reported too.
alignas(16) char gAlternateStack[64 * 1024];
thread_local bool tAlternateStackReady = false;

uintptr_t InstructionAddress(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

uintptr_t StackPointer(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

uint32_t CodeOf(int signal, const siginfo_t* info, const void* context) {
  switch (signal) {
    case SIGSEGV: {
      // A fault just below the stack pointer is the stack running out.
      const uintptr_t sp = StackPointer(context);
      const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
      if (sp != 0 && at < sp + 4096 && at + 64 * 1024 > sp) return kFaultStackOverflow;
      return kFaultAccessViolation;
    }
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? kFaultDatatypeMisalignment : kFaultAccessViolation;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return kFaultIntegerDivideByZero;
        case FPE_INTOVF: return kFaultIntegerOverflow;
        case FPE_FLTDIV: return kFaultFloatDivideByZero;
        case FPE_FLTOVF: return kFaultFloatOverflow;
        case FPE_FLTUND: return kFaultFloatUnderflow;
        case FPE_FLTRES: return kFaultFloatInexactResult;
        case FPE_FLTINV: return kFaultFloatInvalidOperation;
        case FPE_FLTSUB: return kFaultArrayBoundsExceeded;
        default: return kFaultFloatInvalidOperation;
      }
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? kFaultPrivilegedInstruction
                                                                          : kFaultIllegalInstruction;
    case SIGTRAP:
      return info->si_code == TRAP_TRACE ? kFaultSingleStep : kFaultBreakpoint;
    case SIGABRT:
      return kFaultAbort;
    default:
      return signal;
  }
}

void OnFault(int signal, siginfo_t* info, void* context) {
  Guard* guard = tCurrent;
  if (guard == nullptr) {
    // Not ours (a fault after the guard was left): let the default action happen.
    struct sigaction fallback;
    memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  uintptr_t address = InstructionAddress(context);
  if (signal == SIGTRAP && info->si_code != TRAP_TRACE) {
    // The processor reports the instruction after the breakpoint; the
    // breakpoint itself is the faulting instruction.
    address -= 1;
  }
  guard->fault.code = CodeOf(signal, info, context);
  guard->fault.address = address;
  siglongjmp(guard->jump, 1);
}

void Install(Guard* guard) {
  if (!tAlternateStackReady) {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
      stack_t ours;
      ours.ss_sp = gAlternateStack;
      ours.ss_size = sizeof gAlternateStack;
      ours.ss_flags = 0;
      sigaltstack(&ours, nullptr);
    }
    tAlternateStackReady = true;
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &guard->previous[i]);
}

void Restore(Guard* guard) {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &guard->previous[i], nullptr);
}

}  // namespace

bool RunGuarded(void (*body)(void* context), void* context, FaultInfo* fault) {
  Guard guard;
  guard.outer = tCurrent;
  guard.fault = FaultInfo{0, 0};
  const bool outermost = guard.outer == nullptr;
  if (outermost) Install(&guard);
  bool completed = true;
  // sigsetjmp with the signal mask saved, so that leaving the handler
  // unblocks the signal again.
  if (sigsetjmp(guard.jump, 1) == 0) {
    tCurrent = &guard;
    try {
      body(context);
    } catch (...) {
      guard.fault = FaultInfo{kFaultCppException, 0};
      completed = false;
    }
  } else {
    completed = false;
  }
  tCurrent = guard.outer;
  if (outermost) Restore(&guard);
  if (!completed && fault != nullptr) *fault = guard.fault;
  return completed;
}

}  // namespace os
