// Whole-list operations on polygons, and the regular-polygon generator.
#include <cmath>
#include <cstring>

#include "plain_kinds.h"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"

using quillan::kern::judged_datatype;
using quillan::kern::plain_kind;

namespace {

void release_records(list_hdr& list) {
  quillan::drain_list(&list, [](void* data, int32_t) { kern_free(data); });
}

// Appends rec to list as the last item; releases rec when the item cannot be made.
bool append_or_release(list_hdr* list, void* rec, int32_t datatype) {
  if (ll_add_list_item(list, LL_LAST, rec, datatype)) return true;
  kern_free(rec);
  return false;
}

}  // namespace

extern "C" {

int32_t tg_copy_polygon(list_hdr* src, list_hdr* dst) noexcept {
  if (!src || !dst || !src->first || !plain_kind(judged_datatype(*src))) return 0;
  // Walk exactly the items there are now: dst may be src itself.
  int32_t copied = 0;
  list_item* item = src->first;
  for (int32_t left = src->count; item && left > 0; --left, item = item->next) {
    // Each record is copied by its own kind, so an odd item is never over-read.
    const quillan::kern::PlainKind* kind = plain_kind(item->datatype);
    if (!item->data || !kind) continue;
    void* copy = kern_alloc(kind->size);
    if (!copy) {
      tg_memerr(kind->memerr_name);
      copied = -1;
      break;
    }
    std::memcpy(copy, item->data, kind->size);
    if (!append_or_release(dst, copy, kind->datatype)) {
      copied = -1;
      break;
    }
    ++copied;
  }
  src->current = src->first;
  return copied;
}

int32_t tg_purge_polygon(list_hdr* list) noexcept {
  if (!list) return 9;
  if (list->first && !plain_kind(judged_datatype(*list))) return 9;
  release_records(*list);
  return ll_purge_list(list) == 0 ? 0 : 9;
}

int32_t tg_clear_polygon(list_hdr* list) noexcept {
  if (!list) return 0;
  if (list->first && !plain_kind(judged_datatype(*list))) return 1;
  release_records(*list);
  ll_init_list_hdr(list);
  return 0;
}

int32_t tg_regpolyxyzpnts(const pnt_3d* centre, double radius, int32_t n, int32_t* seq,
                          double start_deg, list_hdr* list) noexcept {
  if (!list || !centre || !seq) return 0;
  if (n < 3) n = 3;
  const bool centre_only = std::fabs(radius) <= 1e-7;
  const int32_t points = centre_only ? 1 : n;
  const double step = 360.0 / n * TG_DEG2RAD;
  int32_t made = 0;
  for (int32_t i = 0; i < points; ++i) {
    poly_3d* p = tg_create_poly_3d();
    if (!p) break;
    p->seq = *seq + 1;
    p->z = centre->z;
    if (centre_only) {
      p->x = centre->x;
      p->y = centre->y;
    } else {
      const double angle = start_deg * TG_DEG2RAD + i * step;
      p->x = radius * std::cos(angle) + centre->x;
      p->y = radius * std::sin(angle) + centre->y;
      tg_settozero(&p->x);
      tg_settozero(&p->y);
    }
    if (!append_or_release(list, p, TG_DT_POLY_3D)) break;
    *seq = p->seq;
    ++made;
  }
  return centre_only ? 0 : made;
}

}  // extern "C"
