// Lists and point-list transforms at the sizes meshes and DXF loads reach.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quillan/kern_list.hpp"
#include "quillan/xform.h"

namespace {

// The number itself is stored in the pointer, so the items need no memory of their own.
void* word(int64_t v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

list_hdr* index_list(int64_t n) {
  list_hdr* l = ll_create_list();
  // The values start at 1 because word(0) would be a null pointer, which could not be told from an
  // item without data.
  for (int64_t i = 0; i < n; ++i) ll_add_list_item(l, LL_LAST, word(i + 1), TG_DT_INUMBER);
  return l;
}

void release_index_list(list_hdr* l) {
  // The callback does nothing on purpose: the items are numbers in pointer form, and freeing them
  // would free addresses such as 1 or 2.
  quillan::release_list(l, [](void*, int32_t) {});
}

// Appending n items, then removing them from the front.
void BM_ListAddDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    list_hdr* l = index_list(n);
    while (l->first) benchmark::DoNotOptimize(ll_delete_list_item(l, LL_FIRST, LL_FIRST));
    // The loop has removed every item, so only the header is left to release.
    ll_purge_list(l);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Appending only; the release is not timed.
void BM_ListAdd(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    list_hdr* l = index_list(n);
    state.PauseTiming();
    // The release has to stay inside the pause, or the figure would no longer be that of appending
    // alone.
    release_index_list(l);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The standard walk through the flat interface.
void BM_ListWalk(benchmark::State& state) {
  const int64_t n = state.range(0);
  list_hdr* l = index_list(n);
  for (auto _ : state) {
    intptr_t sum = 0;
    // A result of 0 means that the first item is current, and 2 that a step reached another item;
    // any other result ends the walk. An empty list is skipped, and n = 3 sums 1 + 2 + 3 = 6.
    if (ll_set_list_currpntr(l, LL_FIRST) == 0) {
      do sum += reinterpret_cast<intptr_t>(ll_get_list_data(l));
      while (ll_set_list_currpntr(l, LL_NEXT) == 2);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
  release_index_list(l);
}

// Removing the current item from the middle while walking, as the editor
// prunes its work lists; the rebuild is not timed.
void BM_ListDeleteCurrent(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    list_hdr* l = index_list(n);
    ll_set_list_currpntr(l, LL_FIRST);
    // For n = 1000, 500 steps from the first item make item 501 current, so the deletions start in
    // the middle. They go on until the list is empty, front half included.
    for (int64_t i = 0; i < n / 2; ++i) ll_set_list_currpntr(l, LL_NEXT);
    state.ResumeTiming();
    while (l->first) benchmark::DoNotOptimize(ll_delete_list_item(l, LL_CURRENT, LL_NEXT));
    ll_purge_list(l);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One input list serves all rounds. The output list is emptied untimed after each, so every
// transform starts with an empty target and its results do not pile up.
void BM_TransformPointSet(benchmark::State& state) {
  const int64_t n = state.range(0);
  list_hdr* in = ll_create_list();
  for (int64_t i = 0; i < n; ++i) {
    poly_3d* p = tg_create_poly_3d();
    tg_set_poly_3d(i * 0.5, i * 0.25, -i * 0.125, static_cast<int32_t>(i), p);
    ll_add_list_item(in, LL_LAST, p, TG_DT_POLY_3D);
  }
  double m[16];
  const line_3d axis{0, 0, 0, 1, 2, 3};
  // The matrix is uninitialised until this call, and the rotation and the translation are then
  // combined into it, so the identity has to come first.
  tg_getidmatrix3d(m);
  tg_rotationmatrix3d(TG_AXIS_LINE, 33, &axis, m);
  tg_translatematrix3d(1, 2, 3, m);
  list_hdr* out = ll_create_list();
  for (auto _ : state) {
    tg_transform_pnt_set(m, in, out);
    state.PauseTiming();
    tg_clear_polygon(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // tg_clear_polygon in the loop keeps the header for the next round; here the header goes too.
  tg_purge_polygon(out);
  tg_purge_polygon(in);
}

}  // namespace

BENCHMARK(BM_ListAdd)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ListAddDelete)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ListWalk)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ListDeleteCurrent)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TransformPointSet)->Arg(100000);
