// Walks an entity store and turns each drawable entity of model space into
// one scene object, in the order of the entity list; an INSERT stands for
// its block's members (nested inserts too), placed by its transform.
//
//   3DFACE                triangle 158; a quad as a 2 x 2 open point mesh
//                         207; with invisible edges a face mesh 230
//   SOLID, TRACE          triangle or 2 x 2 mesh; with thickness a prism
//                         as a face mesh
//   POLYLINE, mesh (16)   point mesh 207, M x N (closed both ways: closed
//                         flag; closed one way: the first row or column
//                         again at the end)
//   POLYLINE, polyface    face mesh 230: faces of 3 or 4 corners, an edge
//   (64)                  hidden where its corner's number is negative
//   POLYLINE, 3-D         1 x N open point mesh (closed: the first vertex
//                         again at the end)
//   LINE, ARC, CIRCLE,    path 216 in the entity's plane, widths, bulges and
//   2-D POLYLINE          thickness included (paths.h); the object matrix
//                         places the plane and scales z to the thickness
//   ELLIPSE               path 216: a circle in a frame shortened by the ratio
//   SPLINE, LEADER,       path 216 through the curve's points in its plane
//   MLINE (each element)  (chords as fine as the viewers' arcs), a 1 x N
//                         point mesh when it has no plane
//
// Points, texts (TEXT and MTEXT), dimensions, attributes, rays and
// construction lines, tolerances, viewports and pictures, and paper-space or
// invisible entities draw no outline and make no object, nor do entities
// that have no extent (a line of length 0, a circle of radius 0).  An
// INSERT with a zero scale flattens its block on that axis; one with x and
// y both 0 draws nothing, and is counted.
//
// Scene coordinates: the scene's frame is left-handed with y up (cameras
// have Right = Up x Direction), so a drawing's (x, y, z) goes into the scene
// as (x, z, y); pictures then show the drawing as drawn, not mirrored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "quillan/ent.h"
#include "quillan/scene_instance.h"
#include "quillan/scene_message.h"
#include "object_source.h"
#include "quillan/scene_records.h"

namespace quillan::dxfconv {

// Receives each object in walk order; the first is object 1.
class ObjectSink {
 public:
  virtual void add(const ObjectRecord& record, const SceneInstance& instance) = 0;

 protected:
  ~ObjectSink() = default;
};

// A failure of the import, with the status its reply carries.
class ImportError : public std::runtime_error {
 public:
  ImportError(SceneStatus status, const std::string& what) : std::runtime_error(what), status_(status) {}
  SceneStatus status() const { return status_; }

 private:
  SceneStatus status_;
};

// The scene box: empty (min above max) until a point is added.
struct Box {
  Vec3 min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
  bool empty() const { return min[0] > max[0]; }
  void add(const Point3& p);
};

// What the walk may take on before it gives up, so that a small file of
// nested or arrayed inserts cannot make a project without end.
struct Limits {
  int insert_depth = 256;                 // the DXF reader's own nesting bound
  std::size_t objects = 5'000'000;
  std::size_t visits = 50'000'000;        // entities looked at, block members once per insert
};

// Converts the store's model space into objects for the sink; the box of
// everything drawn is in box. Throws ImportError when the drawing exceeds
// the limits or holds a coordinate beyond 1e15.
class Converter {
 public:
  Converter(data_area& area, ObjectSink& sink, Limits limits = {});
  void run();
  const Box& box() const { return box_; }
  std::size_t objects() const { return objects_; }
  // Inserts that drew nothing: a scale of 0 on both x and y, or one not finite.
  std::size_t dropped_inserts() const { return dropped_inserts_; }
  // What the drawing held that the project does not show, for the user; "" for nothing.
  std::string warning() const;

  // Every point an instance draws, in scene coordinates.
  static void add_to_box(const SceneInstance& instance, Box& box);

 private:
  struct Placement;
  void walk(const list_hdr* entities, const Placement& at, int depth);
  void convert(const entity& e, const Placement& at, int depth);
  void insert(const entity& e, const Placement& at, int depth);
  void emit(const entity& e, const Placement& at, SceneInstance&& instance);

  data_area& area_;
  ObjectSink& sink_;
  Limits limits_;
  Box box_;
  std::size_t objects_ = 0, visits_ = 0, dropped_inserts_ = 0;
};

}  // namespace quillan::dxfconv
