/*
 * Decodes camera JPEGs one after another into frames. Prepare picks a decoding scale and sets up
 * the converter, the plane buffer and the decompressor, whose presence marks the object as
 * prepared. Decode checks each header against the prepared size, has TurboJPEG write the planes
 * and hands them to the converter as full-range samples. The chroma size is settled per picture,
 * as each header names its own subsampling.
 */
#include "v4l2/mjpeg_decoder.h"

#include <turbojpeg.h>

namespace v4l2video {
namespace {

// Grey pictures have no chroma: one neutral sample stands for both planes.
const uint8_t kNeutralChroma = 128;

}  // namespace

void MjpegDecoder::DecoderDeleter::operator()(void* handle) const { tjDestroy(handle); }

bool MjpegDecoder::Prepare(int32_t width, int32_t height, PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  Release();
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  int32_t w = width, h = height;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  // Keeps the factor with the fewest pixels that still covers the frame: a 1280x720 picture for a
  // 600x330 frame takes 1/2 (640x360), since 3/8 gives only 480x270. When no factor fits, the full
  // size stays.
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    const int32_t sw = TJSCALED(width, f), sh = TJSCALED(height, f);
    if (sw >= outWidth && sh >= outHeight && static_cast<int64_t>(sw) * sh < static_cast<int64_t>(w) * h) {
      w = sw;
      h = sh;
    }
  }
  // Chroma as large as luma at first; each picture sets its own.
  if (!converter_.Prepare(w, h, w, h, out, outWidth, outHeight)) return false;
  planes_ = NewBuffer<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  decoder_.reset(tjInitDecompress());
  if (planes_ == nullptr || decoder_ == nullptr) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  decodedWidth_ = w;
  decodedHeight_ = h;
  return true;
}

void MjpegDecoder::Release() {
  decoder_.reset();
  planes_.reset();
  converter_.Release();
  width_ = height_ = decodedWidth_ = decodedHeight_ = 0;
}

bool MjpegDecoder::Decode(const uint8_t* data, std::size_t size, VideoFrame* frame) {
  if (!IsPrepared() || data == nullptr || size == 0 || size > 0xFFFFFFFFu) return false;
  int width = 0, height = 0, subsampling = -1, colourspace = -1;
  void* const decoder = decoder_.get();
  if (tjDecompressHeader3(decoder, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                          &colourspace) != 0)
    return false;
  if (width != width_ || height != height_) return false;
  if (colourspace != TJCS_YCbCr && colourspace != TJCS_GRAY) return false;
  const int w = decodedWidth_, h = decodedHeight_;
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  unsigned char* planes[3] = {planes_.get(), planes_.get() + plane, planes_.get() + 2 * plane};
  int strides[3] = {w, w, w};
  // TurboJPEG returns nonzero for a warning too, so the error code tells a readable picture from a
  // failure.
  if (tjDecompressToYUVPlanes(decoder, data, static_cast<unsigned long>(size), planes, w, strides, h, 0) != 0 &&
      tjGetErrorCode(decoder) != TJERR_WARNING)
    return false;
  YuvPlanes p{planes_.get(), 1, w, planes[1], planes[2], 1, w};
  // Steps and strides of 0 make every chroma lookup land on the one neutral byte, and a chroma
  // step other than 1 sends Convert to its per-pixel loop.
  if (subsampling == TJSAMP_GRAY) {
    p.u = p.v = &kNeutralChroma;
    p.chromaStep = p.chromaStride = 0;
    if (!converter_.SetChromaSize(1, 1)) return false;
  } else {
    // The chroma size follows the decoding scale: 4:2:0 decoded at 640x360 has 320x180 samples.
    const int cw = tjPlaneWidth(1, w, subsampling), ch = tjPlaneHeight(1, h, subsampling);
    if (cw <= 0 || ch <= 0 || !converter_.SetChromaSize(cw, ch)) return false;
  }
  return converter_.Convert(p, YuvRange::kFull, frame);
}

}  // namespace v4l2video
