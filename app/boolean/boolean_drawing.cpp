// The boolean dialog's glue to the editor: the operand filter, drawing and removing results, detached operand copies.
#include "boolean_drawing.h"

#include "editor.h"
#include "quillan/convert.h"
#include "quillan/primitives.h"

namespace quillan::boolean {

bool IsBooleanOperand(const entity* ent) {
  if (!ent || ent->entity_type != TG_POLYLINE || !ent->geometry) return false;
  return static_cast<const polyline_ent*>(ent->geometry)->flags == TG_PLINE_POLYFACE;
}

entity* DrawBooleanResult(wireframe::EditorController& editor, const solid* result, std::int32_t colour,
                          const std::string& layer) {
  data_area* area = editor.state().AreaHandle;
  if (!area || !result || result->face_count <= 0) return nullptr;
  // The drawing gets a solid of its own: erasing the entity releases it,
  // and the dialog's result stays for the next Draw.
  solid* body = tg_copy_solid(result);
  polyline_ent* mesh = body ? tg_convert_solid_to_polyline(area, body) : nullptr;
  list_hdr* extdata = mesh ? ll_create_list() : nullptr;
  if (!extdata || !ll_add_list_item(extdata, LL_LAST, body, TG_DT_SOLID)) {
    ll_purge_list(extdata);
    tg_purge_polyline_ent(mesh);
    tg_purge_solid(body);
    return nullptr;
  }
  // MakeEntity releases the mesh and the list (with the solid) when it fails.
  entity* ent = wireframe::MakeEntity(TG_POLYLINE, mesh, 0, colour, layer, extdata);
  if (!ent) return nullptr;
  editor.AddToStore(ent);
  if (!editor.InStore(ent)) {
    tg_purge_entity(ent);
    return nullptr;
  }
  editor.Refresh();
  return ent;
}

void RemoveFromDrawing(wireframe::EditorController& editor, entity* ent) {
  if (!ent) return;
  // The repaint below takes its image away.
  editor.EraseEntity(ent, true, false);
  editor.Refresh();
}

entity* CopyOperand(const entity* ent) {
  entity* copy = tg_copy_ent(ent);
  if (!copy || !ent->extdata) return copy;
  // The base copy keeps numbers and texts; the solid a volume or a result
  // carries is copied here.
  for (const list_item* it = ent->extdata->first; it; it = it->next) {
    if (it->datatype != TG_DT_SOLID || !it->data) continue;
    solid* body = tg_copy_solid(static_cast<const solid*>(it->data));
    if (!copy->extdata) copy->extdata = ll_create_list();
    if (!body || !copy->extdata || !ll_add_list_item(copy->extdata, LL_LAST, body, TG_DT_SOLID)) {
      tg_purge_solid(body);
      tg_purge_entity(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace quillan::boolean
