// Reads a solid back into plain vectors and judges it as a mesh: vertex
// numbering, face indices, edge sharing and the side each face faces.
#ifndef QUILLAN_TESTS_SOLD_SOLID_CHECK_HPP
#define QUILLAN_TESTS_SOLD_SOLID_CHECK_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "quillan/kern_testing.hpp"
#include "quillan/solid.h"

namespace solidcheck {

struct V3 {
  double x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 scale(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(V3 a) { return std::sqrt(dot(a, a)); }

struct Mesh {
  std::vector<V3> v;
  std::vector<polyface_3d> f;  // copies of the records
};

// The solid's lists as vectors; records the faults of its numbering.
inline Mesh read(const solid* s) {
  Mesh m;
  quillan::for_each_item(s->vertex_list, [&](void* data, int32_t datatype) {
    EXPECT_EQ(datatype, TG_DT_POLY_3D);
    const auto* p = static_cast<const poly_3d*>(data);
    EXPECT_EQ(p->seq, static_cast<int32_t>(m.v.size())) << "vertex numbers run 0, 1, 2, ...";
    m.v.push_back({p->x, p->y, p->z});
  });
  quillan::for_each_item(s->face_list, [&](void* data, int32_t datatype) {
    EXPECT_EQ(datatype, TG_DT_POLYFACE_3D);
    m.f.push_back(*static_cast<const polyface_3d*>(data));
  });
  return m;
}

inline bool indices_valid(const Mesh& m) {
  for (const polyface_3d& f : m.f) {
    if (f.nverts < 3 || f.nverts > 4) return false;
    for (int k = 0; k < f.nverts; ++k)
      if (f.index[k] < 0 || f.index[k] >= static_cast<int32_t>(m.v.size())) return false;
  }
  return true;
}

// Directed edges and how often each occurs.
inline std::map<std::pair<int32_t, int32_t>, int> directed_edges(const Mesh& m) {
  std::map<std::pair<int32_t, int32_t>, int> edges;
  for (const polyface_3d& f : m.f)
    for (int k = 0; k < f.nverts; ++k) ++edges[{f.index[k], f.index[(k + 1) % f.nverts]}];
  return edges;
}

struct EdgeCount {
  int repeated = 0;  // a directed edge used twice: faces disagree or more than two meet
  int boundary = 0;  // a directed edge without its reverse: used by one face only
};

inline EdgeCount edge_count(const Mesh& m) {
  EdgeCount c;
  const auto edges = directed_edges(m);
  for (const auto& [e, n] : edges) {
    if (n > 1) ++c.repeated;
    if (!edges.count({e.second, e.first})) ++c.boundary;
  }
  return c;
}

inline V3 corner(const Mesh& m, const polyface_3d& f, int k) { return m.v[static_cast<size_t>(f.index[k])]; }

// The normal by corner order (Newell), not normalised.
inline V3 corner_normal(const Mesh& m, const polyface_3d& f) {
  V3 n{0, 0, 0};
  for (int k = 0; k < f.nverts; ++k) {
    const V3 a = corner(m, f, k), b = corner(m, f, (k + 1) % f.nverts);
    n = n + V3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  return n;
}

inline V3 face_centre(const Mesh& m, const polyface_3d& f) {
  V3 c{0, 0, 0};
  for (int k = 0; k < f.nverts; ++k) c = c + corner(m, f, k);
  return scale(1.0 / f.nverts, c);
}

inline V3 centroid(const Mesh& m) {
  V3 c{0, 0, 0};
  for (const V3& p : m.v) c = c + p;
  return m.v.empty() ? c : scale(1.0 / static_cast<double>(m.v.size()), c);
}

// Six times the enclosed volume; positive when the faces face outwards.
inline double signed_volume(const Mesh& m) {
  double v = 0;
  for (const polyface_3d& f : m.f)
    for (int k = 1; k + 1 < f.nverts; ++k)
      v += dot(corner(m, f, 0), cross(corner(m, f, k), corner(m, f, k + 1)));
  return v;
}

inline double extent(const Mesh& m) {
  double e = 0;
  for (const V3& p : m.v) e = std::fmax(e, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
  return e;
}

// Faces whose corner-order normal points towards the inside: a face with a
// clear normal whose centre lies behind it as seen from `inside`.
inline int inward_faces(const Mesh& m, const std::function<V3(V3)>& inside) {
  const double e = extent(m) + 1;
  int inward = 0;
  for (const polyface_3d& f : m.f) {
    const V3 n = corner_normal(m, f);
    if (norm(n) <= 1e-9 * e * e) continue;  // a face without area faces nowhere
    const V3 c = face_centre(m, f);
    if (dot(n, c - inside(c)) <= 1e-9 * e * norm(n)) ++inward;
  }
  return inward;
}

}  // namespace solidcheck

#endif
