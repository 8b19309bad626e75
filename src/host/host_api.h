// The module's boundary with the host program: the exported entry points
// and HVAppAPI, the table of them that GetAppAPI hands out. Every entry is
// a plain C function with the platform's default (cdecl) calling convention
// and is exported by its undecorated name.
#pragma once

#include "os/types.h"

extern "C" {

typedef void (*AppSetInstanceFn)(HINSTANCE instance);
typedef void (*AppSavePrevInstanceFn)(HINSTANCE previous);
typedef void (*AppSaveCmdLineFn)(const char* commandLine);
typedef void (*AppSaveCmdShowFn)(int showCommand);
typedef void (*AppDoBenchmarkFn)(void);
typedef int (*AppGetBenchmarkFPSFn)(unsigned short* fps);
typedef void (*AppReservedFn)(void);
typedef int (*AppInitializeFn)(int runningExe, int showInitLogo);
typedef void (*AppTerminateFn)(int showTermLogo);
typedef int (*AppWinMessageAvailableFn)(void);
typedef void (*AppDispatchWinMessageFn)(void);
typedef int (*AppGetTimeToExitFn)(void);
typedef void (*AppSetTimeToExitFn)(int value);
typedef int (*AppMainLoopFn)(void);
typedef int (*AppDoConfigureDialogFn)(void);
typedef int (*AppInitVideoSettingsFn)(void);
typedef int (*AppDoVideoSetupDialogFn)(HWND parent);
typedef void (*AppPreviewInitFn)(HWND previewWindow);
typedef void (*AppPreviewFn)(void);
typedef void (*AppReportErrorFn)(void);

// The 20 entries in their fixed order; position 7 is reserved (it does nothing).
struct HVAppAPI {
  AppSetInstanceFn AppSetInstance;                  // 1
  AppSavePrevInstanceFn AppSavePrevInstance;        // 2
  AppSaveCmdLineFn AppSaveCmdLine;                  // 3
  AppSaveCmdShowFn AppSaveCmdShow;                  // 4
  AppDoBenchmarkFn AppDoBenchmark;                  // 5
  AppGetBenchmarkFPSFn AppGetBenchmarkFPS;          // 6
  AppReservedFn reserved;                           // 7
  AppInitializeFn AppInitialize;                    // 8
  AppTerminateFn AppTerminate;                      // 9
  AppWinMessageAvailableFn AppWinMessageAvailable;  // 10
  AppDispatchWinMessageFn AppDispatchWinMessage;    // 11
  AppGetTimeToExitFn AppGetTimeToExit;              // 12
  AppSetTimeToExitFn AppSetTimeToExit;              // 13
  AppMainLoopFn AppMainLoop;                        // 14
  AppDoConfigureDialogFn AppDoConfigureDialog;      // 15
  AppInitVideoSettingsFn AppInitVideoSettings;      // 16
  AppDoVideoSetupDialogFn AppDoVideoSetupDialog;    // 17
  AppPreviewInitFn AppPreviewInit;                  // 18
  AppPreviewFn AppPreview;                          // 19
  AppReportErrorFn AppReportError;                  // 20
};

typedef void (*GetAppAPIFn)(HVAppAPI** table);

}  // extern "C"

static_assert(sizeof(HVAppAPI) == 20 * sizeof(void (*)(void)), "HVAppAPI holds 20 entries");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(HVAppAPI) == 80, "the 32-bit table the hosts rely on");
#endif

// The names of the 19 entries the module exports besides GetAppAPI, by
// position (1-based; 7 is reserved and has none).
constexpr const char* kAppEntryNames[21] = {
    nullptr,
    "AppSetInstance",
    "AppSavePrevInstance",
    "AppSaveCmdLine",
    "AppSaveCmdShow",
    "AppDoBenchmark",
    "AppGetBenchmarkFPS",
    nullptr,
    "AppInitialize",
    "AppTerminate",
    "AppWinMessageAvailable",
    "AppDispatchWinMessage",
    "AppGetTimeToExit",
    "AppSetTimeToExit",
    "AppMainLoop",
    "AppDoConfigureDialog",
    "AppInitVideoSettings",
    "AppDoVideoSetupDialog",
    "AppPreviewInit",
    "AppPreview",
    "AppReportError",
};
