// Fault guard on POSIX: signal handlers for the faults, put in place once
// while the guard is held (a scene's run, or else one guarded stretch), and
// a jump buffer of the thread's own that each guarded stretch arms and the
// handler leaves by siglongjmp. Arming costs no system call: the buffer is
// set without the signal mask, which is put back only after a fault.
// Signals are reported with the Windows exception codes the crash report
// names. SIGABRT is among them: abort() lets a handler leave by a jump and
// may be called again afterwards. A signal that arrives while the thread
// has no guard armed goes on to the handler the process had before, or
// takes the default action.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <mutex>

#include "os/fault_guard.h"

namespace os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// One guarded stretch, on its caller's stack.
struct Guard {
  sigjmp_buf jump;
  FaultInfo fault;
  sigset_t mask;  // the interrupted code's signal mask, put back after the jump
  Guard* outer;
};

// The innermost armed guard of the thread. The handler reads it: initial-exec
// so that no reading, not even a thread's first, allocates.
__attribute__((tls_model("initial-exec"))) thread_local Guard* tArmed = nullptr;

// The thread's part of the hold: how deep, and the alternate stack that the
// guard gave it (null when the thread had one of its own, which it keeps).
struct ThreadHold {
  int depth;
  char* stack;  // start of the mapping, a guard page below the stack itself
  size_t mapped;
};
thread_local ThreadHold tHold = {0, nullptr, 0};

// The process's part: how many threads hold, and the handlers before ours.
std::mutex gHoldLock;
int gHolders = 0;
struct sigaction gPrevious[kSignalCount];

// A stack of our own for the handler, so that a stack overflow can be reported too.
constexpr size_t kAlternateStackBytes = size_t{64} * 1024;

int IndexOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) return i;
  }
  return 0;
}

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
      if (sp != 0 && at < sp + 4096 && at + size_t{64} * 1024 > sp) return kFaultStackOverflow;
      return kFaultAccessViolation;
    }
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? kFaultDatatypeMisalignment : kFaultAccessViolation;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          return kFaultIntegerDivideByZero;
        case FPE_INTOVF:
          return kFaultIntegerOverflow;
        case FPE_FLTDIV:
          return kFaultFloatDivideByZero;
        case FPE_FLTOVF:
          return kFaultFloatOverflow;
        case FPE_FLTUND:
          return kFaultFloatUnderflow;
        case FPE_FLTRES:
          return kFaultFloatInexactResult;
        case FPE_FLTINV:
          return kFaultFloatInvalidOperation;
        case FPE_FLTSUB:
          return kFaultArrayBoundsExceeded;
        default:
          return kFaultFloatInvalidOperation;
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

// A signal that no guard of this thread takes: what the process would have
// done without our handler. The previous handler runs with the signal mask
// it asked for; without one, the default action is taken (a fault that the
// process ignores still ends it, as the kernel does with a fault it cannot
// deliver).
void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPrevious[IndexOf(signal)];
  const bool fromKernel = info != nullptr && info->si_code > 0;
  // (sa_handler shares its place with sa_sigaction: SIG_DFL and SIG_IGN are
  // what they are with either.)
  if (previous.sa_handler == SIG_IGN && !fromKernel) return;
  if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    struct sigaction fallback;
    memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    return;
  }
  sigset_t mask = static_cast<const ucontext_t*>(context)->uc_sigmask;
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&previous.sa_mask, s) == 1) sigaddset(&mask, s);
  }
  if ((previous.sa_flags & SA_NODEFER) == 0) sigaddset(&mask, signal);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if ((previous.sa_flags & SA_RESETHAND) != 0) {
    struct sigaction fallback;
    memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal, info, context);
  } else {
    previous.sa_handler(signal);
  }
}

void OnFault(int signal, siginfo_t* info, void* context) {
  Guard* guard = tArmed;
  if (guard == nullptr) {
    PassOn(signal, info, context);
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
  guard->mask = static_cast<const ucontext_t*>(context)->uc_sigmask;
  siglongjmp(guard->jump, 1);
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == OnFault;
}

void InstallHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

// A handler that someone put in place over ours stays theirs.
void RestoreHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current;
    if (sigaction(kSignals[i], nullptr, &current) == 0 && IsOurs(current))
      sigaction(kSignals[i], &gPrevious[i], nullptr);
  }
}

// Gives the thread our alternate stack unless it has one.
void UseAlternateStack(ThreadHold* hold) {
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  const long page = sysconf(_SC_PAGESIZE);
  size_t bytes = kAlternateStackBytes;
#if defined(_SC_SIGSTKSZ)
  const long wanted = sysconf(_SC_SIGSTKSZ);
  if (wanted > 0 && static_cast<size_t>(wanted) * 4 > bytes) bytes = static_cast<size_t>(wanted) * 4;
#endif
  const size_t guardBytes = page > 0 ? static_cast<size_t>(page) : 4096;
  bytes = (bytes + guardBytes - 1) / guardBytes * guardBytes;
  void* mapping = mmap(nullptr, guardBytes + bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  char* base = static_cast<char*>(mapping);
  mprotect(base, guardBytes, PROT_NONE);
  stack_t ours;
  ours.ss_sp = base + guardBytes;
  ours.ss_size = bytes;
  ours.ss_flags = 0;
  if (sigaltstack(&ours, nullptr) != 0) {
    munmap(mapping, guardBytes + bytes);
    return;
  }
  hold->stack = base;
  hold->mapped = guardBytes + bytes;
}

// Puts back "no alternate stack" where we gave the thread ours; a stack
// that someone set up since stays.
void PutBackAlternateStack(ThreadHold* hold) {
  if (hold->stack == nullptr) return;
  stack_t current;
  bool unmap = true;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    char* at = static_cast<char*>(current.ss_sp);
    if (at >= hold->stack && at < hold->stack + hold->mapped) {
      stack_t none;
      memset(&none, 0, sizeof none);
      none.ss_flags = SS_DISABLE;
      unmap = sigaltstack(&none, nullptr) == 0;
    }
  }
  if (unmap) munmap(hold->stack, hold->mapped);
  hold->stack = nullptr;
  hold->mapped = 0;
}

// When the module is unloaded (or the program ends) with the handlers still
// held, they and this thread's alternate stack are put back: nothing may
// point into the module's code or memory once it is gone.
__attribute__((destructor)) void PutBackAtUnload() {
  {
    std::lock_guard<std::mutex> lock(gHoldLock);
    if (gHolders > 0) RestoreHandlers();
    gHolders = 0;
  }
  if (tHold.depth > 0) {
    tHold.depth = 0;
    PutBackAlternateStack(&tHold);
  }
}

}  // namespace

void HoldFaultHandlers() {
  ThreadHold& hold = tHold;
  if (hold.depth++ > 0) return;
  UseAlternateStack(&hold);
  std::lock_guard<std::mutex> lock(gHoldLock);
  if (gHolders++ == 0) InstallHandlers();
}

void ReleaseFaultHandlers() {
  ThreadHold& hold = tHold;
  if (hold.depth == 0 || --hold.depth > 0) return;
  {
    std::lock_guard<std::mutex> lock(gHoldLock);
    if (gHolders > 0 && --gHolders == 0) RestoreHandlers();
  }
  PutBackAlternateStack(&hold);
}

bool RunGuarded(void (*body)(void* context), void* context, FaultInfo* fault) {
  HoldFaultHandlers();
  Guard guard;
  guard.outer = tArmed;
  guard.fault = FaultInfo{0, 0};
  bool completed = true;
  if (sigsetjmp(guard.jump, 0) == 0) {
    tArmed = &guard;
    try {
      body(context);
    } catch (...) {
      guard.fault = FaultInfo{kFaultCppException, 0};
      completed = false;
    }
  } else {
    // The handler left by the jump with the signals it blocked still blocked.
    pthread_sigmask(SIG_SETMASK, &guard.mask, nullptr);
    completed = false;
  }
  tArmed = guard.outer;
  ReleaseFaultHandlers();
  if (!completed && fault != nullptr) *fault = guard.fault;
  return completed;
}

}  // namespace os
