// Writes and reads a drawing of 100 000 entities: lines, and every 20th a
// polyface sphere of 8 x 6 faces as the editor draws one (90 VERTEX entities
// each, 450 000 in all).  The file stays behind for bench/dxf/ezdxf_read.py:
// $QUILLAN_DXF_BENCH_FILE, else /tmp/quillan-dxf-bench.dxf.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillan/convert.h"
#include "quillan/dxf.h"
#include "quillan/primitives.h"

namespace {

constexpr int kEntities = 100000;
constexpr int kSphereEvery = 20;

std::string bench_file() {
  const char* p = std::getenv("QUILLAN_DXF_BENCH_FILE");
  return p && *p ? p : "/tmp/quillan-dxf-bench.dxf";
}

data_area* drawing() {
  data_area* area = tg_create_data_area();
  for (int i = 0; i < kEntities; ++i) {
    entity* e = tg_create_entity();
    const double x = (i % 316) * 1.25, y = (i / 316) * 1.25;
    if (i % kSphereEvery == 0) {
      const pnt_3d centre{x, y, 0.5};
      solid* ball = tg_sphere_pnts(&centre, 0.5, 8, 6);
      e->entity_type = TG_POLYLINE;
      e->geometry = tg_convert_solid_to_polyline(area, ball);
      tg_purge_solid(ball);
    } else {
      line_ent* l = tg_create_line_ent();
      tg_set_line_ent(x, y, 0, x + 1.0 / 3, y + 0.7, i * 1e-3, l);
      e->entity_type = TG_LINE;
      e->geometry = l;
    }
    tg_update_entity_list(area, TG_ADD, e);
  }
  return area;
}

data_area* shared_drawing() {
  static data_area* area = drawing();
  return area;
}

void WriteDrawing(benchmark::State& state) {
  data_area* area = shared_drawing();
  const std::string path = bench_file();
  for (auto _ : state) {
    if (!quillan::dxf::write_file(*area, {}, path.c_str())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void ReadDrawing(benchmark::State& state) {
  const std::string path = bench_file();
  if (!std::filesystem::exists(path) && !quillan::dxf::write_file(*shared_drawing(), {}, path.c_str())) {
    state.SkipWithError("write failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    data_area* area = tg_create_data_area();
    state.ResumeTiming();
    const quillan::dxf::Result r = quillan::dxf::load_file(path.c_str(), *area);
    if (!r || ll_get_list_count(area->entities) != kEntities) state.SkipWithError("read failed");
    state.PauseTiming();
    tg_purge_data_area(area);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * kEntities);
}

}  // namespace

BENCHMARK(WriteDrawing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReadDrawing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
