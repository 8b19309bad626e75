#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <stdexcept>

#include "os/fault_guard.h"
#include "support/faults.h"

#if !defined(_WIN32)
#include <signal.h>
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
