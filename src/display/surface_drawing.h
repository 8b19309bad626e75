// The drawing primitives of the composition: erase a rectangle, copy the
// camera picture, draw a sprite's frame with its colour key. They write
// into a locked screen surface and clip everything to it: whatever position
// or frame a caller gives, nothing outside the surface is written and
// nothing outside the sprite's sheet or the camera frame is read.
#pragma once

#include <cstdint>

#include "os/display.h"
#include "pipeline/pixel_format.h"
#include "pipeline/video_frame.h"
#include "sprites/sprite.h"

// A locked surface with the size and form of the picture it holds.
struct ScreenSurface {
  uint8_t* pixels;
  int32_t pitch;
  uint32_t width, height;  // pixels of the picture
  PixelFormatType format;
  uint32_t rowBytes;  // bytes of one picture row, never more than the pitch
};

// A surface for a lock of a width x height picture of `format`. A lock
// with no pixels or a negative pitch gives a surface that takes nothing.
ScreenSurface MakeScreenSurface(const os::SurfaceLock& lock, uint32_t width, uint32_t height, PixelFormatType format);

// Zero bytes over the rectangle (black in every screen form).
void EraseOnSurface(const ScreenSurface& surface, int32_t x, int32_t y, uint32_t width, uint32_t height);

// The camera picture with its top-left pixel at (x, y): each of the
// frame's rows is width x bits / 8 bytes rounded down to a multiple of 4,
// read that many bytes apart from the frame's pixels.
void CopyCameraToSurface(const ScreenSurface& surface, const VideoFrame& frame, int32_t x, int32_t y);

// The sprite's current frame at its position; cells whose palette index is
// the colour key leave the screen unchanged. Only screen forms 2, 3 and 6
// draw, each cell in the colour its index has in that form.
void DrawSpriteOnSurface(const ScreenSurface& surface, CSprite& sprite);

// True when any of the frame's width x height intensity bytes is non-zero.
bool FrameShowsMotion(const VideoFrame& frame);
