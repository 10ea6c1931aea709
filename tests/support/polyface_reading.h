// Reads a polyface POLYLINE entity back into points and face records, the
// way the program does: face records filled one field at a time through
// facelink, with 0-based corners and edge flags from the signed numbers.
#ifndef QUILLAN_TESTS_FACELINK_POLYFACE_READING_HPP
#define QUILLAN_TESTS_FACELINK_POLYFACE_READING_HPP

#include <optional>
#include <vector>

#include "quillan/ent.h"
#include "quillan/facelink.h"
#include "quillan/kern_list.hpp"
#include "quillan/vertex_numbers.hpp"

namespace quillan::testing {

struct ReadBack {
  std::vector<pnt_3d> points;
  std::vector<polyface_3d*> faces;
  bool valid = true;  // every face VERTEX named points that exist
  ReadBack() = default;
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;
  ~ReadBack() {
    for (polyface_3d* f : faces) tg_purge_polyface_3d(f);
  }
};

// One face VERTEX as a face record; false when a corner has no vertex.
inline bool read_face(const vertex_ent& v, int32_t face_num, polyface_3d* rec) {
  const int32_t n = v.index[3] != 0 ? 4 : 3;
  SolidCorner c[4] = {};
  for (int k = 0; k < n; ++k) {
    const std::optional<SolidCorner> s = to_solid(PolyfaceCorner{v.index[k]});
    if (!s) return false;
    c[k] = *s;
  }
  gs_set_polyface_3d(face_num, n, c[0].vertex, c[1].vertex, c[2].vertex, c[3].vertex,
                     c[0].hidden, c[1].hidden, c[2].hidden, c[3].hidden, 0, 0, 0, rec);
  return true;
}

inline void read_polyface(const entity& ent, ReadBack& out) {
  const auto* pl = static_cast<const polyline_ent*>(ent.geometry);
  if (ent.entity_type != TG_POLYLINE || pl == nullptr || pl->flags != TG_PLINE_POLYFACE) {
    out.valid = false;
    return;
  }
  for_each_item(pl->vertices, [&](void* data, int32_t) {
    const auto* v = static_cast<const vertex_ent*>(static_cast<const entity*>(data)->geometry);
    if (v->flags == TG_VERTEX_POLYFACE) {
      out.points.push_back(v->point);
    } else if (v->flags == TG_VERTEX_FACE) {
      polyface_3d* rec = tg_create_polyface_3d();
      out.faces.push_back(rec);
      if (!read_face(*v, static_cast<int32_t>(out.faces.size()), rec)) out.valid = false;
    }
  });
  const auto count = static_cast<int32_t>(out.points.size());
  for (const polyface_3d* f : out.faces)
    for (int k = 0; k < f->nverts; ++k)
      if (f->index[k] >= count) out.valid = false;
}

}  // namespace quillan::testing

#endif
