// The SDL screen backend, "sdl": the display on an SDL window with a
// streaming texture (display_sdl.cpp), windows and messages from SDL's
// windows and events (window_sdl.cpp), as one record; and what the two share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/display.h"
#include "os/window.h"
#include "os/window_target.h"

struct SDL_Window;

namespace os::sdl {

// Constant records, so that a choice made during static construction is safe.
extern const DisplayBackend kSdlDisplayBackend;
extern const WindowBackend kSdlWindowBackend;
extern const ScreenBackend kSdlScreen;

// SDL's video (and with it its events) for as long as some display object,
// window or query of this copy of the layer needs it: the first Acquire
// initialises it, the last Release shuts it down. The desktop's own screen
// saver stays allowed and SDL leaves the signals alone. False when SDL has
// no video.
bool AcquireVideo();
void ReleaseVideo();

// The SDL window behind one of our window handles; null for a handle that
// names no window of ours (never made here, or destroyed).
SDL_Window* WindowOf(HWND window);

// os/window_target.h on this screen: where the next top-level windows go,
// and a handle for another program's window.
bool PlaceWindows(WindowPlace place, uintptr_t id, char* why, std::size_t whySize);
HWND AdoptWindow(uintptr_t id, char* why, std::size_t whySize);

// True for a window that shows the saver in itself, its own or another
// program's, and never goes full screen.
bool StaysInItsWindow(HWND window);

// The size in pixels that a picture shown in the window is drawn over,
// asked anew for every picture (so that a window that changes its size is
// followed). False for a handle that names no window of ours.
bool WindowPixelSize(HWND window, uint32_t* width, uint32_t* height);

// The place of a picture of width x height shown on an output of
// outputWidth x outputHeight pixels: as large as fits with its proportions
// kept, in the middle; the rest of the output stays black.
struct PictureArea {
  int32_t x, y, width, height;
};
PictureArea Letterbox(uint32_t outputWidth, uint32_t outputHeight, uint32_t width, uint32_t height);

// How a flipping pair's pictures reach the screen. SDL's accelerated
// renderer draws them where it is worth its cost; where it is a software
// rasterizer itself (Mesa's llvmpipe or softpipe, the "Software Rasterizer")
// or SDL offers none, SDL's software renderer draws them on the window's
// own surface, which SDL sends to the X server as it is (shared memory)
// instead of through one more OpenGL texture: the same pictures for a
// fraction of the processor time.
//
// The user's SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION (the
// environment's, or hints set before) win: a renderer named there is the
// one SDL makes, and a framebuffer setting there is never replaced.
struct PresentHints {
  const char* renderDriver;             // SDL_RENDER_DRIVER, null when not set
  const char* framebufferAcceleration;  // SDL_FRAMEBUFFER_ACCELERATION, null when not set
};
enum class PresentRenderer {
  Accelerated,  // the first renderer SDL makes other than its software one
  Software,     // SDL's software renderer on the window's surface
  UsersChoice,  // the one SDL_RENDER_DRIVER names, as SDL makes it
};
struct PresentPath {
  PresentRenderer renderer;
  bool framebufferAccelerationOff;  // SDL_FRAMEBUFFER_ACCELERATION set to 0 here
};

// True for the name of an OpenGL renderer (GL_RENDERER) that draws on the
// processor; false for null.
bool IsSoftwareRasterizer(const char* glRenderer);

// Whether SDL's accelerated renderer is only software: `made` whether SDL
// made one other than its software renderer, `flags` its SDL_RENDERER_*
// flags, `glRenderer` the GL_RENDERER of its OpenGL context (null without).
bool AcceleratedIsSoftware(bool made, uint32_t flags, const char* glRenderer);

// Whether the path depends on the answer of AcceleratedIsSoftware under
// these hints (else that renderer need not be made to be asked).
bool PathAsksTheRenderer(const PresentHints& hints);

PresentPath ChoosePresentPath(const PresentHints& hints, bool acceleratedIsSoftware);

}  // namespace os::sdl
