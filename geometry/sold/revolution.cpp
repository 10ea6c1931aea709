// The body of revolution: a profile in z = 0 swept about a 3-D axis.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "mesh.hpp"
#include "quillan/geom2d.h"
#include "quillan/kern_alloc.h"
#include "quillan/kern_list.hpp"
#include "quillan/polygon.h"
#include "quillan/xform.h"

using quillan::SolidCorner;
using namespace quillan::sold;

namespace {

constexpr double kZero = 1e-7;
constexpr double kTurnTol = (360.0 + 1.0) * kZero;

struct ProfilePoint {
  int32_t seq;
  double x, y;
};

// The profile's points, or none when an item is not a point.
std::optional<std::vector<ProfilePoint>> read_profile(const list_hdr& list) {
  std::vector<ProfilePoint> points;
  int32_t position = 0;
  for (const list_item* it = list.first; it; it = it->next, ++position) {
    if (!it->data) return std::nullopt;
    switch (it->datatype) {
      case TG_DT_POLY_2D: {
        const auto* p = static_cast<const poly_2d*>(it->data);
        points.push_back({p->seq, p->x, p->y});
        break;
      }
      case TG_DT_POLY_3D: {
        const auto* p = static_cast<const poly_3d*>(it->data);
        points.push_back({p->seq, p->x, p->y});
        break;
      }
      case TG_DT_PNT_2D: {
        const auto* p = static_cast<const pnt_2d*>(it->data);
        points.push_back({position, p->x, p->y});
        break;
      }
      case TG_DT_PNT_3D: {
        const auto* p = static_cast<const pnt_3d*>(it->data);
        points.push_back({position, p->x, p->y});
        break;
      }
      default: return std::nullopt;
    }
  }
  return points;
}

// Brings a sweep angle into (0, 360 + tol]: 0 and every whole turn, -360
// included, are full turns.  Whole turns are taken off in one step, so a
// huge angle cannot keep the loop busy.
double normalise_sweep(double angle) {
  if (std::fabs(angle) > 1e9) angle = std::fmod(angle, 360.0);
  if (std::fabs(angle) <= kZero) return 360.0;
  if (angle < -kZero) angle += std::ceil((-kZero - angle) / 360.0) * 360.0;
  while (angle < -kZero) angle += 360.0;
  if (angle > 360.0 + kTurnTol) angle -= std::ceil((angle - 360.0 - kTurnTol) / 360.0) * 360.0;
  while (angle > 360.0 + kTurnTol) angle -= 360.0;
  return std::fabs(angle) <= kZero ? 360.0 : angle;
}

struct Axis {
  Vec3 start, unit;
  double scale;  // the size of its coordinates, for tolerances
  double distance(Vec3 p) const {
    const Vec3 d = p - start;
    const Vec3 c = cross(d, unit);
    return std::sqrt(dot(c, c));
  }
  Vec3 project(Vec3 p) const { return start + dot(p - start, unit) * unit; }
};

std::optional<Axis> make_axis(const line_3d& line) {
  const Vec3 a{line.x1, line.y1, line.z1}, b{line.x2, line.y2, line.z2};
  const Vec3 d = b - a;
  const double length = std::sqrt(dot(d, d));
  if (!(length > kZero)) return std::nullopt;  // a vertical LINE seen from above
  const double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x),
                                 std::fabs(b.y), std::fabs(b.z)});
  return Axis{a, (1.0 / length) * d, scale};
}

// The sweep as a mesh: vertex numbers per profile point, strips, fans, caps.
class Sweep {
 public:
  Sweep(const std::vector<ProfilePoint>& profile, size_t distinct, bool closed, const Axis& axis,
        const line_3d& line, int32_t steps, double angle, bool full)
      : distinct_(distinct), closed_(closed), n_(steps), full_(full) {
    const double step = full ? angle / steps : angle / (steps - 1);
    std::vector<std::array<double, 16>> turns(static_cast<size_t>(steps));
    for (int32_t j = 0; j < steps; ++j) {
      double* m = turns[static_cast<size_t>(j)].data();
      tg_getidmatrix3d(m);
      tg_rotationmatrix3d(TG_AXIS_LINE, j * step, &line, m);
    }
    on_axis_.resize(distinct);
    base_.resize(distinct);
    for (size_t k = 0; k < distinct; ++k) {
      const Vec3 p{profile[k].x, profile[k].y, 0.0};
      const double scale = std::max({axis.scale, std::fabs(p.x), std::fabs(p.y)});
      on_axis_[k] = axis.distance(p) <= (scale + 1.0) * kZero;
      base_[k] = mesh_.add_vertex(p);  // copy 0 is the point itself
      if (!on_axis_[k])
        for (int32_t j = 1; j < steps; ++j) mesh_.add_vertex(transform(turns[static_cast<size_t>(j)].data(), p));
    }
    points_.reserve(distinct);
    for (size_t k = 0; k < distinct; ++k) points_.push_back({profile[k].x, profile[k].y});
  }

  bool all_on_axis() const { return std::all_of(on_axis_.begin(), on_axis_.end(), [](bool b) { return b; }); }

  void make_faces() {
    const size_t segments = closed_ ? distinct_ : distinct_ - 1;
    for (size_t k = 0; k < segments; ++k) strip(k, (k + 1) % distinct_);
    const bool ends_on_axis = on_axis_.front() && on_axis_.back();
    if (!full_ && (closed_ || ends_on_axis)) caps();
  }

  Mesh& mesh() { return mesh_; }

 private:
  // Vertex of profile point k in copy j.
  int32_t vertex(size_t k, int32_t j) const { return on_axis_[k] ? base_[k] : base_[k] + j; }

  // The faces between two consecutive profile points: quadrilaterals, or a
  // fan where one of them lies on the axis (its spokes hidden).
  void strip(size_t k, size_t k1) {
    if (on_axis_[k] && on_axis_[k1]) return;  // a segment along the axis sweeps nothing
    const int32_t last = full_ ? n_ : n_ - 1;
    for (int32_t j = 0; j < last; ++j) {
      const int32_t j1 = (j + 1) % n_;
      if (on_axis_[k])
        mesh_.add_face(number_++, {SolidCorner{vertex(k, 0), true}, SolidCorner{vertex(k1, j), false},
                                   SolidCorner{vertex(k1, j1), true}});
      else if (on_axis_[k1])
        mesh_.add_face(number_++, {SolidCorner{vertex(k1, 0), true}, SolidCorner{vertex(k, j1), false},
                                   SolidCorner{vertex(k, j), true}});
      else
        mesh_.add_face(number_++, {vertex(k, j), vertex(k1, j), vertex(k1, j1), vertex(k, j1)});
    }
  }

  // A partial sweep of a closed region is closed by the profile polygon at
  // its first and last copy, wound against the strips they meet.
  void caps() {
    double area = 0.0;
    for (size_t k = 0; k < distinct_; ++k) {
      const pnt_2d &a = points_[k], &b = points_[(k + 1) % distinct_];
      area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) <= kZero) return;
    const std::vector<int32_t> order = quillan::poly::ccw_order(points_);
    std::vector<pnt_2d> ccw;
    ccw.reserve(order.size());
    for (int32_t i : order) ccw.push_back(points_[static_cast<size_t>(i)]);
    std::vector<quillan::poly::Triangle> triangles;
    if (quillan::poly::ear_clip(ccw, std::numeric_limits<double>::infinity(), triangles) !=
        quillan::poly::Clip::done)
      return;  // a self-crossing profile: the sweep stays open
    const auto adjacent = [&](size_t a, size_t b) {
      const size_t d = a > b ? a - b : b - a;
      return d == 1 || d == distinct_ - 1;
    };
    for (const int32_t copy : {0, n_ - 1}) {
      // At the last copy a cap runs along the profile the way the profile
      // goes; at the first, the other way.
      const bool along = (copy == n_ - 1) == (area > 0);
      for (const quillan::poly::Triangle& t : triangles) {
        std::array<size_t, 3> p{static_cast<size_t>(order[t[0]]), static_cast<size_t>(order[t[1]]),
                                static_cast<size_t>(order[t[2]])};
        if (!along) std::swap(p[1], p[2]);
        mesh_.add_face(number_++, {SolidCorner{vertex(p[0], copy), !adjacent(p[0], p[1])},
                                   SolidCorner{vertex(p[1], copy), !adjacent(p[1], p[2])},
                                   SolidCorner{vertex(p[2], copy), !adjacent(p[2], p[0])}});
      }
    }
  }

  size_t distinct_;
  bool closed_;
  int32_t n_;
  bool full_;
  Mesh mesh_;
  std::vector<bool> on_axis_;
  std::vector<int32_t> base_;
  std::vector<pnt_2d> points_;
  int32_t number_ = 0;
};

// The parameter record with its own copy of the whole profile.
bodyrev* make_param(const std::vector<ProfilePoint>& profile, int32_t steps, double angle) {
  bodyrev* rec = tg_create_bodyrev();
  if (!rec) return nullptr;
  rec->steps = steps;
  rec->angle = angle;
  rec->profile = ll_create_list();
  bool ok = rec->profile != nullptr;
  for (size_t i = 0; ok && i < profile.size(); ++i)
    ok = append_poly_2d(rec->profile, profile[i].seq, profile[i].x, profile[i].y);
  if (!ok) {
    quillan::release_list(rec->profile, [](void* data, int32_t) { kern_free(data); });
    kern_free(rec);
    return nullptr;
  }
  return rec;
}

}  // namespace

extern "C" {

bodyrev* tg_create_bodyrev(void) noexcept { return quillan::make_record<bodyrev>("tg_create_bodyrev0"); }

solid* tg_bodyrevolution(list_hdr* profile, int32_t steps, double angle, line_3d* axis) noexcept {
  if (!profile || !axis || !std::isfinite(angle)) return nullptr;
  const std::optional<Axis> turn_axis = make_axis(*axis);
  if (!turn_axis) return nullptr;
  solid* made = guarded<solid*>("tg_bodyrevolution - ct", nullptr, [&]() -> solid* {
    const std::optional<std::vector<ProfilePoint>> points = read_profile(*profile);
    if (!points) return nullptr;
    const int32_t n = clamp_count(steps, 4);
    const double sweep = normalise_sweep(angle);
    const bool full = std::fabs(sweep - 360.0) <= kTurnTol;

    // An explicit closing point joins the last segment to the first point.
    size_t distinct = points->size();
    const auto xy = [&](size_t i) { return pnt_2d{(*points)[i].x, (*points)[i].y}; };
    if (distinct >= 2) {
      const pnt_2d first = xy(0), last = xy(distinct - 1);
      if (tg_samepnt(&first, &last)) --distinct;
    }
    if (distinct < 2) return nullptr;
    const bool closed = distinct < points->size();

    Sweep sweep_mesh(*points, distinct, closed, *turn_axis, *axis, n, sweep, full);
    if (sweep_mesh.all_on_axis()) return nullptr;
    sweep_mesh.make_faces();
    Mesh& mesh = sweep_mesh.mesh();
    // Open sweeps face away from the axis, closed ones outwards.
    mesh.orient_outward(turn_axis->project(mesh.centroid()));
    return make_solid(mesh, TG_SOLID_REVOLUTION, mesh.bounds(),
                      {"tg_bodyrevolution1", "tg_bodyrevolution2", "tg_bodyrevolution3",
                       "tg_bodyrevolution5"},
                      [&]() -> void* { return make_param(*points, n, sweep); });
  });
  if (!made) return nullptr;
  // The solid holds copies of both inputs; the originals go.
  quillan::release_list(profile, [](void* data, int32_t) { kern_free(data); });
  kern_free(axis);
  return made;
}

}  // extern "C"
