// A store, a drawing context and a pixel buffer for the drawing library's tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// Before Qt, whose `slots` keyword would clash with the record's field.
#include "quillan/blocks.h"
#include "quillan/convert.h"
#include "quillan/draw.h"
#include "quillan/platform/gdi.h"
#include "quillan/primitives.h"

#include <QImage>

namespace quillan::drawtest {

namespace gdi = platform::gdi;

// The makers below all finish here. Colour 256 takes the colour of the layer, so a line on "RED"
// draws red; 0 leaves the choice to the enclosing INSERT.
inline entity* Wrap(int32_t type, void* geometry, const char* layer, int32_t colour = 256) {
  entity* ent = tg_create_entity();
  tg_set_entity(type, 0, layer, "CONTINUOUS", 0, 0, colour, 0, 0, 0, 1, nullptr, -1, 1, 0, nullptr, geometry, ent);
  return ent;
}

// The default layer "L" is one Scene sets up and keeps on, so an entity made without naming a
// layer is drawn.
inline entity* Line(double x1, double y1, double z1, double x2, double y2, double z2, const char* layer = "L") {
  line_ent* g = tg_create_line_ent();
  tg_set_line_ent(x1, y1, z1, x2, y2, z2, g);
  return Wrap(TG_LINE, g, layer);
}

// Flags of 0 ink a single pixel, while 2 draws a marker around the point.
inline entity* Point(double x, double y, double z, int32_t flags, const char* layer = "L") {
  pnt_ent* g = tg_create_pnt_ent();
  tg_set_pnt_ent(x, y, z, 0, flags, g);
  return Wrap(TG_POINT, g, layer);
}

inline entity* Circle(double cx, double cy, double r, const char* layer = "L") {
  circle_ent* g = tg_create_circle_ent();
  tg_set_circle_ent(cx, cy, 0, r, g);
  return Wrap(TG_CIRCLE, g, layer);
}

// Angles are in degrees and run counter-clockwise from start to end, through zero where start is
// the larger: 350 to 200 sweeps 210 degrees.
inline entity* Arc(double cx, double cy, double r, double start, double end, const char* layer = "L") {
  arc_ent* g = tg_create_arc_ent();
  tg_set_arc_ent(cx, cy, 0, r, start, end, g);
  return Wrap(TG_ARC, g, layer);
}

// A POLYLINE of the given flags whose vertices carry vertex_flags.
inline entity* Polyline(data_area* area, int32_t flags, const std::vector<std::array<double, 3>>& points,
                        int32_t vertex_flags, const char* layer = "L", int32_t m = 0, int32_t n = 0) {
  // The points first go into a working list, because tg_add_pnts_polyline takes them from a list
  // and not from an array.
  list_hdr* list = ll_create_list();
  for (const auto& p : points) {
    poly_3d* rec = tg_create_poly_3d();
    tg_set_poly_3d(p[0], p[1], p[2], 0, rec);
    ll_add_list_item(list, LL_LAST, rec, TG_DT_POLY_3D);
  }
  polyline_ent* pl = tg_create_polyline_ent();
  pl->vertices = ll_create_list();
  // Each call adds the point at the list's current position, so the position starts at the first
  // item and moves on after every call. Without the move the first point would be added again and
  // again.
  ll_set_list_currpntr(list, LL_FIRST);
  for (int32_t i = 0; i < list->count; ++i) {
    tg_add_pnts_polyline(area, list, pl, vertex_flags);
    ll_set_list_currpntr(list, LL_NEXT);
  }
  // The polyline has its own vertices by now, so the working list and its points can go.
  tg_purge_polygon(list);
  pl->flags = flags;
  // The counts are not checked against the number of points. A proper mesh needs m times n of
  // them, and HostileStore breaks that on purpose.
  pl->m_count = m;
  pl->n_count = n;
  return Wrap(TG_POLYLINE, pl, layer);
}

// A polyface sphere of ring_points x bands faces.
inline entity* Sphere(data_area* area, double cx, double cy, double r, int32_t ring_points, int32_t bands,
                      const char* layer = "L") {
  pnt_3d centre{cx, cy, 0};
  // The centre lies at z = 0, so the sphere reaches from -r to r in height.
  solid* body = tg_sphere_pnts(&centre, r, ring_points, bands);
  polyline_ent* pl = tg_convert_solid_to_polyline(area, body);
  tg_purge_solid(body);
  return Wrap(TG_POLYLINE, pl, layer);
}

// Bit k of invisible hides the edge that leaves corner k: 0b0100 hides the one from the third
// corner to the fourth, and 15 hides all four.
inline entity* Face(const std::array<std::array<double, 3>, 4>& c, int32_t invisible, const char* layer = "L") {
  face3d_ent* g = tg_create_3dface_ent();
  for (int k = 0; k < 4; ++k) g->corner[k] = {c[k][0], c[k][1], c[k][2]};
  g->invisible = invisible;
  return Wrap(TG_3DFACE, g, layer);
}

// The block is referred to by name and need not exist yet, which lets a block contain an INSERT of
// itself. One scale serves all three axes, and rotation is in degrees.
inline entity* Insert(const char* block, double x, double y, double scale = 1, double rotation = 0,
                      const char* layer = "L", int32_t colour = 256) {
  insert_ent* g = tg_create_insert_ent();
  pnt_3d at{x, y, 0};
  tg_set_insert_ent(0, 1, 1, block, &at, scale, scale, scale, rotation, 0, 0, nullptr, g);
  return Wrap(TG_INSERT, g, layer, colour);
}

// A block of the given members added to the store (the block owns them).
inline block_ent* AddBlock(data_area* area, const char* name, double bx, double by, std::vector<entity*> members) {
  block_ent* b = tg_create_block_ent();
  // The base is the point of the block that lands on an INSERT's insertion point, before scale and
  // rotation spread the rest around it.
  pnt_3d base{bx, by, 0};
  tg_set_block_ent(nullptr, name, nullptr, "L", 0, &base, 0, nullptr, b);
  for (entity* e : members) tg_add_block_entlist_item(b, LL_LAST, e, e->entity_type);
  tg_update_block_list(area, TG_ADD, b);
  return b;
}

// The bounds are fractions of the buffer with y counting up, so 0, 0.5, 0.5, 1 is the upper left
// quarter. The eye stands at the given distance from the target in direction (dx, dy, dz).
struct ViewSpec {
  const char* name;
  double xmin, ymin, xmax, ymax;
  double dx, dy, dz;
  double distance;
};

inline constexpr ViewSpec kTop{"TOP", 0, 0, 1, 1, 0, 0, 1, 100000};

// A store with layers "L" (on, colour 7), "RED" (on, colour 1) and "OFF"
// (off), a context over it, a W x H white buffer and the given viewports
// shown in order.
class Scene {
 public:
  // By default 12 x 9 world units fall on 240 x 180 pixels, 20 pixels a unit both ways; other
  // sizes need the ratio 4:3 for square units.
  explicit Scene(int width = 240, int height = 180, std::vector<ViewSpec> views = {kTop})
      : width_(width), height_(height) {
    area = tg_create_data_area();
    for (auto [name, colour] : {std::pair{"L", 7}, std::pair{"RED", 1}, std::pair{"OFF", 7}}) {
      layer_tbl* layer = tg_create_layer_tbl(name);
      tg_set_layer_tbl(name, 0, colour, "CONTINUOUS", layer);
      tg_update_layer_table(area, TG_ADD, layer);
    }
    const rect_2d world{0, 0, 12, 9};
    const rect_3d box{-1, -1, -1, 1, 1, 1};
    dc = gdi::createImageDc(width, height);
    ctx = tg_init_drawing(static_cast<uint32_t>(dc), area, 7, 0, &world, &box);
    EXPECT_NE(ctx, nullptr);
    // Gives a slot to the layers in the table at this moment, so they have to be added before it.
    // "OFF" gets one too and is then switched off.
    tg_assign_layer(ctx, TG_DRAW_ALL);
    tg_set_layer_off(ctx, "OFF");
    tg_resize_vports(ctx, width, height);
    for (const ViewSpec& v : views) {
      vport_tbl* e = tg_create_vport_tbl(v.name);
      tg_set_vport_bdry(ctx, v.xmin, v.ymin, v.xmax, v.ymax, e);
      tg_set_vport_view(ctx, v.dx, v.dy, v.dz, 6, 4.5, 0, v.distance, e);
      // The entry goes into the table before it is assigned, since assignment finds it by name and
      // returns the id that the calls below need.
      tg_update_vport_table(area, TG_ADD, e);
      const int32_t id = tg_assign_vport(ctx, v.name);
      tg_set_vport_world(ctx, id, &world);
      tg_reset_vport(ctx, id);
      tg_set_vport_status(ctx, 1, id);
    }
  }
  ~Scene() {
    // The store goes before the context, whose purge must therefore not read it. The Context tests
    // keep to the same order.
    tg_purge_data_area(area);
    tg_purge_scrn_glb(ctx);
    gdi::releaseDc(dc);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Adds to the store (which owns it from then on).
  entity* add(entity* ent) {
    tg_update_entity_list(area, TG_ADD, ent);
    return ent;
  }

  // The entity need not be in the store's list, so a block member can be drawn on its own. The
  // mode is set on the buffer, and the drawing calls sit between begin and end.
  void draw(const entity* ent, int mode) {
    gdi::setRasterMode(dc, mode);
    tg_begin_draw(ctx);
    tg_set_window_DC(ctx, static_cast<uint32_t>(dc));
    EXPECT_EQ(tg_draw_entity(ctx, ent), 0);
    tg_end_draw(ctx);
  }
  void draw_all(int mode) {
    gdi::setRasterMode(dc, mode);
    tg_begin_draw(ctx);
    tg_set_window_DC(ctx, static_cast<uint32_t>(dc));
    EXPECT_EQ(tg_draw_it(ctx), 0);
    tg_end_draw(ctx);
  }

  // The copy is deep, so an image taken before a draw does not change with the buffer.
  QImage image() const { return gdi::dcImage(dc)->copy(); }
  // A background that shows any inexact inversion.
  void pattern() {
    std::vector<std::uint32_t> row(width_);
    for (int y = 0; y < height_; ++y) {
      // Neighbouring pixels differ, so an error of one pixel shows: (10, 20) gets red 70, green 60
      // and blue 30.
      for (int x = 0; x < width_; ++x) row[x] = gdi::rgb(x * 7, y * 3, (x ^ y) & 0xFF);
      gdi::setPixelRow(dc, 0, y, row.data(), width_);
    }
  }
  void clear() { gdi::fill(dc, gdi::rgb(255, 255, 255)); }
  std::uint32_t at(int x, int y) const { return gdi::pixel(dc, x, y); }
  int width() const { return width_; }
  int height() const { return height_; }

  // Open to the tests, which pass them straight to the library, but still released by Scene alone.
  data_area* area = nullptr;
  scrn_glb* ctx = nullptr;
  gdi::Hdc dc = 0;

 private:
  int width_, height_;
};

// Pixels that differ from white.
inline std::vector<std::pair<int, int>> Inked(const QImage& img) {
  // Pixels are listed row by row, left to right, so two lists compare with == and expected ones
  // must follow that order. The mask leaves alpha out of the comparison.
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) out.emplace_back(x, y);
  return out;
}

}  // namespace quillan::drawtest
