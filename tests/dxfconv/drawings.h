// Drawings for the import's tests: entities of every kind the import
// converts, made in an entity store as the DXF reader leaves them.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "quillan/convert.h"
#include "quillan/primitives.h"
#include "quillan/scene_instance.h"

namespace quillan::dxfconv::testing {

using quillan::testing::add_block;
using quillan::testing::entity_of;
using quillan::testing::make_insert;
using quillan::testing::make_line;
using quillan::testing::make_polyline;
using quillan::testing::make_vertex;

// A store of its own, released afterwards.
struct Store {
  data_area* area = tg_create_data_area();
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() { tg_purge_data_area(area); }
  entity* add(entity* e) {
    tg_update_entity_list(area, TG_ADD, e);
    return e;
  }
};

inline entity* with(entity* e, double thickness, std::initializer_list<double> extrusion = {0, 0, 1}) {
  e->thickness = thickness;
  std::copy(extrusion.begin(), extrusion.end(), e->extrusion);
  return e;
}

inline entity* make_circle(double cx, double cy, double cz, double r) {
  circle_ent* c = tg_create_circle_ent();
  tg_set_circle_ent(cx, cy, cz, r, c);
  return entity_of(TG_CIRCLE, c);
}

inline entity* make_arc(double cx, double cy, double cz, double r, double start, double end) {
  arc_ent* a = tg_create_arc_ent();
  tg_set_arc_ent(cx, cy, cz, r, start, end, a);
  return entity_of(TG_ARC, a);
}

// Three corners repeat the third as the fourth, as DXF writes a triangle.
inline void set_corners(pnt_3d* out, std::initializer_list<pnt_3d> corners) {
  const std::vector<pnt_3d> c(corners);
  for (std::size_t k = 0; k < 4; ++k) out[k] = c[std::min(k, c.size() - 1)];
}

inline entity* make_3dface(std::initializer_list<pnt_3d> corners, int32_t invisible = 0) {
  face3d_ent* f = tg_create_3dface_ent();
  set_corners(f->corner, corners);
  f->invisible = invisible;
  return entity_of(TG_3DFACE, f);
}

inline entity* make_solid(std::initializer_list<pnt_3d> corners) {
  solid_ent* s = tg_create_solid_ent();
  set_corners(s->corner, corners);
  return entity_of(TG_SOLID, s);
}

// A 2-D polyline vertex: (x, y), full widths and bulge.
struct Vertex2 {
  double x, y, start_width = 0, end_width = 0, bulge = 0;
};

inline entity* make_polyline2d(std::initializer_list<Vertex2> vertices, bool closed = false,
                               double elevation = 0) {
  std::vector<entity*> vs;
  for (const Vertex2& v : vertices) {
    entity* e = make_vertex(v.x, v.y, 0, 0);
    auto* g = static_cast<vertex_ent*>(e->geometry);
    g->start_width = v.start_width;
    g->end_width = v.end_width;
    g->bulge = v.bulge;
    vs.push_back(e);
  }
  entity* p = make_polyline(closed ? TG_PLINE_CLOSED : 0, vs);
  static_cast<polyline_ent*>(p->geometry)->point.z = elevation;
  return p;
}

inline entity* make_polyline3d(std::initializer_list<pnt_3d> points, bool closed = false) {
  std::vector<entity*> vs;
  for (const pnt_3d& p : points) vs.push_back(make_vertex(p.x, p.y, p.z, TG_VERTEX_3D));
  return make_polyline(TG_PLINE_3D | (closed ? TG_PLINE_CLOSED : 0), vs);
}

// M x N mesh points, N to a row; flags add 1 (closed in M) or 32 (in N).
inline entity* make_mesh(int32_t m, int32_t n, const std::vector<pnt_3d>& points, int32_t flags = 0) {
  std::vector<entity*> vs;
  for (const pnt_3d& p : points) vs.push_back(make_vertex(p.x, p.y, p.z, TG_VERTEX_MESH));
  return make_polyline(TG_PLINE_MESH | flags, vs, m, n);
}

// A polyface sphere of ring_points x bands faces, as the editor draws one.
inline entity* make_sphere(data_area* area, pnt_3d centre, double radius, int32_t ring_points = 20,
                           int32_t bands = 20) {
  solid* ball = tg_sphere_pnts(&centre, radius, ring_points, bands);
  polyline_ent* mesh = tg_convert_solid_to_polyline(area, ball);
  tg_purge_solid(ball);
  return entity_of(TG_POLYLINE, mesh);
}

inline entity* make_point(double x, double y, double z) {
  pnt_ent* p = tg_create_pnt_ent();
  tg_set_pnt_ent(x, y, z, 0, 0, p);
  return entity_of(TG_POINT, p);
}

inline entity* on_layer(entity* e, const char* layer) {
  tg_strcpy(e->layer, TG_NAME_LEN, layer);
  return e;
}

// Scene coordinates of a drawing's point: its frame is y-up, so (x, y, z)
// of the drawing is (x, z, y) there.
inline Point3 scene(double x, double y, double z) { return {x, z, y}; }

}  // namespace quillan::dxfconv::testing
