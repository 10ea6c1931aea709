// The curves of the entities release 12 has no form for, as points: an
// ELLIPSE, a SPLINE, and the plain text of an MTEXT.  The writer writes them
// as POLYLINE and TEXT entities, and the import draws them, both from here.
#ifndef QUILLAN_DXF_CURVES_H
#define QUILLAN_DXF_CURVES_H

#include <string>
#include <string_view>
#include <vector>

#include <quillan/ent.h>

namespace quillan::dxf {

// The x and y axes of the object coordinate system of a normal (the arbitrary
// axis rule of DXF), with the unit normal; a zero normal counts as +z.
struct Axes {
  pnt_3d x, y, z;
};
QUILLAN_API Axes ocs_axes(const double normal[3]) noexcept;

// How finely a curve is cut: each chord turns the curve by at most
// 2 pi / chords_per_turn, as an arc of the viewers is drawn with 32.
inline constexpr int kViewerChordsPerTurn = 32;

// An ellipse's frame: its centre, the axis to its major end, the axis to its
// minor end (ratio times the major length, at right angles in its plane),
// and the parameters it runs between; false for one with nothing to draw.
struct EllipseFrame {
  pnt_3d center, major, minor;
  double start = 0, sweep = 0;  // radians; sweep in (0, 2 pi]
  bool closed = false;          // the whole ellipse
};
QUILLAN_API bool ellipse_frame(const ellipse_ent& e, const double extrusion[3], EllipseFrame& out) noexcept;

// Points along an ellipse (world coordinates), from its start to its end; a
// closed ellipse does not repeat its first point.  Empty for none.
QUILLAN_API std::vector<pnt_3d> ellipse_points(const ellipse_ent& e, const double extrusion[3],
                                               int chords_per_turn, bool& closed);

// Points along a spline (world coordinates): the curve of its control
// points, knots and weights when they make one; else a smooth curve through
// its fit points; else its control points as they are.  A closed spline
// (flag 1) does not repeat its first point.  Empty for none.
QUILLAN_API std::vector<pnt_3d> spline_points(const spline_ent& s, int chords_per_turn, bool& closed);

// The lines of a multiline, one a element: each vertex moved along its
// miter by the element's first parameter.  Closed when its flags say so (2).
QUILLAN_API std::vector<std::vector<pnt_3d>> mline_elements(const mline_ent& m, bool& closed);
// A leader's vertices.
QUILLAN_API std::vector<pnt_3d> leader_points(const leader_ent& l);

// The text of an MTEXT without its formatting codes, one string a line
// (\P and line ends break lines; stacked fractions read "1/2").
QUILLAN_API std::vector<std::string> mtext_lines(std::string_view text);
// The whole text of an MTEXT record, its pieces joined.
QUILLAN_API std::string mtext_text(const mtext_ent& m);

}  // namespace quillan::dxf

#endif
