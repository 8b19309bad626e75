// Opaque handles that cross the operating-system layer.
//
// They have the same names and shapes as the platform's own handle types so
// that the Windows backend can hand them straight through; on POSIX they
// point at objects of the backends (a module's load address, a window record).
#pragma once

#include <cstddef>
#include <cstdint>

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
struct HWND__;
typedef HWND__* HWND;

// Marks the functions a shared library exports by name.
#if defined(_WIN32)
#define HV_EXPORT __declspec(dllexport)
#else
#define HV_EXPORT __attribute__((visibility("default")))
#endif
