// Turns the pictures a capture driver delivers, in any layout the plug-in
// reads (vfw/capture_layout.h), into frames of a screen form (2, 3 or 6) at
// the frame's size: palettes looked up, 5-5-5 and 5-6-5 widened, bottom-up
// rows turned over, planar YUV through BT.601 limited range (rounded as the
// clip plug-in does), and scaled bilinearly on sample centres.
#pragma once

#include <cstdint>

#include "common/owned_buffer.h"
#include "common/resample.h"
#include "common/yuv_convert.h"
#include "pipeline/video_frame.h"
#include "vfw/capture_layout.h"

class CaptureConverter {
 public:
  CaptureConverter() = default;
  CaptureConverter(const CaptureConverter&) = delete;
  CaptureConverter& operator=(const CaptureConverter&) = delete;

  // Sets up the sampling tables and row buffers for pictures of `in`
  // turned into outWidth x outHeight frames of `out` (2, 3 or 6). False,
  // with nothing kept, for another output format, a size outside
  // 1..4096, or when memory runs out.
  bool Prepare(const CaptureLayout& in, PixelFormatType out, int32_t outWidth, int32_t outHeight);
  void Release();
  bool IsPrepared() const { return rows_[0] != nullptr; }

  // Bytes a picture must hold (CaptureImageBytes of the layout).
  uint32_t PictureBytes() const { return pictureBytes_; }

  // Writes the picture (`size` bytes) into the frame's pixels. False, with
  // the frame untouched, when the picture is shorter than PictureBytes or
  // the frame is not of the prepared format and size. Allocates nothing.
  bool Convert(const uint8_t* picture, uint32_t size, VideoFrame* frame);

 private:
  // Row `row` (0 = top) of the picture as red, green, blue bytes.
  void DecodeRow(const uint8_t* picture, int32_t row, uint8_t* rgb) const;
  // The decoded row, from one of the two row buffers; `keep` names a row
  // that must stay decoded.
  const uint8_t* Decoded(const uint8_t* picture, int32_t row, int32_t keep);
  void ConvertRgb(const uint8_t* picture, VideoFrame* frame);
  void ConvertPlanar(const uint8_t* picture, VideoFrame* frame) const;

  CaptureLayout in_ = {};
  PixelFormatType out_ = PF_NONE;
  int32_t outWidth_ = 0, outHeight_ = 0;
  uint32_t pictureBytes_ = 0;
  OwnedBuffer<ResampleTap> tapsX_;  // for the pictures of rows of pixels
  OwnedBuffer<ResampleTap> tapsY_;
  YuvScaler planar_;              // for the planar ones
  OwnedBuffer<uint8_t> rows_[2];  // decoded rows, 3 bytes per pixel
  int32_t rowIndex_[2] = {-1, -1};
};
