/*
 * Computes the expected frame for a YUV, YUYV or JPEG picture, one output pixel at a time and in
 * integer arithmetic. ReferenceYuyv and ReferenceJpeg only present their data as three plane
 * functions; ReferenceYuv does the scaling and colour conversion for both. It takes samples
 * directly when the sizes match and otherwise blends four neighbours through Sampled. FramePixel
 * reads back what Store wrote, less the low bits lost in 16-bit formats.
 */
#include "v4l2_reference.h"

#include <turbojpeg.h>

namespace v4l2test {
namespace {

// Maps the centre of output pixel o to a source position in 1/256 samples; the 128 taken off is
// half a sample. Scaling 320 to 640, o = 1 gives 192 - 128 = 64: samples 0 and 1, with weight 64
// on the second. Positions beyond either edge use the edge sample alone, so the plane is never
// read outside 0 to in - 1.
void Tap(int32_t o, int32_t out, int32_t in, int32_t* first, int32_t* second, int32_t* weight) {
  const int64_t at = ((2 * static_cast<int64_t>(o) + 1) * in * 256) / (2 * static_cast<int64_t>(out)) - 128;
  if (at < 0) {
    *first = *second = 0;
    *weight = 0;
    return;
  }
  *first = static_cast<int32_t>(at / 256);
  *weight = static_cast<int32_t>(at % 256);
  *second = *first + 1;
  if (*first >= in - 1) {
    *first = *second = in - 1;
    *weight = 0;
  }
}

// The weights of the four samples add up to 65536, and 32768 is half of that, for rounding to
// nearest.
int Mix(int a0, int a1, int b0, int b1, int wx, int wy) {
  const int top = a0 * (256 - wx) + a1 * wx;
  const int bottom = b0 * (256 - wx) + b1 * wx;
  return (top * (256 - wy) + bottom * wy + 32768) / 65536;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// x / 2^16 rounded towards minus infinity, as an arithmetic shift does.
int FloorDiv65536(int v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }
// Plain division would turn -1 into 0; this gives -1, and -257 gives -2.
int FloorDiv256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// RGB24 is stored blue first, the 16-bit formats low byte first. Anything but RGB24 and RGB555 is
// packed as 5-6-5: (255, 128, 0) becomes 64512, bytes 0 and 252.
void Store(PixelFormatType out, uint8_t* at, int r, int g, int b) {
  if (out == PF_RGB24) {
    at[0] = static_cast<uint8_t>(b);
    at[1] = static_cast<uint8_t>(g);
    at[2] = static_cast<uint8_t>(r);
    return;
  }
  const int v = out == PF_RGB555 ? (r / 8) * 1024 + (g / 8) * 32 + b / 8 : (r / 8) * 2048 + (g / 4) * 32 + b / 8;
  at[0] = static_cast<uint8_t>(v % 256);
  at[1] = static_cast<uint8_t>(v / 256);
}

int Sampled(const PlaneAt& plane, int32_t ox, int32_t oy, int32_t outWidth, int32_t outHeight, int32_t w, int32_t h) {
  int32_t x0, x1, wx, y0, y1, wy;
  Tap(ox, outWidth, w, &x0, &x1, &wx);
  Tap(oy, outHeight, h, &y0, &y1, &wy);
  return Mix(plane(x0, y0), plane(x1, y0), plane(x0, y1), plane(x1, y1), wx, wy);
}

}  // namespace

std::vector<uint8_t> ReferenceYuv(const PlaneAt& yp, const PlaneAt& up, const PlaneAt& vp, int32_t width,
                                  int32_t height, int32_t cw, int32_t ch, bool fullRange, PixelFormatType out,
                                  int32_t outWidth, int32_t outHeight) {
  const int bytes = out == PF_RGB24 ? 3 : 2;
  std::vector<uint8_t> frame(static_cast<size_t>(outWidth) * outHeight * bytes);
  const bool same = width == outWidth && height == outHeight;
  for (int32_t oy = 0; oy < outHeight; ++oy) {
    for (int32_t ox = 0; ox < outWidth; ++ox) {
      int y, u, v;
      if (same) {
        // The chroma sample that covers the pixel.
        const int32_t cx = static_cast<int32_t>(static_cast<int64_t>(ox) * cw / width);
        const int32_t cy = static_cast<int32_t>(static_cast<int64_t>(oy) * ch / height);
        y = yp(ox, oy);
        u = up(cx, cy);
        v = vp(cx, cy);
      } else {
        y = Sampled(yp, ox, oy, outWidth, outHeight, width, height);
        // Chroma goes from its own plane size straight to the output size, without first being
        // widened to the luma size.
        u = Sampled(up, ox, oy, outWidth, outHeight, cw, ch);
        v = Sampled(vp, ox, oy, outWidth, outHeight, cw, ch);
      }
      int r, g, b;
      const int d = u - 128, e = v - 128;
      if (fullRange) {
        // Factors are scaled by 65536 (91881 is 1.402), and only the chroma part is rounded before
        // y is added.
        r = Clamp(y + FloorDiv65536(91881 * e + 32768));
        g = Clamp(y + FloorDiv65536(-22554 * d - 46802 * e + 32768));
        b = Clamp(y + FloorDiv65536(116130 * d + 32768));
      } else {
        // Here luma and chroma are summed before the one division by 256; y = 16 gives 0 and y =
        // 235 gives 255 when chroma is neutral.
        const int c = 298 * (y - 16) + 128;
        r = Clamp(FloorDiv256(c + 409 * e));
        g = Clamp(FloorDiv256(c - 100 * d - 208 * e));
        b = Clamp(FloorDiv256(c + 516 * d));
      }
      Store(out, frame.data() + (static_cast<size_t>(oy) * outWidth + ox) * bytes, r, g, b);
    }
  }
  return frame;
}

std::vector<uint8_t> ReferenceYuyv(const std::vector<uint8_t>& yuyv, int32_t width, int32_t height, int32_t stride,
                                   bool fullRange, PixelFormatType out, int32_t outWidth, int32_t outHeight) {
  // For chroma x counts pixel pairs, four bytes each, with U at byte 1 and V at byte 3.
  const auto at = [&](int32_t x, int32_t y, int k) {
    return yuyv[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4 + k];
  };
  return ReferenceYuv(
      [&](int32_t x, int32_t y) { return yuyv[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 2]; },
      [&](int32_t x, int32_t y) { return at(x, y, 1); }, [&](int32_t x, int32_t y) { return at(x, y, 3); }, width,
      height, (width + 1) / 2, height, fullRange, out, outWidth, outHeight);
}

std::vector<uint8_t> ReferenceJpeg(const std::vector<uint8_t>& jpeg, PixelFormatType out, int32_t outWidth,
                                   int32_t outHeight) {
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  std::vector<uint8_t> frame;
  if (decoder == nullptr ||
      tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) != 0) {
    if (decoder != nullptr) tjDestroy(decoder);
    return frame;
  }
  int w = width, h = height, count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  // 1280 x 720 for a 320 x 240 frame ends at 3/8, 480 x 270, since 1/4 is only 180 high. If no
  // factor covers the frame, the full size stays and ReferenceYuv enlarges it.
  for (int i = 0; i < count; ++i) {
    const int sw = TJSCALED(width, factors[i]), sh = TJSCALED(height, factors[i]);
    if (factors[i].num <= factors[i].denom && sw >= outWidth && sh >= outHeight && sw * sh < w * h) {
      w = sw;
      h = sh;
    }
  }
  std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(w) * h, 128), v(u);
  unsigned char* planes[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {w, w, w};
  // A warning still leaves decoded planes, so it counts as read. The error code has to be fetched
  // before the decoder is destroyed.
  const bool read = tjDecompressToYUVPlanes(decoder, jpeg.data(), jpeg.size(), planes, w, strides, h, 0) == 0 ||
                    tjGetErrorCode(decoder) == TJERR_WARNING;
  tjDestroy(decoder);
  if (!read) return frame;
  const bool grey = subsampling == TJSAMP_GRAY;
  // A grey JPEG has no chroma, so a 1 x 1 plane of constant 128 stands in and adds no colour.
  const int32_t cw = grey ? 1 : tjPlaneWidth(1, w, subsampling), ch = grey ? 1 : tjPlaneHeight(1, h, subsampling);
  return ReferenceYuv([&](int32_t x, int32_t yy) { return y[static_cast<size_t>(yy) * w + x]; },
                      [&](int32_t x, int32_t yy) { return grey ? 128 : u[static_cast<size_t>(yy) * w + x]; },
                      [&](int32_t x, int32_t yy) { return grey ? 128 : v[static_cast<size_t>(yy) * w + x]; }, w, h, cw,
                      ch, true, out, outWidth, outHeight);
}

// i counts pixels, not bytes. Widening maps the largest field value to 255: a 5-bit 16 becomes 16
// * 255 / 31 = 131.
void FramePixel(const std::vector<uint8_t>& frame, PixelFormatType format, size_t i, int* r, int* g, int* b) {
  if (format == PF_RGB24) {
    *b = frame[3 * i];
    *g = frame[3 * i + 1];
    *r = frame[3 * i + 2];
    return;
  }
  const int v = frame[2 * i] | frame[2 * i + 1] << 8;
  if (format == PF_RGB555) {
    *r = (v >> 10 & 31) * 255 / 31;
    *g = (v >> 5 & 31) * 255 / 31;
  } else {
    *r = (v >> 11 & 31) * 255 / 31;
    *g = (v >> 5 & 63) * 255 / 63;
  }
  *b = (v & 31) * 255 / 31;
}

}  // namespace v4l2test
