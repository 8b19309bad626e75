// Ray marching, shading and the turntable layout of the art renderer.
#include "render3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace art {

namespace {

// Renders implicit models by marching rays against their distance functions and lighting the
// points found. RenderScene sends a grid of parallel rays through each pixel, Trace finds the
// nearest surface, Shade colours it, and the pixel becomes opaque with the average colour or stays
// transparent. RenderTurntable first renders coarsely to measure the silhouettes of all frames
// together, then renders at the fitted scale and shrinks until the margins stay clear. ParallelFor
// spreads rows or whole frames over threads, and a thread-local flag keeps the two levels from
// multiplying.
struct Basis {
  Vec3 forward, up, right;
};

Basis CameraBasis(float elevationDegrees) {
  const float e = Radians(elevationDegrees);
  return {{0, -std::sin(e), -std::cos(e)}, {0, std::cos(e), -std::sin(e)}, {1, 0, 0}};
}

Vec3 ToLinear(Vec3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }
// Clamping comes before the power: a negative component would give NaN, and one above 1 would
// leave the display range.
Vec3 ToDisplay(Vec3 c) {
  return {std::pow(Clamp01(c.x), 1 / 2.2f), std::pow(Clamp01(c.y), 1 / 2.2f), std::pow(Clamp01(c.z), 1 / 2.2f)};
}

// `instance` points into the vector passed to Trace, so a Hit must not outlive that vector.
struct Hit {
  bool hit = false;
  float t = 0;
  const Instance* instance = nullptr;
  Vec3 local;
};

Hit Trace(const std::vector<Instance>& instances, Vec3 origin, Vec3 dir) {
  Hit best;
  for (const Instance& in : instances) {
    const float radius = in.model->boundRadius * in.scale;
    const Vec3 oc = origin - in.position;
    // `dir` must have unit length, because the sphere's quadratic omits its leading coefficient. A
    // ray that misses the bounding sphere never evaluates the model.
    const float b = Dot(oc, dir);
    const float c = Dot(oc, oc) - radius * radius;
    const float disc = b * b - c;
    if (disc < 0) continue;
    const float root = std::sqrt(disc);
    float t = -b - root;
    const float tEnd = -b + root;
    // A sphere entered beyond the nearest hit so far cannot hold a closer surface.
    if (best.hit && t > best.t) continue;
    const float epsilon = 0.0005f * radius;
    for (int step = 0; step < 400 && t < tEnd; ++step) {
      const Vec3 world = origin + dir * t;
      // The model measures in its own units: the point is divided by the scale, and the distance
      // multiplied by it to give a world step.
      const Vec3 local = in.rotation.ApplyInverse(world - in.position) / in.scale;
      const float d = in.model->distance(local) * in.scale;
      if (d < epsilon) {
        if (!best.hit || t < best.t) best = {true, t, &in, local};
        break;
      }
      // Advancing by 80 % of the distance tolerates functions that overestimate it a little. A ray
      // that uses up its 400 steps counts as a miss.
      t += std::max(d * 0.8f, epsilon * 0.5f);
    }
  }
  return best;
}

Vec3 Shade(const Hit& hit, Vec3 viewDir) {
  const Model& m = *hit.instance->model;
  const float e = 0.0015f * m.boundRadius;
  const Vec3 p = hit.local;
  // The normal is the gradient of the distance, taken by central differences in model space.
  // Lighting needs it in world space, so that the lights stay put while the model turns.
  Vec3 n{m.distance(p + Vec3{e, 0, 0}) - m.distance(p - Vec3{e, 0, 0}),
         m.distance(p + Vec3{0, e, 0}) - m.distance(p - Vec3{0, e, 0}),
         m.distance(p + Vec3{0, 0, e}) - m.distance(p - Vec3{0, 0, e})};
  n = Normalize(n);
  const Surface s = m.surface(p, n);
  const Vec3 nw = Normalize(hit.instance->rotation.Apply(n));
  // Ambient occlusion from a few distance samples along the normal.
  float occlusion = 0;
  // On an open flat surface the distance at height h is h, which adds nothing. Fully blocked
  // samples add 1 + 1/2 + 1/3 + 1/4, about 2.08, which brings `ao` down to about 0.27.
  for (int k = 1; k <= 4; ++k) {
    const float h = 0.035f * m.boundRadius * float(k);
    occlusion += (h - m.distance(p + n * h)) / (h * float(k));
  }
  const float ao = Clamp01(1.0f - 0.35f * occlusion);
  const Vec3 key = Normalize({-0.55f, 0.75f, 0.6f});
  const Vec3 fill = Normalize({0.7f, 0.1f, 0.45f});
  const float diffuse = std::max(0.0f, Dot(nw, key));
  const float back = std::max(0.0f, Dot(nw, fill));
  const float sky = 0.5f + 0.5f * nw.y;
  const Vec3 albedo = ToLinear(s.albedo);
  Vec3 colour = albedo * ((0.10f + 0.14f * sky) * ao + 0.95f * diffuse + 0.22f * back * ao);
  if (s.specular > 0) {
    const Vec3 half = Normalize(key - viewDir);
    const float highlight = std::pow(std::max(0.0f, Dot(nw, half)), s.shininess) * s.specular;
    colour += Vec3{highlight, highlight, highlight} * (diffuse > 0 ? 1.0f : 0.0f);
  }
  if (s.glow > 0) colour = Mix(colour, albedo, s.glow);
  return ToDisplay(colour);
}

thread_local bool insideParallel = false;

// Runs fn(0..count-1) on all cores; nested calls run on the calling thread.
// Each index writes only its own results, so the output never depends on
// the order in which the threads ran.
template <typename Fn>
void ParallelFor(int count, Fn fn) {
  // A worker thread carries this flag until it ends, so RenderScene called for a turntable frame
  // loops over its rows here instead of starting more threads.
  if (insideParallel) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  // hardware_concurrency may return 0, hence the lower bound of one worker.
  const int workers = std::max(1, std::min(int(std::thread::hardware_concurrency()), count));
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers));
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      insideParallel = true;
      for (int i = next++; i < count; i = next++) fn(i);
    });
  for (auto& t : threads) t.join();
}

}  // namespace

Picture RenderScene(const std::vector<Instance>& instances, int w, int h, const Camera& camera,
                    const RenderOptions& options) {
  Picture out(w, h);
  const Basis basis = CameraBasis(camera.elevation);
  const int s = std::max(1, options.samples);
  ParallelFor(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      Vec3 sum;
      int hits = 0;
      for (int sy = 0; sy < s; ++sy)
        for (int sx = 0; sx < s; ++sx) {
          // Samples sit at the centres of sub-cells: with s = 4, pixel 10 is sampled at 10.125,
          // 10.375, 10.625 and 10.875.
          const float px = float(x) + (float(sx) + 0.5f) / float(s);
          const float py = float(y) + (float(sy) + 0.5f) / float(s);
          const float u = (px - camera.centreX) / camera.pixelsPerUnit;
          const float v = -(py - camera.centreY) / camera.pixelsPerUnit;
          const Vec3 origin = camera.target + basis.right * u + basis.up * v - basis.forward * 100.0f;
          const Hit hit = Trace(instances, origin, basis.forward);
          if (!hit.hit) continue;
          sum += Shade(hit, basis.forward);
          ++hits;
        }
      // Only the samples that hit are averaged, so no background bleeds into the silhouette. With
      // 4 x 4 samples and coverage 0.45 the limit is 7.2, so 8 hits are needed.
      if (hits > 0 && float(hits) >= options.coverage * float(s * s)) out.Set(x, y, sum / float(hits));
    }
  });
  if (options.outline > 0) DarkenOutline(out, options.outline, w, h);
  return out;
}

void DarkenOutline(Picture& picture, float amount, int cellWidth, int cellHeight) {
  Picture source = picture;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (!source.Opaque(x, y)) continue;
      const int cx = x % cellWidth, cy = y % cellHeight;
      // The cell border is tested first, so a neighbouring cell's pixels are never consulted and a
      // shape touching the border gets its outline there too.
      const bool edge = (cx == 0 || !source.Opaque(x - 1, y)) || (cx == cellWidth - 1 || !source.Opaque(x + 1, y)) ||
                        (cy == 0 || !source.Opaque(x, y - 1)) || (cy == cellHeight - 1 || !source.Opaque(x, y + 1));
      if (edge) picture.Set(x, y, source.Colour(x, y) * (1.0f - amount));
    }
}

Picture RenderTurntable(const Model& model, const TurntableSetup& setup) {
  // Rounds up: 10 frames in 4 columns take 13 / 4 = 3 rows.
  const int rows = (setup.frames + setup.columns - 1) / setup.columns;
  const Mat3 tilt = RotateZ(Radians(setup.axisLean)) * RotateX(Radians(setup.axisTilt));
  auto frameRotation = [&](int f) { return tilt * RotateY(2.0f * kPi * float(f) / float(setup.frames)) * setup.rest; };
  // Fitting pass: the union of all silhouettes at a provisional scale.
  const int probeScale = 3;
  const int pw = setup.frameWidth * probeScale, ph = setup.frameHeight * probeScale;
  const float ppu0 = float(std::min(pw, ph)) / (2.0f * model.boundRadius);
  int minX = pw, maxX = -1, minY = ph, maxY = -1;
  for (int f = 0; f < setup.frames; ++f) {
    Camera camera{setup.elevation, ppu0, {0, 0, 0}, pw / 2.0f, ph / 2.0f};
    const Picture probe = RenderScene({{&model, frameRotation(f), {0, 0, 0}, 1.0f}}, pw, ph, camera, {1, 0.5f, 0.0f});
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        if (probe.Opaque(x, y)) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
  }
  // Probe pixels become frame pixels. With 48-pixel frames, columns 30 to 101 of 144 give a width
  // of 72 / 3 = 24 and a centre offset of (66 - 72) / 3 = -2; margin 2 then allows a fit of 43.5 /
  // 24.
  const float boxW = float(maxX - minX + 1) / float(probeScale);
  const float boxH = float(maxY - minY + 1) / float(probeScale);
  const float midX = (float(minX + maxX + 1) / 2.0f - pw / 2.0f) / float(probeScale);
  const float midY = (float(minY + maxY + 1) / 2.0f - ph / 2.0f) / float(probeScale);
  float fit = std::min((float(setup.frameWidth - 2 * setup.margin) - 0.5f) / boxW,
                       (float(setup.frameHeight - 2 * setup.margin) - 0.5f) / boxH);
  // The one-sample probe can miss thin parts that the final sampling shows, so each failed attempt
  // shrinks the scale by 3 %, down to about 56 % of the first fit.
  for (int attempt = 0; attempt < 20; ++attempt, fit *= 0.97f) {
    Picture sheet(setup.frameWidth * setup.columns, setup.frameHeight * rows);
    const float ppu = ppu0 / float(probeScale) * fit;
    const float cx = setup.frameWidth / 2.0f - midX * fit;
    const float cy = setup.frameHeight / 2.0f - midY * fit;
    std::vector<Picture> frames(size_t(setup.frames));
    ParallelFor(setup.frames, [&](int f) {
      Camera camera{setup.elevation, ppu, {0, 0, 0}, cx, cy};
      RenderOptions single = setup.options;
      frames[size_t(f)] = RenderScene({{&model, frameRotation(f), {0, 0, 0}, 1.0f}}, setup.frameWidth,
                                      setup.frameHeight, camera, single);
    });
    bool fits = true;
    for (int f = 0; f < setup.frames; ++f) {
      const Picture& p = frames[size_t(f)];
      for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
          if (p.Opaque(x, y) &&
              (x < setup.margin || y < setup.margin || x >= p.width() - setup.margin || y >= p.height() - setup.margin))
            fits = false;
      sheet.Paste(p, (f % setup.columns) * setup.frameWidth, (f / setup.columns) * setup.frameHeight);
    }
    if (fits) return sheet;
  }
  return Picture();
}

}  // namespace art
