// The frame record that travels from element to element. The video device
// plug-in creates, owns and recycles it; its first six fields are shared
// with the plug-ins and keep this exact layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/pixel_format.h"

struct VideoFrame {
  int32_t refCount;        // holders of the frame (the device's own hold included)
  PixelFormatType format;  // layout of `pixels`
  int32_t width;           // pixels
  int32_t height;          // pixels
  uint8_t* pixels;         // width * height pixels of `format`, rows back to back
  uint8_t* intensity;      // width * height bytes: intensity, then the motion mask
};

static_assert(sizeof(PixelFormatType) == 4, "PixelFormatType is a 32-bit field");
static_assert(offsetof(VideoFrame, refCount) == 0);
static_assert(offsetof(VideoFrame, format) == 4);
static_assert(offsetof(VideoFrame, width) == 8);
static_assert(offsetof(VideoFrame, height) == 12);
static_assert(offsetof(VideoFrame, pixels) == 16);
#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit layout the plug-ins rely on: six 32-bit fields, no gaps.
static_assert(offsetof(VideoFrame, intensity) == 20);
static_assert(sizeof(VideoFrame) == 24);
#endif
