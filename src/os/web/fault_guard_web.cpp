// The fault guard in WebAssembly: there are no signals; a trap (an
// unreachable instruction, an integer division by zero, a memory access
// outside the image's memory, a stack overflow) and abort() throw a
// JavaScript exception. The stretch is called from JavaScript inside a try,
// so that such an exception ends the stretch instead of the host's call;
// the stack pointer is put back to where it was. Memory accesses inside the
// image's memory never trap: they are not faults here.
#include <emscripten.h>

#include <cstdint>

#include "os/fault_guard.h"

// `body` is the stretch's index in the image's function table.
EM_JS(int, hv_web_run_guarded, (uintptr_t body, void* context, uint32_t* code), {
  var stack = stackSave();
  try {
    wasmTable.get(body)(context);
    return 1;
  } catch (e) {
    stackRestore(stack);
    var text = String((e && e.message) || e);
    var c = 0xC0000005;  // an access outside the memory, and anything unnamed
    if (/divide by zero/i.test(text)) c = 0xC0000094;
    else if (/integer overflow/i.test(text)) c = 0xC0000095;
    else if (/unreachable/i.test(text)) c = 0xC000001D;
    else if (/call stack|recursion/i.test(text)) c = 0xC00000FD;
    else if (/^Aborted|abort/i.test(text)) c = 0x40000015;
    else if (typeof WebAssembly !== 'undefined' && !(e instanceof WebAssembly.RuntimeError)) c = 0xE06D7363;
    HEAPU32[code >> 2] = c >>> 0;
    return 0;
  }
});

namespace os {

bool RunGuarded(void (*body)(void* context), void* context, FaultInfo* fault) {
  uint32_t code = 0;
  if (hv_web_run_guarded(reinterpret_cast<uintptr_t>(body), context, &code) != 0) return true;
  if (fault != nullptr) *fault = FaultInfo{code, 0};
  return false;
}

// There are no handlers to put in place: every stretch catches its own trap.
void HoldFaultHandlers() {}
void ReleaseFaultHandlers() {}

}  // namespace os
