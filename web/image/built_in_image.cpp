// The table of the image's libraries. Each plug-in's entry point is built
// under a name of its own (the plug-ins' CMake targets rename
// GetHVVideoDeviceAPI to <plug-in>_GetHVVideoDeviceAPI), since the image
// has one name space; here each is listed under the name the plug-in
// search asks for.
#include "image/built_in_image.h"

#include "host/host_api.h"
#include "localization/localization.h"
#include "os/resources.h"
#include "video/video_device_api.h"

extern "C" {
// Declared by hand with C linkage, since the tables below need just the addresses. The linker
// matches these by name alone, so a signature that drifts from its definition can pass unnoticed
// here.
void GetAppAPI(HVAppAPI** table);
void AppSetInstance(HINSTANCE);
void AppSavePrevInstance(HINSTANCE);
void AppSaveCmdLine(const char*);
void AppSaveCmdShow(int);
void AppDoBenchmark();
int AppGetBenchmarkFPS(unsigned short*);
int AppInitialize(int, int);
void AppTerminate(int);
int AppWinMessageAvailable();
void AppDispatchWinMessage();
int AppGetTimeToExit();
void AppSetTimeToExit(int);
int AppMainLoop();
int AppDoConfigureDialog();
int AppInitVideoSettings();
int AppDoVideoSetupDialog(HWND);
void AppPreviewInit(HWND);
void AppPreview();
void AppReportError();
// Each resource table has a function name of its own, yet both are listed below under
// HV_RESOURCE_TABLE_SYMBOL, one per library.
const os::ResourceTable* HvResourceTable_HVKRC();
const os::ResourceTable* HvResourceTable_KaleidoLocalization();
void HVNullVideo_GetHVVideoDeviceAPI(VideoDeviceAPI**, uint32_t*);
void HV_ClipVideo_GetHVVideoDeviceAPI(VideoDeviceAPI**, uint32_t*);
void HVCapVideo_GetHVVideoDeviceAPI(VideoDeviceAPI**, uint32_t*);
}

namespace web {
namespace {

using os::web::BuiltInImage;
using os::web::BuiltInLibrary;
using os::web::BuiltInSymbol;

// F is deduced as the function's own type, so one helper takes every signature. The cast drops
// that type: whoever looks the symbol up must cast back to the right one.
template <typename F>
void* Address(F* function) {
  return reinterpret_cast<void*>(function);
}

// Makes the string and the address from one token, so the two cannot disagree. Entries whose
// listed name differs from the function's are written out instead.
#define HV_SYMBOL(name) \
  { #name, Address(&name) }

const BuiltInSymbol kModuleSymbols[] = {
    HV_SYMBOL(GetAppAPI),
    HV_SYMBOL(AppSetInstance),
    HV_SYMBOL(AppSavePrevInstance),
    HV_SYMBOL(AppSaveCmdLine),
    HV_SYMBOL(AppSaveCmdShow),
    HV_SYMBOL(AppDoBenchmark),
    HV_SYMBOL(AppGetBenchmarkFPS),
    HV_SYMBOL(AppInitialize),
    HV_SYMBOL(AppTerminate),
    HV_SYMBOL(AppWinMessageAvailable),
    HV_SYMBOL(AppDispatchWinMessage),
    HV_SYMBOL(AppGetTimeToExit),
    HV_SYMBOL(AppSetTimeToExit),
    HV_SYMBOL(AppMainLoop),
    HV_SYMBOL(AppDoConfigureDialog),
    HV_SYMBOL(AppInitVideoSettings),
    HV_SYMBOL(AppDoVideoSetupDialog),
    HV_SYMBOL(AppPreviewInit),
    HV_SYMBOL(AppPreview),
    HV_SYMBOL(AppReportError),
    {HV_RESOURCE_TABLE_SYMBOL, Address(&HvResourceTable_HVKRC)},
};
const BuiltInSymbol kImageSymbols[] = {
    HV_SYMBOL(GetString),
    HV_SYMBOL(GetLocaleDLLInstance),
    HV_SYMBOL(GetConfigDialogID),
    HV_SYMBOL(GetVideoSetupDialogID),
    {HV_RESOURCE_TABLE_SYMBOL, Address(&HvResourceTable_KaleidoLocalization)},
};
// The three plug-ins answer to the same symbol name, so each needs an array of its own.
const BuiltInSymbol kNullSymbols[] = {{kVideoDeviceEntryPoint, Address(&HVNullVideo_GetHVVideoDeviceAPI)}};
const BuiltInSymbol kClipSymbols[] = {{kVideoDeviceEntryPoint, Address(&HV_ClipVideo_GetHVVideoDeviceAPI)}};
const BuiltInSymbol kCameraSymbols[] = {{kVideoDeviceEntryPoint, Address(&HVCapVideo_GetHVVideoDeviceAPI)}};

#undef HV_SYMBOL

// Taking the array by reference lets N be deduced: 5 for kImageSymbols, 21 for kModuleSymbols. The
// record keeps the pointer, so the array must outlive it.
template <std::size_t N>
constexpr BuiltInLibrary Library(const char* file, const BuiltInSymbol (&symbols)[N]) {
  return BuiltInLibrary{file, symbols, N};
}

const BuiltInLibrary kImage = Library("Ricochet.wasm", kImageSymbols);
// hv_page_load builds its path with this file name; change both together.
const BuiltInLibrary kModule = Library("libHVKRC.so", kModuleSymbols);
const BuiltInLibrary kNullVideo = Library("plugins/HVNullVideo.so", kNullSymbols);
const BuiltInLibrary kClipVideo = Library("plugins/HV_ClipVideo.so", kClipSymbols);
const BuiltInLibrary kCameraVideo = Library("plugins/HVCapVideo.so", kCameraSymbols);
const BuiltInLibrary* const kLibraries[] = {&kModule, &kNullVideo, &kClipVideo, &kCameraVideo};

// Must stay constant-initialized: hosts call UseImage from a static object at priority 101, and an
// initializer run later would set mainProgram back to null.
BuiltInImage gImage = {&kImage, nullptr, kLibraries, sizeof kLibraries / sizeof kLibraries[0]};

}  // namespace

// Keeps the pointer, so the host's record must be static. A second call replaces the first host.
void UseImage(const BuiltInLibrary* host) {
  gImage.mainProgram = host;
  os::web::SetBuiltInImage(&gImage);
}

}  // namespace web
