// Building and copying the largest solids the editor makes as a matter of
// course: a sphere of 200 points per ring and 200 bands.
#include <benchmark/benchmark.h>

#include <cmath>

#include "quillan/primitives.h"

namespace {

// Times building, copying and purging a sphere, and sweeping a profile into a solid. Each
// benchmark pauses the clock around the steps it does not measure, and purges each solid within
// its iteration so that solids do not pile up. The sphere's one argument sets both counts, so 200
// means 200 x 200 = 40000 items per iteration.
const pnt_3d kCentre{1, 2, 3};

void BM_BuildSphere(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    solid* s = tg_sphere_pnts(&kCentre, 10, n, n);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();
    tg_purge_solid(s);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n * n);  // faces
}

void BM_CopySphere(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  // One source serves every iteration, so its construction stays outside the timing; it may be
  // purged only after the last copy.
  solid* src = tg_sphere_pnts(&kCentre, 10, n, n);
  for (auto _ : state) {
    solid* copy = tg_copy_solid(src);
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    tg_purge_solid(copy);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
  tg_purge_solid(src);
}

void BM_PurgeSphere(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    solid* s = tg_sphere_pnts(&kCentre, 10, n, n);
    state.ResumeTiming();
    tg_purge_solid(s);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_RevolveProfile(benchmark::State& state) {
  // A 50-point half circle swept in 200 steps, as the surface-of-revolution
  // command makes it.
  const int points = 50;
  for (auto _ : state) {
    state.PauseTiming();
    list_hdr* profile = ll_create_list();
    for (int i = 0; i < points; ++i) {
      const double a = -1.5707963268 + 3.1415926536 * i / (points - 1);
      poly_2d* p = tg_create_poly_2d();
      // The cosine of a rounded half pi is not exactly zero, so the first and last points get x =
      // 0 outright and lie on the y axis, about which the profile is swept.
      tg_set_poly_2d(i == 0 || i == points - 1 ? 0 : std::cos(a), std::sin(a), i, p);
      ll_add_list_item(profile, LL_LAST, p, TG_DT_POLY_2D);
    }
    line_3d* axis = tg_create_line_3d();
    tg_set_line_3d(0, 0, 0, 0, 1, 0, axis);
    state.ResumeTiming();
    solid* s = tg_bodyrevolution(profile, 200, 360, axis);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();
    tg_purge_solid(s);
    state.ResumeTiming();
  }
  // 50 points bound 49 segments, and each is swept through 200 steps of 1.8 degrees: 9800 items
  // per iteration.
  state.SetItemsProcessed(state.iterations() * (points - 1) * 200);
}

BENCHMARK(BM_BuildSphere)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySphere)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurgeSphere)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevolveProfile)->Unit(benchmark::kMillisecond);

}  // namespace
