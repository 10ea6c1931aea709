// Create, set, get and purge of the kernel's value records.
#include <cstring>
#include <initializer_list>

#include "plain_kinds.h"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"

using quillan::make_record;

namespace {

// Writes each present out-cell from a record of n consecutive doubles.
template <size_t N>
int32_t copy_out(const double (&values)[N], double* const (&cells)[N]) {
  // A null cell is skipped, so a caller can ask for just some of the values.
  for (size_t i = 0; i < N; ++i)
    if (cells[i]) *cells[i] = values[i];
  return 0;
}

// For records that own nothing; the constant 0 lets the purge functions return its result
// directly.
int32_t release_plain(void* rec) {
  kern_free(rec);
  return 0;
}

// Line and box share one shape: six doubles.
template <class Six>
int32_t get_six(double* a, double* b, double* c, double* d, double* e, double* f,
                const Six* rec) {
  // The copy below takes the record as six doubles in declaration order, so a type with padding or
  // another member must not compile here.
  static_assert(sizeof(Six) == 6 * sizeof(double));
  if (!rec) return 1;
  double values[6];
  std::memcpy(values, rec, sizeof values);
  return copy_out(values, {a, b, c, d, e, f});
}

// A null list is accepted, which is the usual state of a zeroed record that never got one.
void release_index_list(list_hdr* list) {
  quillan::release_list(list, [](void* data, int32_t) { kern_free(data); });
}

}  // namespace

namespace quillan::kern {

// Doubles as the test for a polygon: callers refuse a list whose judged datatype gives null here.
// tg_copy_polygon allocates and copies by size, so each entry must match the struct its datatype
// stands for.
const PlainKind* plain_kind(int32_t datatype) {
  static const PlainKind kinds[] = {
      {TG_DT_PNT_2D, sizeof(pnt_2d), "tg_create_pnt_2d"},
      {TG_DT_PNT_3D, sizeof(pnt_3d), "tg_create_pnt_3d"},
      {TG_DT_POLY_2D, sizeof(poly_2d), "tg_create_poly_2d"},
      {TG_DT_POLY_3D, sizeof(poly_3d), "tg_create_poly_3D"},
      {TG_DT_RNUMBER, sizeof(rnumber), "tg_create_rnumber"},
      {TG_DT_INUMBER, sizeof(inumber), "tg_create_inumber"},
  };
  for (const PlainKind& kind : kinds)
    if (kind.datatype == datatype) return &kind;
  return nullptr;
}

// Gives 0 for an empty list, so callers that accept one check first before asking for its kind.
int32_t judged_datatype(const list_hdr& list) {
  const list_item* item = list.current ? list.current : list.first;
  return item ? item->datatype : 0;
}

}  // namespace quillan::kern

extern "C" {

pnt_2d* tg_create_pnt_2d(void) noexcept { return make_record<pnt_2d>("tg_create_pnt_2d"); }

int32_t tg_set_pnt_2d(double x, double y, pnt_2d* rec) noexcept {
  if (!rec) return 1;
  *rec = {x, y};
  return 0;
}

pnt_3d* tg_create_pnt_3d(void) noexcept { return make_record<pnt_3d>("tg_create_pnt_3d"); }

int32_t tg_set_pnt_3d(double x, double y, double z, pnt_3d* rec) noexcept {
  if (!rec) return 1;
  *rec = {x, y, z};
  return 0;
}

int32_t tg_get_pnt_3d(double* x, double* y, double* z, const pnt_3d* rec) noexcept {
  if (!rec) return 1;
  const double values[3] = {rec->x, rec->y, rec->z};
  return copy_out(values, {x, y, z});
}

poly_2d* tg_create_poly_2d(void) noexcept { return make_record<poly_2d>("tg_create_poly_2d"); }

// The record stores seq ahead of the coordinates, so the initializer order differs from the
// parameter order.
int32_t tg_set_poly_2d(double x, double y, int32_t seq, poly_2d* rec) noexcept {
  if (!rec) return 1;
  *rec = {seq, x, y};
  return 0;
}

// The name shown ends in a capital D, spelled as in the plain_kind table, so creating and copying
// a point report the same text.
poly_3d* tg_create_poly_3d(void) noexcept { return make_record<poly_3d>("tg_create_poly_3D"); }

int32_t tg_set_poly_3d(double x, double y, double z, int32_t seq, poly_3d* rec) noexcept {
  if (!rec) return 1;
  *rec = {seq, x, y, z};
  return 0;
}

int32_t tg_get_poly_3d(double* x, double* y, double* z, int32_t* seq,
                       const poly_3d* rec) noexcept {
  if (!rec) return 1;
  // Handled apart from the others because copy_out deals in doubles only.
  if (seq) *seq = rec->seq;
  const double values[3] = {rec->x, rec->y, rec->z};
  return copy_out(values, {x, y, z});
}

polyface_3d* tg_create_polyface_3d(void) noexcept {
  return make_record<polyface_3d>("tg_create_polyface_3d");
}

int32_t tg_set_polyface_3d(int32_t face_num, int32_t nverts, const int32_t* index,
                           const int32_t* edge, const vector_3d* normal,
                           polyface_3d* rec) noexcept {
  // The record holds four corners; more would write past index[] and edge[].
  if (!rec || nverts < 0 || nverts > 4) return 1;
  // Zero corners need no arrays, so null is accepted for both in that case.
  if (nverts > 0 && (!index || !edge)) return 1;
  // Must come before the clearing, which would wipe the only pointer to this list. It also means
  // rec has to be zeroed or previously set, never raw memory.
  release_index_list(rec->more_index);
  std::memset(static_cast<void*>(rec), 0, sizeof *rec);
  rec->face_num = face_num;
  rec->nverts = nverts;
  if (normal) rec->normal = *normal;
  // The arrays are read after the record was cleared, so they must not point into rec itself.
  // Corners from nverts up stay 0: a triangle leaves index[3] and edge[3] at 0.
  for (int32_t i = 0; i < nverts; ++i) {
    rec->index[i] = index[i];
    rec->edge[i] = edge[i];
  }
  return 0;
}

// The extra index list hangs off the record, so it goes first; a null record counts as done.
int32_t tg_purge_polyface_3d(polyface_3d* rec) noexcept {
  if (!rec) return 0;
  release_index_list(rec->more_index);
  return release_plain(rec);
}

line_3d* tg_create_line_3d(void) noexcept { return make_record<line_3d>("tg_create_line_3d"); }

int32_t tg_set_line_3d(double x1, double y1, double z1, double x2, double y2, double z2,
                       line_3d* rec) noexcept {
  if (!rec) return 1;
  *rec = {x1, y1, z1, x2, y2, z2};
  return 0;
}

int32_t tg_get_line_3d(double* x1, double* y1, double* z1, double* x2, double* y2, double* z2,
                       const line_3d* rec) noexcept {
  return get_six(x1, y1, z1, x2, y2, z2, rec);
}

// The limits are stored as given, with no check that min lies below max.
int32_t tg_set_rect_2d(double xmin, double ymin, double xmax, double ymax,
                       rect_2d* rec) noexcept {
  if (!rec) return 1;
  *rec = {xmin, ymin, xmax, ymax};
  return 0;
}

int32_t tg_set_rect_3d(double xmin, double ymin, double zmin, double xmax, double ymax,
                       double zmax, rect_3d* rec) noexcept {
  if (!rec) return 1;
  *rec = {xmin, ymin, zmin, xmax, ymax, zmax};
  return 0;
}

int32_t tg_get_rect_3d(double* xmin, double* ymin, double* zmin, double* xmax, double* ymax,
                       double* zmax, const rect_3d* rec) noexcept {
  return get_six(xmin, ymin, zmin, xmax, ymax, zmax, rec);
}

triag_2d* tg_create_triag_2d(void) noexcept { return make_record<triag_2d>("tg_create_triag_2d"); }

// Direction and length are taken from the caller and not worked out from x, y and z, so keeping
// them consistent is the caller's job. The record holds them ahead of the components.
int32_t tg_set_vector_3d(double x, double y, double z, double direction, double length,
                         vector_3d* rec) noexcept {
  if (!rec) return 1;
  *rec = {direction, length, x, y, z};
  return 0;
}

int32_t tg_get_vector_3d(double* x, double* y, double* z, double* direction, double* length,
                         const vector_3d* rec) noexcept {
  if (!rec) return 1;
  // Lists the values in the order of the out-cells, not in the order of the record.
  const double values[5] = {rec->x, rec->y, rec->z, rec->direction, rec->length};
  return copy_out(values, {x, y, z, direction, length});
}

inumber* tg_create_inumber(void) noexcept { return make_record<inumber>("tg_create_inumber"); }

rnumber* tg_create_rnumber(void) noexcept { return make_record<rnumber>("tg_create_rnumber"); }

// Allocates n characters plus a terminator, all zero, so the result starts as an empty string even
// for n = 0. Widening n before adding 1 keeps the largest int32_t from overflowing.
char* tg_create_char_array(int32_t n) noexcept {
  if (n < 0) return nullptr;
  auto* text = static_cast<char*>(kern_alloc(static_cast<size_t>(n) + 1));
  if (!text) tg_memerr("tg_create_char_array");
  return text;
}

// Makes room for one point more than asked: n = 2 gives three zeroed points.
pnt_3d* tg_create_pnt_3d_array(int32_t n) noexcept {
  if (n < 0) return nullptr;
  auto* points = static_cast<pnt_3d*>(kern_alloc((static_cast<size_t>(n) + 1) * sizeof(pnt_3d)));
  if (!points) tg_memerr("tg_create_pnt_3d_array");
  return points;
}

curve* tg_create_curve(void) noexcept {
  curve* rec = make_record<curve>("tg_create_curve");
  if (!rec) return nullptr;
  // Steps of five hit elements 0, 5, 10 and 15, the diagonal, which turns the zeroed 4x4 matrix
  // into the identity.
  for (int i = 0; i < 4; ++i) rec->matrix[5 * i] = 1.0;
  list_hdr** lists[] = {&rec->aux1, &rec->aux2, &rec->ctrl_pnts, &rec->eval_pnts,
                        &rec->ctrl_extra};
  for (list_hdr** slot : lists) {
    if (!(*slot = ll_create_list())) {
      // Lists made so far are released with the record, and slots not reached are still null,
      // which the purge skips. It cannot refuse here because the lists are all empty.
      // ll_create_list has already shown its own memory box, so the user sees two.
      tg_purge_curve(rec);
      tg_memerr("tg_create_curve");
      return nullptr;
    }
  }
  return rec;
}

// Returns 9 and frees nothing when a point list holds something other than plain points or
// numbers. The two aux lists are not judged; their data words go straight to kern_free, so they
// must be 0 or blocks from kern_alloc that own nothing further.
int32_t tg_purge_curve(curve* rec) noexcept {
  if (!rec) return 0;
  // Each point list is judged by its own items, before anything is released,
  // so a refused curve is left whole.
  for (const list_hdr* points : {rec->ctrl_pnts, rec->eval_pnts, rec->ctrl_extra})
    if (points && points->first && !quillan::kern::plain_kind(quillan::kern::judged_datatype(*points)))
      return 9;
  for (list_hdr* list : {rec->ctrl_pnts, rec->eval_pnts, rec->ctrl_extra, rec->aux2, rec->aux1})
    quillan::release_list(list, [](void* data, int32_t) { kern_free(data); });
  return release_plain(rec);
}

// The purges from here on accept null, since freeing null does nothing, and return 0 in every
// case.
int32_t tg_purge_poly_2d(poly_2d* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_poly_3d(poly_3d* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_inumber(inumber* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_rnumber(rnumber* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_pnt_3d_array(pnt_3d* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_char_array(char* rec) noexcept { return release_plain(rec); }
int32_t tg_purge_triag_2d(triag_2d* rec) noexcept { return release_plain(rec); }

}  // extern "C"
