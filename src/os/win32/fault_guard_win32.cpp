// Fault guard on 32-bit Windows: an exception registration record of our own
// on the stack, linked in at fs:0 for the length of the guarded stretch. Its
// handler records the exception and jumps back with __builtin_longjmp; fs:0
// is put back on both paths. (A vectored handler would also see the faults
// that the system handles itself, such as those of IsBadReadPtr.)
//
// abort() raises no exception on Windows: the C runtime calls its SIGABRT
// handler and then ends the process. For the length of the stretch that
// handler is ours and raises kFaultAbort, which the frame takes like any
// fault; the runtime's "abnormal program termination" goes to standard
// error meanwhile, not into a message box that would wait for a click.
#include <windows.h>

#include <signal.h>
#include <stdlib.h>

#include "os/fault_guard.h"

#if !defined(__i386__)
#error "The fault guard's SEH frame is written for 32-bit x86."
#endif

namespace os {
namespace {

struct GuardFrame {
  // The first two fields are the system's EXCEPTION_REGISTRATION_RECORD.
  GuardFrame* next;
  void* handler;
  void* jump[5];  // __builtin_setjmp buffer
  FaultInfo fault;
};

inline GuardFrame* ReadChainHead() {
  GuardFrame* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

inline void WriteChainHead(GuardFrame* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) return ExceptionContinueSearch;
  GuardFrame* frame = static_cast<GuardFrame*>(establisher);
  frame->fault.code = record->ExceptionCode;
  frame->fault.address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  __builtin_longjmp(frame->jump, 1);
}

// Kept out of line so that nothing of the guarded call is moved across the
// chain updates.
__attribute__((noinline)) bool Guarded(void (*body)(void*), void* context, volatile GuardFrame* frame) {
  bool completed = true;
  if (__builtin_setjmp(const_cast<void**>(frame->jump)) == 0) {
    WriteChainHead(const_cast<GuardFrame*>(frame));
    try {
      body(context);
    } catch (...) {
      frame->fault.code = kFaultCppException;
      frame->fault.address = 0;
      completed = false;
    }
    WriteChainHead(frame->next);
    return completed;
  }
  // Back from the handler: the dispatcher's own records are above ours.
  WriteChainHead(frame->next);
  return false;
}

void __cdecl OnAbort(int) { RaiseException(kFaultAbort, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

}  // namespace

// The frame is linked in by each stretch; nothing of the process's waits
// for a hold.
void HoldFaultHandlers() {}
void ReleaseFaultHandlers() {}

bool RunGuarded(void (*body)(void* context), void* context, FaultInfo* fault) {
  // The runtime puts its default back before it calls a handler, so each
  // stretch installs its own and puts the one before it back.
  const auto previousAbort = signal(SIGABRT, OnAbort);
  const int previousErrorMode = _set_error_mode(_OUT_TO_STDERR);
  volatile GuardFrame frame;
  frame.next = ReadChainHead();
  frame.handler = reinterpret_cast<void*>(&GuardHandler);
  frame.fault.code = 0;
  frame.fault.address = 0;
  const bool completed = Guarded(body, context, &frame);
  _set_error_mode(previousErrorMode);
  signal(SIGABRT, previousAbort);
  if (!completed && fault != nullptr) {
    fault->code = frame.fault.code;
    fault->address = frame.fault.address;
  }
  return completed;
}

}  // namespace os
