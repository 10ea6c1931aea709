// The wireframe outline of one scene object: triangles, point meshes, paths
// of straight and arc bands (flat or extruded) and face meshes, turned into
// view-space segments.
#pragma once

#include <cstddef>

#include "projection.h"
#include "quillan/scene_instance.h"

namespace quillan::viewport {

// Receives each segment in view coordinates; true when it was drawn (not
// rejected by the clip).
class SegmentSink {
 public:
  virtual bool segment(const Point3& from, const Point3& to) = 0;
  // A sink that names a projector gets every point projected once, however
  // many segments share it, and the segments through projected_segment.
  virtual const Projector* projector() const { return nullptr; }
  virtual bool projected_segment(const ViewPoint& from, const ViewPoint& to) { return segment(from.view, to.view); }

 protected:
  ~SegmentSink() = default;
};

// Draws the object's outline through view (object matrix, then view) and
// returns the number of segments drawn. Types without an outline, and
// geometry that does not match the type code, draw nothing.
std::size_t draw_object(const SceneInstance& instance, const AffineMatrix& view, SegmentSink& sink);

}  // namespace quillan::viewport
