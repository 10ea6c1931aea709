// The boolean engine: two closed polyface solids in, their union,
// intersection and both differences out, exact and watertight.
//
// Every decision (which side of a plane a point lies, whether two faces
// touch, overlap or cross) is taken with exact predicates on the input's
// doubles and on intersection points kept in exact form, so touching and
// coplanar faces are decided the same way from both solids.  Faces are cut
// along the whole intersection curve with shared vertices, so results have
// no T-junctions: every edge is shared by exactly two faces, every face is
// wound counter-clockwise seen from outside, and edges between coplanar
// faces are hidden.  No editor or Qt types: the dialog draws the results.
#ifndef QUILLAN_BOOLEAN_H
#define QUILLAN_BOOLEAN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillan/ent.h"
#include "quillan/solid.h"

namespace quillan::boolean {

struct BooleanVertex {
  double x = 0, y = 0, z = 0;
};

// A face of at most four corners in boundary order; a triangle has
// Slot[3] == Slot[2].  EdgeFlags[k] = 1 hides the edge from corner k to the
// next.  Normal is the unit outward normal, PlaneD = Normal . a corner.
struct BooleanFace {
  int32_t Slot[4] = {0, 0, 0, 0};
  int32_t EdgeFlags[4] = {0, 0, 0, 0};
  double Normal[3] = {0, 0, 0};
  double PlaneD = 0;
};

struct BooleanSolid {
  std::vector<BooleanVertex> Vertices;
  std::vector<BooleanFace> Faces;
  double Bounds[6] = {0, 0, 0, 0, 0, 0};  // xmin, ymin, zmin, xmax, ymax, zmax
  int32_t VertexCount() const { return static_cast<int32_t>(Vertices.size()); }
  int32_t FaceCount() const { return static_cast<int32_t>(Faces.size()); }
  bool empty() const { return Faces.empty(); }
};

// Reads a POLYLINE entity into new lists, the caller owning both and their
// records: points are poly_3d numbered 1, 2, ... in vertex order (datatype
// 63); faces are face records (tg_create_set_polyface_3d, datatype 0) whose
// four numbers are those of the face VERTEX (1-based, negative where the
// edge starting there is invisible, 0 for a triangle's fourth), with edge
// flag 1 for a negative number.  Returns the polyline's flags (64 for a
// polyface mesh); -1 when the entity is no POLYLINE or memory ran out (then
// both lists are none).
int32_t ReadPolyfaceMesh(const entity* ent, list_hdr** points, list_hdr** faces) noexcept;

// A picked polyface entity as a solid: false when it is no polyface mesh
// or a face names a vertex it does not have (0 among the first three
// numbers, or one beyond the vertex count).
bool ReadBooleanSolid(const entity* ent, BooleanSolid& out);
// A kit solid's faces and vertices; false for a missing solid or a face
// outside its vertex list.
bool ReadKitSolid(const solid* rec, BooleanSolid& out);

// A result as a kit solid of type 99 with its bounding box; the caller owns
// it (tg_purge_solid).  None when memory runs out.  A solid without faces
// gives a solid without faces.
solid* WriteKitSolid(const BooleanSolid& body) noexcept;

enum class BooleanStatus {
  Done,
  CannotProcessSolid1,  // not a closed, consistently wound solid, or too large
  CannotProcessSolid2,
  Cancelled,
};

struct BooleanResults {
  BooleanStatus Status = BooleanStatus::Done;
  std::string Message;  // "cannot process Solid n", or empty
  BooleanSolid Union, Intersection, Difference, Difference2;  // Difference = 1 minus 2
};

// Called with 1 .. 8 as the work goes on; returning false cancels it.
using BooleanProgress = std::function<bool(int step)>;

struct BooleanLimits {
  int64_t MaxPieces = 20000000;  // faces after cutting, both solids together
};

// The four results of solid 1 and solid 2.  Operands are welded (equal
// positions are one vertex), quads split into triangles, and each must then
// be closed: every edge in exactly two faces that run it in opposite
// directions.  An inside-out operand is turned.  The same solid may be
// passed twice.
BooleanResults RunBooleanOperations(const BooleanSolid& solid1, const BooleanSolid& solid2,
                                    const BooleanProgress& progress = {},
                                    const BooleanLimits& limits = {});

// Hides every edge between two faces that lie exactly in one plane and face
// the same way (the results of RunBooleanOperations come with their edges
// hidden this way, decided on the exact planes of the faces they come from).
void HideCoplanarEdges(BooleanSolid& body);

// Enclosed volume by the divergence theorem (positive when wound outwards).
double SolidVolume(const BooleanSolid& body);

}  // namespace quillan::boolean

#endif
