// The builders' working mesh: rings, fans and faces, turned into a solid's kernel records.
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quillan/vec3d.h"

namespace quillan::sold {

// Collects a solid's points and faces in vectors, settles which way the faces wind, and then
// copies the result into kernel lists. Faces refer to points by their place in the vertex vector,
// so the order in which points and rings are added fixes the numbers the faces use. Winding has to
// be settled before the records are written, because they take corner order and normals as they
// stand. The solid is held by an owning pointer until the build succeeds, and the append helpers
// free a record its list did not take.
Vec3 transform(const double* m, Vec3 p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// The rim must sit directly after the centre, at c + 1 to c + n; the last triangle wraps back to c
// + 1. With n = 4 and c = 0, orientation 0 gives {0, 1, 2} first and {0, 4, 1} last; any other
// value gives {0, 2, 1} and {0, 1, 4}.
std::array<int32_t, 3> fan_corners(int32_t i, int32_t n, int32_t c, int32_t orientation) {
  const bool last = i == n - 1;
  if (orientation == 0) return last ? std::array{c, c + n, c + 1} : std::array{c, c + 1 + i, c + 2 + i};
  return last ? std::array{c, c + 1, c + n} : std::array{c, c + 2 + i, c + 1 + i};
}

int32_t clamp_count(int64_t n, int32_t least) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, least, TG_MAX_SEGMENTS));
}

int32_t elliptic_count(int64_t n) {
  // Rounding up after the clamp could otherwise pass the cap.
  static_assert(TG_MAX_SEGMENTS % 4 == 0, "the cap must itself be a count of an elliptic ring");
  const int32_t c = clamp_count(n, 4);
  // Integer division rounds up to the next multiple of 4: 5 becomes 8, 9 becomes 12.
  return (c + 3) / 4 * 4;
}

// Points are spaced evenly in x, not in angle, and run counter-clockwise from the right end for a
// rectangle with min below max. The count must be at least 4, since q is a divisor. For 8, q is 2:
// three points reach the top, two more the left end, and three mirrored ones close the ring.
std::vector<Vec3> elliptic_points(const rect_2d& rect, double z, int32_t count) {
  const double a = (rect.xmax - rect.xmin) / 2, b = (rect.ymax - rect.ymin) / 2;
  const double cx = (rect.xmin + rect.xmax) / 2, cy = (rect.ymin + rect.ymax) / 2;
  const int32_t q = count / 4;
  // The height over cy at a fraction u of the half axis from the middle.
  // Taken from the step index, never divided by a: a flat ellipse (a = 0)
  // is the segment it should be.
  const auto height = [&](double u) { return b * std::sqrt(std::max(0.0, 1.0 - u * u)); };
  std::vector<Vec3> ring;
  ring.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i <= q; ++i)
    ring.push_back({cx + a - i * a / q, cy + height(static_cast<double>(q - i) / q), z});
  for (int32_t i = 1; i <= q; ++i) ring.push_back({cx - i * a / q, cy + height(static_cast<double>(i) / q), z});
  // The quarter points are set outright, so rounding in the steps cannot move the ends of the
  // axes.
  ring[0] = {cx + a, cy, z};
  ring[static_cast<size_t>(q)] = {cx, cy + b, z};
  ring[static_cast<size_t>(2 * q)] = {cx - a, cy, z};
  // Walks the upper half backwards and leaves out both end points, which lie on the axis and would
  // otherwise appear twice.
  for (int32_t k = 2 * q - 1; k >= 1; --k) {
    const Vec3 p = ring[static_cast<size_t>(k)];
    ring.push_back({p.x, 2 * cy - p.y, z});
  }
  return ring;
}

vector_3d stored_normal(const Face& face, const std::vector<Vec3>& vertices) {
  vector_3d n{};
  std::array<int32_t, 3> c{face.index[0], face.index[1], face.index[2]};
  std::sort(c.begin(), c.end());
  const int32_t count = static_cast<int32_t>(vertices.size());
  // A corner out of range or used twice gives the zero vector, before the vertices are read.
  if (c[0] < 0 || c[2] >= count || c[0] == c[1] || c[1] == c[2]) return n;  // not three points
  const Vec3 pa = vertices[c[0]], pb = vertices[c[1]], pc = vertices[c[2]];
  // Points (1, 0, 0), (0, 0, 0), (0, 1, 0) in list order give +z. As the corners were sorted,
  // reversing a triangle leaves its stored normal unchanged.
  const Vec3 v = cross(pa - pb, pc - pb);
  n.x = v.x;
  n.y = v.y;
  n.z = v.z;
  tg_vectorlength(&n);
  tg_vectordirection(&n);
  return n;
}

int32_t Mesh::add_vertex(Vec3 p) {
  vertices.push_back(p);
  return vertex_count() - 1;
}

void Mesh::add_ring(Vec3 centre, double radius, int32_t n, double start_deg) {
  // The size alone is tested: a negative radius beyond the limit still makes a ring, starting on
  // the opposite side of the centre.
  if (std::fabs(radius) <= 1e-7) {
    vertices.insert(vertices.end(), static_cast<size_t>(n), centre);
    return;
  }
  // The arithmetic of the kernel's regular polygon, point for point.
  const double step = 360.0 / n * TG_DEG2RAD;
  for (int32_t i = 0; i < n; ++i) {
    // Each angle comes from the index, so rounding does not add up around the ring.
    const double angle = start_deg * TG_DEG2RAD + i * step;
    double x = radius * std::cos(angle) + centre.x;
    double y = radius * std::sin(angle) + centre.y;
    tg_settozero(&x);
    tg_settozero(&y);
    vertices.push_back({x, y, centre.z});
  }
}

// Face holds four corners, so the list must not be longer. A hidden corner flag marks the edge
// from that corner to the next.
void Mesh::add_face(int32_t number, std::initializer_list<SolidCorner> corners) {
  Face f;
  f.number = number;
  f.nverts = static_cast<int32_t>(corners.size());
  size_t k = 0;
  for (const SolidCorner& c : corners) {
    f.index[k] = c.vertex;
    f.edge[k] = c.hidden ? 1 : 0;
    ++k;
  }
  faces.push_back(f);
}

// Edge flags keep their zero default, so no edge of such a face is hidden.
void Mesh::add_face(int32_t number, std::initializer_list<int32_t> corners) {
  Face f;
  f.number = number;
  f.nverts = static_cast<int32_t>(corners.size());
  std::copy(corners.begin(), corners.end(), f.index.begin());
  faces.push_back(f);
}

void Mesh::add_fan(int32_t& number, int32_t n, int32_t c, int32_t orientation) {
  for (int32_t i = 0; i < n; ++i) {
    const std::array<int32_t, 3> t = fan_corners(i, n, c, orientation);
    // The two spokes are hidden and the rim edge shows. The caller's number moves on, ready for
    // the next group of faces.
    add_face(number++, {SolidCorner{t[0], true}, SolidCorner{t[1], false}, SolidCorner{t[2], true}});
  }
}

void Mesh::translate(Vec3 d) {
  for (Vec3& p : vertices) p = p + d;
}

Vec3 Mesh::centroid() const {
  Vec3 sum{0, 0, 0};
  for (const Vec3& p : vertices) sum = sum + p;
  // The mean of the vertices; an empty mesh gives the origin instead of dividing by zero.
  return vertices.empty() ? sum : (1.0 / static_cast<double>(vertices.size())) * sum;
}

void reverse(Face& face) {
  // The loop reads entries it has already overwritten, so it needs a copy. Corners 0, 1, 2, 3
  // become 0, 3, 2, 1, and the new first edge, from 0 to 3, takes old flag 3.
  const Face old = face;
  const int32_t n = face.nverts;
  for (int32_t k = 0; k < n; ++k) {
    face.index[k] = old.index[(n - k) % n];
    face.edge[k] = old.edge[n - 1 - k];
  }
}

rect_3d Mesh::bounds() const {
  rect_3d b{TG_EMPTY_BOX, TG_EMPTY_BOX, TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX, -TG_EMPTY_BOX};
  for (const Vec3& p : vertices) {
    b.xmin = std::min(b.xmin, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.zmin = std::min(b.zmin, p.z);
    b.xmax = std::max(b.xmax, p.x);
    b.ymax = std::max(b.ymax, p.y);
    b.zmax = std::max(b.zmax, p.z);
  }
  return b;
}

// Each face is split into triangles from its first corner and their signed volumes are summed. The
// faces must already agree in winding among themselves, because they are turned over together or
// not at all.
void Mesh::orient_outward(Vec3 reference) {
  if (vertices.empty()) return;
  const rect_3d b = bounds();
  const double extent = std::max({b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin});
  double volume = 0.0;  // six times the volume of the cones from the reference
  for (const Face& f : faces) {
    const Vec3 p0 = vertices[f.index[0]] - reference;
    for (int32_t k = 1; k + 1 < f.nverts; ++k)
      volume += dot(p0, cross(vertices[f.index[k]] - reference, vertices[f.index[k + 1]] - reference));
  }
  // A flat solid encloses nothing; rounding must not turn it over.
  if (volume < -1e-12 * extent * extent * extent)
    for (Face& f : faces) reverse(f);
}

void show_box(const char* name) {
  if (name) tg_memerr(name);
}

SolidPtr new_solid(int32_t kind, const Boxes& boxes) {
  // Owned from here on, so a return after a failed list also purges the solid.
  SolidPtr s(tg_create_solid());
  if (!s) {
    show_box(boxes.solid);
    return nullptr;
  }
  s->solid_type = kind;
  if (!(s->face_list = ll_create_list())) {
    show_box(boxes.faces);
    return nullptr;
  }
  if (!(s->vertex_list = ll_create_list())) {
    show_box(boxes.vertices);
    return nullptr;
  }
  return s;
}

bool append_face_record(list_hdr* list, int32_t number, int32_t nverts, const int32_t* index,
                        const int32_t* edge, const vector_3d& normal) {
  polyface_3d* rec = tg_create_polyface_3d();
  if (!rec) return false;
  if (tg_set_polyface_3d(number, nverts, index, edge, &normal, rec) != 0 ||
      !ll_add_list_item(list, LL_LAST, rec, TG_DT_POLYFACE_3D)) {
    // The list did not take the record, so it is still ours to free.
    tg_purge_polyface_3d(rec);
    return false;
  }
  return true;
}

bool append_vertex(list_hdr* list, int32_t seq, Vec3 p) {
  poly_3d* rec = tg_create_poly_3d();
  if (!rec) return false;
  tg_set_poly_3d(p.x, p.y, p.z, seq, rec);
  if (!ll_add_list_item(list, LL_LAST, rec, TG_DT_POLY_3D)) {
    tg_purge_poly_3d(rec);
    return false;
  }
  return true;
}

bool append_poly_2d(list_hdr* list, int32_t seq, double x, double y) {
  poly_2d* rec = tg_create_poly_2d();
  if (!rec) return false;
  tg_set_poly_2d(x, y, seq, rec);
  if (!ll_add_list_item(list, LL_LAST, rec, TG_DT_POLY_2D)) {
    tg_purge_poly_2d(rec);
    return false;
  }
  return true;
}

bool fill_solid(const Mesh& mesh, const rect_3d& box, solid& s) {
  // The sequence number equals the vector index, which keeps the faces' corner numbers valid in
  // the kernel list.
  for (int32_t i = 0; i < mesh.vertex_count(); ++i)
    if (!append_vertex(s.vertex_list, i, mesh.vertices[i])) return false;
  for (const Face& f : mesh.faces)
    if (!append_face_record(s.face_list, f.number, f.nverts, f.index.data(), f.edge.data(),
                            stored_normal(f, mesh.vertices)))
      return false;
  // Counts are set once both lists are complete; an earlier return leaves them as they were.
  s.vertex_count = mesh.vertex_count();
  s.face_count = mesh.face_count();
  // A negative size mirrors the solid; its box still runs from min to max.
  s.xmin = std::min(box.xmin, box.xmax);
  s.xmax = std::max(box.xmin, box.xmax);
  s.ymin = std::min(box.ymin, box.ymax);
  s.ymax = std::max(box.ymin, box.ymax);
  s.zmin = std::min(box.zmin, box.zmax);
  s.zmax = std::max(box.zmin, box.zmax);
  return true;
}

}  // namespace quillan::sold
