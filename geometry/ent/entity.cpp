// The entity header, its release by type, its copy, and the entity list.
#include "internal.h"
#include "store_index.h"

using namespace quillan;
using namespace quillan::ent;

namespace {

// Releases a geometry record by the entity type it belongs to.
void purge_geometry(int32_t type, void* g) noexcept {
  if (g == nullptr) return;
  // The type alone selects the cast, so it must be the one the record was created for; callers
  // that change an entity's type must release the old geometry by the old type.
  switch (type) {
    case TG_TEXT: tg_purge_text_ent(static_cast<text_ent*>(g)); break;
    case TG_ATTDEF: tg_purge_attdef_ent(static_cast<attdef_ent*>(g)); break;
    case TG_ATTRIB: tg_purge_attrib_ent(static_cast<attrib_ent*>(g)); break;
    case TG_POLYLINE: tg_purge_polyline_ent(static_cast<polyline_ent*>(g)); break;
    case TG_DIMENSION: tg_purge_dim_ent(static_cast<dim_ent*>(g)); break;
    case TG_INSERT: tg_purge_insert_ent(static_cast<insert_ent*>(g)); break;
    case TG_VIEWPORT: tg_purge_viewport_ent(static_cast<viewport_ent*>(g)); break;
    case TG_IMAGE: tg_purge_image_ent(static_cast<image_ent*>(g)); break;
    case TG_LEADER: tg_purge_leader_ent(static_cast<leader_ent*>(g)); break;
    case TG_MLINE: tg_purge_mline_ent(static_cast<mline_ent*>(g)); break;
    case TG_MTEXT: tg_purge_mtext_ent(static_cast<mtext_ent*>(g)); break;
    case TG_SPLINE: tg_purge_spline_ent(static_cast<spline_ent*>(g)); break;
    default: plain_release(g); break;  // the kinds that own nothing
  }
}

// A copy of the geometry of the kinds that are copied; none for the others.
void* copy_geometry(int32_t type, const void* g) noexcept {
  // No geometry and a kind without a copier look the same to tg_copy_ent, which gives up on both.
  if (g == nullptr) return nullptr;
  switch (type) {
    case TG_POINT: return tg_copy_pnt_ent(static_cast<const pnt_ent*>(g));
    case TG_LINE: return tg_copy_line_ent(static_cast<const line_ent*>(g));
    case TG_CIRCLE: return tg_copy_circle_ent(static_cast<const circle_ent*>(g));
    case TG_ARC: return tg_copy_arc_ent(static_cast<const arc_ent*>(g));
    case TG_TRACE: return tg_copy_trace_ent(static_cast<const trace_ent*>(g));
    case TG_SOLID: return tg_copy_solid_ent(static_cast<const solid_ent*>(g));
    case TG_TEXT: return tg_copy_text_ent(static_cast<const text_ent*>(g));
    case TG_SHAPE: return tg_copy_shape_ent(static_cast<const shape_ent*>(g));
    case TG_ATTDEF: return tg_copy_attdef_ent(static_cast<const attdef_ent*>(g));
    case TG_ATTRIB: return tg_copy_attrib_ent(static_cast<const attrib_ent*>(g));
    case TG_POLYLINE: return tg_copy_polyline_ent(static_cast<const polyline_ent*>(g));
    case TG_VERTEX: return tg_copy_vertex_ent(static_cast<const vertex_ent*>(g));
    case TG_3DFACE: return tg_copy_3dface_ent(static_cast<const face3d_ent*>(g));
    case TG_DIMENSION: return tg_copy_dim_ent(static_cast<const dim_ent*>(g));
    case TG_INSERT: return tg_copy_insert_ent(static_cast<const insert_ent*>(g));
    // This takes in VIEWPORT, IMAGE, LEADER, MLINE, MTEXT and SPLINE, which purge_geometry can
    // release but which have no copier here.
    default: return nullptr;
  }
}

// The numbers and texts of an extended-data list; solids and control points
// belong to the source entity's construction and are not copied.  None when
// any of them (or the list) cannot be copied.
list_hdr* copy_extended_data(const list_hdr& source) noexcept {
  list_hdr* list = ll_create_list();
  if (list == nullptr) return nullptr;
  for (list_item* it = source.first; it; it = it->next) {
    // Items without a record are passed over, so the copy may be shorter than its source. A list
    // holding a number, a solid and a text gives two items; one holding only solids gives an empty
    // list, not null.
    if (it->data == nullptr) continue;
    void* copy = nullptr;
    switch (it->datatype) {
      case TG_DT_RNUMBER:
        if (auto* r = tg_create_rnumber()) {
          r->value = static_cast<const rnumber*>(it->data)->value;
          copy = r;
        }
        break;
      case TG_DT_INUMBER:
        if (auto* n = tg_create_inumber()) {
          n->value = static_cast<const inumber*>(it->data)->value;
          copy = n;
        }
        break;
      case TG_DT_CHAR_ARRAY: copy = duplicate_text(static_cast<const char*>(it->data)); break;
      // This continues the loop over the items and so bypasses the null test below, which would
      // take the skipped kind for a failed copy.
      default: continue;
    }
    if (copy == nullptr || !ll_add_list_item(list, LL_LAST, copy, it->datatype)) {
      // A record the list did not accept belongs to nobody yet, so it is released apart from the
      // list, which then takes the earlier copies with it.
      release_kernel_record(copy, it->datatype);
      release_list(list, release_kernel_record);
      return nullptr;
    }
  }
  return list;
}

// The first range includes its upper end, TG_BYLAYER; the second stops one short of
// TG_SYSCOLOR_LAST.
bool valid_color(int32_t color) noexcept {
  return (color >= 0 && color <= TG_BYLAYER) ||
         (color >= TG_SYSCOLOR_FIRST && color < TG_SYSCOLOR_LAST);
}

}  // namespace

extern "C" {

entity* tg_create_entity(void) noexcept {
  return create<entity>(fields::entity_layout, "tg_create_entity");
}

void tg_init_entity(entity* ent) noexcept {
  if (ent) apply_defaults(fields::entity_layout, ent);
}

// Overwrites the whole header and takes over extdata and geometry, which the entity releases from
// then on. When the given list is another header over the same items, only its contents are copied
// into the entity's header; the caller's header is not adopted.
void tg_set_entity(int32_t type, uint32_t handle, const char* layer, const char* ltype,
                   double elevation, double thickness, int32_t color, int32_t paper_space,
                   double ex, double ey, double ez, const double* bbox, int32_t spare,
                   double ltype_scale, int32_t visibility, list_hdr* extdata, void* geometry,
                   entity* ent) noexcept {
  if (ent == nullptr) return;
  // Kept because entity_type is overwritten next, while the old geometry further down must still
  // be released by its old type.
  const int32_t former_type = ent->entity_type;
  ent->entity_type = type;
  ent->handle = handle;
  tg_strcpy(ent->layer, TG_NAME_LEN, layer);
  tg_strcpy(ent->ltype, TG_NAME_LEN, ltype);
  ent->elevation = elevation;
  ent->thickness = thickness;
  ent->color = color;
  ent->paper_space = paper_space;
  ent->extrusion[0] = ex;
  ent->extrusion[1] = ey;
  ent->extrusion[2] = ez;
  // Without a box the present one stays; a given array must supply as many bytes as the entity's
  // box holds.
  if (bbox) std::memcpy(&ent->bbox, bbox, sizeof ent->bbox);
  ent->spare = spare;
  ent->ltype_scale = ltype_scale;
  ent->visibility = visibility;
  // What the caller hands back is kept, not released under its feet; a
  // header read out with tg_get_entity updates the entity's own header.
  if (extdata && ent->extdata && extdata != ent->extdata && chains_share(*ent->extdata, *extdata)) {
    *ent->extdata = *extdata;
  } else {
    // Here the two lists share no items, or one is missing, or both are the same header. Only the
    // last case spares the former list, so passing null drops the entity's extended data.
    if (ent->extdata != extdata) tg_purge_extended_data(ent->extdata);
    ent->extdata = extdata;
  }
  // Handing back the same pointer keeps the record, which lets a caller change header values
  // without losing the geometry.
  if (ent->geometry != geometry) purge_geometry(former_type, ent->geometry);
  ent->geometry = geometry;
}

void tg_get_entity(int32_t* type, uint32_t* handle, char* layer, char* ltype, double* elevation,
                   double* thickness, int32_t* color, int32_t* paper_space, double* ex,
                   double* ey, double* ez, double* bbox, int32_t* spare, double* ltype_scale,
                   int32_t* visibility, list_hdr* extdata, const entity* ent) noexcept {
  if (ent == nullptr) return;
  put(type, ent->entity_type);
  put(handle, ent->handle);
  // Both name buffers need room for TG_NAME_LEN bytes.
  if (layer) tg_strcpy(layer, TG_NAME_LEN, ent->layer);
  if (ltype) tg_strcpy(ltype, TG_NAME_LEN, ent->ltype);
  put(elevation, ent->elevation);
  put(thickness, ent->thickness);
  put(color, ent->color);
  put(paper_space, ent->paper_space);
  put(ex, ent->extrusion[0]);
  put(ey, ent->extrusion[1]);
  put(ez, ent->extrusion[2]);
  if (bbox) std::memcpy(bbox, &ent->bbox, sizeof ent->bbox);
  put(spare, ent->spare);
  put(ltype_scale, ent->ltype_scale);
  put(visibility, ent->visibility);
  // Only the header is copied: its pointers lead to the entity's own items, so they must not be
  // released through it. Without extended data the caller's header is left as it was.
  if (extdata && ent->extdata) *extdata = *ent->extdata;
}

int32_t tg_get_entity_type(const entity* ent) noexcept { return ent ? ent->entity_type : -1; }
void* tg_get_entity_data(const entity* ent) noexcept { return ent ? ent->geometry : nullptr; }
void* tg_get_entity_geometry(const entity* ent) noexcept { return ent ? ent->geometry : nullptr; }

// Unlike tg_set_entity this releases nothing: the former geometry passes to the caller. The former
// type is overwritten, so a caller who wants to release the old record must read the type
// beforehand.
void* tg_set_entity_geometry(entity* ent, int32_t type, void* geometry) noexcept {
  if (ent == nullptr) return nullptr;
  void* former = ent->geometry;
  ent->entity_type = type;
  ent->geometry = geometry;
  return former;
}

int32_t tg_get_entity_color(const entity* ent) noexcept { return ent ? ent->color : -1; }

int32_t tg_set_entity_color(entity* ent, int32_t color) noexcept {
  // A refused colour comes back unchanged. On an entity of colour 3, setting 5 returns 3, while
  // setting -1 returns -1 and leaves 3 in place.
  if (ent == nullptr || !valid_color(color)) return color;
  const int32_t former = ent->color;
  ent->color = color;
  return former;
}

double tg_get_entity_thickness(const entity* ent) noexcept { return ent ? ent->thickness : 0.0; }

void tg_set_entity_layer(entity* ent, const char* name) noexcept {
  if (ent) tg_strcpy(ent->layer, TG_NAME_LEN, name);
}

void tg_set_entity_line_style(entity* ent, const char* name) noexcept {
  if (ent) tg_strcpy(ent->ltype, TG_NAME_LEN, name);
}

// The former list is handed over, not released, so the caller has to release or reuse it.
list_hdr* tg_set_entity_extdata(entity* ent, list_hdr* list) noexcept {
  if (ent == nullptr) return nullptr;
  list_hdr* former = ent->extdata;
  ent->extdata = list;
  return former;
}

int32_t tg_purge_entity_data(entity* ent) noexcept {
  if (ent == nullptr) return 0;
  purge_geometry(ent->entity_type, ent->geometry);
  // Cleared so that a later tg_purge_entity does not release the geometry again; type and header
  // values stay.
  ent->geometry = nullptr;
  return 0;
}

int32_t tg_purge_extended_data(list_hdr* list) noexcept {
  release_list(list, release_kernel_record);
  return 0;
}

int32_t tg_purge_entity(entity* ent) noexcept {
  if (ent == nullptr) return 0;
  // The geometry goes first, since its release depends on the type stored in the header. The
  // entity must already be out of any list that would release it again.
  tg_purge_entity_data(ent);
  tg_purge_extended_data(ent->extdata);
  kern_free(ent);
  return 0;
}

int32_t tg_purge_entity_list(list_hdr* list) noexcept {
  release_entity_list(list);
  return 0;
}

// The header survives, ready for further use, as lists embedded in another record require.
int32_t tg_clear_entity_list(list_hdr* list) noexcept {
  drain_list(list, [](void* data, int32_t) { tg_purge_entity(static_cast<entity*>(data)); });
  return 0;
}

// Copies header values and extended data but not the geometry, which tg_copy_ent adds. The handle
// is not carried over either; tg_update_entity_list assigns one when the copy is added.
entity* tg_copy_base_ent(const entity* ent) noexcept {
  if (ent == nullptr) return nullptr;
  entity* copy = tg_create_entity();
  if (copy == nullptr) return nullptr;
  std::memcpy(copy->layer, ent->layer, sizeof copy->layer);
  std::memcpy(copy->ltype, ent->ltype, sizeof copy->ltype);
  // The fields were copied at full width, so a source without a terminator would otherwise leave
  // the copy without one.
  copy->layer[TG_NAME_LEN - 1] = copy->ltype[TG_NAME_LEN - 1] = '\0';
  copy->entity_type = ent->entity_type;
  copy->elevation = ent->elevation;
  copy->thickness = ent->thickness;
  copy->color = ent->color;
  copy->paper_space = ent->paper_space;
  std::memcpy(copy->extrusion, ent->extrusion, sizeof copy->extrusion);
  copy->bbox = ent->bbox;
  copy->spare = ent->spare;
  // A source without extended data is no failure; only a list that exists and could not be copied
  // ends the call.
  if (ent->extdata && (copy->extdata = copy_extended_data(*ent->extdata)) == nullptr) {
    tg_purge_entity(copy);
    return nullptr;
  }
  return copy;
}

entity* tg_copy_ent(const entity* ent) noexcept {
  entity* copy = tg_copy_base_ent(ent);
  if (copy == nullptr) return nullptr;
  copy->geometry = copy_geometry(ent->entity_type, ent->geometry);
  // The copy is all or nothing: a kind that has no copier, a source without geometry and a failed
  // allocation all give null.
  if (copy->geometry == nullptr) {
    tg_purge_entity(copy);
    return nullptr;
  }
  return copy;
}

// Returns the count after an add or delete, so adding to four entities gives 5, and deleting one
// of those gives 4. A delete that finds nothing returns the unchanged count. An entity listed
// already, a failed add or an unusable argument gives 0, a missing list -1.
int32_t tg_update_entity_list(data_area* area, int32_t how, entity* ent) noexcept {
  if (area == nullptr) return 0;
  list_hdr* list = area->entities;
  if (list == nullptr) return -1;
  if (ent == nullptr || (how != TG_ADD && how != TG_DELETE)) return 0;
  // The current pointer moves to the first item even when the call then changes nothing.
  ll_set_list_currpntr(list, LL_FIRST);
  // The index is optional; without it the list is walked. Where it exists, it must be told of
  // every change to the list below.
  EntityIndex* index = area->index ? &area->index->entities : nullptr;
  if (how == TG_ADD) {
    // The same record is looked for by address, not by handle, so an entity is never listed twice
    // and a listed one keeps its handle.
    list_item* listed = index ? index->item_of(*list, ent) : walk_for_data(*list, ent);
    if (listed) {
      list->current = listed;
      return 0;
    }
    const uint32_t former_handle = ent->handle;
    // Numbered before the add; any handle the entity brought along is replaced once it is listed.
    ent->handle = tg_get_next_handle(area);
    if (!ll_add_list_item(list, LL_LAST, ent, ent->entity_type)) {
      // Not added: the entity stays the caller's and the seed as it was.
      ent->handle = former_handle;
      if (area->hdr) --area->hdr->handseed;
      return 0;
    }
    // The add was made at the end, so the last item is the new one.
    if (index) index->added(*list, list->last);
    return list->count;
  }
  // Deletion matches handle and type, not the address, so the caller may pass a different record
  // that carries the same two values.
  list_item* found = index ? index->find(*list, ent->handle, ent->entity_type)
                           : walk_for_handle(*list, ent->handle, ent->entity_type);
  if (found == nullptr) return list->count;
  // The index needs the item while it still exists, hence one call before the deletion and another
  // after it.
  if (index) index->removing(found);
  // The deletion works on the current item, so the match has to be made current first.
  list->current = found;
  auto* stored = static_cast<entity*>(ll_delete_list_item(list, LL_CURRENT, LL_FIRST));
  if (index) index->removed(*list);
  // It is the stored entity that is released. If the caller passed that very record, its pointer
  // is dead after this call.
  tg_purge_entity(stored);
  return list->count;
}

entity* tg_find_entity(data_area* area, uint32_t handle) noexcept {
  if (area == nullptr || area->entities == nullptr) return nullptr;
  list_hdr& list = *area->entities;
  // No type is asked for, so -1 goes in its place and the handle alone decides. The entity found
  // still belongs to the list.
  list_item* found = area->index ? area->index->entities.find(list, handle, -1)
                                 : walk_for_handle(list, handle, -1);
  return found ? static_cast<entity*>(found->data) : nullptr;
}

}  // extern "C"
