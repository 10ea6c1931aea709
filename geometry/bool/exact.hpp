// Exact geometric predicates for the boolean engine: signs of determinants
// of double coordinates and of points that lie on an input segment where a
// linear function changes sign.  Each predicate first evaluates in double
// precision with a running error bound and falls back to exact expansion
// arithmetic only when the bound cannot decide the sign.
#ifndef QUILLAN_GEOMETRY_BOOL_EXACT_HPP
#define QUILLAN_GEOMETRY_BOOL_EXACT_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <initializer_list>
#include <vector>

namespace quillan::boolean {

struct Vec3 {
  double x, y, z;
  double operator[](int k) const { return k == 0 ? x : (k == 1 ? y : z); }
};
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A non-overlapping expansion: the exact value is the sum of its terms,
// ordered by increasing magnitude; the last non-zero term gives the sign.
// Short ones live on the stack: exact evaluation is the rare path, but on
// axis-parallel input every zero takes it.
class Expansion {
 public:
  Expansion() = default;
  Expansion(std::initializer_list<double> terms) {
    for (double t : terms) push_back(t);
  }
  Expansion(const Expansion& o) { *this = o; }
  Expansion(Expansion&& o) noexcept { *this = std::move(o); }
  Expansion& operator=(const Expansion& o) {
    if (this == &o) return *this;
    n_ = o.n_;
    if (o.heap_.empty()) {
      heap_.clear();
      std::copy(o.inline_, o.inline_ + n_, inline_);
    } else {
      heap_ = o.heap_;
    }
    return *this;
  }
  Expansion& operator=(Expansion&& o) noexcept {
    if (this == &o) return *this;
    n_ = o.n_;
    if (o.heap_.empty()) {
      heap_.clear();
      std::copy(o.inline_, o.inline_ + n_, inline_);
    } else {
      heap_ = std::move(o.heap_);
    }
    o.n_ = 0;
    o.heap_.clear();
    return *this;
  }
  void reserve(size_t n) {
    if (n > kInline && heap_.capacity() < n) heap_.reserve(n);
  }
  void push_back(double t) {
    if (n_ < kInline && heap_.empty()) {
      inline_[n_++] = t;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_, inline_ + n_);
    heap_.push_back(t);
    ++n_;
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  double* begin() { return heap_.empty() ? inline_ : heap_.data(); }
  double* end() { return begin() + n_; }
  const double* begin() const { return heap_.empty() ? inline_ : heap_.data(); }
  const double* end() const { return begin() + n_; }
  double& operator[](size_t i) { return begin()[i]; }
  double operator[](size_t i) const { return begin()[i]; }

 private:
  static constexpr size_t kInline = 40;
  double inline_[kInline];
  size_t n_ = 0;
  std::vector<double> heap_;
};

Expansion exact_sum(const Expansion& a, const Expansion& b);
// The same sum one term at a time: slower, kept as the check of the above.
Expansion exact_sum_by_growing(const Expansion& a, const Expansion& b);
Expansion exact_diff(const Expansion& a, const Expansion& b);
Expansion exact_product(const Expansion& a, const Expansion& b);
// The same value in as few terms as it takes (non-overlapping in, out).
Expansion exact_compress(const Expansion& a);
Expansion exact_scale(const Expansion& a, double b);
Expansion exact_of(double a);
Expansion exact_diff_of(double a, double b);  // a - b, exactly
int sign_of(const Expansion& a);
double approx(const Expansion& a);

// A double value with a bound on its distance from the exact value.
struct Bounded {
  double v = 0, e = 0;
};
constexpr double kUnit = 1.1102230246251565e-16;  // 2^-53
inline Bounded bounded(double v) { return {v, 0}; }
inline Bounded operator+(Bounded a, Bounded b) {
  const double v = a.v + b.v;
  return {v, a.e + b.e + kUnit * std::fabs(v) + 1e-300};
}
inline Bounded operator-(Bounded a, Bounded b) {
  const double v = a.v - b.v;
  return {v, a.e + b.e + kUnit * std::fabs(v) + 1e-300};
}
inline Bounded operator*(Bounded a, Bounded b) {
  const double v = a.v * b.v;
  return {v, std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e + kUnit * std::fabs(v) + 1e-300};
}
// +1, -1, or 0 when the bound cannot tell.
inline int certain_sign(Bounded a) {
  const double slack = a.e * (1 + 1e-9);
  if (a.v > slack) return 1;
  if (a.v < -slack) return -1;
  return 0;
}

// det[b - a, c - a, d - a]: positive when d lies on the side of the plane
// a, b, c that its normal (b - a) x (c - a) points to.
int orient3d(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
Bounded orient3d_bounded(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
Expansion orient3d_exact(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
// The same in the plane of coordinates i, j: positive counter-clockwise.
int orient2d(Vec3 a, Vec3 b, Vec3 c, int i, int j);
Bounded orient2d_bounded(Vec3 a, Vec3 b, Vec3 c, int i, int j);
Expansion orient2d_exact(Vec3 a, Vec3 b, Vec3 c, int i, int j);

// A point of the arrangement in homogeneous form (X, Y, Z) / W with W > 0.
// Explicit points are the input's own doubles.  An implicit point lies on
// the input segment a-b where a linear function f (a plane's orientation,
// or a line's in a coordinate plane) takes the values fa and fb of opposite
// signs: X = b fa - a fb, W = fa - fb.
struct HomPoint {
  bool implicit = false;
  Vec3 p{};                       // explicit coordinates; rounded for implicit points
  std::array<Bounded, 4> h{};     // X, Y, Z, W
  // The definition, to evaluate exactly on demand.
  Vec3 a{}, b{};
  int kind = 0;                   // 1: plane of q0 q1 q2; 2: line q0 q1 in coordinates i, j
  Vec3 q0{}, q1{}, q2{};
  int i = 0, j = 0;
  // X, Y, Z, W, computed on first need, under a lock: both operands' faces
  // are cut side by side and share their points.  Once made they stay.
  mutable std::vector<Expansion> exact;

  const std::vector<Expansion>& exact_coords() const;

 private:
  void fill_exact() const;

 public:
};

HomPoint explicit_point(Vec3 p);
// The point of a-b on the plane q0 q1 q2; a and b must lie strictly on
// opposite sides of it.
HomPoint plane_crossing(Vec3 a, Vec3 b, Vec3 q0, Vec3 q1, Vec3 q2);
// The point of a-b on the line q0-q1 of the coordinate plane i, j; a and b
// must lie strictly on opposite sides of it.
HomPoint line_crossing(Vec3 a, Vec3 b, Vec3 q0, Vec3 q1, int i, int j);

// Sign of coordinate k of p minus that of q.
int compare_coord(const HomPoint& p, const HomPoint& q, int k);
// Orientation of three points in the coordinate plane i, j.
int orient2d(const HomPoint& p, const HomPoint& q, const HomPoint& r, int i, int j);
// The same when double precision decides it, else 0 (for optional steps).
int orient2d_filtered(const HomPoint& p, const HomPoint& q, const HomPoint& r, int i, int j);
// Side of p against the plane of the explicit points a, b, c (as orient3d).
int orient3d(Vec3 a, Vec3 b, Vec3 c, const HomPoint& p);

}  // namespace quillan::boolean

#endif
