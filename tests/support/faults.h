// Functions that raise one processor fault each, written in assembly so that
// the faulting instruction's address is known exactly (the *_at labels).
#pragma once

#include <cstdint>

extern "C" {
int hv_fault_divide_by_zero();  // idiv by a zero register
void hv_fault_write_null();     // stores through address 0
void hv_fault_breakpoint();     // int3
void hv_fault_illegal();        // ud2
extern const char hv_fault_divide_by_zero_at[];
extern const char hv_fault_write_null_at[];
extern const char hv_fault_breakpoint_at[];
extern const char hv_fault_illegal_at[];
}

namespace hvtest {
inline uintptr_t AddressOf(const char* label) { return reinterpret_cast<uintptr_t>(label); }
}  // namespace hvtest
