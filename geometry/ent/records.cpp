// The geometry record of each entity type: create, init, get, set, copy, purge.
#include <initializer_list>
#include <utility>

#include "internal.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// A field-for-field copy; texts and lists are the caller's to replace.
template <class T>
T* copy_fields(const T* rec, const char* name) noexcept {
  // Until the caller replaces them, the pointer fields of the copy still point at the source's
  // texts and lists. Purging the copy before that would release the source's parts.
  if (rec == nullptr) return nullptr;
  T* copy = make_record<T>(name);
  if (copy) *copy = *rec;
  return copy;
}

// Resets a record that already exists. Texts and lists it owns are not released here, so a record
// in use must give them up first or their pointers are lost.
template <class T>
void init(int32_t type, T* rec) noexcept {
  if (rec) apply_defaults(geometry(type), rec);
}

// The shared zeroing init (3DFACE, MLINE, POLYLINE).
void zero_record(void* rec, size_t size) noexcept {
  if (rec) std::memset(rec, 0, size);
}

// The shared six-double get and set (line, arc, 3DLINE).
void get_six(double* a, double* b, double* c, double* d, double* e, double* f,
             const double* rec) noexcept {
  // Reads rec as an array, so the record must hold the six doubles side by side in argument order,
  // starting at the field whose address is passed. For a line, rec[3] is x2. Null cells are
  // skipped.
  if (rec == nullptr) return;
  double* out[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i)
    if (out[i]) *out[i] = rec[i];
}

// Relies on the same field order as get_six, but has no way to skip a value: all six doubles are
// overwritten in one block.
void set_six(double a, double b, double c, double d, double e, double f, double* rec) noexcept {
  if (rec == nullptr) return;
  const double in[6] = {a, b, c, d, e, f};
  std::memcpy(rec, in, sizeof in);
}

// A copy is whole or none: the first part that cannot be copied (the box has
// then been shown once) releases what the copy holds so far.

// A new list with a copy of every entity of the source list, each entity
// header copied with tg_copy_base_ent and its geometry with copy_geometry.
// Items without entity or geometry have nothing to copy and are left out.
// None when any copy or the list itself cannot be made.
template <class G, class Copy>
list_hdr* copy_entities(const list_hdr& source, int32_t datatype, Copy copy_geometry) noexcept {
  // An empty source still gives a header with no items, so callers can take a null result as
  // failure and nothing else.
  list_hdr* list = ll_create_list();
  if (list == nullptr) return nullptr;
  for (list_item* it = source.first; it; it = it->next) {
    const auto* ent = static_cast<const entity*>(it->data);
    if (ent == nullptr || ent->geometry == nullptr) continue;
    entity* copy = tg_copy_base_ent(ent);
    // Assigned even when copy_geometry gives none. Whatever the header copy held is overwritten,
    // so the purge below cannot reach the source's geometry.
    if (copy) copy->geometry = copy_geometry(static_cast<const G*>(ent->geometry));
    // The tests run left to right, so the geometry is looked at after the header is known to
    // exist. An entity that fails any of them is not in the list yet and is released separately
    // from the earlier copies.
    if (copy == nullptr || copy->geometry == nullptr || !ll_add_list_item(list, LL_LAST, copy, datatype)) {
      tg_purge_entity(copy);
      release_entity_list(list);
      return nullptr;
    }
  }
  return list;
}

// Gives each text field of a copy its own copy of the source's text, in
// order; false at the first that runs out of memory, the later fields then
// left empty (never the source's).
bool own_texts(std::initializer_list<std::pair<char**, const char*>> texts) noexcept {
  // Once this turns false it stays false, and the loop goes on just to clear the remaining fields,
  // which still point at the source's texts after copy_fields.
  bool whole = true;
  for (const auto& [field, text] : texts) {
    *field = whole ? duplicate_text(text) : nullptr;
    // A source without a text leaves the field null and does not count as a failure; a null field
    // means lack of memory only where there was a text to copy.
    if (text != nullptr && *field == nullptr) whole = false;
  }
  return whole;
}

// The copy, or none after releasing it when its parts were not all copied.
template <class T, class Purge>
T* whole_or_none(T* copy, bool whole, Purge purge) noexcept {
  // The purge must cope with a half-filled copy, and by this point the copy must hold no pointer
  // that belongs to the source, since the purge releases whatever it finds.
  if (whole) return copy;
  purge(copy);
  return nullptr;
}

}  // namespace

extern "C" {

// ---- Plain release ---------------------------------------------------------
int32_t tg_purge_base_entity(entity* ent) noexcept { return plain_release(ent); }
// The purges in this group release the record and nothing it points to. A type that gains an owned
// text or list needs a purge of its own that releases that part first, as tg_purge_text_ent does.
int32_t tg_purge_pnt_ent(pnt_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_line_ent(line_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_3dline_ent(line_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_circle_ent(circle_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_arc_ent(arc_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_trace_ent(trace_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_solid_ent(solid_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_shape_ent(shape_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_vertex_ent(vertex_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_3dface_ent(face3d_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_ray_ent(ray_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_xline_ent(xline_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_ellipse_ent(ellipse_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_tolerance_ent(tolerance_ent* rec) noexcept { return plain_release(rec); }
int32_t tg_purge_mlvert(mlvert* rec) noexcept { return plain_release(rec); }

// ---- POINT -----------------------------------------------------------------
pnt_ent* tg_create_pnt_ent(void) noexcept {
  return create<pnt_ent>(geometry(TG_POINT), "tg_create_pnt_ent");
}
void tg_init_pnt_ent(pnt_ent* rec) noexcept { init(TG_POINT, rec); }
// As in the other getters, a null cell is skipped and a null record leaves every cell as it was. A
// caller that cannot rule out a null record should preset its variables.
void tg_get_pnt_ent(double* x, double* y, double* z, double* angle, int32_t* flags,
                    const pnt_ent* rec) noexcept {
  if (rec == nullptr) return;
  put(x, rec->x);
  put(y, rec->y);
  put(z, rec->z);
  put(angle, rec->angle);
  put(flags, rec->flags);
}
void tg_set_pnt_ent(double x, double y, double z, double angle, int32_t flags,
                    pnt_ent* rec) noexcept {
  if (rec == nullptr) return;
  rec->x = x;
  rec->y = y;
  rec->z = z;
  rec->angle = angle;
  rec->flags = flags;
}
// The record has just the numbers handled by the get and set above to carry over, so the field
// copy is followed by no step for owned parts.
pnt_ent* tg_copy_pnt_ent(const pnt_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_pnt_ent");
}

// ---- LINE, ARC, 3DLINE -----------------------------------------------------
line_ent* tg_create_line_ent(void) noexcept {
  return create<line_ent>(geometry(TG_LINE), "tg_create_line");
}
void tg_get_line_ent(double* x1, double* y1, double* z1, double* x2, double* y2, double* z2,
                     const line_ent* rec) noexcept {
  // The address of x1 is taken only from a real record; for none, null is passed on and get_six
  // returns without writing.
  get_six(x1, y1, z1, x2, y2, z2, rec ? &rec->x1 : nullptr);
}
void tg_get_3dline_ent(double* x1, double* y1, double* z1, double* x2, double* y2, double* z2,
                       const line_ent* rec) noexcept {
  get_six(x1, y1, z1, x2, y2, z2, rec ? &rec->x1 : nullptr);
}
void tg_get_arc_ent(double* cx, double* cy, double* cz, double* radius, double* start,
                    double* end, const arc_ent* rec) noexcept {
  // The six slots have another meaning here than for a line: slots 0 to 2 are the centre, slot 3
  // the radius, slots 4 and 5 the start and end.
  get_six(cx, cy, cz, radius, start, end, rec ? &rec->cx : nullptr);
}
void tg_set_line_ent(double x1, double y1, double z1, double x2, double y2, double z2,
                     line_ent* rec) noexcept {
  set_six(x1, y1, z1, x2, y2, z2, rec ? &rec->x1 : nullptr);
}
void tg_set_3dline_ent(double x1, double y1, double z1, double x2, double y2, double z2,
                       line_ent* rec) noexcept {
  set_six(x1, y1, z1, x2, y2, z2, rec ? &rec->x1 : nullptr);
}
void tg_set_arc_ent(double cx, double cy, double cz, double radius, double start, double end,
                    arc_ent* rec) noexcept {
  set_six(cx, cy, cz, radius, start, end, rec ? &rec->cx : nullptr);
}
line_ent* tg_copy_line_ent(const line_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_line");
}

arc_ent* tg_create_arc_ent(void) noexcept {
  return create<arc_ent>(geometry(TG_ARC), "tg_create_arc");
}
void tg_init_arc_ent(arc_ent* rec) noexcept { init(TG_ARC, rec); }
// The copy passes the same name as the create function, so the box shown when memory runs out is
// the same for both.
arc_ent* tg_copy_arc_ent(const arc_ent* rec) noexcept { return copy_fields(rec, "tg_create_arc"); }

// ---- CIRCLE ----------------------------------------------------------------
circle_ent* tg_create_circle_ent(void) noexcept {
  return create<circle_ent>(geometry(TG_CIRCLE), "tg_create_circle_ent");
}
void tg_init_circle_ent(circle_ent* rec) noexcept { init(TG_CIRCLE, rec); }
void tg_get_circle_ent(double* cx, double* cy, double* cz, double* radius,
                       const circle_ent* rec) noexcept {
  if (rec == nullptr) return;
  put(cx, rec->cx);
  put(cy, rec->cy);
  put(cz, rec->cz);
  put(radius, rec->radius);
}
void tg_set_circle_ent(double cx, double cy, double cz, double radius, circle_ent* rec) noexcept {
  if (rec == nullptr) return;
  rec->cx = cx;
  rec->cy = cy;
  rec->cz = cz;
  rec->radius = radius;
}
circle_ent* tg_copy_circle_ent(const circle_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_circle_ent");
}

// ---- TRACE, SOLID, 3DFACE, SHAPE -------------------------------------------
trace_ent* tg_create_trace_ent(void) noexcept {
  return create<trace_ent>(geometry(TG_TRACE), "tg_create_trace_ent");
}
trace_ent* tg_copy_trace_ent(const trace_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_trace_ent");
}
solid_ent* tg_create_solid_ent(void) noexcept {
  return create<solid_ent>(geometry(TG_SOLID), "tg_create_solid_ent");
}
solid_ent* tg_copy_solid_ent(const solid_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_solid_ent");
}

// These three inits clear every byte, while the matching create functions apply the layout's
// defaults, so a record reset here need not equal a newly created one. A list the record still
// owns would be lost, not released.
void tg_init_3dface_ent(face3d_ent* rec) noexcept { zero_record(rec, sizeof *rec); }
void tg_init_mline_ent(mline_ent* rec) noexcept { zero_record(rec, sizeof *rec); }
void tg_init_polyline_ent(polyline_ent* rec) noexcept { zero_record(rec, sizeof *rec); }

face3d_ent* tg_create_3dface_ent(void) noexcept {
  return create<face3d_ent>(geometry(TG_3DFACE), "tg_create_3dface");
}
face3d_ent* tg_copy_3dface_ent(const face3d_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_3dface");
}
shape_ent* tg_create_shape_ent(void) noexcept {
  return create<shape_ent>(geometry(TG_SHAPE), "tg_create_shape_ent");
}
shape_ent* tg_copy_shape_ent(const shape_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_shape_ent");
}

// ---- TEXT, ATTDEF, ATTRIB, DIMENSION ---------------------------------------
text_ent* tg_create_text_ent(void) noexcept {
  return create<text_ent>(geometry(TG_TEXT), "tg_create_text");
}
void tg_init_text_ent(text_ent* rec) noexcept { init(TG_TEXT, rec); }
// The copied text pointer is the source's until own_texts replaces it, which is why nothing may
// fail or return between the field copy and that call except the null test.
text_ent* tg_copy_text_ent(const text_ent* rec) noexcept {
  text_ent* copy = copy_fields(rec, "tg_create_text");
  if (copy == nullptr) return nullptr;
  return whole_or_none(copy, own_texts({{&copy->text, rec->text}}), tg_purge_text_ent);
}
int32_t tg_purge_text_ent(text_ent* rec) noexcept {
  // The text goes first, because its pointer cannot be read any more once the record is released.
  if (rec) tg_purge_char_array(rec->text);
  return plain_release(rec);
}

attdef_ent* tg_create_attdef_ent(void) noexcept {
  return create<attdef_ent>(geometry(TG_ATTDEF), "tg_create_attdef_ent");
}
void tg_init_attdef_ent(attdef_ent* rec) noexcept { init(TG_ATTDEF, rec); }
attdef_ent* tg_copy_attdef_ent(const attdef_ent* rec) noexcept {
  attdef_ent* copy = copy_fields(rec, "tg_create_attdef_ent");
  if (copy == nullptr) return nullptr;
  tg_strcpy(copy->style, TG_NAME_LEN, rec->style);
  // The fields are filled in the order value, prompt, tag. If memory runs out at the prompt, the
  // value has its own copy, prompt and tag are null, and the purge releases that one text and the
  // record.
  const bool whole =
      own_texts({{&copy->value, rec->value}, {&copy->prompt, rec->prompt}, {&copy->tag, rec->tag}});
  return whole_or_none(copy, whole, tg_purge_attdef_ent);
}
int32_t tg_purge_attdef_ent(attdef_ent* rec) noexcept {
  // The three texts released here must match those tg_copy_attdef_ent duplicates: one missing here
  // would leak, and one missing there would be released twice, once for each record.
  if (rec) {
    tg_purge_char_array(rec->value);
    tg_purge_char_array(rec->prompt);
    tg_purge_char_array(rec->tag);
  }
  return plain_release(rec);
}

attrib_ent* tg_create_attrib_ent(void) noexcept {
  return create<attrib_ent>(geometry(TG_ATTRIB), "tg_create_attrib_ent");
}
void tg_init_attrib_ent(attrib_ent* rec) noexcept { init(TG_ATTRIB, rec); }
attrib_ent* tg_copy_attrib_ent(const attrib_ent* rec) noexcept {
  attrib_ent* copy = copy_fields(rec, "tg_create_attrib_ent");
  if (copy == nullptr) return nullptr;
  tg_strcpy(copy->style, TG_NAME_LEN, rec->style);
  // An attribute has no prompt, so two texts are duplicated, and the same two are released in
  // tg_purge_attrib_ent.
  const bool whole = own_texts({{&copy->value, rec->value}, {&copy->tag, rec->tag}});
  return whole_or_none(copy, whole, tg_purge_attrib_ent);
}
int32_t tg_purge_attrib_ent(attrib_ent* rec) noexcept {
  if (rec) {
    tg_purge_char_array(rec->value);
    tg_purge_char_array(rec->tag);
  }
  return plain_release(rec);
}

dim_ent* tg_create_dim_ent(void) noexcept {
  return create<dim_ent>(geometry(TG_DIMENSION), "tg_create_dim_ent");
}
void tg_init_dim_ent(dim_ent* rec) noexcept { init(TG_DIMENSION, rec); }
dim_ent* tg_copy_dim_ent(const dim_ent* rec) noexcept {
  dim_ent* copy = copy_fields(rec, "tg_create_dim_ent");
  if (copy == nullptr) return nullptr;
  // A dimension without a text gives a whole copy with a null text; failure to duplicate an
  // existing one releases the new record and returns none.
  return whole_or_none(copy, own_texts({{&copy->text, rec->text}}), tg_purge_dim_ent);
}
int32_t tg_purge_dim_ent(dim_ent* rec) noexcept {
  if (rec) tg_purge_char_array(rec->text);
  return plain_release(rec);
}

// ---- POLYLINE and VERTEX ---------------------------------------------------
polyline_ent* tg_create_polyline_ent(void) noexcept {
  return create<polyline_ent>(geometry(TG_POLYLINE), "tg_create_polyline_ent");
}

void tg_get_polyline_ent(int32_t* vertices_follow, double* point, int32_t* flags,
                         double* start_width, double* end_width, int32_t* m_count,
                         int32_t* n_count, int32_t* m_density, int32_t* n_density,
                         int32_t* curve_type, list_hdr* vertex_list_out,
                         const polyline_ent* rec) noexcept {
  if (rec == nullptr) return;
  put(vertices_follow, rec->vertices_follow);
  // The point goes out as three doubles in a row, so the caller's array must have room for them.
  if (point) {
    point[0] = rec->point.x;
    point[1] = rec->point.y;
    point[2] = rec->point.z;
  }
  put(flags, rec->flags);
  put(start_width, rec->start_width);
  put(end_width, rec->end_width);
  put(m_count, rec->m_count);
  put(n_count, rec->n_count);
  put(m_density, rec->m_density);
  put(n_density, rec->n_density);
  put(curve_type, rec->curve_type);
  // Only the header is copied out; its items stay shared with the record, which still owns them.
  // Without a vertex list the caller's header is left as it was, so it should be zeroed
  // beforehand.
  if (vertex_list_out && rec->vertices) *vertex_list_out = *rec->vertices;
}

polyline_ent* tg_copy_polyline_ent(const polyline_ent* rec) noexcept {
  polyline_ent* copy = copy_fields(rec, "tg_create_polyline_ent");
  if (copy == nullptr) return nullptr;
  copy->vertices = nullptr;  // never the source's list
  if (rec->vertices == nullptr) return copy;
  // This moves the current item of the source's list. The const on rec does not cover it, as the
  // header is reached through a pointer.
  ll_set_list_currpntr(rec->vertices, LL_FIRST);
  // The flag tells what the list's items are: entities with vertex geometry when clear,
  // point-array records when set. The copy has the same flags from copy_fields, so its purge will
  // read the new list the right way.
  if ((rec->flags & TG_PLINE_COMPACT) == 0) {
    copy->vertices = copy_entities<vertex_ent>(*rec->vertices, TG_DT_VERTEX, tg_copy_vertex_ent);
    // A source without a list has returned already, so null here can only mean that the copying
    // failed.
    return whole_or_none(copy, copy->vertices != nullptr, tg_purge_polyline_ent);
  }
  // Compact vertices are point-array records, not entities: copy them as such.
  // An item without points has nothing to copy.
  copy->vertices = ll_create_list();
  bool whole = copy->vertices != nullptr;
  // Without a list the walk starts at none and is skipped; otherwise the first failed item ends
  // it, with the earlier copies already in the list.
  for (list_item* it = whole ? rec->vertices->first : nullptr; it && whole; it = it->next) {
    const auto* source = static_cast<const pvertex_ent*>(it->data);
    if (source == nullptr || source->points == nullptr) continue;
    pvertex_ent* pv = tg_copy_pvertex_ent(source);
    // The item keeps the datatype of its source item, where the entity branch gives every item
    // TG_DT_VERTEX.
    whole = pv != nullptr && ll_add_list_item(copy->vertices, LL_LAST, pv, it->datatype);
    // A record that could not be appended belongs to no list, so the purge of the polyline would
    // miss it and it is released here.
    if (!whole) tg_purge_pvertex_ent(pv);
  }
  return whole_or_none(copy, whole, tg_purge_polyline_ent);
}

int32_t tg_purge_polyline_ent(polyline_ent* rec) noexcept {
  if (rec == nullptr) return 0;
  // The flag must still be what it was when the list was filled. Changing TG_PLINE_COMPACT while
  // vertices are attached would make this release the items as the wrong type.
  if ((rec->flags & TG_PLINE_COMPACT) != 0) {
    release_list(rec->vertices, [](void* data, int32_t) {
      tg_purge_pvertex_ent(static_cast<pvertex_ent*>(data));
    });
  } else {
    release_entity_list(rec->vertices);
  }
  return plain_release(rec);
}

vertex_ent* tg_create_vertex_ent(void) noexcept {
  return create<vertex_ent>(geometry(TG_VERTEX), "tg_create_vertex_ent");
}
void tg_init_vertex_ent(vertex_ent* rec) noexcept { init(TG_VERTEX, rec); }
void tg_get_vertex_ent(pnt_3d* point, double* start_width, double* end_width, double* bulge,
                       int32_t* flags, double* tangent, int32_t* index1, int32_t* index2,
                       int32_t* index3, int32_t* index4, const vertex_ent* rec) noexcept {
  if (rec == nullptr) return;
  put(point, rec->point);
  put(start_width, rec->start_width);
  put(end_width, rec->end_width);
  put(bulge, rec->bulge);
  put(flags, rec->flags);
  put(tangent, rec->tangent);
  // The arguments count from 1 and the array from 0, so index1 takes index[0] and index4 takes
  // index[3].
  put(index1, rec->index[0]);
  put(index2, rec->index[1]);
  put(index3, rec->index[2]);
  put(index4, rec->index[3]);
}
vertex_ent* tg_copy_vertex_ent(const vertex_ent* rec) noexcept {
  return copy_fields(rec, "tg_create_vertex_ent");
}

// A record returned from here has a point array. A negative count is refused before anything is
// allocated, and a failed array takes the record down with it; a count of 0 is accepted.
pvertex_ent* tg_create_pvertex_ent(int32_t count) noexcept {
  if (count < 0) return nullptr;
  pvertex_ent* rec = make_record<pvertex_ent>("tg_create_pvertex_ent");
  if (rec == nullptr) return nullptr;
  rec->points = tg_create_pnt_3d_array(count);
  if (rec->points == nullptr) {
    // Freed directly and not through the purge, since the record has no points to release yet.
    kern_free(rec);
    return nullptr;
  }
  rec->count = count;
  return rec;
}
pvertex_ent* tg_copy_pvertex_ent(const pvertex_ent* rec) noexcept {
  if (rec == nullptr || rec->points == nullptr) return nullptr;
  pvertex_ent* copy = tg_create_pvertex_ent(rec->count);
  // One point more than count is copied, so both arrays must hold count + 1: a count of 4 copies 5
  // points. The 1u makes the sum unsigned, which keeps it from overflowing a signed int.
  if (copy) std::memcpy(copy->points, rec->points, sizeof(pnt_3d) * (rec->count + 1u));
  return copy;
}
int32_t tg_purge_pvertex_ent(pvertex_ent* rec) noexcept {
  // The point array belongs to this record alone, since the copy function gives each copy its own,
  // so it can be released without looking for other users.
  if (rec) tg_purge_pnt_3d_array(rec->points);
  return plain_release(rec);
}

// ---- INSERT ----------------------------------------------------------------
insert_ent* tg_create_insert_ent(void) noexcept {
  return create<insert_ent>(geometry(TG_INSERT), "tg_create_insert_ent");
}
void tg_init_insert_ent(insert_ent* rec) noexcept { init(TG_INSERT, rec); }

void tg_set_insert_ent(int32_t attribs_follow, int32_t columns, int32_t rows, const char* block,
                       const pnt_3d* insert, double x_scale, double y_scale, double z_scale,
                       double rotation, double column_spacing, double row_spacing,
                       list_hdr* attribs, insert_ent* rec) noexcept {
  if (rec == nullptr) return;
  rec->attribs_follow = attribs_follow;
  rec->columns = columns;
  rec->rows = rows;
  tg_strcpy(rec->block, TG_NAME_LEN, block);
  // Without a point the record keeps its old insertion point, while the numbers around it are
  // overwritten in any case.
  if (insert) rec->insert = *insert;
  rec->x_scale = x_scale;
  rec->y_scale = y_scale;
  rec->z_scale = z_scale;
  rec->rotation = rotation;
  rec->column_spacing = column_spacing;
  rec->row_spacing = row_spacing;
  // The record takes over the items of the given list but keeps a header of its own. Handing back
  // the header filled by tg_get_insert_ent keeps the items, because they are found to be shared;
  // passing none, or an unrelated list, releases the old ones.
  adopt_list(rec->attribs, attribs, release_entity_list);
}

void tg_get_insert_ent(int32_t* attribs_follow, int32_t* columns, int32_t* rows, char* block_out,
                       pnt_3d* insert, double* x_scale, double* y_scale, double* z_scale,
                       double* rotation, double* column_spacing, double* row_spacing,
                       list_hdr* attribs_out, const insert_ent* rec) noexcept {
  if (rec == nullptr) return;
  put(attribs_follow, rec->attribs_follow);
  put(columns, rec->columns);
  put(rows, rec->rows);
  // The caller's buffer must have room for TG_NAME_LEN characters, the bound passed here.
  if (block_out) tg_strcpy(block_out, TG_NAME_LEN, rec->block);
  put(insert, rec->insert);
  put(x_scale, rec->x_scale);
  put(y_scale, rec->y_scale);
  put(z_scale, rec->z_scale);
  put(rotation, rec->rotation);
  put(column_spacing, rec->column_spacing);
  put(row_spacing, rec->row_spacing);
  // The caller gets the header's words while the record still owns the attributes. They must not
  // be released through this copy, but it can be changed and given back to tg_set_insert_ent.
  if (attribs_out && rec->attribs) *attribs_out = *rec->attribs;
}

insert_ent* tg_copy_insert_ent(const insert_ent* rec) noexcept {
  insert_ent* copy = copy_fields(rec, "tg_create_insert_ent");
  if (copy == nullptr) return nullptr;
  copy->attribs_follow = 0;
  // Cleared before anything else can fail, so a purge of the copy cannot release the source's
  // attributes.
  copy->attribs = nullptr;
  if (rec->attribs == nullptr) return copy;
  copy->attribs = copy_entities<attrib_ent>(*rec->attribs, TG_ATTRIB, tg_copy_attrib_ent);
  // The source had a list, perhaps an empty one, so null here means a failed copy and the new
  // record is released.
  return whole_or_none(copy, copy->attribs != nullptr, tg_purge_insert_ent);
}

int32_t tg_purge_insert_ent(insert_ent* rec) noexcept {
  // Each attribute is a full entity, so the list goes through release_entity_list, which releases
  // the entities and then the header.
  if (rec) release_entity_list(rec->attribs);
  return plain_release(rec);
}

// ---- VIEWPORT and picture --------------------------------------------------
viewport_ent* tg_create_viewport_ent(void) noexcept {
  return create<viewport_ent>(geometry(TG_VIEWPORT), "tg_create_viewport_ent");
}
int32_t tg_purge_viewport_ent(viewport_ent* rec) noexcept {
  // The items of this list are kernel records, not entities, so each is released according to its
  // datatype.
  if (rec) release_list(rec->frozen_layers, release_kernel_record);
  return plain_release(rec);
}

image_ent* tg_create_image_ent(int32_t kind) noexcept {
  image_ent* rec = create<image_ent>(geometry(TG_IMAGE), "tg_create_image_ent");
  // Set after the defaults, which would otherwise overwrite it. The value matters later:
  // tg_purge_image_ent uses it to decide whether the picture area is released with the record.
  if (rec) rec->kind = kind;
  return rec;
}

// Builds the area, its table of row pointers and then TG_PICTURE_ROWS rows of row_bytes each. The
// caller gets either the complete set or none.
picture_area* tg_create_pcx_image(int32_t row_bytes) noexcept {
  if (row_bytes < 0) return nullptr;
  auto* area = static_cast<picture_area*>(kern_alloc(sizeof(picture_area)));
  if (area) area->row_table = static_cast<uint8_t**>(kern_alloc(sizeof(uint8_t*) * TG_PICTURE_ROWS));
  // The failure path reads row_table and every row slot, including those not filled yet, so this
  // function relies on kern_alloc handing out zeroed memory.
  bool complete = area && area->row_table;
  for (int i = 0; complete && i < TG_PICTURE_ROWS; ++i)
    complete = (area->row_table[i] = static_cast<uint8_t*>(kern_alloc(row_bytes))) != nullptr;
  if (!complete) {
    // The purge frees the rows and the table but not the area itself, which is why the area is
    // freed separately afterwards.
    tg_purge_pcx_image(area);
    kern_free(area);
    tg_memerr("tg_create_pcx_image");
    return nullptr;
  }
  // The sizes are filled in last, so they describe an area whose rows all exist.
  area->row_bytes = row_bytes;
  area->row_count = TG_PICTURE_ROWS;
  return area;
}

int32_t tg_purge_pcx_image(picture_area* area) noexcept {
  if (area == nullptr) return 0;
  if (area->row_table) {
    // Counts to TG_PICTURE_ROWS and not to row_count, because a half-built area from
    // tg_create_pcx_image has no row_count yet.
    for (int i = 0; i < TG_PICTURE_ROWS; ++i) kern_free(area->row_table[i]);
    kern_free(area->row_table);
  }
  // With the table pointer cleared, a second call finds no rows and frees nothing. The area stays
  // allocated and is the caller's to free.
  area->row_table = nullptr;
  area->row_count = 0;
  return 0;
}

int32_t tg_purge_image_ent(image_ent* rec) noexcept {
  // Kinds 100 to 103, both ends included, have their picture area released with the record; for
  // kind 104, say, the area is left alone. The pixels go first, then the area that points to them.
  if (rec && rec->kind >= 100 && rec->kind <= 103 && rec->area) {
    tg_purge_pcx_image(rec->area);
    kern_free(rec->area);
  }
  return plain_release(rec);
}

// ---- LEADER, MLINE, MTEXT, RAY, XLINE, ELLIPSE, SPLINE, TOLERANCE ----------
mtext_ent* tg_create_mtext_ent(void) noexcept {
  return create<mtext_ent>(geometry(TG_MTEXT), "tg_create_mtext");
}
int32_t tg_purge_mtext_ent(mtext_ent* rec) noexcept {
  // The list header is part of the record, so its items are released and the header zeroed, but
  // the header is not freed by itself.
  if (rec) clear_kernel_list(rec->pieces);
  return plain_release(rec);
}

leader_ent* tg_create_leader_ent(void) noexcept {
  leader_ent* rec = create<leader_ent>(geometry(TG_LEADER), "tg_create_leader");
  // A leader made here has its own mtext record from the start. If that cannot be made, the leader
  // holds nothing else yet and is freed directly.
  if (rec && (rec->mtext = tg_create_mtext_ent()) == nullptr) {
    kern_free(rec);
    return nullptr;
  }
  return rec;
}
int32_t tg_purge_leader_ent(leader_ent* rec) noexcept {
  if (rec) {
    // The vertices and the mtext record are both owned by the leader and must go before it;
    // tg_purge_mtext_ent also releases the pieces held in the mtext.
    clear_kernel_list(rec->vertices);
    tg_purge_mtext_ent(rec->mtext);
  }
  return plain_release(rec);
}

mline_ent* tg_create_mline_ent(void) noexcept {
  return create<mline_ent>(geometry(TG_MLINE), "tg_create_mline");
}
int32_t tg_purge_mline_ent(mline_ent* rec) noexcept {
  if (rec) {
    // The items are mlvert records, so they need tg_purge_mlvert and not the release by datatype
    // used for the other embedded lists. The header lies inside the record and is reset, not
    // freed.
    drain_list(&rec->vertices, [](void* data, int32_t) { tg_purge_mlvert(static_cast<mlvert*>(data)); });
    ll_init_list_hdr(&rec->vertices);
  }
  return plain_release(rec);
}
mlvert* tg_create_mlvert(void) noexcept {
  // A vertex of a multiline is not looked up by entity type: its layout is named directly, where
  // the entity records go through geometry().
  return create<mlvert>(fields::mlvert_layout, "tg_create_mlvert");
}

// This record and the three created below it are released by the plain purges near the top, so
// they must not be given owned texts or lists without changing those.
ray_ent* tg_create_ray_ent(void) noexcept {
  return create<ray_ent>(geometry(TG_RAY), "tg_create_ray");
}
xline_ent* tg_create_xline_ent(void) noexcept {
  return create<xline_ent>(geometry(TG_XLINE), "tg_create_xline");
}
ellipse_ent* tg_create_ellipse_ent(void) noexcept {
  return create<ellipse_ent>(geometry(TG_ELLIPSE), "tg_create_ellipse");
}
tolerance_ent* tg_create_tolerance_ent(void) noexcept {
  return create<tolerance_ent>(geometry(TG_TOLERANCE), "tg_create_tolerance");
}

spline_ent* tg_create_spline_ent(void) noexcept {
  return create<spline_ent>(geometry(TG_SPLINE), "tg_create_spline");
}
int32_t tg_purge_spline_ent(spline_ent* rec) noexcept {
  if (rec) {
    // The four lists are embedded in the record and released one by one, each item by its
    // datatype. Another list added to the spline needs its own line here, before the record is
    // released.
    clear_kernel_list(rec->knots);
    clear_kernel_list(rec->weights);
    clear_kernel_list(rec->control);
    clear_kernel_list(rec->fit);
  }
  return plain_release(rec);
}

}  // extern "C"
