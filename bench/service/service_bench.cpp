// Scene database throughput through the router as the program calls it:
// puts and gets of a 116-byte pigment record, and object-material writes
// (a get and a put of the object record each).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "temp_folder.h"

using namespace quillan;

namespace {

// A fresh database file in a folder of its own, closed and removed at the end.
class BenchDatabase {
 public:
  BenchDatabase() {
    if (shell::OpenDatabase((folder_ / "bench.QN").string(), handle) != SceneStatus::Done) throw std::runtime_error(RouteLastError());
  }
  ~BenchDatabase() {
    shell::CloseDatabase("", handle);
  }
  std::int32_t handle = 0;

 private:
  quillan::testing::TempFolder temp_;
  std::filesystem::path folder_{temp_.path()};
};

void BM_PutPigment(benchmark::State& state) {
  BenchDatabase db;
  PigmentRecord pigment;
  std::int32_t index = 0;
  shell::AccessPigmentRecord(command::Add, db.handle, index, pigment);
  for (auto _ : state) {
    pigment.Red += 1e-6;
    std::int32_t i = index;
    if (shell::AccessPigmentRecord(command::Put, db.handle, i, pigment) != SceneStatus::Done) state.SkipWithError(RouteLastError());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutPigment)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_GetPigment(benchmark::State& state) {
  BenchDatabase db;
  PigmentRecord pigment;
  std::int32_t index = 0;
  for (int k = 0; k < 1000; ++k) shell::AccessPigmentRecord(command::Add, db.handle, index, pigment);
  std::int32_t n = 0;
  for (auto _ : state) {
    std::int32_t i = 1 + (n++ % 1000);
    if (shell::AccessPigmentRecord(command::Get, db.handle, i, pigment) != SceneStatus::Done) state.SkipWithError(RouteLastError());
    benchmark::DoNotOptimize(pigment.Red);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPigment)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_ObjectMaterialWrites(benchmark::State& state) {
  BenchDatabase db;
  for (int k = 0; k < 1000; ++k) {
    std::uint8_t m[28 + 32] = {};
    SceneHeader{command::Add, db.handle, record_type::Object, 0, 0, 32}.encode(m);
    route::route_message(m, sizeof m, nullptr);
  }
  std::int32_t n = 0;
  for (auto _ : state) {
    std::int32_t material = n % 7;
    if (shell::AccessObjectMaterial(command::Put, db.handle, 1 + (n++ % 1000), material) != SceneStatus::Done) {
      state.SkipWithError(RouteLastError());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectMaterialWrites)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
