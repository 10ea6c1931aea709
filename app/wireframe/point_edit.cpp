// Control-point editing: red markers on a curve's or surface's control points, one dragged, the entity rebuilt at every step.
#include "commands.h"

namespace quillan::wireframe {
namespace {

constexpr std::int32_t kMarkerColour = 1;

// The kind of control points an entity can be edited by: the datatype of its
// extended data when every item is a control point of one curve or surface
// kind, else 0 (lines, volumes, and curves whose points a transform made plain).
std::int32_t EditableKind(const entity* ent) {
  if (!ent || ent->entity_type != TG_POLYLINE || !ent->extdata || !ent->extdata->first) return 0;
  const std::int32_t kind = ent->extdata->first->datatype;
  switch (kind) {
    case TG_DT_BEZIER_SURF: case TG_DT_BSPLINE_SURF: case TG_DT_CATROM_SURF: case TG_DT_BSPLINE_CURVE:
    case TG_DT_BEZIER_CURVE: case TG_DT_CATROM_CURVE: break;
    default: return 0;
  }
  for (const list_item* it = ent->extdata->first; it; it = it->next)
    if (!it->data || it->datatype != kind) return 0;
  const bool surface = kind == TG_DT_BEZIER_SURF || kind == TG_DT_BSPLINE_SURF || kind == TG_DT_CATROM_SURF;
  if (surface ? ent->extdata->count < 16 : ent->extdata->count < 4) return 0;
  return kind;
}

// The list item at a 1-based position, or none.
list_item* ItemAt(const list_hdr* list, int position) {
  list_item* it = list ? list->first : nullptr;
  for (int i = 1; it && i < position; ++i) it = it->next;
  return it;
}

// Puts an entity into the marker list at a 1-based position.
void LinkMarkerAt(list_hdr* markers, int position, entity* marker) {
  list_item* at = ItemAt(markers, position);
  if (at) {
    markers->current = at;
    ll_add_list_item(markers, LL_PREVIOUS, marker, TG_POINT);
  } else {
    ll_add_list_item(markers, LL_LAST, marker, TG_POINT);
  }
}

// Unlinks the item at a 1-based position; its entity.
entity* UnlinkMarkerAt(list_hdr* markers, int position) {
  list_item* at = ItemAt(markers, position);
  if (!at) return nullptr;
  markers->current = at;
  return static_cast<entity*>(ll_delete_list_item(markers, LL_CURRENT, LL_FIRST));
}

class PointEditTool : public EditorCommand {
 public:
  void MouseDown(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    switch (s.ClickState) {
      case 1: Take(e, x, y); break;
      case 2: Grab(e, x, y); break;
      case 4: {
        const double dx = e.PixelToWorldX(x) - s.PickX, dy = e.PixelToWorldY(y) - s.PickY;
        s.EditedEntity = RegenerateFromPoints(e, dx, dy, s.EditedEntity, false);
        e.AddToStore(s.EditedEntity);
        s.EditedEntity = nullptr;
        e.EndPointEdit();
        s.ClickState = 1;
        break;
      }
      default: break;
    }
  }
  void MouseMove(EditorController& e, double x, double y) override {
    EditorState& s = e.state();
    if (s.ClickState != 3 && s.ClickState != 4) return;
    const double dx = e.PixelToWorldX(x) - s.PickX, dy = e.PixelToWorldY(y) - s.PickY;
    s.EditedEntity = RegenerateFromPoints(e, dx, dy, s.EditedEntity, s.ClickState == 3);
    s.ClickState = 4;
  }

 private:
  static void Take(EditorController& e, double x, double y) {
    EditorState& s = e.state();
    entity* picked = e.PickEntity(x, y);
    if (!EditableKind(picked)) return;
    entity* copy = tg_copy_ent(picked);
    if (!copy) return;
    CopyExtendedData(copy, GetExtendedData(picked));
    s.MarkerList = ll_create_list();
    for (const list_item* it = picked->extdata->first; s.MarkerList && it; it = it->next) {
      const auto* p = static_cast<const poly_3d*>(it->data);
      entity* marker = MakeMarkerPoint(e, p->x, p->y, p->z, kMarkerColour, s.ActiveLayerName);
      if (marker) ll_add_list_item(s.MarkerList, LL_LAST, marker, TG_POINT);
    }
    e.EraseEntity(picked, true, true);
    s.EditedEntity = copy;
    e.AddToStore(copy);
    e.DrawEntity(copy, kInvertMode);
    s.ClickState = 2;
    s.EditPending = true;
    e.Refresh();
  }

  static void Grab(EditorController& e, double x, double y) {
    EditorState& s = e.state();
    const entity* picked = e.PickEntity(x, y);
    int position = 0, i = 1;
    for (const list_item* it = s.MarkerList ? s.MarkerList->first : nullptr; it && !position; it = it->next, ++i)
      if (it->data == picked) position = i;
    if (!position) return;
    entity* marker = UnlinkMarkerAt(s.MarkerList, position);
    entity* grabbed = tg_copy_ent(marker);
    if (!grabbed) {
      LinkMarkerAt(s.MarkerList, position, marker);
      return;
    }
    s.GrabbedIndex = static_cast<std::int16_t>(position);
    s.ClickState = 3;
    LinkMarkerAt(s.MarkerList, position, grabbed);
    s.GrabbedMarker = grabbed;
    e.AddToStore(grabbed);
    // The grabbed copy shows where the picked marker did: the store swaps
    // one for the other without a change on the screen.
    e.EraseEntity(marker, true, false);
  }
};

}  // namespace

std::unique_ptr<EditorCommand> MakePointEditTool() { return std::make_unique<PointEditTool>(); }

entity* RegenerateFromPoints(EditorController& editor, double dx, double dy, entity* ent, bool remove) {
  EditorState& s = editor.state();
  const std::int32_t kind = EditableKind(ent);
  list_item* point = kind ? ItemAt(ent->extdata, s.GrabbedIndex) : nullptr;
  list_item* marker_item = ItemAt(s.MarkerList, s.GrabbedIndex);
  if (!point || !marker_item || !marker_item->data) return ent;
  const auto* marker = static_cast<const entity*>(marker_item->data);
  const auto* at = static_cast<const pnt_ent*>(marker->geometry);
  const double mx = at ? at->x : 0, my = at ? at->y : 0;
  s.PickX = mx + dx;
  s.PickY = my + dy;
  // The grabbed marker moves: out of the store, a new one in its place.
  entity* old_marker = UnlinkMarkerAt(s.MarkerList, s.GrabbedIndex);
  editor.EraseEntity(old_marker, true, true);
  s.GrabbedMarker = MakeMarkerPoint(editor, mx + dx, my + dy, s.StartZ, kMarkerColour, s.ActiveLayerName);
  if (s.GrabbedMarker) LinkMarkerAt(s.MarkerList, s.GrabbedIndex, s.GrabbedMarker);
  auto* p = static_cast<poly_3d*>(point->data);
  tg_set_poly_3d(p->x + dx, p->y + dy, s.StartZ, p->seq, p);
  entity* rebuilt = nullptr;
  const list_hdr ext = GetExtendedData(ent);
  if (kind == TG_DT_BEZIER_SURF || kind == TG_DT_BSPLINE_SURF || kind == TG_DT_CATROM_SURF) {
    ReadPointList(&ext, s.ControlX, s.ControlY, s.ControlZ);
    rebuilt = MakeSurface(editor, kind, TG_BYLAYER, s.ActiveLayerName);
  } else {
    rebuilt = MakeCurve(editor, kind, &ext, TG_BYLAYER, s.ActiveLayerName);
  }
  if (!rebuilt) return ent;
  // Released when it is detached, out of the store when it is there (never
  // released while the store still lists it).
  editor.EraseEntity(ent, remove || editor.InStore(ent), true);
  return rebuilt;
}

}  // namespace quillan::wireframe
