// C++ helper over the conversions: the polyface entity of a kit solid.
#ifndef QUILLAN_CONVERT_HPP
#define QUILLAN_CONVERT_HPP

#include "quillan/convert.h"

namespace quillan {

// A POLYLINE entity (type 13) in polyface form that keeps `body` in its
// extended data (datatype 6), with the store's current colour, layer and line
// type and the solid's box; not yet in the store's entity list.  On success
// the entity owns the solid and releases it with itself; none when the solid
// cannot be converted or memory runs out, and the solid stays the caller's.
inline entity* make_polyface_entity(data_area* area, solid* body) noexcept {
  polyline_ent* mesh = tg_convert_solid_to_polyline(area, body);
  if (mesh == nullptr) return nullptr;
  entity* ent = tg_create_entity();
  list_hdr* extdata = ent ? ll_create_list() : nullptr;
  if (extdata == nullptr || !ll_add_list_item(extdata, LL_LAST, body, TG_DT_SOLID)) {
    ll_purge_list(extdata);
    tg_purge_entity(ent);
    tg_purge_polyline_ent(mesh);
    return nullptr;
  }
  char name[TG_NAME_LEN];
  if (tg_get_sys_layer(area, name) > 0) tg_set_entity_layer(ent, name);
  if (tg_get_sys_ltype(area, name) > 0) tg_set_entity_line_style(ent, name);
  tg_set_entity_color(ent, tg_get_sys_color(area));
  tg_set_rect_3d(body->xmin, body->ymin, body->zmin, body->xmax, body->ymax, body->zmax,
                 &ent->bbox);
  tg_set_entity_geometry(ent, TG_POLYLINE, mesh);
  tg_set_entity_extdata(ent, extdata);
  return ent;
}

}  // namespace quillan

#endif
