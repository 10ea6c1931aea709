// What release 12 makes of the entities of later releases the store holds:
// an ELLIPSE, SPLINE, LEADER or MLINE becomes 3-D POLYLINEs through its
// points, an MTEXT one TEXT a line; a RAY, XLINE, TOLERANCE, VIEWPORT or
// IMAGE has no form there at all.
#ifndef QUILLAN_KIT_DXF_R12_FORMS_H
#define QUILLAN_KIT_DXF_R12_FORMS_H

#include <vector>

#include "field_map.h"

namespace quillan::dxf {

enum class R12Form { AsIs, Converted, None };

// The form of an entity of a drawing or block (not of a polyline or insert:
// their vertices and attributes go with them); for Converted, the entities that stand for it go
// to out (new, owned by the caller, handle 0, in no list).  Throws Failure
// (TG_DXF_NO_MEMORY) when they cannot be made.
R12Form r12_form(const entity& e, std::vector<EntityPtr>& out);

// The DXF name of an entity kind of the store, for messages; "" for none.
const char* kind_name(int32_t entity_type);

}  // namespace quillan::dxf

#endif
