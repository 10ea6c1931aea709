// Imports a drawing of 2 000 polyface spheres of 20 x 20 faces (800 000
// faces, 764 000 vertices), and its parts alone: reading the DXF file into a
// store, converting the store into scene objects, and converting and
// writing the project from the store.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "converter.h"
#include "project.h"
#include "quillan/convert.h"
#include "quillan/dxf.h"
#include "quillan/primitives.h"
#include "quillan/scene_db.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace quillan;

constexpr int kSpheres = 2000;

using Folder = quillan::testing::TempFolder;

// The drawing, written once: a 50 x 40 grid of unit spheres.
const std::string& drawing_file() {
  static Folder folder;
  static const std::string path = [] {
    const std::string p = folder.file("spheres.dxf");
    data_area* area = tg_create_data_area();
    for (int i = 0; i < kSpheres; ++i) {
      const pnt_3d centre{(i % 50) * 3.0, (i / 50) * 3.0, 1.0};
      solid* ball = tg_sphere_pnts(&centre, 1.0, 20, 20);
      entity* e = tg_create_entity();
      e->entity_type = TG_POLYLINE;
      e->geometry = tg_convert_solid_to_polyline(area, ball);
      tg_purge_solid(ball);
      tg_update_entity_list(area, TG_ADD, e);
    }
    if (!dxf::write_file(*area, {}, p.c_str())) std::abort();
    tg_purge_data_area(area);
    return p;
  }();
  return path;
}

// Imports into a project of a folder of its own, closed and removed again
// between the rounds (untimed).
template <class Import>
void import_rounds(benchmark::State& state, Import import) {
  Folder out;
  const std::string project = out.file("SPHERES.QN");
  for (auto _ : state) {
    const dxfconv::ImportResult r = import(project);
    if (r.handle == 0 || r.objects != kSpheres) {
      state.SkipWithError(r.error.c_str());
      break;
    }
    state.PauseTiming();
    std::string error;
    scene::close_database(r.handle, nullptr, error);
    fs::remove(project);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSpheres);
}

void ImportSpheres(benchmark::State& state) {
  const std::string& source = drawing_file();
  import_rounds(state, [&](const std::string& project) { return dxfconv::import_dxf(source, project); });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(source)));
}

void ReadSpheres(benchmark::State& state) {
  const std::string& source = drawing_file();
  for (auto _ : state) {
    data_area* area = tg_create_data_area();
    if (!dxf::load_file(source.c_str(), *area)) state.SkipWithError("read failed");
    state.PauseTiming();
    tg_purge_data_area(area);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(source)));
}

struct Discard : dxfconv::ObjectSink {
  std::size_t faces = 0;
  void add(const ObjectRecord&, const SceneInstance& in) override {
    faces += std::get<FaceMeshGeometry>(in.Geometry).Faces.size();
  }
};

void ConvertSpheres(benchmark::State& state) {
  data_area* area = tg_create_data_area();
  if (!dxf::load_file(drawing_file().c_str(), *area)) state.SkipWithError("read failed");
  for (auto _ : state) {
    Discard sink;
    dxfconv::Converter c(*area, sink);
    c.run();
    benchmark::DoNotOptimize(sink.faces);
  }
  state.SetItemsProcessed(state.iterations() * kSpheres);
  tg_purge_data_area(area);
}

// Conversion and writing alone: the store read once.
void WriteSpheres(benchmark::State& state) {
  data_area* area = tg_create_data_area();
  if (!dxf::load_file(drawing_file().c_str(), *area)) state.SkipWithError("read failed");
  import_rounds(state, [&](const std::string& project) { return dxfconv::import_store(*area, project); });
  tg_purge_data_area(area);
}

}  // namespace

BENCHMARK(WriteSpheres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportSpheres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadSpheres)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertSpheres)->Unit(benchmark::kMillisecond);
