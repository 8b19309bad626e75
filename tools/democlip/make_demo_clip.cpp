// Writes the demo clip: a room seen by a webcam (back wall, a picture, a
// lamp, a shelf, the floor; a little sensor noise) with a hand that comes in
// and sweeps back and forth through the lower part of the picture, where the
// saver's object comes to rest. YUV4MPEG2, 4:2:0, deterministic.
//
//   make_demo_clip OUT.y4m [--seconds S] [--fps N] [--size WxH]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Deterministic hash noise in [-1, 1].
double Noise(uint32_t x, uint32_t y, uint32_t t) {
  uint32_t h = x * 374761393u + y * 668265263u + t * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 32767.5 - 1.0;
}

// The room, in coordinates u = x / width, v = y / height.
Rgb Room(double u, double v, double w, double h) {
  const Rgb wall{0.62, 0.58, 0.50}, wallShade{0.45, 0.42, 0.37};
  const Rgb floorNear{0.36, 0.27, 0.19}, floorFar{0.46, 0.35, 0.25};
  Rgb c;
  if (v < 0.72) {
    // The wall, darker towards the corners, with faint vertical panels.
    const double vignette = 1.0 - 0.35 * ((u - 0.5) * (u - 0.5) * 2 + (v - 0.35) * (v - 0.35));
    c = Mix(wallShade, wall, vignette);
    const double panel = std::fmod(u * 6.0, 1.0);
    if (panel < 0.02) c = Mix(c, wallShade, 0.35);
  } else {
    c = Mix(floorFar, floorNear, (v - 0.72) / 0.28);
    const double board = std::fmod((u - 0.5) * (1.0 + (v - 0.72) * 6) * 9.0 + 10.0, 1.0);
    if (board < 0.04) c = Mix(c, Rgb{0.25, 0.18, 0.12}, 0.5);
  }
  // Skirting board.
  if (v > 0.70 && v < 0.72) c = {0.80, 0.78, 0.72};
  // A framed picture on the wall: a dark frame around a blue-green landscape.
  if (u > 0.16 && u < 0.42 && v > 0.12 && v < 0.40) {
    if (u < 0.18 || u > 0.40 || v < 0.14 || v > 0.38) {
      c = {0.22, 0.15, 0.09};
    } else {
      const double sky = (v - 0.14) / 0.24;
      c = Mix(Rgb{0.50, 0.68, 0.85}, Rgb{0.30, 0.52, 0.32}, Smooth(0.45, 0.55, sky + 0.08 * std::sin(u * 40)));
    }
  }
  // A floor lamp on the right: stand and a warm shade, with a glow on the wall.
  const double lampX = 0.80;
  const double glow = std::exp(-((u - lampX) * (u - lampX) * 30 + (v - 0.22) * (v - 0.22) * 18));
  c = Mix(c, Rgb{0.95, 0.85, 0.60}, 0.35 * glow);
  if (std::fabs(u - lampX) < 0.006 && v > 0.30 && v < 0.72) c = {0.18, 0.18, 0.18};
  if (v > 0.16 && v < 0.30 && std::fabs(u - lampX) < 0.05 + (v - 0.16) * 0.3) c = {0.93, 0.80, 0.55};
  // A shelf with a few books on the left.
  if (u > 0.52 && u < 0.70 && v > 0.44 && v < 0.46) c = {0.30, 0.22, 0.15};
  for (int b = 0; b < 6; ++b) {
    const double x0 = 0.53 + b * 0.025;
    if (u > x0 && u < x0 + 0.02 && v > 0.35 + 0.01 * (b % 3) && v < 0.44) {
      const Rgb books[] = {{0.55, 0.12, 0.10}, {0.12, 0.30, 0.50}, {0.70, 0.60, 0.20},
                           {0.20, 0.45, 0.25}, {0.45, 0.20, 0.45}, {0.75, 0.40, 0.15}};
      c = books[b];
    }
  }
  (void)w;
  (void)h;
  return c;
}

// Distance-like field of an open hand (palm, four fingers, thumb) centred at
// (hx, hy) with size s, tilted by angle a; below 0 inside. Pixels.
double HandField(double x, double y, double hx, double hy, double s, double a) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double px = (x - hx) * ca + (y - hy) * sa;
  const double py = -(x - hx) * sa + (y - hy) * ca;
  auto capsule = [](double px, double py, double ax, double ay, double bx, double by, double r) {
    const double vx = bx - ax, vy = by - ay;
    const double t = Clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    const double dx = px - (ax + vx * t), dy = py - (ay + vy * t);
    return std::sqrt(dx * dx + dy * dy) - r;
  };
  // Palm: a rounded box, and the wrist going down out of the picture.
  double d = capsule(px, py, -0.15 * s, 0.05 * s, 0.15 * s, 0.05 * s, 0.36 * s);
  d = std::fmin(d, capsule(px, py, 0, 0.3 * s, 0, 2.5 * s, 0.30 * s));
  const double fingers[4][3] = {{-0.33, 0.95, 0.10}, {-0.11, 1.10, 0.105}, {0.11, 1.05, 0.10}, {0.31, 0.85, 0.09}};
  for (const auto& f : fingers) {
    d = std::fmin(d, capsule(px, py, f[0] * s, -0.25 * s, f[0] * s * 1.15, -f[1] * s, f[2] * s));
  }
  d = std::fmin(d, capsule(px, py, -0.40 * s, 0.15 * s, -0.85 * s, -0.25 * s, 0.11 * s));  // thumb
  return d;
}

// Where the hand is at time t (seconds): it enters from below at the
// start, then sweeps across the lower half and back, bobbing up and down.
bool HandAt(double t, double w, double h, double* hx, double* hy, double* angle) {
  const double period = 4.0;
  const double phase = std::fmod(t, period) / period;           // 0..1
  const double sweep = 0.5 - 0.5 * std::cos(phase * 2 * M_PI);  // 0 -> 1 -> 0
  *hx = w * (0.12 + 0.76 * sweep);
  const double rise = Smooth(0.0, 0.8, t);  // comes in from below during the first 0.8 s
  *hy = h * (1.25 - 0.55 * rise + 0.08 * std::sin(t * 2.7));
  *angle = 0.35 * std::sin(phase * 2 * M_PI);
  return true;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  double seconds = 12.0;
  int fps = 15, width = 320, height = 240;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
      fps = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) width = 0;
    } else if (argv[i][0] != '-' && out == nullptr) {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (out == nullptr || fps <= 0 || fps > 120 || width < 16 || height < 16 || width > 1920 || height > 1080 ||
      width % 2 || height % 2 || seconds <= 0 || seconds > 600) {
    std::fprintf(stderr, "usage: make_demo_clip OUT.y4m [--seconds S] [--fps N] [--size WxH (even)]\n");
    return 2;
  }
  // Write to a temporary name and rename, so that a clip is never half there.
  std::vector<char> temporary(std::strlen(out) + 8);
  std::snprintf(temporary.data(), temporary.size(), "%s.part", out);
  FILE* f = std::fopen(temporary.data(), "wb");
  if (f == nullptr) {
    std::perror(out);
    return 1;
  }
  std::fprintf(f, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", width, height, fps);

  // The room does not change: render it once.
  std::vector<Rgb> room(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      room[static_cast<size_t>(y) * width + x] = Room((x + 0.5) / width, (y + 0.5) / height, width, height);

  const int frames = static_cast<int>(std::lround(seconds * fps));
  std::vector<uint8_t> yPlane(static_cast<size_t>(width) * height);
  std::vector<double> uSum(static_cast<size_t>(width / 2) * (height / 2)), vSum(uSum.size());
  std::vector<uint8_t> uPlane(uSum.size()), vPlane(uSum.size());
  const Rgb skin{0.86, 0.62, 0.48}, skinShade{0.62, 0.40, 0.30};
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fps;
    double hx, hy, angle;
    HandAt(t, width, height, &hx, &hy, &angle);
    const double s = height * 0.22;
    std::fill(uSum.begin(), uSum.end(), 0.0);
    std::fill(vSum.begin(), vSum.end(), 0.0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Rgb c = room[static_cast<size_t>(y) * width + x];
        const double d = HandField(x + 0.5, y + 0.5, hx, hy, s, angle);
        if (d < 1.0) {
          // Lit from the upper right; the edge a little darker.
          const double shade = Clamp01(0.55 + 0.45 * ((x - hx) / s * 0.3 - (y - hy) / s * 0.4)) * Smooth(-6, 0, -d);
          c = Mix(c, Mix(skinShade, skin, shade), Clamp01(1.0 - d));
        }
        const double r = c.r * 255, g = c.g * 255, b = c.b * 255;
        // BT.601 limited range, with a little sensor noise on luma.
        const double luma = 16 + 0.2568 * r + 0.5041 * g + 0.0979 * b + 1.5 * Noise(x, y, n);
        yPlane[static_cast<size_t>(y) * width + x] = ToByte(luma);
        const size_t ci = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
        uSum[ci] += 128 - 0.1482 * r - 0.2910 * g + 0.4392 * b;
        vSum[ci] += 128 + 0.4392 * r - 0.3678 * g - 0.0714 * b;
      }
    }
    for (size_t i = 0; i < uSum.size(); ++i) {
      uPlane[i] = ToByte(uSum[i] / 4);
      vPlane[i] = ToByte(vSum[i] / 4);
    }
    std::fputs("FRAME\n", f);
    std::fwrite(yPlane.data(), 1, yPlane.size(), f);
    std::fwrite(uPlane.data(), 1, uPlane.size(), f);
    std::fwrite(vPlane.data(), 1, vPlane.size(), f);
  }
  if (std::fclose(f) != 0 || std::rename(temporary.data(), out) != 0) {
    std::perror(out);
    std::remove(temporary.data());
    return 1;
  }
  return 0;
}
