// Render time of a full-HD image of 2 000 spheres, set against Embree's own
// rtcIntersect1 on the camera rays alone (one per pixel) of the same scene;
// and the time to read that scene from a project file.
//
//   build/bench-bin/ray_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "quillan/ray/project.h"
#include "quillan/ray/render.h"
#include "quillan/ray/shapes.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "scene.h"
#include "temp_folder.h"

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

// ---- The same scene as a project file ---------------------------------------------

// The benchmark scene written as the import and the editors would leave it:
// every sphere a face mesh of its own, the records of its materials, lights
// and camera. Written once; removed at exit.
class BenchProject {
 public:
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
    const Scene& s = benchScene();
    scene::Database::Batch batch(db);
    std::int32_t index = 0;
    bool ok = true;
    const auto add = [&](const auto& record) {
      std::int32_t i = 0;
      ok = ok && db.add_record(record, i) == SceneStatus::Done;
      return i;
    };
    std::vector<std::int32_t> headers;
    for (const Material& m : s.Materials) {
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
      list.LayerIndices[0] = add(MaterialLayerRecord{add(p), 0, add(f)});
      MaterialHeader h;
      setup::InitMaterialHeader(h);
      h.LayerListIndex = add(list);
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
    r.CameraIndex = add(c);
    r.ImageWidth = kWidth, r.ImageHeight = kHeight;
    r.AntiAlias = s.settings.AntiAlias, r.Ambient = s.settings.Ambient, r.AtmosphereIor = 1;
    r.Background = {s.settings.Background.r, s.settings.Background.g, s.settings.Background.b};
    add(r);
    for (const Mesh& m : s.Meshes) {
      FaceMeshGeometry g;
      for (const quillan::ray::Vec3& v : m.Vertices) g.Vertices.push_back({v.x, v.y, v.z});
      for (const auto& t : m.Triangles) g.Faces.push_back(MeshFace{3, {t[0], t[1], t[2], 0}, 0x07});
      SceneInstance in;
      in.TypeCode = instance_type::FaceMesh;
      in.Geometry = std::move(g);
      ObjectRecord o;
      o.MaterialIndex = headers[static_cast<std::size_t>(m.MaterialSlot)];
      ok = ok && db.add_object(o, in, index) == SceneStatus::Done;
    }
    return ok && batch.commit() == SceneStatus::Done;
  }

  quillan::testing::TempFolder temp_;
  std::filesystem::path dir_{temp_.path()};
  std::string path_;
};

const BenchProject& benchProject() {
  static const BenchProject project;
  return project;
}

// Reading the project: every record, every instance decoded and turned into
// a mesh with smooth normals.
void BM_LoadProject(benchmark::State& state) {
  const std::string& path = benchProject().path();
  if (path.empty()) state.SkipWithError("the project file cannot be written");
  std::size_t triangles = 0;
  for (auto _ : state) {
    Scene s;
    std::string error;
    if (!loadProject(path, 1, s, error)) state.SkipWithError(error.c_str());
    triangles = 0;
    for (const Mesh& m : s.Meshes) triangles += m.Triangles.size();
  }
  state.counters["objects"] = static_cast<double>(benchScene().Meshes.size());
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_LoadProject)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Phase 1 of the render message: the load, then the ray tracing scene, until
// the workers start on the rows.
void BM_Phase1FromProject(benchmark::State& state) {
  const std::string& path = benchProject().path();
  if (path.empty()) state.SkipWithError("the project file cannot be written");
  double scene = 0;
  for (auto _ : state) {
    Scene s;
    std::string error;
    if (!loadProject(path, 1, s, error)) state.SkipWithError(error.c_str());
    RenderSession session;
    if (!session.open(std::move(s))) state.SkipWithError(session.error().c_str());
    state.PauseTiming();
    scene += session.stats().sceneSeconds;
    session.cancel();
    state.ResumeTiming();
  }
  state.counters["scene_seconds"] = scene / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Phase1FromProject)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
