// The editor's entity makers: lines, points and markers, and the block volume of the view-switch cube.
#include "editor.h"
#include "quillan/convert.h"
#include "quillan/primitives.h"

namespace quillan::wireframe {

entity* MakeEntity(std::int32_t type, void* geometry, double thickness, std::int32_t colour, const std::string& layer,
                   list_hdr* extdata) {
  entity* ent = geometry ? tg_create_entity() : nullptr;
  if (!ent) {
    // Nothing half made is left behind: the geometry goes with the header.
    entity holder{};
    holder.entity_type = type;
    holder.geometry = geometry;
    tg_purge_entity_data(&holder);
    tg_purge_extended_data(extdata);
    return nullptr;
  }
  const double box[6] = {0, 0, 0, 0, 0, 0};
  tg_set_entity(type, 0, layer.c_str(), "CONTINUOUS", 0, thickness, colour, 0, 0, 0, 1, box, -1, 1, 0, extdata,
                geometry, ent);
  return ent;
}

entity* MakeLine(double x1, double y1, double z1, double x2, double y2, double z2, double thickness,
                 std::int32_t colour, const std::string& layer) {
  line_ent* g = tg_create_line_ent();
  if (g) tg_set_line_ent(x1, y1, z1, x2, y2, z2, g);
  return MakeEntity(TG_LINE, g, thickness, colour, layer);
}

namespace {

entity* MakeAnyPoint(EditorController& editor, double x, double y, double z, std::int32_t flags,
                     std::int32_t colour, const std::string& layer) {
  pnt_ent* g = tg_create_pnt_ent();
  if (g) tg_set_pnt_ent(x, y, z, 0, flags, g);
  entity* ent = MakeEntity(TG_POINT, g, 0, colour, layer);
  if (!ent) return nullptr;
  editor.AddToStore(ent);
  editor.DrawEntity(ent, kInvertMode);
  return ent;
}

}  // namespace

entity* MakePoint(EditorController& editor, double x, double y, double z, std::int32_t colour,
                  const std::string& layer) {
  return MakeAnyPoint(editor, x, y, z, 0, colour, layer);
}

entity* MakeMarkerPoint(EditorController& editor, double x, double y, double z, std::int32_t colour,
                        const std::string& layer) {
  return MakeAnyPoint(editor, x, y, z, 2, colour, layer);
}

entity* MakeBlockVolume(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                        std::int32_t colour, const std::string& layer) {
  const pnt_3d centre{(x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2};
  solid* body = tg_block_pnts(&centre, y2 - y1, z2 - z1, x2 - x1);
  polyline_ent* mesh = body ? tg_convert_solid_to_polyline(editor.state().AreaHandle, body) : nullptr;
  tg_purge_solid(body);
  entity* ent = MakeEntity(TG_POLYLINE, mesh, 0, colour, layer);
  editor.DrawEntity(ent, kInvertMode);
  return ent;
}

}  // namespace quillan::wireframe
