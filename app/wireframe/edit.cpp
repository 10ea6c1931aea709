// Picking on the active layer, deep erase and copy, extended data, the transforms by entity type, centres and group blocks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include "commands.h"
#include "quillan/blocks.h"
#include "quillan/draw.h"
#include "quillan/primitives.h"
#include "quillan/solid.h"
#include "quillan/xform.h"

namespace quillan::wireframe {
namespace {

// Limits how deep the recursive walks through INSERTs go, so that blocks which place each other in
// a ring cannot recurse without end.
constexpr int kMaxNesting = TG_DRAW_MAX_NESTING;

// The name field need not hold a terminating zero when it is full, so the length is capped at
// TG_NAME_LEN. The result is a view into the entity and dies with it; callers that need a C string
// make a std::string of it.
std::string_view Field(const char* text) { return {text, strnlen(text, TG_NAME_LEN)}; }

using Matrix = std::array<double, 16>;

// Points are rows multiplied from the left, so the move sits in m[12] to m[14]. With an identity
// matrix whose m[12] is 5, the point (1, 2, 0) becomes (6, 2, 0).
pnt_3d Apply(const Matrix& m, double x, double y, double z) {
  return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
          x * m[2] + y * m[6] + z * m[10] + m[14]};
}

// Whether an INSERT other than `except`, in the store or in a block other
// than `inside`, places the named block.
bool BlockPlacedElsewhere(const data_area* area, std::string_view name, const entity* except, const block_ent* inside) {
  // The scan covers one list and does not follow the INSERTs it finds. Nested placements are still
  // seen, because the loop below runs it over the entity list of each block in the area.
  auto places = [&](const list_hdr* list) {
    for (const list_item* it = list ? list->first : nullptr; it; it = it->next) {
      const auto* e = static_cast<const entity*>(it->data);
      if (e && e != except && e->entity_type == TG_INSERT && e->geometry &&
          Field(static_cast<const insert_ent*>(e->geometry)->block) == name)
        return true;
    }
    return false;
  };
  if (places(area->entities)) return true;
  for (const list_item* it = area->blocks ? area->blocks->first : nullptr; it; it = it->next) {
    const auto* b = static_cast<const block_ent*>(it->data);
    if (b && b != inside && places(b->entities)) return true;
  }
  return false;
}

// The block of an INSERT and what it holds: menu items hidden, nested
// blocks first, then the block itself, unless something else places it.
void RemoveInsertBlock(EditorController& editor, const entity* insert, int depth) {
  data_area* area = editor.state().AreaHandle;
  if (!area || depth > kMaxNesting || !insert->geometry) return;
  // The name is copied out of the INSERT because the lookups need a terminated string.
  const std::string name(Field(static_cast<const insert_ent*>(insert->geometry)->block));
  block_ent* block = tg_find_block(area, name.c_str());
  // The INSERT being erased is still listed at this point, so it is passed as the exception;
  // without that it would count as a use of its own block and the block would never go.
  if (!block || BlockPlacedElsewhere(area, name, insert, nullptr)) return;
  // Only numbers that NewGroup has already passed, those below GroupCounter, are taken to have a
  // menu item to hide.
  if (const std::int64_t n = GroupNumber(name); n > 0 && n < editor.state().GroupCounter) editor.ui().HideGroupMenuItem(n);
  // Nested blocks go while this block still holds its members, since each member INSERT is needed
  // to find the block it places. A nested block that is also placed from another block or from the
  // store stays.
  for (const list_item* it = block->entities ? block->entities->first : nullptr; it; it = it->next) {
    const auto* member = static_cast<const entity*>(it->data);
    if (member && member->entity_type == TG_INSERT) RemoveInsertBlock(editor, member, depth + 1);
  }
  // A block that a nested member still reaches stays (a block cannot go twice).
  if (tg_find_block(area, name.c_str()) == block) tg_update_block_list(area, TG_DELETE, block);
}

// Copies of the point items of a list, transformed, as datatype 63; other
// items are left out.
list_hdr* TransformedPoints(const Matrix& m, const list_hdr& ext) {
  // The caller owns the list and its records. Null stands for no points at all, whether the source
  // was empty or held only other kinds of items, so an entity never receives an empty list.
  if (!ext.first) return nullptr;
  list_hdr* out = ll_create_list();
  for (const list_item* it = ext.first; out && it; it = it->next) {
    if (!it->data || !IsPointItemType(it->datatype)) continue;
    const auto* p = static_cast<const poly_3d*>(it->data);
    poly_3d* q = tg_create_poly_3d();
    if (!q) break;
    const pnt_3d w = Apply(m, p->x, p->y, p->z);
    tg_set_poly_3d(w.x, w.y, w.z, p->seq, q);
    // A record the list did not accept has no owner and is released here. The points copied before
    // the failure are still returned.
    if (!ll_add_list_item(out, LL_LAST, q, TG_DT_POLY_3D)) {
      tg_purge_poly_3d(q);
      break;
    }
  }
  if (out && out->count == 0) {
    ll_purge_list(out);
    return nullptr;
  }
  return out;
}

// A copy of a polyline's geometry with every location under the matrix.
// Flags, mesh counts, face numbers and widths stay; a flat (2-D) polyline
// that the matrix does not keep flat becomes a 3-D one through the same
// points.
polyline_ent* TransformedPolyline(const Matrix& m, const entity& ent) {
  // The source is only read. All changes go into the copy, which the caller owns.
  const auto* source = static_cast<const polyline_ent*>(ent.geometry);
  polyline_ent* pl = tg_copy_polyline_ent(source);
  if (!pl || !pl->vertices) return pl;
  // Compact polylines keep their points in arrays, several to a vertex record, so they are moved
  // in place and need none of the flat or face handling below.
  if (pl->flags & TG_PLINE_COMPACT) {
    for (list_item* it = pl->vertices->first; it; it = it->next)
      if (auto* pv = static_cast<pvertex_ent*>(it->data))
        for (int32_t i = 0; pv->points && i < pv->count; ++i) {
          const pnt_3d w = Apply(m, pv->points[i].x, pv->points[i].y, pv->points[i].z);
          pv->points[i] = {w.x, w.y, w.z};
        }
    return pl;
  }
  // Flat means that neither the polyline nor its first vertex is marked as 3-D, mesh or polyface.
  // The first vertex is checked too, as the polyline's own flags may not tell.
  bool flat = !(pl->flags & (TG_PLINE_3D | TG_PLINE_MESH | TG_PLINE_POLYFACE));
  if (flat && pl->vertices->first && pl->vertices->first->data) {
    const auto* first = static_cast<const entity*>(pl->vertices->first->data);
    if (first->geometry && (static_cast<const vertex_ent*>(first->geometry)->flags & TG_VERTEX_3D)) flat = false;
  }
  const bool default_axes = ent.extrusion[0] == 0 && ent.extrusion[1] == 0 && ent.extrusion[2] == 1;
  // A turn about z and a move keep a flat polyline flat, bulges and all.
  const bool keeps_flat = default_axes && m[2] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1;
  for (list_item* it = pl->vertices->first; it; it = it->next) {
    auto* ve = static_cast<entity*>(it->data);
    auto* v = ve ? static_cast<vertex_ent*>(ve->geometry) : nullptr;
    if (!v) continue;
    tg_set_entity_layer(ve, ent.layer);
    // Face records hold numbers, not a place.
    if ((v->flags & TG_VERTEX_FACE) && !(v->flags & TG_VERTEX_MESH)) continue;
    // A flat polyline has its height in the header rather than in its vertices, so the header's z
    // goes into the matrix.
    const double z = flat ? source->point.z : v->point.z;
    const pnt_3d w = Apply(m, v->point.x, v->point.y, z);
    // While the polyline stays flat its vertices keep their own z, because the new height is
    // written once to the header after the loop. Otherwise each vertex carries its full height.
    v->point = {w.x, w.y, flat && keeps_flat ? v->point.z : w.z};
    if (flat && !keeps_flat) {
      v->flags |= TG_VERTEX_3D;
      // A bulge describes an arc in the polyline's own plane, which a 3-D vertex cannot hold, so
      // the segment becomes a straight one.
      v->bulge = 0;
    }
  }
  // With m[2] and m[6] at 0 the new height does not depend on x or y, so any point will do and (0,
  // 0) is used. A height of 2 moved up by 3 gives 2 * 1 + 3 = 5.
  if (flat && keeps_flat) pl->point.z = Apply(m, 0, 0, source->point.z).z;
  if (flat && !keeps_flat) pl->flags |= TG_PLINE_3D;
  return pl;
}

// Declared ahead because TransformMembers and TransformOne call each other for INSERTs within
// blocks.
entity* TransformOne(EditorController& editor, const Matrix& m, const entity* ent, int depth);

// The members of a block under the matrix, in their order.
bool TransformMembers(EditorController& editor, const Matrix& m, block_ent* block, int depth) {
  if (!block->entities) return true;
  // The count is taken before the loop because each pass removes the first member and appends its
  // replacement at the end. After n passes every member has been handled once and the order is the
  // old one; testing for an empty list alone would go round for ever.
  const int n = block->entities->count;
  for (int i = 0; i < n && block->entities->first; ++i) {
    auto* member = static_cast<entity*>(ll_delete_list_item(block->entities, LL_FIRST, LL_FIRST));
    if (!member) continue;
    entity* moved = TransformOne(editor, m, member, depth + 1);
    if (!moved) {
      // A member of a kind that is not turned stays as it was.
      tg_add_block_entlist_item(block, LL_LAST, member, member->entity_type);
      continue;
    }
    // Members keep their own layer and colour.
    tg_set_entity_layer(moved, member->layer);
    tg_set_entity_color(moved, member->color);
    // The old member can go only now, after its layer and colour have been read.
    tg_purge_entity(member);
    tg_add_block_entlist_item(block, LL_LAST, moved, moved->entity_type);
  }
  return true;
}

// The new entity of one transform, the old one left alone.
entity* TransformOne(EditorController& editor, const Matrix& m, const entity* ent, int depth) {
  const EditorState& s = editor.state();
  const std::string& layer = s.ActiveLayerName;
  // The result is not in the store, lies on the active layer and takes its colour from it. Null
  // means that nothing was made: no geometry, an unknown type, a missing block or nesting too
  // deep.
  if (!ent || !ent->geometry || depth > kMaxNesting) return nullptr;
  switch (ent->entity_type) {
    case TG_LINE: {
      const auto* l = static_cast<const line_ent*>(ent->geometry);
      const pnt_3d a = Apply(m, l->x1, l->y1, l->z1), b = Apply(m, l->x2, l->y2, l->z2);
      return MakeLine(a.x, a.y, a.z, b.x, b.y, b.z, ent->thickness, TG_BYLAYER, layer);
    }
    case TG_CIRCLE: {
      const auto* c = static_cast<const circle_ent*>(ent->geometry);
      const pnt_3d w = Apply(m, c->cx, c->cy, c->cz);
      // MakeCircle measures its radius as the distance to a second point, so a point one radius
      // along x from the moved centre gives the old radius back. Only the centre goes through the
      // matrix.
      return MakeCircle(w.x, w.y, w.z, w.x + c->radius, w.y, w.z, ent->thickness, TG_BYLAYER, layer);
    }
    case TG_ARC: {
      const auto* a = static_cast<const arc_ent*>(ent->geometry);
      const pnt_3d w = Apply(m, a->cx, a->cy, a->cz);
      return MakeArc(w.x, w.y, w.z, a->radius, a->start_angle, a->end_angle, ent->thickness, TG_BYLAYER, layer);
    }
    case TG_POLYLINE: {
      polyline_ent* pl = TransformedPolyline(m, *ent);
      if (!pl) return nullptr;
      const auto* source = static_cast<const polyline_ent*>(ent->geometry);
      // A mesh of faces loses its solid, which no longer matches it; control
      // points move with the curve or surface and are plain points from now on.
      list_hdr* ext = nullptr;
      if (!(source->flags & TG_PLINE_POLYFACE) && ent->extdata) ext = TransformedPoints(m, *ent->extdata);
      return MakeEntity(TG_POLYLINE, pl, 0, TG_BYLAYER, layer, ext);
    }
    case TG_INSERT: {
      data_area* area = s.AreaHandle;
      const auto* ins = static_cast<const insert_ent*>(ent->geometry);
      block_ent* block = area ? tg_find_block(area, std::string(Field(ins->block)).c_str()) : nullptr;
      if (!block) return nullptr;
      // A block that something else places too is copied first, so that no
      // copy ever moves with another.
      if (BlockPlacedElsewhere(area, Field(ins->block), ent, nullptr) || s.CopyRotateMode) {
        entity* copy = CopyEntityDeep(editor, ent);
        if (!copy) return nullptr;
        const auto* copied = static_cast<const insert_ent*>(copy->geometry);
        // The copy places a new group block of its own, so the block is looked up again under the
        // copied name; the one found earlier still belongs to the source.
        block = tg_find_block(area, std::string(Field(copied->block)).c_str());
        if (block) TransformMembers(editor, m, block, depth);
        return copy;
      }
      // Here the block's members themselves move, while the new INSERT keeps the old point, scale
      // and rotation. Old and new INSERT name the same block until the caller disposes of the old
      // one, so that must not take the block along.
      TransformMembers(editor, m, block, depth);
      insert_ent* g = tg_copy_insert_ent(ins);
      entity* moved = g ? MakeEntity(TG_INSERT, g, 0, TG_BYLAYER, layer) : nullptr;
      return moved;
    }
    default: return nullptr;
  }
}

}  // namespace

entity* EditorController::PickEntity(double x, double y) {
  // The world position is stored even when nothing is hit, and PickedEntity is cleared first so
  // that no earlier pick survives a miss.
  s_.PickX = PixelToWorldX(x);
  s_.PickY = PixelToWorldY(y);
  s_.PickedEntity = nullptr;
  if (!s_.DrawingHandle) return nullptr;
  // The grid and the crosshair state are read before all layers go off, as they could not be
  // recovered afterwards.
  const std::string grid = RememberedGridLayer();
  const bool crossOn = IsLayerOn("CROSS");
  // Only the active layer is on during the search, so entities of other layers, the grid and the
  // crosshair cannot be hit.
  SetLayerOn(TG_DRAW_ALL, false);
  SetLayerOn(s_.ActiveLayerName, true);
  s_.PickedEntity = tg_find_pick_entity(s_.DrawingHandle, static_cast<std::int32_t>(std::lround(x)),
                                        static_cast<std::int32_t>(std::lround(y)));
  // From here the layers are put back: the listed ones by their selection, then the grid and
  // crosshair if they were on. The active layer comes last and is on whatever the selection says.
  ListedLayersBySelection();
  if (!grid.empty()) SetLayerOn(grid, true);
  if (crossOn) SetLayerOn("CROSS", true);
  SetLayerOn(s_.ActiveLayerName, true);
  return s_.PickedEntity;
}

bool IsEditableType(const entity* ent) {
  if (!ent) return false;
  switch (ent->entity_type) {
    case TG_LINE: case TG_CIRCLE: case TG_ARC: case TG_POLYLINE: case TG_INSERT: return true;
    default: return false;
  }
}

bool IsPointItemType(std::int32_t datatype) {
  switch (datatype) {
    case TG_DT_BEZIER_SURF: case TG_DT_BSPLINE_SURF: case TG_DT_CATROM_SURF: case TG_DT_POLY_3D:
    case TG_DT_BSPLINE_CURVE: case TG_DT_BEZIER_CURVE: case TG_DT_CATROM_CURVE: return true;
    default: return false;
  }
}

void EraseCommand(EditorController& editor, double x, double y) {
  entity* picked = editor.PickEntity(x, y);
  // A miss gives null, which IsEditableType also refuses, so the drawing is refreshed only after
  // something was erased.
  if (!IsEditableType(picked)) return;
  EraseEntityDeep(editor, picked);
  editor.Refresh();
}

void EraseEntityDeep(EditorController& editor, entity* ent) {
  if (!ent) return;
  EditorState& s = editor.state();
  // Membership is settled up front because it decides both whether the block goes and how the
  // entity is released. A detached INSERT leaves its block alone.
  const bool listed = editor.InStore(ent);
  if (ent->entity_type == TG_INSERT && listed) RemoveInsertBlock(editor, ent, 0);
  // The order matters: the block is found through the INSERT's geometry, and the editor must let
  // go of the pointer before the entity is released below.
  editor.ForgetEntity(ent);
  if (listed)
    tg_update_entity_list(s.AreaHandle, TG_DELETE, ent);
  else
    tg_purge_entity(ent);
}

list_hdr GetExtendedData(const entity* ent) {
  list_hdr h{};
  // Only the header is copied, so the items still belong to the entity. Do not release them
  // through this header, and do not use it after the entity's extended data has been replaced.
  if (ent && ent->extdata) h = *ent->extdata;
  return h;
}

void CopyExtendedData(entity* target, const list_hdr& list) {
  if (!target) return;
  list_hdr* copy = ll_create_list();
  for (const list_item* it = list.first; copy && it; it = it->next) {
    if (!it->data) continue;
    void* record = nullptr;
    if (IsPointItemType(it->datatype)) {
      const auto* p = static_cast<const poly_3d*>(it->data);
      if (poly_3d* q = tg_create_poly_3d()) {
        tg_set_poly_3d(p->x, p->y, p->z, p->seq, q);
        record = q;
      }
    } else if (it->datatype == TG_DT_SOLID) {
      record = tg_copy_solid(static_cast<const solid*>(it->data));
    } else {
      // Items that are neither points nor solids are left out of the copy.
      continue;
    }
    if (!record) continue;
    if (!ll_add_list_item(copy, LL_LAST, record, it->datatype)) {
      if (it->datatype == TG_DT_SOLID)
        tg_purge_solid(static_cast<solid*>(record));
      else
        tg_purge_poly_3d(static_cast<poly_3d*>(record));
    }
  }
  // An empty list turns into null, so passing an empty header strips the target of its extended
  // data.
  if (copy && copy->count == 0) {
    ll_purge_list(copy);
    copy = nullptr;
  }
  // The former list is released only after the copy is complete, so the list passed in may share
  // the target's own items, as a header from GetExtendedData does.
  list_hdr* former = tg_set_entity_extdata(target, copy);
  if (former && former != copy) tg_purge_extended_data(former);
}

entity* CopyEntityDeep(EditorController& editor, const entity* ent) {
  if (!ent) return nullptr;
  data_area* area = editor.state().AreaHandle;
  if (ent->entity_type != TG_INSERT) {
    entity* copy = tg_copy_ent(ent);
    if (copy) CopyExtendedData(copy, GetExtendedData(ent));
    return copy;
  }
  const auto* ins = static_cast<const insert_ent*>(ent->geometry);
  const block_ent* source = ins && area ? tg_find_block(area, std::string(Field(ins->block)).c_str()) : nullptr;
  if (!source) return nullptr;
  // Each INSERT, nested ones included, gets a new group block here, so source and copy never share
  // a block and moving one leaves the other in place.
  const std::string name = NewGroup(editor);
  block_ent* block = tg_find_block(area, name.c_str());
  if (!block) return nullptr;
  // The copy keeps the source's base point, so that its members land where
  // the source's do.
  tg_set_block_basepnt(&source->base, block);
  for (const list_item* it = source->entities ? source->entities->first : nullptr; it; it = it->next) {
    const auto* member = static_cast<const entity*>(it->data);
    if (!member) continue;
    // A member goes into the block only when its copy was made, and a copy the block refuses is
    // released, since nobody else owns it.
    if (entity* copy = CopyEntityDeep(editor, member))
      if (tg_add_block_entlist_item(block, LL_LAST, copy, copy->entity_type) == 0) tg_purge_entity(copy);
  }
  insert_ent* g = tg_copy_insert_ent(ins);
  if (!g) return nullptr;
  // Only the block name changes; the copied INSERT keeps the source's point, scale and rotation.
  tg_strcpy(g->block, TG_NAME_LEN, name.c_str());
  return MakeEntity(TG_INSERT, g, 0, TG_BYLAYER, editor.state().ActiveLayerName);
}

entity* TransformEntity(EditorController& editor, const std::array<double, 16>& m, entity* ent, bool remove,
                        bool eraseFirst) {
  if (!IsEditableType(ent)) return nullptr;
  const bool keep = editor.state().CopyRotateMode;
  // The old image goes before a block's members move under it.
  if (eraseFirst && !keep) editor.DrawEntity(ent, kInvertMode);
  entity* made = TransformOne(editor, m, ent, 0);
  if (!made) return nullptr;
  // Released when detached; never released while the store still lists it.
  if (!keep) editor.EraseEntity(ent, remove || editor.InStore(ent), false);
  return made;
}

entity* TranslateEntity(EditorController& editor, double dx, double dy, double dz, bool remove, entity* ent) {
  std::array<double, 16> m;
  // The matrix starts without values and the translation is applied to what it holds, so the
  // identity has to come first.
  tg_getidmatrix3d(m.data());
  tg_translatematrix3d(dx, dy, dz, m.data());
  return TransformEntity(editor, m, ent, remove, true);
}

pnt_3d ObjectCentre(EditorController& editor, const entity* ent) { return EntityCentre(editor, ent); }

pnt_3d EntityCentre(EditorController& editor, const entity* ent) {
  if (!ent || !ent->geometry) return {0, 0, 0};
  switch (ent->entity_type) {
    case TG_POLYLINE: {
      list_hdr* points = nullptr;
      list_hdr* faces = nullptr;
      // The centre is the middle of the box around the points, not their mean, so points crowded
      // at one end do not pull it over. Values of x from 2 to 10 give 2 + 8 / 2 = 6.
      ReadPolyfaceMesh(ent, &points, &faces);
      double lo[3] = {1.7e200, 1.7e200, 1.7e200}, hi[3] = {-1.7e200, -1.7e200, -1.7e200};
      bool any = false;
      for (const list_item* it = points ? points->first : nullptr; it; it = it->next) {
        const auto* p = static_cast<const poly_3d*>(it->data);
        const double v[3] = {p->x, p->y, p->z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        any = true;
      }
      // Both lists were filled for this call and are released here; the faces are not needed for
      // the centre.
      if (points) tg_purge_polygon(points);
      if (faces) {
        while (faces->first)
          tg_purge_polyface_3d(static_cast<polyface_3d*>(ll_delete_list_item(faces, LL_FIRST, LL_FIRST)));
        ll_purge_list(faces);
      }
      if (!any) return {0, 0, 0};
      return {lo[0] + (hi[0] - lo[0]) / 2, lo[1] + (hi[1] - lo[1]) / 2, lo[2] + (hi[2] - lo[2]) / 2};
    }
    case TG_LINE: {
      const auto* l = static_cast<const line_ent*>(ent->geometry);
      return {(l->x1 + l->x2) / 2, (l->y1 + l->y2) / 2, (l->z1 + l->z2) / 2};
    }
    case TG_CIRCLE: {
      const auto* c = static_cast<const circle_ent*>(ent->geometry);
      return {c->cx, c->cy, c->cz};
    }
    case TG_ARC: {
      const auto* a = static_cast<const arc_ent*>(ent->geometry);
      return {a->cx, a->cy, a->cz};
    }
    case TG_INSERT: {
      // The nesting depth is kept between the recursive calls because the signature has no room
      // for it. The early return comes before the increment, so each increment is matched by the
      // decrement after the loop.
      static thread_local int depth = 0;
      data_area* area = editor.state().AreaHandle;
      const auto* ins = static_cast<const insert_ent*>(ent->geometry);
      const block_ent* block = area ? tg_find_block(area, std::string(Field(ins->block)).c_str()) : nullptr;
      if (!block || !block->entities || depth > kMaxNesting) return {0, 0, 0};
      ++depth;
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (const list_item* it = block->entities->first; it; it = it->next) {
        const pnt_3d c = EntityCentre(editor, static_cast<const entity*>(it->data));
        sum[0] += c.x, sum[1] += c.y, sum[2] += c.z;
        ++n;
      }
      --depth;
      if (n == 0) return {0, 0, 0};
      // From the block's space to where the INSERT places it.
      const double a = ins->rotation * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
      // The mean is taken relative to the block's base, scaled, turned about z and then moved to
      // the insertion point. With mean (12, 5), base (10, 5), scale 2, a turn of 90 degrees and
      // insertion at (100, 100), the offset (4, 0) turns to (0, 4) and the centre is (100, 104).
      const double bx = (sum[0] / n - block->base.x) * ins->x_scale, by = (sum[1] / n - block->base.y) * ins->y_scale;
      const double bz = (sum[2] / n - block->base.z) * ins->z_scale;
      return {ins->insert.x + bx * ca - by * sa, ins->insert.y + bx * sa + by * ca, ins->insert.z + bz};
    }
    default: return {0, 0, 0};
  }
}

std::string NewGroup(EditorController& editor) {
  EditorState& s = editor.state();
  // A number whose block a file brought on another layer is passed over.
  while (s.AreaHandle && tg_find_block(s.AreaHandle, ("GROUP_" + std::to_string(s.GroupCounter)).c_str())) ++s.GroupCounter;
  const std::int64_t n = s.GroupCounter;
  const std::string name = "GROUP_" + std::to_string(n);
  // The new group also becomes the current one, whoever asked for it, CopyEntityDeep included.
  s.CurrentGroupName = name;
  editor.ui().AddGroupMenuItem(n, name);
  if (block_ent* block = s.AreaHandle ? tg_create_block_ent() : nullptr) {
    // The base is the middle of the world, for example (200, 150) in a world of 400 by 300. An
    // unscaled, unturned INSERT at that same point shows the members at their own coordinates.
    const pnt_3d base{s.WorldWidth / 2, s.WorldHeight / 2, 0};
    tg_set_block_ent(nullptr, name.c_str(), nullptr, s.ActiveLayerName.c_str(), 0, &base, 0, nullptr, block);
    if (tg_update_block_list(s.AreaHandle, TG_ADD, block) == 0) tg_purge_block(block);
  }
  // The counter moves on even if no block was made, so a number is not given out twice.
  ++s.GroupCounter;
  return name;
}

entity* MakeInsert(EditorController& editor, const std::string& block, double x, double y, double z,
                   const std::string& layer, bool add) {
  insert_ent* g = tg_create_insert_ent();
  if (!g) return nullptr;
  const pnt_3d at{x, y, z};
  tg_set_insert_ent(0, 1, 1, block.c_str(), &at, 1, 1, 1, 0, 0, 0, nullptr, g);
  entity* ent = MakeEntity(TG_INSERT, g, 0, TG_BYLAYER, layer);
  // Without add the entity belongs to the caller; once added it is listed in the store and must be
  // erased through the editor.
  if (ent && add) editor.AddToStore(ent);
  return ent;
}

}  // namespace quillan::wireframe
