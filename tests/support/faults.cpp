// The faulting functions of faults.h.
#include "support/faults.h"

#if defined(_WIN32) && defined(__i386__)
// 32-bit Windows puts an underscore before C symbols, so these labels need one for the linker to
// match the extern "C" declarations. The neighbouring string literals join: hv_fault_illegal
// becomes "_hv_fault_illegal".
#define HV_SYM(name) "_" #name
#else
#define HV_SYM(name) #name
#endif

#if defined(__x86_64__)
// Each _at label stands directly on the faulting instruction, after any setup. In the division
// cltd extends eax = 1 into edx, so the dividend is a plain 1 and only the zero in ecx causes the
// fault. int3 differs from the others: the processor saves the address after it, one byte past the
// label.
asm(".text\n"
    ".globl " HV_SYM(hv_fault_divide_by_zero) "\n"
    ".globl " HV_SYM(hv_fault_divide_by_zero_at) "\n"
    HV_SYM(hv_fault_divide_by_zero) ":\n"
    "  xorl %ecx, %ecx\n"
    "  movl $1, %eax\n"
    "  cltd\n"
    HV_SYM(hv_fault_divide_by_zero_at) ":\n"
    "  idivl %ecx\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_write_null) "\n"
    ".globl " HV_SYM(hv_fault_write_null_at) "\n"
    HV_SYM(hv_fault_write_null) ":\n"
    "  xorl %eax, %eax\n"
    HV_SYM(hv_fault_write_null_at) ":\n"
    "  movl $1, (%rax)\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_breakpoint) "\n"
    ".globl " HV_SYM(hv_fault_breakpoint_at) "\n"
    HV_SYM(hv_fault_breakpoint) ":\n"
    HV_SYM(hv_fault_breakpoint_at) ":\n"
    "  int3\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_illegal) "\n"
    ".globl " HV_SYM(hv_fault_illegal_at) "\n"
    HV_SYM(hv_fault_illegal) ":\n"
    HV_SYM(hv_fault_illegal_at) ":\n"
    "  ud2\n"
    "  ret\n");
#elif defined(__i386__)
// Keep the labels in step with the 64-bit block; only the null store differs, going through eax
// instead of rax.
asm(".text\n"
    ".globl " HV_SYM(hv_fault_divide_by_zero) "\n"
    ".globl " HV_SYM(hv_fault_divide_by_zero_at) "\n"
    HV_SYM(hv_fault_divide_by_zero) ":\n"
    "  xorl %ecx, %ecx\n"
    "  movl $1, %eax\n"
    "  cltd\n"
    HV_SYM(hv_fault_divide_by_zero_at) ":\n"
    "  idivl %ecx\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_write_null) "\n"
    ".globl " HV_SYM(hv_fault_write_null_at) "\n"
    HV_SYM(hv_fault_write_null) ":\n"
    "  xorl %eax, %eax\n"
    HV_SYM(hv_fault_write_null_at) ":\n"
    "  movl $1, (%eax)\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_breakpoint) "\n"
    ".globl " HV_SYM(hv_fault_breakpoint_at) "\n"
    HV_SYM(hv_fault_breakpoint) ":\n"
    HV_SYM(hv_fault_breakpoint_at) ":\n"
    "  int3\n"
    "  ret\n"
    ".globl " HV_SYM(hv_fault_illegal) "\n"
    ".globl " HV_SYM(hv_fault_illegal_at) "\n"
    HV_SYM(hv_fault_illegal) ":\n"
    HV_SYM(hv_fault_illegal_at) ":\n"
    "  ud2\n"
    "  ret\n");
#else
#error "The fault helpers are written for x86."
#endif
