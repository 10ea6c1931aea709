// Regeneration of a full-HD viewer against its bound: a scene of 2 000
// spheres, as face meshes (230) or point meshes (207), walked from the scene
// database, projected, written to the screen-line file and indexed into the
// cell file; the bound walks the same database, draws the same segments,
// projects them and writes one 16-byte record each, and nothing else.
//
//   build/bench-bin/viewport_bench [--benchmark_repetitions=5] [--benchmark_format=json]
//
// Arguments: the spheres' stacks (slices are always 20), the instance type,
// and where the objects come from: the database (0, the whole road) or
// instances loaded beforehand (1, the database's share left out of both
// sides), and whether the files are written by a thread beside the drawing
// (1, as the module does) or in turns with it (0: one thread against the
// bound's one). Every figure is wall time but regen_cpu_ms, the CPU time of
// the regeneration's threads. Both sides run in the same process, interleaved (their order
// alternates from one iteration to the next), and regen_over_bound_ratio is
// the one's total wall time over the other's. MB are 10^6 bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "module.h"
#include "outlines.h"
#include "quillan/byte_codec.h"
#include "quillan/scene_db.h"
#include "quillan/viewport_record.h"
#include "temp_folder.h"
#include "view_math.h"
#include "work_files.h"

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

CameraRecord bench_camera() {
  CameraRecord c;
  c.Position = {0, 0, -60};
  c.Direction = {0, 0, 1};
  c.Up = {0, 1, 0};
  c.Right = {1, 0, 0};
  c.FocalFactor = 1;
  c.Magnification = 1;
  return c;
}

// Writes appended bytes through a buffer of 1 MB at increasing offsets.
class PlainFile {
 public:
  explicit PlainFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    buffer_.resize(kBuffer);
  }
  ~PlainFile() { ::close(fd_); }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  std::uint8_t* room(std::size_t n) {
    if (used_ + n > kBuffer) flush();
    std::uint8_t* p = buffer_.data() + used_;
    used_ += n;
    return p;
  }
  // Writes what is left and cuts the file to what was written.
  std::uint64_t finish() {
    flush();
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) throw std::runtime_error("cannot cut the bound's file");
    return written_;
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  void flush() {
    if (used_ != 0 &&
        ::pwrite(fd_, buffer_.data(), used_, static_cast<off_t>(written_)) != static_cast<ssize_t>(used_)) {
      throw std::runtime_error("cannot write the bound's file");
    }
    written_ += used_;
    used_ = 0;
  }
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
};

// The bound: the same walk and the same segments, each end divided by its
// depth and mapped to pixels (the scene lies inside the view, so nothing is
// clipped), and one record per segment: the line's ends (4 x u16), the
// object's id (i32) and the ends' positions in their cells (4 x u8), which
// is what one screen-line record and one cell entry hold.
class BoundLoop final : public viewport::SegmentSink {
 public:
  explicit BoundLoop(const std::string& path) : path_(path) {}

  std::uint64_t run(const viewport::ObjectWalk& objects, const AffineMatrix& view) {
    PlainFile file(path_);
    file_ = &file;
    objects([&](std::int32_t id, const SceneInstance* in) {
      id_ = id;
      if (in) viewport::draw_object(*in, view, *this);
    });
    file_ = nullptr;
    return file.finish();
  }

  bool segment(const Point3& a, const Point3& b) override {
    const Pixel p = pixel(a), q = pixel(b);
    std::uint8_t* r = file_->room(16);
    bytes::put_u16(r, 0, p.x);
    bytes::put_u16(r, 2, p.y);
    bytes::put_u16(r, 4, q.x);
    bytes::put_u16(r, 6, q.y);
    bytes::put_i32(r, 8, id_);
    r[12] = static_cast<std::uint8_t>(p.x & 15);
    r[13] = static_cast<std::uint8_t>(p.y & 15);
    r[14] = static_cast<std::uint8_t>(q.x & 15);
    r[15] = static_cast<std::uint8_t>(q.y & 15);
    return true;
  }

 private:
  struct Pixel {
    std::uint16_t x, y;
  };
  static Pixel pixel(const Point3& v) {
    constexpr double aspect = static_cast<double>(kWidth) / kHeight, h = kHeight;
    const double iz = 1 / std::fabs(v.z);
    return {static_cast<std::uint16_t>(static_cast<int>((v.x * iz + aspect) * h * 0.5)),
            static_cast<std::uint16_t>(static_cast<int>((1 - v.y * iz) * h * 0.5))};
  }

  std::string path_;
  PlainFile* file_ = nullptr;
  std::int32_t id_ = 0;
};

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
      loaded_.push_back({index, in});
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
  }
  ~SphereScene() {
    module_.release(1);
    std::string error;
    scene::close_database(handle_, nullptr, error);
  }

  // From the database, the module's whole road; or from the instances
  // held in memory, the work files only.
  // Without the writer thread, the drawing and the writing take turns in
  // the calling thread.
  bool regenerate(bool preloaded, bool writer_thread) {
    if (!preloaded && writer_thread) return module_.regenerate(1, camera_);
    viewport::HeadTables tables;
    viewport::WriteOptions options;
    options.worker = writer_thread;
    return viewport::write_work_files(*module_.record(1), camera_,
                                      preloaded ? memory_walk() : viewport::database_walk(handle_), tables, error_,
                                      options);
  }
  const std::string& error() const { return error_.empty() ? module_.error() : error_; }
  std::uint64_t bound(bool preloaded) {
    return bound_.run(preloaded ? memory_walk() : viewport::database_walk(handle_), view_);
  }

  std::size_t edges() const { return edges_; }
  std::uintmax_t lines() const { return (ls_bytes() - 4 - 4 * kSpheres - 16) / 8 - 2 * kSpheres; }
  std::uintmax_t ls_bytes() const { return std::filesystem::file_size(folder_ / "VIEWPORT.LS1"); }
  std::uintmax_t nd_bytes() const { return std::filesystem::file_size(folder_ / "VIEWPORT.ND1"); }
  std::int32_t handle() const { return handle_; }

 private:
  viewport::ObjectWalk memory_walk() const {
    return [this](const viewport::ObjectVisitor& draw) {
      for (const auto& [id, in] : loaded_) draw(id, &in);
    };
  }

  quillan::testing::TempFolder temp_;
  std::filesystem::path folder_{temp_.path()};
  std::int32_t handle_ = 0;
  std::size_t edges_ = 0;
  std::vector<std::pair<std::int32_t, SceneInstance>> loaded_;
  std::string error_;
  viewport::Wireview module_;
  CameraRecord camera_ = bench_camera();
  AffineMatrix view_ = viewport::view_matrix(camera_);
  BoundLoop bound_{(folder_ / "BOUND.DAT").string()};
};

double seconds_of(auto&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's CPU time, of all its threads.
double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The benchmark's time is the regeneration's; the bound runs beside it.
void BM_RegenerateOverBound(benchmark::State& state) {
  SphereScene scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  const bool preloaded = state.range(2) != 0, writer_thread = state.range(3) != 0;
  double regen = 0, bound = 0, regen_cpu = 0;
  std::uint64_t bound_bytes = 0;
  bool bound_first = false;
  for (auto _ : state) {
    double r = 0;
    bool ok = true;
    auto run_regen = [&] {
      const double cpu0 = cpu_seconds();
      r = seconds_of([&] { ok = scene.regenerate(preloaded, writer_thread); });
      regen_cpu += cpu_seconds() - cpu0;
    };
    auto run_bound = [&] { bound += seconds_of([&] { bound_bytes = scene.bound(preloaded); }); };
    if (bound_first) run_bound();
    run_regen();
    if (!bound_first) run_bound();
    bound_first = !bound_first;
    if (!ok) {
      state.SkipWithError(scene.error().c_str());
      break;
    }
    regen += r;
    state.SetIterationTime(r);
  }
  const double n = static_cast<double>(state.iterations());
  const double written = static_cast<double>(scene.ls_bytes() + scene.nd_bytes());
  state.counters["regen_over_bound_ratio"] = regen / bound;
  state.counters["regen_ms"] = 1e3 * regen / n;
  state.counters["regen_cpu_ms"] = 1e3 * regen_cpu / n;  // of all its threads
  state.counters["bound_ms"] = 1e3 * bound / n;
  state.counters["edges"] = static_cast<double>(scene.edges());
  state.counters["lines"] = static_cast<double>(scene.lines());
  state.counters["edges_per_s"] = static_cast<double>(scene.edges()) * n / regen;
  state.counters["written_MB"] = written / 1e6;
  state.counters["written_MB_per_s"] = written / 1e6 * n / regen;
  state.counters["bound_MB"] = static_cast<double>(bound_bytes) / 1e6;
}
BENCHMARK(BM_RegenerateOverBound)
    ->ArgNames({"stacks", "face_mesh", "preloaded", "writer_thread"})
    ->Args({20, 1, 0, 1})
    ->Args({10, 1, 0, 1})
    ->Args({20, 0, 0, 1})
    ->Args({20, 1, 1, 1})
    ->Args({20, 0, 1, 1})
    ->Args({20, 1, 0, 0})
    ->Args({20, 1, 1, 0})
    ->Args({20, 0, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

// The database's share of both: the object walk with every instance loaded
// and released, nothing drawn.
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
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
