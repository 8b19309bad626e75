// The little looping animation in the host's preview window (the display
// settings): one frame of a sheet per call, stretched over the whole window.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "os/window.h"

class CPreviewPicture {
 public:
  // Loads bitmap `resource` of `instance` (8 bits per pixel), cut into
  // columns x rows frames of frameWidth x frameHeight. A bitmap that cannot
  // be loaded leaves the picture without one: it then draws nothing.
  CPreviewPicture(HWND window, HINSTANCE instance, uint32_t resource, uint16_t frameWidth, uint16_t frameHeight,
                  uint16_t columns, uint16_t rows);
  // Releases the bitmap.
  ~CPreviewPicture();
  CPreviewPicture(const CPreviewPicture&) = delete;
  CPreviewPicture& operator=(const CPreviewPicture&) = delete;

  // Frame counter mod (columns x rows), stretched nearest neighbour over the
  // window's rectangle. Nothing without a bitmap or a device context.
  void DrawFrame();
  // DrawFrame, then the next frame (the counter wraps at 65536).
  void DrawNextFrame();

  bool HasBitmap() const { return bitmap != nullptr; }
  uint16_t GetCounter() const { return counter; }
  HWND GetWindow() const { return window; }

 private:
  HWND window;
  os::BitmapHandle bitmap = nullptr;  // owned
  uint16_t frameWidth, frameHeight;
  uint16_t columns, rows;
  uint16_t counter = 0;
};
