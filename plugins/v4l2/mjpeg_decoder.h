// The MJPEG pictures of a V4L2 camera decoded with TurboJPEG into Y, U and
// V planes (whatever the chroma subsampling, grey pictures too, and frames
// without Huffman tables, which take the standard tables), shrunk on the
// way by the decoder's own scaling where the frames are much smaller than
// the pictures, then converted into the frame like any YUV picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/owned_buffer.h"
#include "pipeline/video_frame.h"
#include "v4l2/yuv_picture.h"

namespace v4l2video {

class MjpegDecoder {
 public:
  MjpegDecoder() = default;
  MjpegDecoder(const MjpegDecoder&) = delete;
  MjpegDecoder& operator=(const MjpegDecoder&) = delete;

  // The decoder, its planes and the converter for width x height pictures
  // turned into outWidth x outHeight frames of `out`. False, with nothing
  // kept, when the converter refuses the sizes or memory runs out.
  bool Prepare(int32_t width, int32_t height, PixelFormatType out, int32_t outWidth, int32_t outHeight);
  void Release();
  bool IsPrepared() const { return decoder_ != nullptr; }

  // The size the pictures are decoded at: the smallest of the decoder's
  // scaling factors (1/1 at most) that still covers the frame.
  int32_t DecodedWidth() const { return decodedWidth_; }
  int32_t DecodedHeight() const { return decodedHeight_; }

  // Decodes one picture of `size` bytes into the frame. False, with the
  // frame's pixels in any state, for data that is not a JPEG picture of
  // the prepared size or that the decoder cannot read. A picture that
  // decodes with a warning (a few bytes missing at the end) counts as read.
  // Nothing is allocated here; the decoder's own working memory is its own.
  bool Decode(const uint8_t* data, std::size_t size, VideoFrame* frame);

 private:
  // TurboJPEG's decompressor (a tjhandle), destroyed with tjDestroy.
  struct DecoderDeleter {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, DecoderDeleter> decoder_;
  int32_t width_ = 0, height_ = 0;
  int32_t decodedWidth_ = 0, decodedHeight_ = 0;
  OwnedBuffer<uint8_t> planes_;  // three planes of decodedWidth x decodedHeight
  YuvConverter converter_;
};

}  // namespace v4l2video
