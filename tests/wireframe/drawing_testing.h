// An editor with its drawing and edit commands, driven by world points, and
// checks of what it drew: the entities of the drawing layer and the solids
// read back through facelink.
#pragma once

#include <algorithm>
#include <map>
#include <utility>

#include "commands.h"
#include "polyface_reading.h"
#include "quillan/blocks.h"
#include "quillan/convert.h"
#include "quillan/primitives.h"
#include "wireframe_testing.h"

namespace quillan::wireframe::testing {

struct Drawing : Editor {
  explicit Drawing(int width = 480, int height = 360) : Editor(width, height) { RegisterCommands(controller); }

  void click(double x, double y, int button = 1) { controller.EditorMouseDown(button, px(x), py(y)); }
  void move(double x, double y) { controller.EditorMouseMove(0, px(x), py(y)); }
  void key(int k) { controller.EditorKeyPress(k); }
  void box(int n, const std::string& text) { controller.StatisticsBoxChanged(n, text); }

  // The store's entities on the active layer, in order.
  std::vector<entity*> drawn() const {
    std::vector<entity*> out;
    const EditorState& st = s_const();
    for (const list_item* it = st.AreaHandle->entities->first; it; it = it->next) {
      auto* e = static_cast<entity*>(it->data);
      if (e && std::string(e->layer) == st.ActiveLayerName) out.push_back(e);
    }
    return out;
  }
  std::vector<entity*> drawn(std::int32_t type) const {
    std::vector<entity*> out;
    for (entity* e : drawn())
      if (e->entity_type == type) out.push_back(e);
    return out;
  }
  // The markers of a control-point edit in the store.
  int markers() const {
    int n = 0;
    for (entity* e : drawn(TG_POINT)) n += static_cast<const pnt_ent*>(e->geometry)->flags == 2;
    return n;
  }
};

inline const line_ent& LineOf(const entity* e) { return *static_cast<const line_ent*>(e->geometry); }
inline const polyline_ent& PolylineOf(const entity* e) { return *static_cast<const polyline_ent*>(e->geometry); }

// The locations of a polyline's vertices, in order.
inline std::vector<pnt_3d> VertexPoints(const entity* e) {
  std::vector<pnt_3d> out;
  for (const list_item* it = PolylineOf(e).vertices->first; it; it = it->next)
    out.push_back(static_cast<const vertex_ent*>(static_cast<const entity*>(it->data)->geometry)->point);
  return out;
}

// The extended data's items as (datatype, sequence number, point).
struct ExtPoint {
  std::int32_t type, seq;
  double x, y, z;
};
inline std::vector<ExtPoint> ExtPoints(const entity* e) {
  std::vector<ExtPoint> out;
  for (const list_item* it = e->extdata ? e->extdata->first : nullptr; it; it = it->next) {
    const auto* p = static_cast<const poly_3d*>(it->data);
    out.push_back({it->datatype, p->seq, p->x, p->y, p->z});
  }
  return out;
}

// A polyface entity read back through facelink: whether every edge lies in
// exactly two faces that run it opposite ways, and the signed volume.
struct SolidCheck {
  bool valid = false, closed = false;
  double volume = 0;
  std::size_t points = 0, faces = 0;
};
inline SolidCheck CheckSolid(const entity* e) {
  quillan::testing::ReadBack back;
  quillan::testing::read_polyface(*e, back);
  SolidCheck c;
  c.valid = back.valid && !back.faces.empty();
  c.points = back.points.size();
  c.faces = back.faces.size();
  if (!c.valid) return c;
  std::map<std::pair<int, int>, int> directed;
  for (const polyface_3d* f : back.faces) {
    std::int32_t n = 0, i[4] = {0, 0, 0, 0};
    gs_get_polyface_3d(nullptr, &n, &i[0], &i[1], &i[2], &i[3], nullptr, nullptr, nullptr, nullptr, nullptr, f);
    for (int k = 0; k < n; ++k) ++directed[{i[k], i[(k + 1) % n]}];
    const pnt_3d& a = back.points[static_cast<std::size_t>(i[0])];
    for (int k = 1; k + 1 < n; ++k) {
      const pnt_3d& b = back.points[static_cast<std::size_t>(i[k])];
      const pnt_3d& d = back.points[static_cast<std::size_t>(i[k + 1])];
      c.volume += (a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x)) / 6;
    }
  }
  c.closed = true;
  for (const auto& [edge, count] : directed)
    if (count != 1 || directed.count({edge.second, edge.first}) != 1 || directed.at({edge.second, edge.first}) != 1)
      c.closed = false;
  return c;
}

// The world box of a polyline's mesh or chain vertices (face records left out).
inline rect_3d VertexBox(const entity* e) {
  rect_3d b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (const list_item* it = PolylineOf(e).vertices->first; it; it = it->next) {
    const auto* v = static_cast<const vertex_ent*>(static_cast<const entity*>(it->data)->geometry);
    if ((v->flags & TG_VERTEX_FACE) && !(v->flags & TG_VERTEX_MESH)) continue;
    b.xmin = std::min(b.xmin, v->point.x), b.ymin = std::min(b.ymin, v->point.y), b.zmin = std::min(b.zmin, v->point.z);
    b.xmax = std::max(b.xmax, v->point.x), b.ymax = std::max(b.ymax, v->point.y), b.zmax = std::max(b.zmax, v->point.z);
  }
  return b;
}

}  // namespace quillan::wireframe::testing
