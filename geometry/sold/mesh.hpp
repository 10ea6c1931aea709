// The builders' working form of a solid: vertices and faces in vectors,
// turned into kernel records only once they are complete, so that a failure
// at any point leaves nothing behind.
#ifndef QUILLAN_GEOMETRY_SOLD_MESH_HPP
#define QUILLAN_GEOMETRY_SOLD_MESH_HPP

#include <array>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "quillan/kern.h"
#include "quillan/primitives.h"
#include "quillan/vertex_numbers.hpp"

namespace quillan::sold {

struct Vec3 {
  double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// (x, y, z, 1) times a row-vector matrix.
Vec3 transform(const double* m, Vec3 p);

// A face as a builder solid stores it: 0-based vertex numbers, edge flags.
struct Face {
  int32_t number = 0;
  int32_t nverts = 0;
  std::array<int32_t, 4> index{};
  std::array<int32_t, 4> edge{};
};

// Corner i of a fan of n triangles about vertex c (see tg_arc_faces).
std::array<int32_t, 3> fan_corners(int32_t i, int32_t n, int32_t c, int32_t orientation);

// A count raised to at least `least` and capped at TG_MAX_SEGMENTS.
int32_t clamp_count(int64_t n, int32_t least);
// The count of an elliptic ring: a multiple of 4, rounded up (8 stays 8).
int32_t elliptic_count(int64_t n);
// The points of an elliptic ring of count (a multiple of 4) points.
std::vector<Vec3> elliptic_points(const rect_2d& rect, double z, int32_t count);

// The normal a builder stores: the kit's face normal of the first three
// corners, which takes the points in vertex-list order, not corner order.
vector_3d stored_normal(const Face& face, const std::vector<Vec3>& vertices);

class Mesh {
 public:
  std::vector<Vec3> vertices;
  std::vector<Face> faces;

  int32_t vertex_count() const { return static_cast<int32_t>(vertices.size()); }
  int32_t face_count() const { return static_cast<int32_t>(faces.size()); }
  void reserve(int32_t vertex_count, int32_t face_count) {
    vertices.reserve(static_cast<size_t>(vertex_count));
    faces.reserve(static_cast<size_t>(face_count));
  }
  int32_t add_vertex(Vec3 p);
  // n points counter-clockwise from start_deg; a radius within 1e-7 of 0
  // puts all n at the centre, so a degenerate ring still has its numbers.
  void add_ring(Vec3 centre, double radius, int32_t n, double start_deg);
  void add_face(int32_t number, std::initializer_list<SolidCorner> corners);
  void add_face(int32_t number, std::initializer_list<int32_t> corners);
  // A fan as tg_arc_faces makes it; number is the running face number.
  void add_fan(int32_t& number, int32_t n, int32_t c, int32_t orientation);
  void translate(Vec3 d);
  Vec3 centroid() const;
  // The smallest box holding every vertex; the empty box for none.
  rect_3d bounds() const;
  // One winding rule for every solid: counter-clockwise seen from outside.
  // The faces are reversed when the volume they enclose, as seen from the
  // reference point, is negative (a mirrored solid: negative sizes).
  void orient_outward(Vec3 reference);
};

// Reverses a face's corner order; the first corner stays and every edge
// flag stays with its edge.
void reverse(Face& face);

// Memory-box names for the solid, its face list, its vertex list and its
// parameter record; none shows no box.
struct Boxes {
  const char* solid;
  const char* faces;
  const char* vertices;
  const char* param;
};

struct SolidPurge {
  void operator()(solid* s) const { tg_purge_solid(s); }
};
using SolidPtr = std::unique_ptr<solid, SolidPurge>;

// A new solid with its two lists, or none after the box of the part that
// failed.
SolidPtr new_solid(int32_t kind, const Boxes& boxes);
void show_box(const char* name);
// Writes the mesh's records into the solid's lists and sets its counts and
// box (min and max in order); false on no memory (the solid keeps what was
// made; purge it).
bool fill_solid(const Mesh& mesh, const rect_3d& box, solid& s);

// The whole build: solid, lists, parameter record (make_param returns it, or
// none after its own box), then the mesh's records.  None on any failure,
// with nothing left behind.
template <class MakeParam>
solid* make_solid(const Mesh& mesh, int32_t kind, const rect_3d& box, const Boxes& boxes,
                  MakeParam make_param) {
  SolidPtr s = new_solid(kind, boxes);
  if (!s) return nullptr;
  s->param = make_param();
  if (!s->param) {
    show_box(boxes.param);
    return nullptr;
  }
  if (!fill_solid(mesh, box, *s)) return nullptr;
  return s.release();
}

// Face records and vertices for the kernel lists.  False (nothing appended,
// the memory box shown by the creator) on no memory.
bool append_face_record(list_hdr* list, int32_t number, int32_t nverts, const int32_t* index,
                        const int32_t* edge, const vector_3d& normal);
bool append_vertex(list_hdr* list, int32_t seq, Vec3 p);
bool append_poly_2d(list_hdr* list, int32_t seq, double x, double y);

// Runs a flat operation's body; an allocation failure inside becomes the
// memory box `name` and the fallback result.
template <class R, class F>
R guarded(const char* name, R fallback, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    show_box(name);
    return fallback;
  }
}

}  // namespace quillan::sold

#endif
