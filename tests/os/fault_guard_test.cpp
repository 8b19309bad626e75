#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <stdexcept>

#include "os/fault_guard.h"
#include "support/faults.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#endif

namespace {

using hvtest::AddressOf;

struct FaultCase {
  const char* name;
  void (*body)(void*);
  uint32_t code;
  const char* at;
};

void Divide(void*) { hv_fault_divide_by_zero(); }
void WriteNull(void*) { hv_fault_write_null(); }
void Breakpoint(void*) { hv_fault_breakpoint(); }
void Illegal(void*) { hv_fault_illegal(); }

const FaultCase kCases[] = {
    {"integer divide by zero", Divide, os::kFaultIntegerDivideByZero, hv_fault_divide_by_zero_at},
    {"write through null", WriteNull, os::kFaultAccessViolation, hv_fault_write_null_at},
    {"breakpoint", Breakpoint, os::kFaultBreakpoint, hv_fault_breakpoint_at},
    {"illegal instruction", Illegal, os::kFaultIllegalInstruction, hv_fault_illegal_at},
};

TEST(FaultGuard, CompletesWithoutAFault) {
  int ran = 0;
  os::FaultInfo fault{123, 456};
  EXPECT_TRUE(os::RunGuarded([](void* c) { ++*static_cast<int*>(c); }, &ran, &fault));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(fault.code, 123u);  // untouched
}

TEST(FaultGuard, ReportsCodeAndFaultingInstruction) {
  for (const auto& c : kCases) {
    os::FaultInfo fault{0, 0};
    EXPECT_FALSE(os::RunGuarded(c.body, nullptr, &fault)) << c.name;
    EXPECT_EQ(fault.code, c.code) << c.name;
    EXPECT_EQ(fault.address, AddressOf(c.at)) << c.name;
  }
}

TEST(FaultGuard, SurvivesThousandsOfFaults) {
  int faults = 0;
  for (int i = 0; i < 3000; ++i) {
    os::FaultInfo fault{0, 0};
    if (!os::RunGuarded(kCases[i % 4].body, nullptr, &fault) && fault.code == kCases[i % 4].code) ++faults;
  }
  EXPECT_EQ(faults, 3000);
  int ran = 0;
  EXPECT_TRUE(os::RunGuarded([](void* c) { ++*static_cast<int*>(c); }, &ran, nullptr));
  EXPECT_EQ(ran, 1);
}

TEST(FaultGuard, InnermostGuardTakesTheFault) {
  struct Nest {
    bool inner = true;
    os::FaultInfo fault{0, 0};
  } nest;
  EXPECT_TRUE(os::RunGuarded(
      [](void* c) {
        auto* n = static_cast<Nest*>(c);
        n->inner = os::RunGuarded(WriteNull, nullptr, &n->fault);
      },
      &nest, nullptr));
  EXPECT_FALSE(nest.inner);
  EXPECT_EQ(nest.fault.code, os::kFaultAccessViolation);
}

// abort() inside a guard ends the stretch as a fault does, with the
// platform's code for a program that asked to end; again and again.
TEST(FaultGuard, AbortEndsTheStretchLikeAFault) {
  for (int i = 0; i < 3; ++i) {
    os::FaultInfo fault{0, 0};
    EXPECT_FALSE(os::RunGuarded([](void*) { std::abort(); }, nullptr, &fault)) << i;
    EXPECT_EQ(fault.code, os::kFaultAbort) << i;
  }
  int ran = 0;
  EXPECT_TRUE(os::RunGuarded([](void* c) { ++*static_cast<int*>(c); }, &ran, nullptr));
  EXPECT_EQ(ran, 1);
}

TEST(FaultGuard, CppExceptionIsCaught) {
  os::FaultInfo fault{0, 0};
  EXPECT_FALSE(os::RunGuarded([](void*) { throw std::runtime_error("x"); }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultCppException);
}

// Under a hold, as a scene has it, every stretch is guarded as without one:
// each fault's code and address, abort, exceptions, nesting, and fault
// after fault.
TEST(FaultGuard, UnderAHoldEveryStretchIsGuarded) {
  os::HoldFaultHandlers();
  for (const auto& c : kCases) {
    os::FaultInfo fault{0, 0};
    EXPECT_FALSE(os::RunGuarded(c.body, nullptr, &fault)) << c.name;
    EXPECT_EQ(fault.code, c.code) << c.name;
    EXPECT_EQ(fault.address, AddressOf(c.at)) << c.name;
  }
  os::FaultInfo fault{0, 0};
  EXPECT_FALSE(os::RunGuarded([](void*) { std::abort(); }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultAbort);
  EXPECT_FALSE(os::RunGuarded([](void*) { throw std::runtime_error("x"); }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultCppException);
  os::FaultInfo inner{0, 0};
  EXPECT_TRUE(
      os::RunGuarded([](void* c) { EXPECT_FALSE(os::RunGuarded(WriteNull, nullptr, static_cast<os::FaultInfo*>(c))); },
                     &inner, nullptr));
  EXPECT_EQ(inner.code, os::kFaultAccessViolation);
  int faults = 0;
  for (int i = 0; i < 3000; ++i) {
    if (!os::RunGuarded(kCases[i % 4].body, nullptr, &fault) && fault.code == kCases[i % 4].code) ++faults;
  }
  EXPECT_EQ(faults, 3000);
  int ran = 0;
  EXPECT_TRUE(os::RunGuarded([](void* c) { ++*static_cast<int*>(c); }, &ran, nullptr));
  EXPECT_EQ(ran, 1);
  os::ReleaseFaultHandlers();
}

#if !defined(_WIN32)
// Outside a guard the process's own handlers are in force again.
TEST(FaultGuard, PreviousHandlersAreRestored) {
  struct sigaction mine;
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  mine.sa_flags = 0;
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGFPE, &mine, &saved), 0);
  os::FaultInfo fault{0, 0};
  EXPECT_FALSE(os::RunGuarded(Divide, nullptr, &fault));
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGFPE, &saved, &now), 0);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
}

// The thread's alternate signal stack, as sigaltstack reports it.
struct AlternateStack {
  void* at;
  size_t size;
  bool enabled;

  static AlternateStack Now() {
    stack_t now;
    EXPECT_EQ(sigaltstack(nullptr, &now), 0);
    return AlternateStack{now.ss_sp, now.ss_size, (now.ss_flags & SS_DISABLE) == 0};
  }
  bool operator==(const AlternateStack& o) const {
    return enabled == o.enabled && (!enabled || (at == o.at && size == o.size));
  }
};

// Gives the thread no alternate stack, or one of the test's own, and puts
// back what it had before (the sanitizers give every thread one).
class AlternateStackAs {
 public:
  explicit AlternateStackAs(bool own) {
    EXPECT_EQ(sigaltstack(nullptr, &saved_), 0);
    stack_t wanted{};
    if (own) {
      wanted.ss_sp = stack_;
      wanted.ss_size = sizeof stack_;
    } else {
      wanted.ss_flags = SS_DISABLE;
    }
    EXPECT_EQ(sigaltstack(&wanted, nullptr), 0);
  }
  ~AlternateStackAs() { sigaltstack(&saved_, nullptr); }
  AlternateStackAs(const AlternateStackAs&) = delete;
  AlternateStackAs& operator=(const AlternateStackAs&) = delete;

 private:
  stack_t saved_;
  alignas(16) char stack_[64 * 1024];
};

// After a guarded stretch the thread has the alternate stack it had before:
// none stays none, and a stack of the caller's stays the caller's.
TEST(FaultGuard, LeavesTheAlternateStackAsItWas) {
  for (const bool own : {false, true}) {
    for (void (*body)(void*) : {static_cast<void (*)(void*)>([](void*) {}), WriteNull}) {
      const AlternateStackAs given(own);
      const AlternateStack before = AlternateStack::Now();
      os::FaultInfo fault{0, 0};
      EXPECT_EQ(os::RunGuarded(body, nullptr, &fault), body != WriteNull);
      EXPECT_TRUE(AlternateStack::Now() == before) << (own ? "the caller's stack" : "no stack");
    }
  }
}

// One signal's disposition as sigaction reports it.
struct Disposition {
  void* handler;
  int flags;
  std::vector<int> mask;

  static Disposition Of(int signal) {
    struct sigaction now;
    EXPECT_EQ(sigaction(signal, nullptr, &now), 0);
    Disposition d{(now.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(now.sa_sigaction)
                                                   : reinterpret_cast<void*>(now.sa_handler),
                  now.sa_flags,
                  {}};
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(&now.sa_mask, s) == 1) d.mask.push_back(s);
    }
    return d;
  }
  bool operator==(const Disposition& o) const { return handler == o.handler && flags == o.flags && mask == o.mask; }
};

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

void HostInfoHandler(int, siginfo_t*, void*) {}
void HostPlainHandler(int) {}

// Sets every guarded signal's disposition for the test and puts back the
// one before at the end.
class DispositionsAs {
 public:
  explicit DispositionsAs(const struct sigaction& wanted) {
    for (int i = 0; i < kGuardedCount; ++i) EXPECT_EQ(sigaction(kGuardedSignals[i], &wanted, &saved_[i]), 0);
  }
  ~DispositionsAs() {
    for (int i = 0; i < kGuardedCount; ++i) sigaction(kGuardedSignals[i], &saved_[i], nullptr);
  }
  DispositionsAs(const DispositionsAs&) = delete;
  DispositionsAs& operator=(const DispositionsAs&) = delete;

 private:
  struct sigaction saved_[kGuardedCount];
};

struct sigaction ActionOf(void (*info)(int, siginfo_t*, void*), void (*plain)(int), int flags) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  if (info != nullptr) {
    action.sa_sigaction = info;
    action.sa_flags = flags | SA_SIGINFO;
  } else {
    action.sa_handler = plain;
    action.sa_flags = flags;
  }
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGUSR2);
  return action;
}

// While held the guard's handlers are in force; when the last hold ends
// every disposition and the thread's alternate stack are what they were,
// handler, flags and mask alike.
TEST(FaultGuard, AHoldPutsBackHandlersAndStackExactly) {
  struct Case {
    const char* name;
    struct sigaction action;
    bool ownStack;
  };
  const Case kDispositions[] = {
      {"default", ActionOf(nullptr, SIG_DFL, 0), false},
      {"ignored", ActionOf(nullptr, SIG_IGN, 0), true},
      {"the host's, with siginfo", ActionOf(HostInfoHandler, nullptr, SA_ONSTACK | SA_RESTART), false},
      {"the host's, plain", ActionOf(nullptr, HostPlainHandler, SA_NODEFER | SA_RESETHAND), true},
  };
  for (const Case& c : kDispositions) {
    const DispositionsAs given(c.action);
    const AlternateStackAs stack(c.ownStack);
    std::vector<Disposition> before;
    for (int signal : kGuardedSignals) before.push_back(Disposition::Of(signal));
    const AlternateStack stackBefore = AlternateStack::Now();
    os::HoldFaultHandlers();
    os::HoldFaultHandlers();
    os::FaultInfo fault{0, 0};
    EXPECT_FALSE(os::RunGuarded(WriteNull, nullptr, &fault)) << c.name;
    os::ReleaseFaultHandlers();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_FALSE(Disposition::Of(kGuardedSignals[i]) == before[i]) << c.name << ": still held, signal " << i;
    }
    EXPECT_TRUE(AlternateStack::Now().enabled) << c.name;
    os::ReleaseFaultHandlers();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_TRUE(Disposition::Of(kGuardedSignals[i]) == before[i]) << c.name << ": signal " << i;
    }
    EXPECT_TRUE(AlternateStack::Now() == stackBefore) << c.name;
  }
}

// After a fault the thread's signal mask is what it was, with nothing more
// blocked and nothing unblocked.
TEST(FaultGuard, AFaultLeavesTheSignalMaskAsItWas) {
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  for (const bool held : {false, true}) {
    if (held) os::HoldFaultHandlers();
    for (const auto& c : kCases) {
      os::FaultInfo fault{0, 0};
      EXPECT_FALSE(os::RunGuarded(c.body, nullptr, &fault)) << c.name;
      sigset_t after;
      ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
      for (int s = 1; s < NSIG; ++s) {
        EXPECT_EQ(sigismember(&after, s), sigismember(&before, s))
            << c.name << (held ? " (held)" : "") << ", signal " << s;
      }
    }
    if (held) os::ReleaseFaultHandlers();
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// What the host's handler saw of a signal that reached it.
struct Seen {
  int signal;
  bool withInfo;
  void* address;
  bool ownSignalBlocked;
  bool itsMaskBlocked;
};
Seen gSeen;
sigjmp_buf gBackToTheTest;

void Look(int signal, bool withInfo, void* address) {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  gSeen = Seen{signal, withInfo, address, sigismember(&now, signal) == 1, sigismember(&now, SIGUSR2) == 1};
  siglongjmp(gBackToTheTest, 1);
}
void HostLooksWithInfo(int signal, siginfo_t* info, void*) { Look(signal, true, info->si_addr); }
void HostLooks(int signal) { Look(signal, false, nullptr); }

// Raises the signal and comes back here from the host's handler.
__attribute__((noinline)) void RaiseForTheHost(void (*raise)()) {
  if (sigsetjmp(gBackToTheTest, 1) == 0) raise();
}

// Under a hold, a fault or abort outside any guard reaches the handler the
// host had, with its own mask in force (its sa_mask and the signal itself).
TEST(FaultGuard, OutsideAGuardTheHostsHandlerTakesTheSignal) {
  struct Raise {
    int signal;
    void (*raise)();
  };
  const Raise kRaises[] = {
      {SIGSEGV, hv_fault_write_null},  {SIGFPE, [] { hv_fault_divide_by_zero(); }},
      {SIGILL, hv_fault_illegal},      {SIGTRAP, hv_fault_breakpoint},
      {SIGABRT, [] { std::abort(); }},
  };
  for (const bool withInfo : {true, false}) {
    const DispositionsAs given(withInfo ? ActionOf(HostLooksWithInfo, nullptr, 0) : ActionOf(nullptr, HostLooks, 0));
    os::HoldFaultHandlers();
    for (const Raise& r : kRaises) {
      gSeen = Seen{0, false, nullptr, false, false};
      RaiseForTheHost(r.raise);
      EXPECT_EQ(gSeen.signal, r.signal) << withInfo;
      EXPECT_EQ(gSeen.withInfo, withInfo) << r.signal;
      EXPECT_TRUE(gSeen.ownSignalBlocked) << r.signal;
      EXPECT_TRUE(gSeen.itsMaskBlocked) << r.signal;
      if (withInfo && r.signal == SIGSEGV) {
        EXPECT_EQ(gSeen.address, nullptr);
      }
      // And the guard still takes what comes inside it.
      os::FaultInfo fault{0, 0};
      EXPECT_FALSE(os::RunGuarded(WriteNull, nullptr, &fault)) << r.signal;
      EXPECT_EQ(fault.code, os::kFaultAccessViolation);
    }
    os::ReleaseFaultHandlers();
  }
}

// Under a hold, a fault outside any guard where the host has no handler
// ends the process as it would without the guard: by the signal. One that
// the host ignores too, as the kernel ends a process whose fault it cannot
// deliver; an ignored signal that someone sends stays ignored.
TEST(FaultGuard, OutsideAGuardTheDefaultActionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signal;
    void (*raise)();
    void (*disposition)(int);
  };
  const Case kCases[] = {
      {SIGSEGV, hv_fault_write_null, SIG_DFL},  {SIGFPE, [] { hv_fault_divide_by_zero(); }, SIG_DFL},
      {SIGILL, hv_fault_illegal, SIG_DFL},      {SIGTRAP, hv_fault_breakpoint, SIG_DFL},
      {SIGABRT, [] { std::abort(); }, SIG_DFL}, {SIGSEGV, hv_fault_write_null, SIG_IGN},
  };
  for (const Case& c : kCases) {
    EXPECT_EXIT(
        {
          const DispositionsAs given(ActionOf(nullptr, c.disposition, 0));
          os::HoldFaultHandlers();
          c.raise();
          std::exit(0);
        },
        testing::KilledBySignal(c.signal), "")
        << c.signal;
  }
  EXPECT_EXIT(
      {
        const DispositionsAs given(ActionOf(nullptr, SIG_IGN, 0));
        os::HoldFaultHandlers();
        raise(SIGSEGV);
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

// Each thread gets an alternate stack of its own while it holds, and has
// none again afterwards; faults on several threads at once each end their
// own stretch.
TEST(FaultGuard, ThreadsHoldAndFaultEachOnTheirOwn) {
  os::HoldFaultHandlers();
  struct Result {
    int faults = 0;
    bool hadStack = false;
    bool stackPutBack = false;
    void* stack = nullptr;
  } results[3];
  std::vector<std::thread> threads;
  // Every thread holds its stack until all have one: stacks of threads that
  // hold at the same time differ (one let go may be mapped again later).
  std::atomic<int> holding{0};
  for (Result& result : results) {
    threads.emplace_back([&result, &holding] {
      const AlternateStackAs none(false);
      os::HoldFaultHandlers();
      const AlternateStack held = AlternateStack::Now();
      result.hadStack = held.enabled;
      result.stack = held.at;
      ++holding;
      while (holding.load() < 3) std::this_thread::yield();
      for (int i = 0; i < 500; ++i) {
        os::FaultInfo fault{0, 0};
        if (!os::RunGuarded(kCases[i % 4].body, nullptr, &fault) && fault.code == kCases[i % 4].code) ++result.faults;
      }
      os::ReleaseFaultHandlers();
      result.stackPutBack = !AlternateStack::Now().enabled;
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Result& result : results) {
    EXPECT_EQ(result.faults, 500);
    EXPECT_TRUE(result.hadStack);
    EXPECT_TRUE(result.stackPutBack);
  }
  EXPECT_NE(results[0].stack, results[1].stack);
  EXPECT_NE(results[1].stack, results[2].stack);
  os::ReleaseFaultHandlers();
}

void FloatDivide(void*) {
  volatile double zero = 0.0;
  feenableexcept(FE_DIVBYZERO);
  volatile double r = 1.0 / zero;
  (void)r;
}

TEST(FaultGuard, FloatingPointTrap) {
  os::FaultInfo fault{0, 0};
  EXPECT_FALSE(os::RunGuarded(FloatDivide, nullptr, &fault));
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(fault.code, os::kFaultFloatDivideByZero);
}

volatile int gKeepRecursing = 1;

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (gKeepRecursing == 0) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

#if !defined(__SANITIZE_ADDRESS__)
// (AddressSanitizer reports the overflow itself before the guard can.)
TEST(FaultGuard, StackOverflow) {
  os::FaultInfo fault{0, 0};
  EXPECT_FALSE(os::RunGuarded([](void*) { Recurse(0); }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultStackOverflow);
  // And the guard still works afterwards.
  EXPECT_FALSE(os::RunGuarded(Divide, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultIntegerDivideByZero);
}
#endif
#endif

}  // namespace
