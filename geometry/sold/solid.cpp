// The solid record: creation, hand-over of lists, release.
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"
#include "quillan/solid.h"

namespace {

void release_face(void* face, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(face)); }
void release_plain(void* rec, int32_t) { kern_free(rec); }

using Release = void (*)(void*, int32_t);

// The solid type decides how the parameter record is taken apart: a revolution record also owns
// its profile list, which has to go before the record that points to it. For other types just the
// record itself is freed.
void release_param(int32_t solid_type, void* param) {
  if (!param) return;
  if (solid_type == TG_SOLID_REVOLUTION)
    quillan::release_list(static_cast<bodyrev*>(param)->profile, release_plain);
  kern_free(param);
}

// Two headers also match when they share a first item, as they do after an earlier hand-over
// copied the header words. Two distinct empty headers don't match.
bool same_items(const list_hdr* a, const list_hdr* b) {
  return a == b || (a->first && a->first == b->first);
}

// Takes over the caller's header words; what the solid held before goes,
// unless it is the very list handed in again.
void hand_over(list_hdr* own, const list_hdr* given, Release release) {
  if (!same_items(own, given)) quillan::drain_list(own, release);
  *own = *given;
}

}  // namespace

extern "C" {

solid* tg_create_solid(void) noexcept { return quillan::make_record<solid>("tg_create_solid"); }

// A null list leaves the solid's own list as it is, but a null param releases the old record, and
// counts and bounds are overwritten regardless.
int32_t tg_set_solid(int32_t solid_type, int32_t face_count, int32_t vertex_count, double xmin,
                     double ymin, double zmin, double xmax, double ymax, double zmax,
                     list_hdr* face_list, list_hdr* vertex_list, void* param,
                     solid* rec) noexcept {
  if (!rec) return 1;
  // Make the missing headers first, so a failure leaves the solid unchanged.
  list_hdr* faces = rec->face_list;
  list_hdr* vertices = rec->vertex_list;
  if (face_list && !faces) faces = ll_create_list();
  if (vertex_list && !vertices) vertices = ll_create_list();
  if ((face_list && !faces) || (vertex_list && !vertices)) {
    // Purges just a header made in this call; where creation failed, both sides are null and
    // nothing is purged.
    if (faces != rec->face_list) ll_purge_list(faces);
    if (vertices != rec->vertex_list) ll_purge_list(vertices);
    return -1;
  }
  if (face_list) hand_over(faces, face_list, release_face);
  if (vertex_list) hand_over(vertices, vertex_list, release_plain);
  // Must run before solid_type is overwritten, because the old record is released by the old type.
  if (rec->param != param) release_param(rec->solid_type, rec->param);

  rec->face_list = faces;
  rec->vertex_list = vertices;
  rec->param = param;
  rec->solid_type = solid_type;
  rec->face_count = face_count;
  rec->vertex_count = vertex_count;
  rec->xmin = xmin;
  rec->ymin = ymin;
  rec->zmin = zmin;
  rec->xmax = xmax;
  rec->ymax = ymax;
  rec->zmax = zmax;
  return 0;
}

int32_t tg_purge_solid(solid* rec) noexcept {
  if (!rec) return 0;
  quillan::release_list(rec->face_list, release_face);
  quillan::release_list(rec->vertex_list, release_plain);
  // Reads the type from rec, so rec is freed last.
  release_param(rec->solid_type, rec->param);
  kern_free(rec);
  return 0;
}

}  // extern "C"
