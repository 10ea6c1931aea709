// The ray tracer's speed and memory on fields of 200, 2 000 and 20 000
// spheres: the scene build on its own, whole images, and the render set
// against Embree alone on exactly the rays the render traced (recorded, then
// replayed through the same scene). Times are wall times; every ratio is a
// counter ending in _ratio.
//
//   build/bench-bin/ray_bench --benchmark_format=json
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "quillan/ray/project.h"
#include "quillan/ray/render.h"
#include "quillan/ray/shapes.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "ray_log.h"
#include "scene.h"
#include "temp_folder.h"
#include "tracer.h"

namespace {

using namespace quillan::ray;
using Clock = std::chrono::steady_clock;

// The steady clock never goes back, so the difference cannot turn negative when the system time is
// adjusted.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The base of every material in the scene. benchScene changes the copy it gets back: the mirror
// adds a flag to these, the glass replaces them all.
Layer matte(Rgb c) {
  Layer l;
  l.pigment.Generator = 1;
  l.pigment.Red = c.r;
  l.pigment.Green = c.g;
  l.pigment.Blue = c.b;
  l.finish.Flags = kFinishDiffuse | kFinishPhong;
  l.finish.Ambient = 0.15;
  l.finish.Diffuse = 0.7;
  l.finish.Phong = 0.3;
  return l;
}

// The grid's columns and rows; their product is the number of spheres in the field.
struct Field {
  int cols, rows;
};
// 20 x 10 = 200, 160 x 125 = 20 000 and 50 x 40 = 2 000. Any other count also gets the 50 x 40
// grid, so a new size needs a case of its own here.
Field fieldOf(int spheres) {
  switch (spheres) {
    case 200: return {20, 10};
    case 20000: return {160, 125};
    default: return {50, 40};
  }
}

// Spheres of 20 x 20 faces in a field on a checkered floor, the camera
// framing the field; every seventh a mirror, every eleventh glass; two point
// lights and a spot, shadows on. `unique` gives every sphere a radius of its
// own, so that no two meshes are alike.
Scene benchScene(int spheres, int width, int height, double antiAlias, bool unique = false) {
  const Field field = fieldOf(spheres);
  Scene s;
  s.settings.ImageWidth = width;
  s.settings.ImageHeight = height;
  s.settings.AntiAlias = antiAlias;
  s.settings.Ambient = 0.8;
  s.settings.Background = {0.35, 0.5, 0.75};
  // The scale against the 50 x 40 field, for which the camera, floor and lights are laid out: 0.4
  // for 200 spheres, 1 for 2 000, 3.2 for 20 000. The larger of the two ratios is taken so that
  // the field fits both ways.
  const double f = std::max(field.cols / 50.0, field.rows / 40.0);
  // The spheres stand 1 apart starting at 0, so the middle of 50 columns is 24.5 and that of 40
  // rows 19.5.
  const double cx = (field.cols - 1) / 2.0, cy = (field.rows - 1) / 2.0;
  Camera& c = s.camera;
  c.Target = {cx, cy - 3.5 * f, 0};
  c.Position = {cx, cy - 3.5 * f - 30 * f, 12 * f};
  // Target minus Position is (0, 30f, -12f). The scale cancels out when the vector is normalised,
  // so the direction is the same for every field: about (0, 0.93, -0.37).
  const double dy = 30, dz = -12, len = std::sqrt(dy * dy + dz * dz);
  c.Direction = {0, dy / len, dz / len};
  c.Right = {-1, 0, 0};  // Up x Direction
  // Direction turned by a right angle in the y-z plane: the products dy * -dz and dz * dy cancel,
  // so the two vectors are perpendicular and both of unit length.
  c.Up = {0, -dz / len, dy / len};
  c.Magnification = 1;
  c.FocalFactor = 1.4;

  Material mirror;
  mirror.Layers.push_back(matte({0.15, 0.15, 0.15}));
  mirror.Layers[0].finish.Flags |= kFinishFullReflection;
  mirror.Layers[0].finish.Reflection = 1;
  Material glass;
  glass.Layers.push_back(matte({1, 1, 1}));
  glass.Layers[0].pigment.Filter = 0.9;
  // An assignment, not |=: the diffuse flag set by matte() is dropped here, while the mirror above
  // keeps it.
  glass.Layers[0].finish.Flags = kFinishFullRefraction | kFinishPhong;
  glass.Layers[0].finish.Ior = 1.5;
  // The order fixes the slot numbers that the meshes use: 0 mirror, 1 glass, 2 to 5 the colours, 6
  // the floor. A material put in between would shift the slots picked for the spheres below.
  s.Materials = {mirror, glass};
  for (Rgb colour : {Rgb{0.8, 0.3, 0.2}, Rgb{0.3, 0.7, 0.3}, Rgb{0.3, 0.4, 0.85}, Rgb{0.9, 0.8, 0.3}}) {
    Material m;
    m.Layers.push_back(matte(colour));
    s.Materials.push_back(m);
  }
  Material floor;
  floor.Layers.push_back(matte({0.8, 0.8, 0.8}));
  floor.Layers[0].pigment.Generator = 3;  // checker
  floor.Layers[0].pigment.Map = ColourMap{{{0, 0.9, 0.9, 0.9, 0}, {1, 0.3, 0.3, 0.3, 0}}};
  s.Materials.push_back(floor);
  // A square with its middle half a unit from the field's centre. For 2 000 spheres it reaches
  // from -50 to 100 on both axes, well past the spheres at 0 to 49.
  Mesh ground = parallelogram({cx - 74.5 * f, cy - 69.5 * f, 0}, {150 * f, 0, 0}, {0, 150 * f, 0});
  ground.MaterialSlot = static_cast<int>(s.Materials.size()) - 1;
  s.Meshes.push_back(ground);
  int n = 0;
  for (int row = 0; row < field.rows; ++row)
    for (int col = 0; col < field.cols; ++col, ++n) {
      // With 2 000 unique spheres the radius grows by 0.00001 from one to the next, from 0.38 to
      // just under 0.4. No radius exceeds 0.4, so spheres 1 apart never touch, and centres at
      // height 0.42 keep them off the floor.
      const double radius = unique ? 0.38 + 0.02 * n / spheres : 0.4;
      Mesh sphere = uvSphere({col * 1.0, row * 1.0, 0.42}, radius, 20, 20);
      // The test for 7 comes first, so sphere 77 is a mirror and not glass. The others cycle
      // through the four colours by n % 4: sphere 5 gets slot 3.
      sphere.MaterialSlot = n % 7 == 0 ? 0 : (n % 11 == 0 ? 1 : 2 + n % 4);
      s.Meshes.push_back(std::move(sphere));
    }
  // Takes a position given for the 50 x 40 field to the same relative place in this one; (24.5,
  // 19.5) lands on the centre. For 20 000 spheres, at(5, -10, 30) is (17.1, -32.4, 96).
  const auto at = [&](double x, double y, double z) {
    return Vec3{cx + (x - 24.5) * f, cy + (y - 19.5) * f, z * f};
  };
  Light a;
  a.Position = at(5, -10, 30);
  a.Colour = {0.6, 0.6, 0.6};
  Light b;
  b.Position = at(45, 5, 20);
  b.Colour = {0.4, 0.35, 0.3};
  Light spot;
  spot.LightKind = kSpotLight;
  spot.Position = at(25, 20, 25);
  spot.Direction = {0, 0, -1};
  spot.Cone = 20 * 180 / 3.141592653589793;
  spot.FallOff = 35 * 180 / 3.141592653589793;
  spot.Colour = {0.5, 0.5, 0.5};
  s.Lights = {a, b, spot};
  return s;
}

std::size_t triangleCount(const Scene& s) {
  std::size_t n = 0;
  for (const Mesh& m : s.Meshes) n += m.Triangles.size();
  return n;
}

// ---- Replaying a recorded ray set -------------------------------------------------

template <int W>
struct Packet;
// The specialisations give each packet width its Embree structures, so replayCall is written once
// for all. The general template is only declared, so any other width fails to compile.
template <>
struct Packet<1> {
  using Hit = RTCRayHit;
  using Ray = RTCRay;
};
template <>
struct Packet<8> {
  using Hit = RTCRayHit8;
  using Ray = RTCRay8;
};
template <>
struct Packet<16> {
  using Hit = RTCRayHit16;
  using Ray = RTCRay16;
};

// Embree's single-ray structures hold plain values and its packets arrays. These overloads let
// fill() and replayCall address both alike; for a single ray the lane number is ignored.
inline float& lane(float& f, int) { return f; }
inline float& lane(float* f, int k) { return f[k]; }
inline unsigned& lane(unsigned& f, int) { return f; }
inline unsigned& lane(unsigned* f, int k) { return f[k]; }

// Sets every field of one lane of the ray. Only active lanes are filled; the others stay
// uninitialised, which the valid mask allows because Embree skips them.
template <class R>
void fill(R& r, int k, const detail::RayLog::Ray& in) {
  lane(r.org_x, k) = in.org[0];
  lane(r.org_y, k) = in.org[1];
  lane(r.org_z, k) = in.org[2];
  lane(r.tnear, k) = 0;
  lane(r.dir_x, k) = in.dir[0];
  lane(r.dir_y, k) = in.dir[1];
  lane(r.dir_z, k) = in.dir[2];
  lane(r.time, k) = 0;
  lane(r.tfar, k) = in.tfar;
  // All mask bits are set, so the mask excludes no geometry.
  lane(r.mask, k) = ~0u;
  lane(r.id, k) = static_cast<unsigned>(k);
  lane(r.flags, k) = 0;
}

// Sends one recorded call to Embree; with Check, folds the answers into the digest.
template <int W, bool Check>
void replayCall(const detail::RayLog::Call& call, const detail::RayLog::Ray* rays, RTCScene scene,
                const detail::Tracer& tracer, std::uint64_t& digest) {
  using detail::RayLog;
  // Embree reads -1 as an active lane and 0 as one to skip, and wants the array aligned to the
  // packet: 64 bytes for 16 lanes. The single-ray calls take no mask; there it only steers the
  // loops here.
  alignas(64) int valid[W > 1 ? W : 1];
  // The hint is taken from the recorded call, so that Embree traverses as it did for the render.
  const RTCIntersectContextFlags flags =
      call.coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  if (call.kind == RayLog::kIntersect) {
    alignas(64) typename Packet<W>::Hit rh;
    int used = 0;
    for (int k = 0; k < W; ++k) {
      // The log keeps only the rays of active lanes, packed together. With lanes = 0b0101, lane 0
      // takes rays[0] and lane 2 takes rays[1], which is why the ray counter runs apart from k.
      valid[k] = (call.lanes >> k & 1) ? -1 : 0;
      if (valid[k]) fill(rh.ray, k, rays[used++]);
      // Embree expects an invalid geomID on entry and leaves the hit fields alone on a miss. A
      // miss thus enters the digest as a fixed value and not as leftover memory.
      lane(rh.hit.geomID, k) = RTC_INVALID_GEOMETRY_ID;
      lane(rh.hit.primID, k) = RTC_INVALID_GEOMETRY_ID;
      lane(rh.hit.instID[0], k) = RTC_INVALID_GEOMETRY_ID;
    }
    RTCIntersectContext c;
    rtcInitIntersectContext(&c);
    c.flags = flags;
    // The width is chosen at compile time, as each Embree function accepts only the structure of
    // its own width.
    if constexpr (W == 1) rtcIntersect1(scene, &c, &rh);
    if constexpr (W == 8) rtcIntersect8(valid, scene, &c, &rh);
    if constexpr (W == 16) rtcIntersect16(valid, scene, &c, &rh);
    // Answers are folded in lane order, active lanes only. In the timed replay Check is false and
    // this code is not compiled in, so hashing does not count as Embree's time.
    if constexpr (Check)
      for (int k = 0; k < W; ++k)
        if (valid[k]) digest = RayLog::mix(digest, lane(rh.hit.geomID, k), lane(rh.hit.primID, k));
  } else {
    alignas(64) typename Packet<W>::Ray r;
    int used = 0;
    for (int k = 0; k < W; ++k) {
      valid[k] = (call.lanes >> k & 1) ? -1 : 0;
      if (valid[k]) fill(r, k, rays[used++]);
    }
    // Shadow rays go through the tracer's own query context rather than a plain one. Embree gets a
    // pointer to it, so q has to live until the call returns.
    detail::ShadowQuery q(&tracer, call.coherent);
    if constexpr (W == 1) rtcOccluded1(scene, &q.context, &r);
    if constexpr (W == 8) rtcOccluded8(valid, scene, &q.context, &r);
    if constexpr (W == 16) rtcOccluded16(valid, scene, &q.context, &r);
    // Embree marks a blocked ray by setting tfar to minus infinity and leaves it unchanged
    // otherwise, so the sign alone is the answer. There is no primitive to compare, hence the
    // constant 0.
    if constexpr (Check)
      for (int k = 0; k < W; ++k)
        if (valid[k]) digest = RayLog::mix(digest, lane(r.tfar, k) < 0, 0);
  }
}

// Embree alone on the recorded calls, on as many threads as the render, the
// units claimed in order as the render claims its rows. With Check, false
// when any unit's answers differ from the render's.
template <bool Check>
bool replay(const detail::CompiledScene& scene, const std::vector<const detail::RayLog::Unit*>& units,
            unsigned threads) {
  const detail::Tracer tracer(scene);
  // Each fetch_add hands out an index once, so no unit is replayed twice. With 3 units and 2
  // threads, indices 0 to 2 are work, and 3 and 4 each end a thread.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> same{true};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      detail::flushDenormals();  // as the render's workers
      for (std::size_t i; (i = next.fetch_add(1)) < units.size();) {
        const detail::RayLog::Unit& u = *units[i];
        // The digest starts anew for every unit, so the result does not depend on which thread
        // took which units.
        std::uint64_t digest = 0;
        for (const detail::RayLog::Call& call : u.calls) {
          // call.first is the offset of the call's first ray within its unit's rays.
          const detail::RayLog::Ray* rays = u.rays.data() + call.first;
          switch (call.width) {
            case 1: replayCall<1, Check>(call, rays, scene.rtc(), tracer, digest); break;
            case 8: replayCall<8, Check>(call, rays, scene.rtc(), tracer, digest); break;
            // Any width other than 1 or 8 is replayed as 16.
            default: replayCall<16, Check>(call, rays, scene.rtc(), tracer, digest); break;
          }
        }
        // The threads only ever write false, so their order does not matter. Without Check nothing
        // is compared and the function returns true.
        if (Check && digest != u.digest) same = false;
      }
    });
  // The threads use locals of this function by reference, so all have to finish before it returns;
  // the result is also complete only then.
  for (auto& t : pool) t.join();
  return same;
}

// What one render leaves behind. When open() fails, only the error is set and the stats keep their
// defaults.
struct Traced {
  bool ok = false;
  std::string error;
  RenderStats stats;
  double imageSeconds = 0;  // open() to the last row
};

// The scene is taken by value because the session consumes it. A caller passing a const model pays
// for the copy before the clock starts, so it is not part of imageSeconds.
Traced render(Scene scene, detail::RayLog* log = nullptr) {
  Traced out;
  RenderOptions options;
  options.rayLog = log;
  const auto start = Clock::now();
  RenderSession session;
  if (!session.open(std::move(scene), options)) {
    out.error = session.error();
    return out;
  }
  int row;
  // The rows are drawn but their pixels are not used. A negative result ends the loop, and its
  // value tells a complete image from a failure.
  while ((row = session.nextRow()) >= 0) {
  }
  out.imageSeconds = since(start);
  out.ok = row == kRowsComplete;
  if (!out.ok) out.error = session.error();
  out.stats = session.stats();
  return out;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2, an even count the mean of the middle two, and
// an empty list 0 instead of a read out of bounds.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// ---- Benchmarks ----------------------------------------------------------------------

constexpr int kWidth = 1920, kHeight = 1080;

// The ray tracing scene built from the model, nothing traced, the model
// handed over as a render hands it. Memory: what the ray tracing scene holds
// (Embree's count and the shading data), and a bound on the peak: the model,
// Embree's peak and the shading data at once (the build frees the model
// before Embree's tree is built), each over the triangles.
void BM_SceneBuild(benchmark::State& state) {
  const int spheres = static_cast<int>(state.range(0));
  const bool unique = state.range(1) != 0;
  std::size_t triangles = 0, held = 0, peak = 0, instances = 0, prototypes = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene = benchScene(spheres, kWidth, kHeight, 0.1, unique);
    triangles = triangleCount(scene);
    // Measured before the scene is moved into the build. Capacity is counted rather than size, as
    // reserved but unused memory is held too.
    std::size_t model = 0;
    for (const Mesh& m : scene.Meshes)
      model += m.Vertices.capacity() * sizeof(Vec3) + m.Normals.capacity() * sizeof(Vec3) +
               m.Triangles.capacity() * sizeof(m.Triangles[0]);
    state.ResumeTiming();
    std::string error;
    // The reported time is the one set by hand below, so it covers the build alone, without making
    // the scene or releasing the result.
    const auto start = Clock::now();
    auto compiled = detail::CompiledScene::build(std::move(scene), error);
    const double s = since(start);
    if (!compiled) {
      state.SkipWithError(error.c_str());
      break;
    }
    held = compiled->memoryBytes();
    // held already contains Embree's memory, so taking embreeBytes() off leaves the shading data.
    // With a model of 100, an Embree peak of 300, held 250 and Embree 200, the bound is 100 + 300
    // + 50 = 450.
    peak = model + compiled->peakEmbreeBytes() + held - compiled->embreeBytes();
    instances = compiled->instances;
    prototypes = compiled->prototypes;
    state.SetIterationTime(s);
    seconds += s;
  }
  state.SetLabel(unique ? "every sphere its own mesh" : "identical spheres");
  const double t = static_cast<double>(triangles);
  state.counters["build_seconds"] = seconds / static_cast<double>(state.iterations());
  state.counters["triangles"] = t;
  state.counters["instances"] = static_cast<double>(instances);
  state.counters["shared_meshes"] = static_cast<double>(prototypes);
  state.counters["memory_per_triangle_ratio"] = static_cast<double>(held) / t;
  state.counters["peak_bound_per_triangle"] = static_cast<double>(peak) / t;
}
BENCHMARK(BM_SceneBuild)
    ->ArgNames({"spheres", "unique"})
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A full-HD image with anti-aliasing: the build apart from the tracing.
void BM_Image1080p(benchmark::State& state) {
  const int spheres = static_cast<int>(state.range(0));
  // Built once for all rounds; each round renders a copy, because render() consumes its scene.
  const Scene model = benchScene(spheres, kWidth, kHeight, 0.1);
  Traced last;
  double image = 0, build = 0, trace = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene copy = model;
    state.ResumeTiming();
    last = render(std::move(copy));
    if (!last.ok) state.SkipWithError(last.error.c_str());
    // Manual time again: from open() to the last row, as measured inside render().
    state.SetIterationTime(last.imageSeconds);
    image += last.imageSeconds;
    build += last.stats.sceneSeconds;
    trace += last.stats.traceSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["image_seconds"] = image / n;
  state.counters["build_seconds"] = build / n;
  state.counters["trace_seconds"] = trace / n;
  // Both are sums over the same rounds, so their quotient equals that of the means.
  state.counters["build_over_image_ratio"] = build / image;
  // The ray count is the last round's and the time the mean of all, which relies on every round
  // tracing the same rays of the same model.
  state.counters["rays_per_second"] = static_cast<double>(last.stats.total()) / (trace / n);
  state.counters["primary_rays"] = static_cast<double>(last.stats.primaryRays);
  state.counters["shadow_rays"] = static_cast<double>(last.stats.shadowRays);
  state.counters["secondary_rays"] = static_cast<double>(last.stats.secondaryRays);
}
BENCHMARK(BM_Image1080p)->ArgName("spheres")->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The render's tracing (rays made, shaded, and traced) against Embree alone
// on the same recorded calls through the same scene, in rounds that take
// turns. shading_over_raw_ratio: the time the render spends beyond Embree's
// (making rays, shading, putting pixels together) over Embree's time, the
// median of the rounds', with its spread; render_over_raw_ratio: the whole
// tracing time over Embree's.
void BM_ShadingOverRaw(benchmark::State& state) {
  const int spheres = static_cast<int>(state.range(0));
  constexpr int kW = 1280, kH = 720;
  const Scene model = benchScene(spheres, kW, kH, 0.1);
  const unsigned threads = std::thread::hardware_concurrency();
  std::string error;
  // The build gets a copy, as the model is needed again for every render below.
  auto compiled = detail::CompiledScene::build(model, error);
  if (!compiled) {
    state.SkipWithError(error.c_str());
    return;
  }
  detail::RayLog log;
  // Only this render records. Those in the timed rounds run without a log, so the cost of logging
  // stays out of the ratios.
  const Traced recorded = render(model, &log);
  if (!recorded.ok) {
    state.SkipWithError(recorded.error.c_str());
    return;
  }
  // The units are pointers to data held by the log, so the log must stay alive for as long as they
  // are replayed.
  const auto units = log.units();
  // Checked once before any timing. The recording render built a scene of its own, so equal
  // digests also show that this scene numbers its geometry the same way.
  if (!replay<true>(*compiled, units, threads)) {
    state.SkipWithError("the replay's hits differ from the render's");
    return;
  }
  // What the calls were: how full the packets, how many rays went alone.
  std::uint64_t rays = 0, calls = 0, alone = 0, secondaryRays = 0, secondaryCalls = 0;
  for (const auto* u : units)
    for (const auto& c : u->calls) {
      // One bit per active lane, so the bit count is the number of rays: lanes = 0b0101 counts 2.
      const int n = __builtin_popcount(c.lanes);
      rays += n;
      ++calls;
      if (c.width == 1) alone += n;
      if (c.secondary) {
        secondaryRays += n;
        ++secondaryCalls;
      }
    }
  std::vector<double> ratios;
  double traced = 0, raw = 0;
  int round = 0;
  for (auto _ : state) {
    double t = 0, r = 0;
    for (int turn = 0; turn < 2; ++turn) {
      // Even rounds render first and odd rounds replay first, so that a drift in the machine's
      // speed does not favour one side.
      if ((turn + round) % 2 == 0) {
        const Traced out = render(model);
        if (!out.ok) state.SkipWithError(out.error.c_str());
        t = out.stats.traceSeconds;
      } else {
        const auto start = Clock::now();
        replay<false>(*compiled, units, threads);
        r = since(start);
      }
    }
    ++round;
    state.SetIterationTime(t);
    // For a render of 3 s against 2 s in Embree this gives 0.5: half of Embree's time again spent
    // outside it.
    ratios.push_back((t - r) / r);
    traced += t;
    raw += r;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["trace_seconds"] = traced / n;
  state.counters["raw_seconds"] = raw / n;
  state.counters["shading_over_raw_ratio"] = median(ratios);
  // Needs at least one finished round: the iterator of an empty list must not be dereferenced.
  state.counters["shading_over_raw_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["shading_over_raw_max"] = *std::max_element(ratios.begin(), ratios.end());
  // t / r is 1 + (t - r) / r, and adding a constant keeps the order, so the median needs no second
  // list.
  state.counters["render_over_raw_ratio"] = 1 + median(ratios);
  state.counters["rays"] = static_cast<double>(rays);
  state.counters["raw_rays_per_second"] = static_cast<double>(rays) / (raw / n);
  state.counters["lanes_per_call"] = static_cast<double>(rays) / static_cast<double>(calls);
  state.counters["single_ray_ratio"] = static_cast<double>(alone) / static_cast<double>(rays);
  state.counters["secondary_lanes_per_call"] =
      secondaryCalls ? static_cast<double>(secondaryRays) / static_cast<double>(secondaryCalls) : 0;
}
BENCHMARK(BM_ShadingOverRaw)->ArgName("spheres")->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The field of 2 000 spheres as a project file --------------------------------------

// The benchmark scene written as the import and the editors would leave it:
// every sphere a face mesh of its own, the records of its materials, lights
// and camera. Written once; removed at exit.
class BenchProject {
 public:
  // An empty path is the sign of failure, which the benchmarks test before loading. The database
  // handle goes out of scope here, before any of them opens the file.
  BenchProject() {
    path_ = (dir_ / "spheres.QN").string();
    quillan::SceneStatus st;
    std::string error;
    auto db = quillan::scene::Database::open(path_, quillan::scene::OpenMode::CreateIfMissing, st, error);
    if (!db || !write(*db)) path_.clear();
  }
  const std::string& path() const { return path_; }

 private:
  static bool write(quillan::scene::Database& db) {
    using namespace quillan;
    const Scene s = benchScene(2000, kWidth, kHeight, 0.1);
    // Everything is written in one batch, which is committed at the end only if every write before
    // it succeeded.
    scene::Database::Batch batch(db);
    std::int32_t index = 0;
    bool ok = true;
    // After a failure the && skips all further writes and the index stays 0, so the calls below
    // need no checks of their own; the return value reports the failure.
    const auto add = [&](const auto& record) {
      std::int32_t i = 0;
      ok = ok && db.add_record(record, i) == SceneStatus::Done;
      return i;
    };
    std::vector<std::int32_t> headers;
    for (const Material& m : s.Materials) {
      // Only the first layer is written, which is enough because benchScene gives every material
      // exactly one.
      const Layer& l = m.Layers[0];
      PigmentRecord p;
      setup::InitPigment(p, l.pigment.Generator);
      p.Red = l.pigment.Red, p.Green = l.pigment.Green, p.Blue = l.pigment.Blue, p.Filter = l.pigment.Filter;
      if (l.pigment.Map) {
        ColourMapRecord map;
        map.StopCount = static_cast<std::int16_t>(l.pigment.Map->Stops.size());
        for (std::size_t k = 0; k < l.pigment.Map->Stops.size(); ++k) {
          const quillan::ray::ColourStop& c = l.pigment.Map->Stops[k];
          map.Stops[k] = {c.Position, c.Red, c.Green, c.Blue, c.Filter};
        }
        p.ColourMapIndex = add(map);
      }
      FinishRecord f;
      setup::InitFinish(f);
      f.Flags = static_cast<std::int16_t>(l.finish.Flags);
      f.Ambient = l.finish.Ambient, f.Diffuse = l.finish.Diffuse, f.Phong = l.finish.Phong;
      f.Reflection = l.finish.Reflection, f.Ior = l.finish.Ior;
      LayerListRecord list;
      setup::InitLayerList(list);
      list.LayerCount = 1;
      // Records refer to each other by index, so they are added from the bottom up: colour map,
      // pigment, finish, layer, layer list, header. Inside the braces the order is fixed from left
      // to right, so the pigment always comes before the finish.
      list.LayerIndices[0] = add(MaterialLayerRecord{add(p), 0, add(f)});
      MaterialHeader h;
      setup::InitMaterialHeader(h);
      h.LayerListIndex = add(list);
      // Kept in the order of s.Materials, so that a mesh's slot finds the index of its header
      // record below.
      headers.push_back(add(h));
    }
    for (const Light& l : s.Lights) {
      LightRecord r;
      setup::InitLightRecord(r);
      r.LightKind = l.LightKind;
      r.Colour = {l.Colour.r, l.Colour.g, l.Colour.b};
      r.Position = {l.Position.x, l.Position.y, l.Position.z};
      r.Direction = {l.Direction.x, l.Direction.y, l.Direction.z};
      r.Cone = l.Cone, r.FallOff = l.FallOff;
      add(r);
    }
    CameraRecord c;
    const Camera& cam = s.camera;
    c.Position = {cam.Position.x, cam.Position.y, cam.Position.z};
    c.Target = {cam.Target.x, cam.Target.y, cam.Target.z};
    c.Direction = {cam.Direction.x, cam.Direction.y, cam.Direction.z};
    c.Up = {cam.Up.x, cam.Up.y, cam.Up.z};
    c.Right = {cam.Right.x, cam.Right.y, cam.Right.z};
    c.FocalFactor = cam.FocalFactor, c.Magnification = cam.Magnification;
    RenderSettingsRecord r;
    // The settings name the camera by its index, so the camera has to be added first.
    r.CameraIndex = add(c);
    r.ImageWidth = kWidth, r.ImageHeight = kHeight;
    r.AntiAlias = s.settings.AntiAlias, r.Ambient = s.settings.Ambient, r.AtmosphereIor = 1;
    r.Background = {s.settings.Background.r, s.settings.Background.g, s.settings.Background.b};
    add(r);
    for (const Mesh& m : s.Meshes) {
      FaceMeshGeometry g;
      for (const quillan::ray::Vec3& v : m.Vertices) g.Vertices.push_back({v.x, v.y, v.z});
      // Each face has room for four corners; a triangle uses three and leaves the last 0. The
      // mesh's normals are not copied, so a reader has to derive them from the faces.
      for (const auto& t : m.Triangles) g.Faces.push_back(MeshFace{3, {t[0], t[1], t[2], 0}, 0x07});
      SceneInstance in;
      in.TypeCode = instance_type::FaceMesh;
      in.Geometry = std::move(g);
      ObjectRecord o;
      // Turns the slot in the scene into the index of a record in the file.
      o.MaterialIndex = headers[static_cast<std::size_t>(m.MaterialSlot)];
      ok = ok && db.add_object(o, in, index) == SceneStatus::Done;
    }
    return ok && batch.commit() == SceneStatus::Done;
  }

  // The order of these members matters: dir_ is initialised from temp_, and temp_ is destroyed
  // last.
  quillan::testing::TempFolder temp_;
  std::filesystem::path dir_{temp_.path()};
  std::string path_;
};

// Written at the first call and shared by both project benchmarks. They call this before their
// loops, so the writing is never timed.
const BenchProject& benchProject() {
  static const BenchProject project;
  return project;
}

// Reading the project: every record, every instance decoded and turned into
// a mesh with smooth normals; MB of the file per second.
void BM_LoadProject(benchmark::State& state) {
  const std::string& path = benchProject().path();
  if (path.empty()) state.SkipWithError("the project file cannot be written");
  std::size_t triangles = 0;
  double seconds = 0;
  for (auto _ : state) {
    // A fresh scene for every round; it is released after the time has been taken, so freeing it
    // is not counted.
    Scene s;
    std::string error;
    const auto start = Clock::now();
    if (!loadProject(path, 1, s, error)) state.SkipWithError(error.c_str());
    const double t = since(start);
    state.SetIterationTime(t);
    seconds += t;
    triangles = triangleCount(s);
  }
  std::error_code ec;
  const double bytes = static_cast<double>(std::filesystem::file_size(path, ec));
  const double n = static_cast<double>(state.iterations());
  // The file size over the mean time of a load: 50 MB loaded in 0.25 s on average gives 200.
  state.counters["MB_per_second"] = bytes / 1e6 / (seconds / n);
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_LoadProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Phase 1 of the render message: the load, then the ray tracing scene, until
// the workers start on the rows.
void BM_Phase1FromProject(benchmark::State& state) {
  const std::string& path = benchProject().path();
  if (path.empty()) state.SkipWithError("the project file cannot be written");
  double build = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Scene s;
    std::string error;
    if (!loadProject(path, 1, s, error)) state.SkipWithError(error.c_str());
    RenderSession session;
    if (!session.open(std::move(s))) state.SkipWithError(session.error().c_str());
    // Taken as soon as open() returns and before cancel(), so stopping the session does not count.
    const double t = since(start);
    state.SetIterationTime(t);
    seconds += t;
    build += session.stats().sceneSeconds;
    session.cancel();
  }
  state.counters["build_seconds"] = build / static_cast<double>(state.iterations());
  // A quotient of sums over the same rounds, so the number of rounds cancels out.
  state.counters["build_over_phase1_ratio"] = build / seconds;
}
BENCHMARK(BM_Phase1FromProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
