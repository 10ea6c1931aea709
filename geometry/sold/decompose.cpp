// A planar polygon turned into triangular face records.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "mesh.hpp"
#include "quillan/geom2d.h"
#include "quillan/polygon.h"
#include "quillan/vec3d.h"

using namespace quillan::sold;

namespace {

constexpr double kZero = 1e-7;

bool at_origin(const pnt_3d& p) {
  return std::fabs(p.x) <= kZero && std::fabs(p.y) <= kZero && std::fabs(p.z) <= kZero;
}

// A polygon point with the number its face corners will carry.
struct Numbered {
  int32_t seq;
  pnt_2d p;
};

// The polygon without an explicit closing point.
std::vector<Numbered> read_polygon(const list_hdr& list) {
  std::vector<Numbered> ring;
  for (const list_item* it = list.first; it; it = it->next) {
    if (!it->data) continue;
    if (it->datatype == TG_DT_POLY_2D) {
      const auto* q = static_cast<const poly_2d*>(it->data);
      ring.push_back({q->seq, {q->x, q->y}});
    } else if (it->datatype == TG_DT_POLY_3D) {
      const auto* q = static_cast<const poly_3d*>(it->data);
      ring.push_back({q->seq, {q->x, q->y}});
    }
  }
  if (ring.size() >= 2 && tg_samepnt(&ring.front().p, &ring.back().p)) ring.pop_back();
  return ring;
}

// The level of a poly_3d polygon, or none when its points are not level.
std::optional<double> level_of(const list_hdr& list) {
  std::optional<double> z0;
  for (const list_item* it = list.first; it; it = it->next) {
    if (it->datatype != TG_DT_POLY_3D || !it->data) return std::nullopt;
    const double z = static_cast<const poly_3d*>(it->data)->z;
    if (!z0) z0 = z;
    else if (std::fabs(z - *z0) > (std::fabs(*z0) + 1) * kZero) return std::nullopt;
  }
  return z0;
}

// The polygon counter-clockwise from its lowest point, and its level; none
// for a kind that is not a polygon or a poly_3d that is not level.
std::optional<std::vector<Numbered>> ccw_polygon(list_hdr& list, double& z0) {
  const int32_t kind = list.first ? list.first->datatype : 0;
  if (kind == TG_DT_POLY_2D) {
    // The caller's own list is reordered and renumbered, as the editor expects.
    if (tg_orderpolygonl(TG_POLY_CCW, &list) != 0) return std::nullopt;
    z0 = 0.0;
    return read_polygon(list);
  }
  if (kind != TG_DT_POLY_3D) return std::nullopt;
  const std::optional<double> level = level_of(list);
  if (!level) return std::nullopt;
  z0 = *level;
  const std::vector<Numbered> ring = read_polygon(list);
  std::vector<pnt_2d> points;
  points.reserve(ring.size());
  for (const Numbered& n : ring) points.push_back(n.p);
  std::vector<Numbered> ordered;
  ordered.reserve(ring.size());
  for (int32_t i : quillan::poly::ccw_order(points)) ordered.push_back(ring[static_cast<size_t>(i)]);
  return ordered;
}

}  // namespace

extern "C" {

int32_t tg_backface(pnt_3d* p1, pnt_3d* p2, pnt_3d* p3) noexcept {
  if (!p1 || !p2 || !p3) return 0;
  pnt_3d* points[3] = {p1, p2, p3};
  for (pnt_3d* p : points) tg_set_zeropnt_3d(&p->x);
  pnt_3d c[3] = {*p1, *p2, *p3};
  // A corner at the origin makes the triple product say nothing; move all
  // three off it (a few steps at most: each moves every copy).
  for (int tries = 0; tries < 8 && (at_origin(c[0]) || at_origin(c[1]) || at_origin(c[2])); ++tries)
    for (pnt_3d& q : c) {
      q.x += 1e-5;
      q.y += 1e-5;
      q.z += 1e-5;
    }
  const vector_3d u{0, 0, c[1].x, c[1].y, c[1].z}, v{0, 0, c[2].x, c[2].y, c[2].z};
  vector_3d w{};
  tg_crossproduct(&u, &v, &w);
  return c[0].x * w.x + c[0].y * w.y + c[0].z * w.z <= kZero ? 1 : 0;
}

int32_t tg_decompose_face(list_hdr* polygon, int32_t* face_num, int32_t orientation,
                          list_hdr* facelist) noexcept {
  if (!polygon || !face_num || !facelist) return 0;
  return guarded<int32_t>("tg_decompose_face", 0, [&]() -> int32_t {
    double z0 = 0.0;
    const std::optional<std::vector<Numbered>> ring = ccw_polygon(*polygon, z0);
    if (!ring || ring->size() < 3) return 0;
    std::vector<pnt_2d> points;
    points.reserve(ring->size());
    for (const Numbered& n : *ring) points.push_back(n.p);
    std::vector<quillan::poly::Triangle> triangles;
    if (quillan::poly::ear_clip(points, std::numeric_limits<double>::infinity(), triangles) !=
            quillan::poly::Clip::done ||
        triangles.empty())
      return 0;

    // Polygon edges join neighbours on the ring (the closing edge too);
    // every other edge is a diagonal and hidden.
    const size_t n = ring->size();
    const auto flag = [n](int32_t a, int32_t b) {
      const size_t d = static_cast<size_t>(a > b ? a - b : b - a);
      return d == 1 || d == n - 1 ? 0 : 1;
    };
    for (const quillan::poly::Triangle& t : triangles) {
      pnt_3d c[3];
      for (int k = 0; k < 3; ++k) c[k] = {points[t[k]].x, points[t[k]].y, z0};
      const int32_t bf = tg_backface(&c[0], &c[1], &c[2]);
      int32_t index[3] = {(*ring)[t[0]].seq, (*ring)[t[1]].seq, (*ring)[t[2]].seq};
      int32_t edge[3] = {flag(t[0], t[1]), flag(t[1], t[2]), flag(t[2], t[0])};
      vector_3d normal{};
      const Vec3 v = cross(Vec3{c[0].x - c[1].x, c[0].y - c[1].y, c[0].z - c[1].z},
                           Vec3{c[2].x - c[1].x, c[2].y - c[1].y, c[2].z - c[1].z});
      normal.x = v.x;
      normal.y = v.y;
      normal.z = v.z;
      tg_vectorlength(&normal);
      tg_vectordirection(&normal);
      if ((orientation == 0 && bf == 1) || (orientation == 1 && bf == 0)) {
        std::swap(index[1], index[2]);
        std::swap(edge[0], edge[2]);
      }
      if (!append_face_record(facelist, *face_num, 3, index, edge, normal)) return 0;
      ++*face_num;
    }
    return *face_num;
  });
}

}  // extern "C"
