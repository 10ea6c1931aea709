// The editor's entity makers: lines, circles, arcs, points and markers, and the volumes (polyface solids).
#include <cmath>

#include "commands.h"
#include "quillan/convert.h"
#include "quillan/geom2d.h"
#include "quillan/kern_alloc.h"
#include "quillan/primitives.h"

namespace quillan::wireframe {

// Builds the editor's entities in two steps: a maker fills a kit geometry record, then MakeEntity
// wraps it in a header with layer, colour and thickness. MakeEntity owns the geometry and the
// extended data from the call on, so a maker may hand it a null record and return the null it
// gets. Solids first pass through SolidEntity, which turns them into a polyline mesh. Lines,
// circles and arcs are only returned, volumes are also drawn, and points and revolutions are both
// drawn and added to the store.
entity* MakeEntity(std::int32_t type, void* geometry, double thickness, std::int32_t colour, const std::string& layer,
                   list_hdr* extdata) {
  // Null geometry takes the same path as a failed header, so a maker can leave a failed create to
  // this function.
  entity* ent = geometry ? tg_create_entity() : nullptr;
  if (!ent) {
    // Nothing half made is left behind: the geometry goes with the header.
    entity holder{};
    holder.entity_type = type;
    holder.geometry = geometry;
    tg_purge_entity_data(&holder);
    // The extended data goes too, so the caller must not touch its list after a null return.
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

// Unlike MakeLine, this stores and draws the entity itself. The flags, 0 for a point and 2 for a
// marker, are all that separates its two callers.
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

namespace {

double PlanarDistance(double x1, double y1, double x2, double y2) {
  const pnt_2d a{x1, y1}, b{x2, y2};
  return tg_distance(&a, &b);
}

// A kit solid as a polyface entity, the solid released; drawn inverted.
entity* SolidEntity(EditorController& editor, solid* body, std::int32_t colour, const std::string& layer) {
  // The conversion reads the solid, so it has to come before the purge below.
  polyline_ent* mesh = body ? tg_convert_solid_to_polyline(editor.state().AreaHandle, body) : nullptr;
  tg_purge_solid(body);
  entity* ent = MakeEntity(TG_POLYLINE, mesh, 0, colour, layer);
  editor.DrawEntity(ent, kInvertMode);
  return ent;
}

}  // namespace

entity* MakeCircle(double cx, double cy, double cz, double px, double py, double pz, double thickness,
                   std::int32_t colour, const std::string& layer) {
  circle_ent* g = tg_create_circle_ent();
  // The radius is the full 3D distance: centre (0,0,0) and point (1,2,2) give 3. MakeArcFromPoints
  // measures in plan only.
  if (g) tg_set_circle_ent(cx, cy, cz, std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy) + (pz - cz) * (pz - cz)), g);
  return MakeEntity(TG_CIRCLE, g, thickness, colour, layer);
}

// The direction from the centre to a point, in degrees. The shortened pi puts a whole turn a hair
// above 360, so the test is >= and folds it to 0.
double ArcAngle(double cx, double cy, double x, double y) {
  const pnt_2d c{cx, cy}, p{x, y};
  const double degrees = tg_arcangle(TG_ANGLE_RADIANS, &c, &p) * 180 / 3.14159265358979;
  return degrees >= 360 ? 0 : degrees;
}

// The second point sets both the radius and the start angle, the third only the end angle. With
// the centre at (0,0), points (3,4) and (0,10) give radius 5, although the third lies 10 away. The
// three points travel with the arc as extended data, numbered 0 to 2.
entity* MakeArcFromPoints(double cx, double cy, double cz, double x2, double y2, double z2, double x3, double y3,
                          double z3, double thickness, std::int32_t colour, const std::string& layer) {
  arc_ent* g = tg_create_arc_ent();
  if (!g) return nullptr;
  tg_set_arc_ent(cx, cy, cz, PlanarDistance(cx, cy, x2, y2), ArcAngle(cx, cy, x2, y2), ArcAngle(cx, cy, x3, y3), g);
  list_hdr* points = ll_create_list();
  const double xyz[3][3] = {{cx, cy, cz}, {x2, y2, z2}, {x3, y3, z3}};
  for (int i = 0; points && i < 3; ++i) {
    poly_3d* p = tg_create_poly_3d();
    if (p) tg_set_poly_3d(xyz[i][0], xyz[i][1], xyz[i][2], i, p);
    if (!p || !ll_add_list_item(points, LL_LAST, p, TG_DT_POLY_3D)) {
      // The record that failed is not in the list, so it needs its own release. Clearing the
      // pointer ends the loop, and the arc is then made without its points rather than not at all.
      tg_purge_poly_3d(p);
      tg_purge_polygon(points);
      points = nullptr;
    }
  }
  return MakeEntity(TG_ARC, g, thickness, colour, layer, points);
}

entity* MakeArc(double cx, double cy, double cz, double radius, double start, double end, double thickness,
                std::int32_t colour, const std::string& layer) {
  arc_ent* g = tg_create_arc_ent();
  if (g) tg_set_arc_ent(cx, cy, cz, radius, start, end, g);
  return MakeEntity(TG_ARC, g, thickness, colour, layer);
}

entity* MakeBlockVolume(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                        std::int32_t colour, const std::string& layer) {
  // Corners (0,0,0) and (4,2,6) give the centre (2,1,3) and the sizes 2, 6, 4, passed in the order
  // y, z, x.
  const pnt_3d centre{(x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2};
  // Sizes, not signed extents: a block dragged left or down is the same block.
  return SolidEntity(editor, tg_block_pnts(&centre, std::fabs(y2 - y1), std::fabs(z2 - z1), std::fabs(x2 - x1)),
                     colour, layer);
}

entity* MakePyramid(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                    std::int32_t colour, const std::string& layer) {
  const pnt_3d base{x1, y1, z1};
  // The height keeps its sign, unlike the block's sizes: z1 = 5 and z2 = 2 pass -3.
  return SolidEntity(editor, tg_pyramidpnts(&base, PlanarDistance(x1, y1, x2, y2), z2 - z1), colour, layer);
}

entity* MakeCone(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                 std::int32_t colour, const std::string& layer) {
  const pnt_3d base{x1, y1, z1};
  const double d = PlanarDistance(x1, y1, x2, y2);
  // The cone takes twice the planar distance for both base sizes: a drag from (0,0) to (3,4)
  // passes 10 and 10, where the cylinder passes 5 and 5.
  return SolidEntity(editor, tg_cone_pnts(&base, 2 * d, 2 * d, z2 - z1, editor.state().HorizFaces), colour, layer);
}

// The second point's z is accepted but unused; only its distance in plan counts.
entity* MakeSphere(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double,
                   std::int32_t colour, const std::string& layer) {
  const pnt_3d centre{x1, y1, z1};
  const EditorState& s = editor.state();
  return SolidEntity(editor, tg_sphere_pnts(&centre, PlanarDistance(x1, y1, x2, y2), s.HorizFaces, s.VertFaces),
                     colour, layer);
}

entity* MakeCylinder(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                     std::int32_t colour, const std::string& layer) {
  // The cylinder is placed by its middle, not its base as the cone is: z1 = 2 and z2 = 8 give
  // centre z 5 and height 6.
  const pnt_3d centre{x1, y1, (z1 + z2) / 2};
  const double d = PlanarDistance(x1, y1, x2, y2);
  // The kit takes the segment count by pointer, so it gets a local copy and cannot change the
  // editor's setting.
  std::int32_t segments = editor.state().HorizFaces;
  return SolidEntity(editor, tg_cylinder_pnts(&centre, d, d, z2 - z1, &segments), colour, layer);
}

// The first distance runs from the centre to the second point, the next from the second point to
// the third: (0,0), (10,0), (10,2) pass 10 and 2. The face counts go in the opposite order to the
// sphere's.
entity* MakeTorus(EditorController& editor, double cx, double cy, double cz, double x2, double y2, double, double x3,
                  double y3, double, std::int32_t colour, const std::string& layer) {
  const pnt_3d centre{cx, cy, cz};
  const EditorState& s = editor.state();
  return SolidEntity(editor,
                     tg_toruspnts(&centre, PlanarDistance(cx, cy, x2, y2), PlanarDistance(x2, y2, x3, y3), s.VertFaces,
                                  s.HorizFaces),
                     colour, layer);
}

entity* MakeRevolution(EditorController& editor, std::int32_t colour, const std::string& layer) {
  EditorState& s = editor.state();
  list_hdr* profile = s.ProfileList;
  // The profile is taken out of the state before anything can fail, so no later call finds a list
  // that has been handed on or released.
  s.ProfileList = nullptr;
  line_3d* axis = tg_create_line_3d();
  // The axis lies in the plane z = 0.
  if (axis) tg_set_line_3d(s.AxisStartX, s.AxisStartY, 0, s.AxisEndX, s.AxisEndY, 0, axis);
  solid* body = profile && axis ? tg_bodyrevolution(profile, s.SorFaces, s.SorAngle, axis) : nullptr;
  // Only this branch releases the profile and the axis; once a body exists they must not be freed
  // here.
  if (!body) {
    // The generator gives the profile and the axis back when it makes nothing.
    if (profile) tg_purge_polygon(profile);
    kern_free(axis);
    editor.ui().Message(
        "No surface of revolution can be made from this profile: it needs two points apart, not all on the axis. "
        "Click the profile again.");
    return nullptr;
  }
  entity* ent = SolidEntity(editor, body, colour, layer);
  // The other volume makers leave storing to their caller; this one does it itself.
  editor.AddToStore(ent);
  return ent;
}

}  // namespace quillan::wireframe
