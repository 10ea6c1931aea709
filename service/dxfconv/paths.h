// Planar outlines (lines, arcs, circles, 2-D polylines with widths and
// bulges) as path geometry: one band per straight segment and per quarter
// turn of an arc, with the band fields the viewers' outline drawing reads.
// Outlines live in their own plane (z = 0); an extruded outline reaches to
// z = 1, and the object matrix scales that to the thickness.
#pragma once

#include <functional>
#include <vector>

#include "quillan/scene_instance.h"

namespace quillan::dxfconv {

struct Point2 {
  double x = 0, y = 0;
};

// One piece of an outline, from p to q; w0 and w1 are the half widths at
// its ends. An arc runs from its start angle through sweep radians
// (negative: clockwise) about its centre.
struct Segment {
  Point2 p, q;
  double w0 = 0, w1 = 0;
  bool arc = false;
  Point2 centre;
  double radius = 0, start = 0, sweep = 0;
};

Segment straight(Point2 p, Point2 q, double w0 = 0, double w1 = 0);
// The piece of a polyline vertex with its bulge (tan of a quarter of the
// included angle, positive counter-clockwise); a bulge of 0 is straight.
Segment bulged(Point2 p, Point2 q, double bulge, double w0 = 0, double w1 = 0);
Segment arc(Point2 centre, double radius, double start, double sweep, double w0 = 0, double w1 = 0);

// A chain of segments, each starting where the one before ends; a closed
// outline also ends where it starts.
struct Outline {
  std::vector<Segment> segments;
  bool closed = false;
};

// The path of an outline, or none (no nodes) when nothing of it has a
// length. Wide straight segments meet in mitred corners, drawn once.
PathGeometry path_of(const Outline& outline, bool extruded);

// Every corner and arc point the bands of the path draw, in the path's own
// space (z 0, and also z 1 when extruded): what the scene box is made of.
void for_each_outline_point(const PathGeometry& path, bool closed, bool extruded,
                            const std::function<void(const Point3&)>& visit);

}  // namespace quillan::dxfconv
