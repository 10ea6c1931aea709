// Deep copy of a solid, and face records built from two integer lists.
#include <algorithm>
#include <cstdint>

#include "mesh.hpp"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"
#include "trace.hpp"

using namespace quillan::sold;

namespace {

int32_t word(const list_item* it) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(it->data)); }

// A record of kind P made by its creator with the source's field values.
template <class P>
void* copy_of(P* (*create)(), const void* src) {
  P* p = create();
  if (p) *p = *static_cast<const P*>(src);
  return p;
}

// The parameter record of a copy; none for a kind without one.  Sets ok to
// false when a record was due and could not be made.
void* copy_param(int32_t kind, const void* src, bool& ok) {
  ok = true;
  if (!src) return nullptr;
  void* p = nullptr;
  switch (kind) {
    case TG_SOLID_SPHERE: p = copy_of(&tg_create_sphere, src); break;
    case TG_SOLID_CYLINDER: p = copy_of(&tg_create_cylinder, src); break;
    case TG_SOLID_BLOCK: p = copy_of(&tg_create_block, src); break;
    case TG_SOLID_CONE: p = copy_of(&tg_create_cone, src); break;
    case TG_SOLID_PYRAMID: p = copy_of(&tg_create_pyramid, src); break;
    case TG_SOLID_TORUS: p = copy_of(&tg_create_torus, src); break;
    case TG_SOLID_REVOLUTION: {
      const auto* from = static_cast<const bodyrev*>(src);
      bodyrev* rec = tg_create_bodyrev();
      if (!rec) break;
      rec->x = from->x;
      rec->y = from->y;
      rec->z = from->z;
      rec->steps = from->steps;
      rec->angle = from->angle;
      bool made = true;
      if (from->profile) {
        made = (rec->profile = ll_create_list()) != nullptr;
        for (const list_item* it = from->profile->first; made && it; it = it->next)
          if (it->datatype == TG_DT_POLY_2D && it->data) {
            const auto* q = static_cast<const poly_2d*>(it->data);
            made = append_poly_2d(rec->profile, q->seq, q->x, q->y);
          }
      }
      if (!made) {
        quillan::release_list(rec->profile, [](void* data, int32_t) { kern_free(data); });
        kern_free(rec);
        break;
      }
      p = rec;
      break;
    }
    default: return nullptr;
  }
  ok = p != nullptr;
  return p;
}

// A copy of one face record with the same words; a further-index list
// becomes an empty one.
polyface_3d* copy_face(const polyface_3d& src) {
  polyface_3d* f = tg_create_polyface_3d();
  if (!f) return nullptr;
  *f = src;
  f->more_index = nullptr;
  if (src.more_index && !(f->more_index = ll_create_list())) {
    tg_purge_polyface_3d(f);
    return nullptr;
  }
  return f;
}

}  // namespace

extern "C" {

solid* tg_copy_solid(const solid* src) noexcept {
  if (!src) return nullptr;
  Trace trace(Trace::Mode::fresh);
  // tg_create_solid shows its own box; once is enough.
  SolidPtr copy(tg_create_solid());
  if (!copy) return nullptr;
  copy->solid_type = src->solid_type;
  copy->face_count = src->face_count;
  copy->vertex_count = src->vertex_count;
  copy->xmin = src->xmin;
  copy->ymin = src->ymin;
  copy->zmin = src->zmin;
  copy->xmax = src->xmax;
  copy->ymax = src->ymax;
  copy->zmax = src->zmax;
  if (!(copy->vertex_list = ll_create_list()) || !(copy->face_list = ll_create_list())) return nullptr;

  if (src->vertex_list)
    for (const list_item* it = src->vertex_list->first; it; it = it->next) {
      if (it->datatype != TG_DT_POLY_3D || !it->data) continue;
      const auto* p = static_cast<const poly_3d*>(it->data);
      if (!append_vertex(copy->vertex_list, p->seq, {p->x, p->y, p->z})) return nullptr;
    }
  if (src->face_list)
    for (const list_item* it = src->face_list->first; it; it = it->next) {
      if (!it->data) continue;
      const auto& face = *static_cast<const polyface_3d*>(it->data);
      polyface_3d* f = copy_face(face);
      if (!f) return nullptr;
      if (!ll_add_list_item(copy->face_list, LL_LAST, f, TG_DT_POLYFACE_3D)) {
        tg_purge_polyface_3d(f);
        return nullptr;
      }
      trace.line("list count vlist = %d\n", ll_get_list_count(face.more_index));
      trace.line("list count vlist = %d\n", ll_get_list_count(f->more_index));
      trace.line("nvect.d = %f \n", face.normal.direction);
    }

  bool ok = true;
  copy->param = copy_param(src->solid_type, src->param, ok);
  if (!ok) return nullptr;
  return copy.release();
}

polyface_3d* tg_create_set_polyface_3d(int32_t count, int32_t face_num, const list_hdr* index_list,
                                       const list_hdr* flag_list) noexcept {
  if (!index_list || !flag_list) return nullptr;
  // The record has four corner slots, and a face has at least three.
  const int32_t n = std::clamp(count, 3, 4);
  if (index_list->count < n || flag_list->count < n) return nullptr;
  int32_t index[4] = {}, edge[4] = {};
  const list_item* i = index_list->first;
  const list_item* f = flag_list->first;
  for (int32_t k = 0; k < n && i && f; ++k, i = i->next, f = f->next) {
    index[k] = word(i);
    edge[k] = word(f);
  }
  polyface_3d* rec = tg_create_polyface_3d();
  if (!rec) return nullptr;
  tg_set_polyface_3d(face_num, n, index, edge, nullptr, rec);
  Trace trace(Trace::Mode::append);
  for (int32_t k = 0; k < n; ++k) trace.line("%d %d\n", index[k], edge[k]);
  trace.line("\n");
  return rec;
}

}  // extern "C"
