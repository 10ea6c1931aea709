// Render time of a full-HD image of 2 000 spheres, set against Embree's own
// rtcIntersect1 on the camera rays alone (one per pixel) of the same scene.
//
//   build/bench-bin/ray_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "quillan/ray/render.h"
#include "quillan/ray/shapes.h"
#include "scene.h"

namespace {

using namespace quillan::ray;

constexpr int kWidth = 1920, kHeight = 1080;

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

// 50 x 40 spheres of 20 x 20 faces on a floor; every seventh a mirror, every
// eleventh glass; two point lights and a spot, shadows and anti-aliasing on.
const Scene& benchScene() {
  static const Scene scene = [] {
    Scene s;
    s.settings.ImageWidth = kWidth;
    s.settings.ImageHeight = kHeight;
    s.settings.AntiAlias = 0.1;
    s.settings.Ambient = 0.8;
    s.settings.Background = {0.35, 0.5, 0.75};
    Camera& c = s.camera;
    c.Position = {24.5, -14, 12};
    c.Target = {24.5, 16, 0};
    const double dy = 30, dz = -12, len = std::sqrt(dy * dy + dz * dz);
    c.Direction = {0, dy / len, dz / len};
    c.Right = {-1, 0, 0};  // Up x Direction with Up (0, -dz, dy) / len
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
    glass.Layers[0].finish.Flags = kFinishFullRefraction | kFinishPhong;
    glass.Layers[0].finish.Ior = 1.5;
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
    Mesh ground = parallelogram({-50, -50, 0}, {150, 0, 0}, {0, 150, 0});
    ground.MaterialSlot = static_cast<int>(s.Materials.size()) - 1;
    s.Meshes.push_back(ground);
    int n = 0;
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 50; ++col, ++n) {
        Mesh sphere = uvSphere({col * 1.0, row * 1.0, 0.42}, 0.4, 20, 20);
        sphere.MaterialSlot = n % 7 == 0 ? 0 : (n % 11 == 0 ? 1 : 2 + n % 4);
        s.Meshes.push_back(std::move(sphere));
      }
    Light a;
    a.Position = {5, -10, 30};
    a.Colour = {0.6, 0.6, 0.6};
    Light b;
    b.Position = {45, 5, 20};
    b.Colour = {0.4, 0.35, 0.3};
    Light spot;
    spot.LightKind = kSpotLight;
    spot.Position = {25, 20, 25};
    spot.Direction = {0, 0, -1};
    spot.Cone = 20 * 180 / 3.141592653589793;
    spot.FallOff = 35 * 180 / 3.141592653589793;
    spot.Colour = {0.5, 0.5, 0.5};
    s.Lights = {a, b, spot};
    return s;
  }();
  return scene;
}

// Seconds for Embree alone to intersect one camera ray per pixel, on every core.
double rawCameraSeconds(bool packets, std::uint64_t& hits) {
  std::string error;
  auto compiled = detail::CompiledScene::build(benchScene(), error);
  if (!compiled) return 0;
  const detail::CameraInfo& cam = compiled->camera;
  std::atomic<int> nextRow{0};
  std::atomic<std::uint64_t> hitCount{0};
  const unsigned threads = std::thread::hardware_concurrency();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      RTCIntersectContext ctx;
      rtcInitIntersectContext(&ctx);
      std::uint64_t local = 0;
      for (int y; (y = nextRow.fetch_add(1)) < kHeight;) {
        for (int x0 = 0; x0 < kWidth; x0 += 8) {
          if (!packets) {
            for (int x = x0; x < x0 + 8; ++x) {
              const detail::V3 d = cam.rayDirection(x + 0.5f, y + 0.5f);
              RTCRayHit rh{};
              rh.ray = {cam.position.x, cam.position.y, cam.position.z, 0, d.x, d.y, d.z, 0,
                        std::numeric_limits<float>::infinity(), ~0u, 0, 0};
              rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
              rtcIntersect1(compiled->rtc(), &ctx, &rh);
              local += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
          } else {
            alignas(32) int valid[8];
            alignas(32) RTCRayHit8 rh;
            for (int k = 0; k < 8; ++k) {
              const detail::V3 d = cam.rayDirection(x0 + k + 0.5f, y + 0.5f);
              valid[k] = -1;
              rh.ray.org_x[k] = cam.position.x;
              rh.ray.org_y[k] = cam.position.y;
              rh.ray.org_z[k] = cam.position.z;
              rh.ray.tnear[k] = 0;
              rh.ray.dir_x[k] = d.x;
              rh.ray.dir_y[k] = d.y;
              rh.ray.dir_z[k] = d.z;
              rh.ray.time[k] = 0;
              rh.ray.tfar[k] = std::numeric_limits<float>::infinity();
              rh.ray.mask[k] = ~0u;
              rh.ray.id[k] = 0;
              rh.ray.flags[k] = 0;
              rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
            }
            ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
            rtcIntersect8(valid, compiled->rtc(), &ctx, &rh);
            for (int k = 0; k < 8; ++k) local += rh.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
          }
        }
      }
      hitCount += local;
    });
  for (auto& t : pool) t.join();
  hits = hitCount;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CameraRaysIntersect(benchmark::State& state) {
  const bool packets = state.range(0) != 0;
  std::uint64_t hits = 0;
  double total = 0;
  for (auto _ : state) {
    const double seconds = rawCameraSeconds(packets, hits);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.SetLabel(packets ? "rtcIntersect8, coherent" : "rtcIntersect1");
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["rays_per_second"] = static_cast<double>(kWidth) * kHeight / seconds;
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_CameraRaysIntersect)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Render1080p(benchmark::State& state) {
  std::uint64_t hits = 0;
  rawCameraSeconds(false, hits);  // warm up the threads and caches like the render
  double raw = 1e30;
  for (int i = 0; i < 3; ++i) raw = std::min(raw, rawCameraSeconds(false, hits));
  RenderStats stats;
  double total = 0, scene = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene copy = benchScene();
    copy.settings.AntiAlias = state.range(0) ? 0.1 : 0.0;
    state.ResumeTiming();
    const RenderedImage img = renderImage(std::move(copy));
    if (!img.ok) state.SkipWithError(img.error.c_str());
    stats = img.stats;
    total += img.seconds;
    scene += img.stats.sceneSeconds;
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds;
  state.counters["scene_seconds"] = scene / static_cast<double>(state.iterations());
  state.counters["rays_per_second"] = static_cast<double>(stats.total()) / seconds;
  state.counters["primary_rays"] = static_cast<double>(stats.primaryRays);
  state.counters["shadow_rays"] = static_cast<double>(stats.shadowRays);
  state.counters["secondary_rays"] = static_cast<double>(stats.secondaryRays);
  state.counters["intersect1_seconds"] = raw;
  state.counters["times_intersect1"] = seconds / raw;
}
BENCHMARK(BM_Render1080p)->ArgName("anti_alias")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
