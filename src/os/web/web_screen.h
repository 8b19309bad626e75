// The screen in the browser: a display whose one mode is the page's
// canvas, in 16-bit 5-6-5, and whose flips hand each picture to the page,
// which puts it on the canvas at its next refresh (requestAnimationFrame);
// the windows are the in-memory ones (os/headless/headless_windows.h), into
// whose queue the page posts its keys, clicks and deactivations.
//
// A flip counts as on the screen once the page has shown the picture (or
// 100 ms later, when the page shows nothing: a tab in the background), so
// that the saver composes at most one picture per refresh, as with a
// flipping pair. The page's thread cannot wait for a refresh, though, and
// the start logo and the end message flip in loops that do: while the host
// says so (SetPicturesQueued), every flip is done at once and its picture
// joins a queue that the page then plays one refresh per flip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/display.h"

namespace os::web {

extern const DisplayBackend kWebDisplayBackend;
extern const ScreenBackend kWebScreen;

// The canvas's size in pixels: the one display mode offered (at least the
// size the saver asks for is the host's business). Called before the run.
void SetCanvasSize(uint32_t width, uint32_t height);
// While on, flips are queued pictures (the logos); off, one picture at a time.
void SetPicturesQueued(bool queued);

// What the page shows next: when a picture is due, writes it as RGBA
// (width * height * 4 bytes, rows top down) into `rgba`, which holds
// `capacity` bytes, sets the size and returns true. Called once per refresh.
bool PresentNext(uint8_t* rgba, std::size_t capacity, uint32_t* width, uint32_t* height);
// Pictures waiting to be shown (refreshes still to come, with repeats).
uint32_t WaitingRefreshes();
// Pictures shown since the page started.
uint32_t PresentedCount();

}  // namespace os::web
