// Regeneration of a full-HD viewer: a scene of 2 000 spheres, as face meshes
// (230) or point meshes (207), walked from the scene database, projected,
// written to the screen-line file and indexed into the cell file.
//
//   build/bench-bin/viewport_bench
// Arguments: the spheres' stacks (slices are always 20) and the instance
// type. The counters give the scene's edges and the line records written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "module.h"
#include "quillan/scene_db.h"
#include "quillan/viewport_record.h"
#include "temp_folder.h"

using namespace quillan;

namespace {

constexpr int kSpheres = 2000, kColumns = 50, kSlices = 20;
constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

Point3 on_sphere(int stack, int stacks, int slice, Point3 centre) {
  const double theta = std::numbers::pi * stack / stacks, phi = 2 * std::numbers::pi * slice / kSlices;
  return {centre.x + std::sin(theta) * std::cos(phi), centre.y + std::cos(theta), centre.z + std::sin(theta) * std::sin(phi)};
}

// Poles, then the rings; triangles at the poles, quads between the rings.
SceneInstance face_mesh_sphere(int stacks, Point3 centre) {
  FaceMeshGeometry g;
  g.Vertices.push_back(on_sphere(0, stacks, 0, centre));
  g.Vertices.push_back(on_sphere(stacks, stacks, 0, centre));
  auto ring = [&](int stack, int slice) { return static_cast<std::uint32_t>(2 + (stack - 1) * kSlices + slice % kSlices); };
  for (int s = 1; s < stacks; ++s) {
    for (int k = 0; k < kSlices; ++k) g.Vertices.push_back(on_sphere(s, stacks, k, centre));
  }
  for (int k = 0; k < kSlices; ++k) {
    g.Faces.push_back(MeshFace{3, {0, ring(1, k), ring(1, k + 1), 0}, 0x07});
    g.Faces.push_back(MeshFace{3, {1, ring(stacks - 1, k + 1), ring(stacks - 1, k), 0}, 0x07});
    for (int s = 1; s + 1 < stacks; ++s) {
      g.Faces.push_back(MeshFace{4, {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1), ring(s, k + 1)}, 0x0F});
    }
  }
  return {instance_type::FaceMesh, 0, 0, {}, g};
}

// stacks + 1 rows of 21 points (the last column repeats the first), open.
SceneInstance point_mesh_sphere(int stacks, Point3 centre) {
  MeshGeometry g{stacks + 1, kSlices + 1, {}};
  for (int s = 0; s <= stacks; ++s) {
    for (int k = 0; k <= kSlices; ++k) g.Points.push_back(on_sphere(s, stacks, k, centre));
  }
  return {instance_type::PointMesh, 0, 0, {}, g};
}

std::size_t edge_count(const SceneInstance& in) {
  if (const auto* m = std::get_if<MeshGeometry>(&in.Geometry)) {
    return static_cast<std::size_t>((m->Columns - 1) * m->Rows + m->Columns * (m->Rows - 1));
  }
  const auto& f = std::get<FaceMeshGeometry>(in.Geometry);
  return (f.Vertices.size() - 2) * 2 + kSlices;  // rings and meridians
}

// A scene database of 2 000 spheres in a 50 x 40 grid and a viewer of it.
class SphereScene {
 public:
  SphereScene(int stacks, bool face_meshes) {
    SceneStatus st;
    std::string error;
    handle_ = scene::open_database((folder_ / "spheres.QN").string(), scene::OpenMode::CreateIfMissing, st, error);
    auto db = scene::find_database(handle_);
    if (!db) throw std::runtime_error(error);
    scene::Database::Batch batch(*db);
    for (int i = 0; i < kSpheres; ++i) {
      const Point3 centre{2.5 * (i % kColumns - kColumns / 2.0 + 0.5), 2.5 * (i / kColumns - 19.5), 0};
      const SceneInstance in = face_meshes ? face_mesh_sphere(stacks, centre) : point_mesh_sphere(stacks, centre);
      edges_ += edge_count(in);
      std::int32_t index = 0;
      if (db->add_object(ObjectRecord{}, in, index) != SceneStatus::Done) throw std::runtime_error(db->last_error());
    }
    if (batch.commit() != SceneStatus::Done) throw std::runtime_error(db->last_error());

    ViewportRecord r;
    r.Database = handle_;
    if (!r.set_ls_path((folder_ / "VIEWPORT.LS1").string()) || !r.set_nd_path((folder_ / "VIEWPORT.ND1").string())) {
      throw std::runtime_error("temporary folder path too long");
    }
    r.ObjectCount = kSpheres;
    r.ScreenWidth = kWidth;
    r.ScreenHeight = kHeight;
    std::uint8_t bytes[ViewportRecord::kSize];
    r.encode(bytes);
    if (!module_.set_up(1, bytes)) throw std::runtime_error("set-up refused");
    camera_.Position = {0, 0, -60};
    camera_.Direction = {0, 0, 1};
    camera_.Up = {0, 1, 0};
    camera_.Right = {1, 0, 0};
    camera_.FocalFactor = 1;
    camera_.Magnification = 1;
  }
  ~SphereScene() {
    module_.release(1);
    std::string error;
    scene::close_database(handle_, nullptr, error);
  }

  void regenerate() { module_.regenerate(1, camera_); }
  std::size_t edges() const { return edges_; }
  std::uintmax_t lines() const {
    const std::uintmax_t size = std::filesystem::file_size(folder_ / "VIEWPORT.LS1");
    return (size - 4 - 4 * kSpheres - 16) / 8 - 2 * kSpheres;
  }
  std::uintmax_t nd_bytes() const { return std::filesystem::file_size(folder_ / "VIEWPORT.ND1"); }
  std::int32_t handle() const { return handle_; }

 private:
  quillan::testing::TempFolder temp_;
  std::filesystem::path folder_{temp_.path()};
  std::int32_t handle_ = 0;
  std::size_t edges_ = 0;
  viewport::Wireview module_;
  CameraRecord camera_;
};

void BM_Regenerate(benchmark::State& state) {
  SphereScene scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) scene.regenerate();
  state.counters["edges"] = static_cast<double>(scene.edges());
  state.counters["lines"] = static_cast<double>(scene.lines());
  state.counters["nd_MB"] = static_cast<double>(scene.nd_bytes()) / 1e6;
  state.counters["edges_per_s"] =
      benchmark::Counter(static_cast<double>(scene.edges()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Regenerate)
    ->ArgNames({"stacks", "face_mesh"})
    ->Args({20, 1})
    ->Args({10, 1})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The database's share: the object walk with every instance loaded and
// released, nothing drawn.
void BM_WalkOnly(benchmark::State& state) {
  SphereScene scene(20, true);
  for (auto _ : state) {
    std::int32_t id = 0;
    for (DBGotoFirst_(scene.handle(), 3, &id); id != 0; DBGotoNext_(scene.handle(), 3, &id)) {
      SceneInstance* in = nullptr;
      DBLoadInstance_(scene.handle(), id, &in);
      benchmark::DoNotOptimize(in);
      DBUnloadInstance_(scene.handle(), id, &in);
    }
  }
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
