// The drawing library at editor sizes: full redraws of 100 000 lines and of
// 2 000 polyface spheres into a 1920 x 1080 buffer, the invert draw of one
// sphere (a rubber band) and one pick in the line store.
#include <benchmark/benchmark.h>

#include <random>

#include "quillan/convert.h"
#include "quillan/draw.h"
#include "quillan/platform/gdi.h"
#include "quillan/primitives.h"

namespace gdi = quillan::platform::gdi;

namespace {

// Drawing sets up a store, a screen context and an image buffer, then lets lines or spheres fill
// the store, all before timing starts. The benchmarks then time full redraws, a double invert draw
// of one entity, or a pick at the buffer's centre. The item counts given to the library repeat the
// loop bounds of the two fill functions and must change with them.
constexpr int kWidth = 1920, kHeight = 1080;

// The void pointer hides the geometry's type, so the caller must pass the matching one: TG_LINE
// with a line_ent, TG_POLYLINE with a polyline_ent. The layer name is the one Drawing adds to the
// store before it calls fill.
entity* wrap(int32_t type, void* geometry) {
  entity* ent = tg_create_entity();
  tg_set_entity(type, 0, "DRAWAREA", "CONTINUOUS", 0, 0, 256, 0, 0, 0, 1, nullptr, -1, 1, 0, nullptr, geometry, ent);
  return ent;
}

// A store shown in the editor's top view, filled by `fill`.
struct Drawing {
  data_area* area = tg_create_data_area();
  scrn_glb* ctx = nullptr;
  gdi::Hdc dc = gdi::createImageDc(kWidth, kHeight);

  template <class Fill>
  explicit Drawing(Fill&& fill) {
    layer_tbl* layer = tg_create_layer_tbl("DRAWAREA");
    tg_set_layer_tbl("DRAWAREA", 0, 7, "CONTINUOUS", layer);
    tg_update_layer_table(area, TG_ADD, layer);
    const rect_2d world{0, 0, 12, 9};
    ctx = tg_init_drawing(static_cast<uint32_t>(dc), area, 7, 0, &world, nullptr);
    tg_assign_layer(ctx, "TG_ALL");
    vport_tbl* top = tg_create_vport_tbl("TOPVIEWONLY");
    tg_set_vport_bdry(ctx, 0, 0, 1, 1, top);
    // The view is centred on the world: 12 / 2 = 6 and 9 / 2 = 4.5.
    tg_set_vport_view(ctx, 0, 0, 1, 6, 4.5, 0, 100000, top);
    tg_update_vport_table(area, TG_ADD, top);
    // The id exists only once the viewport is in the store's table and assigned by name; the calls
    // that follow need it.
    const int32_t id = tg_assign_vport(ctx, "TOPVIEWONLY");
    tg_set_vport_world(ctx, id, &world);
    tg_reset_vport(ctx, id);
    tg_set_vport_status(ctx, 1, id);
    tg_resize_vports(ctx, kWidth, kHeight);
    fill(area);
  }
  ~Drawing() {
    tg_purge_data_area(area);
    tg_purge_scrn_glb(ctx);
    // Released last, since ctx was set up on this device context.
    gdi::releaseDc(dc);
  }
  // The background fill is part of each timed redraw.
  void redraw(int mode) {
    gdi::fill(dc, gdi::rgb(255, 255, 255));
    gdi::setRasterMode(dc, mode);
    tg_begin_draw(ctx);
    tg_set_window_DC(ctx, static_cast<uint32_t>(dc));
    tg_draw_it(ctx);
    tg_end_draw(ctx);
  }
};

// Lines of up to one unit (160 pixels) anywhere in the 12 x 9 world.
void lines(data_area* area) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, 12), y(0, 9), d(-0.5, 0.5);
  for (int i = 0; i < 100000; ++i) {
    line_ent* g = tg_create_line_ent();
    const double x1 = x(rng), y1 = y(rng);
    // Each end lies within half a unit of its start on both axes, so a line is at most sqrt(0.5),
    // about 0.71 units, long. Only the start is held inside the world; an end may fall outside it.
    tg_set_line_ent(x1, y1, 0, x1 + d(rng), y1 + d(rng), 0, g);
    tg_update_entity_list(area, TG_ADD, wrap(TG_LINE, g));
  }
}

// Spheres of 20 x 20 faces (the editor's default face counts), radius 0.1 to 0.4.
void spheres(data_area* area) {
  std::mt19937 rng(11);
  // The centres keep 0.5 from the world's edges and the radius stays below 0.4, so every sphere
  // lies inside: 11.5 + 0.4 = 11.9 of 12.
  std::uniform_real_distribution<double> x(0.5, 11.5), y(0.5, 8.5), r(0.1, 0.4);
  for (int i = 0; i < 2000; ++i) {
    pnt_3d centre{x(rng), y(rng), 0};
    solid* body = tg_sphere_pnts(&centre, r(rng), 20, 20);
    tg_update_entity_list(area, TG_ADD, wrap(TG_POLYLINE, tg_convert_solid_to_polyline(area, body)));
    // The solid is only the conversion's input; the polyline in the store is drawn long after it
    // is gone.
    tg_purge_solid(body);
  }
}

void BM_RedrawLines(benchmark::State& state) {
  Drawing d(lines);
  for (auto _ : state) d.redraw(TG_DRAW_COPYPEN);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RedrawLines)->Unit(benchmark::kMillisecond);

void BM_RedrawLinesInverted(benchmark::State& state) {
  Drawing d(lines);
  for (auto _ : state) d.redraw(TG_DRAW_INVERT);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RedrawLinesInverted)->Unit(benchmark::kMillisecond);

void BM_RedrawSpheres(benchmark::State& state) {
  Drawing d(spheres);
  for (auto _ : state) d.redraw(TG_DRAW_COPYPEN);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RedrawSpheres)->Unit(benchmark::kMillisecond);

// A rubber band's step: one sphere drawn inverted, then erased.
void BM_InvertOneSphere(benchmark::State& state) {
  Drawing d(spheres);
  const entity* sphere = static_cast<const entity*>(d.area->entities->first->data);
  // Set once, as nothing in the loop changes it.
  gdi::setRasterMode(d.dc, TG_DRAW_INVERT);
  for (auto _ : state) {
    tg_begin_draw(d.ctx);
    tg_set_window_DC(d.ctx, static_cast<uint32_t>(d.dc));
    tg_draw_entity(d.ctx, sphere);
    // Inverting the same pixels twice restores them, so each iteration starts from the same
    // picture without clearing the buffer.
    tg_draw_entity(d.ctx, sphere);
    tg_end_draw(d.ctx);
  }
}
BENCHMARK(BM_InvertOneSphere)->Unit(benchmark::kMicrosecond);

void BM_PickInLines(benchmark::State& state) {
  Drawing d(lines);
  // No redraw comes first: the pick works from the store and the viewport set up in Drawing, and
  // only the search is timed.
  for (auto _ : state) benchmark::DoNotOptimize(tg_find_pick_entity(d.ctx, 960, 540));
}
BENCHMARK(BM_PickInLines)->Unit(benchmark::kMillisecond);

void BM_PickInSpheres(benchmark::State& state) {
  Drawing d(spheres);
  for (auto _ : state) benchmark::DoNotOptimize(tg_find_pick_entity(d.ctx, 960, 540));
}
BENCHMARK(BM_PickInSpheres)->Unit(benchmark::kMillisecond);

}  // namespace
