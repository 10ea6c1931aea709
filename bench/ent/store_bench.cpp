// The entity store at drawing-file sizes: add lines, find each by handle,
// delete each by handle, release the store.  "walk" runs the same work with
// the store's index switched off, as plain list walks.
#include <benchmark/benchmark.h>

#include <vector>

#include "quillan/ent.h"
#include "store_index.h"

namespace {

// The x coordinate is the only thing that differs between the lines, so each entity of a store has
// geometry of its own. The entity is not in any store yet; the caller adds it.
entity* line(int i) {
  line_ent* g = tg_create_line_ent();
  tg_set_line_ent(i, 0, 0, i, 1, 0, g);
  entity* e = tg_create_entity();
  e->entity_type = TG_LINE;
  e->geometry = g;
  return e;
}

// Both variants start as an ordinary store. The walk variant loses its index here, before anything
// is added, so no entity is ever indexed in one part of a run and not in another.
data_area* store(bool indexed) {
  data_area* area = tg_create_data_area();
  if (!indexed) {
    delete area->index;
    // The null pointer marks the store as having no index; after the delete alone, the store would
    // keep a dangling pointer.
    area->index = nullptr;
  }
  return area;
}

// Returns the added entities in adding order. The pointers are borrowed: no caller frees them one
// by one, they go with tg_purge_data_area.
std::vector<entity*> fill(data_area* area, int n) {
  std::vector<entity*> lines;
  // add_lines times this whole function, so the space is taken at once and growing the vector does
  // not blur the cost of adding.
  lines.reserve(n);
  for (int i = 0; i < n; ++i) {
    lines.push_back(line(i));
    // Operation 0 adds the entity; delete_by_handle passes 2 to delete one.
    tg_update_entity_list(area, 0, lines.back());
  }
  return lines;
}

// The time covers creating the entities and their geometry as well as adding them; only the purge
// is left out.
void add_lines(benchmark::State& state, bool indexed) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    data_area* area = store(indexed);
    fill(area, n);
    state.PauseTiming();
    tg_purge_data_area(area);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One store, filled before the loop, serves all the rounds, so neither the filling nor the purge
// is timed.
void find_by_handle(benchmark::State& state, bool indexed) {
  const int n = static_cast<int>(state.range(0));
  data_area* area = store(indexed);
  std::vector<entity*> lines = fill(area, n);
  for (auto _ : state) {
    for (entity* e : lines) benchmark::DoNotOptimize(tg_find_entity(area, e->handle));
  }
  state.SetItemsProcessed(state.iterations() * n);
  tg_purge_data_area(area);
}

void delete_by_handle(benchmark::State& state, bool indexed) {
  const int n = static_cast<int>(state.range(0));
  // One key serves all deletions: it carries the type and a handle but no geometry, and only its
  // handle changes between calls.
  entity* key = tg_create_entity();
  key->entity_type = TG_LINE;
  for (auto _ : state) {
    state.PauseTiming();
    data_area* area = store(indexed);
    std::vector<entity*> lines = fill(area, n);
    // The handles are copied out first, so that nothing has to be read through the entity pointers
    // once deletions have begun.
    std::vector<uint32_t> handles;
    for (entity* e : lines) handles.push_back(e->handle);
    state.ResumeTiming();
    // From the back: the walk's worst case.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
      key->handle = *it;
      tg_update_entity_list(area, 2, key);
    }
    state.PauseTiming();
    tg_purge_data_area(area);
    state.ResumeTiming();
  }
  // The key was never added to a store, so no purge of an area releases it.
  tg_purge_entity(key);
  state.SetItemsProcessed(state.iterations() * n);
}

void purge_store(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    data_area* area = store(true);
    fill(area, n);
    state.ResumeTiming();
    tg_purge_data_area(area);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_AddLines(benchmark::State& s) { add_lines(s, true); }
void BM_AddLinesWalk(benchmark::State& s) { add_lines(s, false); }
void BM_FindByHandle(benchmark::State& s) { find_by_handle(s, true); }
void BM_FindByHandleWalk(benchmark::State& s) { find_by_handle(s, false); }
void BM_DeleteByHandle(benchmark::State& s) { delete_by_handle(s, true); }
void BM_DeleteByHandleWalk(benchmark::State& s) { delete_by_handle(s, false); }
void BM_PurgeStore(benchmark::State& s) { purge_store(s); }

}  // namespace

// Two sizes a factor of ten apart show the growth: where the cost per line stays constant, the
// time rises tenfold and the items per second hold.
BENCHMARK(BM_AddLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByHandle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteByHandle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurgeStore)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The walks are quadratic: 10 000 shows the difference without waiting long.
BENCHMARK(BM_AddLinesWalk)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByHandleWalk)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteByHandleWalk)->Arg(10000)->Unit(benchmark::kMillisecond);
