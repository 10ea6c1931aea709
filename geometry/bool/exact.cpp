// Exact predicates of the boolean engine: expansion arithmetic (sums and
// products of doubles kept without rounding) behind double-precision filters.
#include "exact.hpp"

#include <algorithm>
#include <mutex>

namespace quillan::boolean {

namespace {

// Splits a + b into the rounded sum x and the rounding error y, so x + y equals a + b exactly,
// whichever argument is larger. With a = 1 and b = 2^-60, x is 1 and y is 2^-60. The order of
// operations is essential: algebraically y is zero, so a compiler allowed to reassociate floating
// point would discard the error.
inline void two_sum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

// The fused multiply-add rounds only once, so it returns what the rounding of a * b left out. A
// plain a * b - x would round the product first and lose that remainder.
inline void two_prod(double a, double b, double& x, double& y) {
  x = a * b;
  y = std::fma(a, b, -x);
}

// e + b, keeping the terms non-overlapping and dropping zeros.
Expansion grow(const Expansion& e, double b) {
  Expansion h;
  h.reserve(e.size() + 1);
  double q = b;
  for (double ei : e) {
    double s, err;
    two_sum(q, ei, s, err);
    if (err != 0) h.push_back(err);
    q = s;
  }
  // A total that cancels completely still leaves one zero term, so the result is not empty.
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

}  // namespace

Expansion exact_of(double a) { return Expansion{a}; }

// The rounded difference comes last because terms run from small to large. For a = 1 and b = 2^-60
// the result is {-2^-60, 1}; a difference that does not round takes a single term.
Expansion exact_diff_of(double a, double b) {
  double x, y;
  two_sum(a, -b, x, y);
  if (y == 0) return Expansion{x};
  return Expansion{y, x};
}

// e + f by merging the terms by magnitude and summing them in that order;
// keeps the terms strongly non-overlapping (round to even), drops zeros.
Expansion exact_sum(const Expansion& e, const Expansion& f) {
  if (e.empty()) return f;
  if (f.empty()) return e;
  Expansion h;
  h.reserve(e.size() + f.size());
  size_t ei = 0, fi = 0;
  const size_t en = e.size(), fn = f.size();
  // The next term: the smaller in magnitude of the two fronts.
  auto take = [&]() {
    // Compares magnitudes without calling fabs: f > e and f > -e agree when |f| is larger,
    // whatever the signs, and then e goes first. With e = -2 and f = 3 both tests are true, so e
    // is taken.
    if (fi >= fn || (ei < en && (f[fi] > e[ei]) == (f[fi] > -e[ei]))) return e[ei++];
    return f[fi++];
  };
  double q = take();
  if (ei + fi < en + fn) {
    const double next = take();
    // Fast two-sum: |next| >= |q|.
    const double s = next + q;
    const double err = q - (s - next);
    q = s;
    if (err != 0) h.push_back(err);
  }
  while (ei + fi < en + fn) {
    const double next = take();
    double s, err;
    // From here on the running sum q can be larger than the next term, so the short form used for
    // the first pair no longer applies and the full two_sum is needed.
    two_sum(q, next, s, err);
    q = s;
    if (err != 0) h.push_back(err);
  }
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

// The downward pass stores a rounded sum only when something is left over, filling h from the
// back; the upward pass adds those sums again and emits the leftovers in increasing order. For {1,
// 2, 4} the downward pass reaches 7 with no error, h stays unused and the result is {7}.
Expansion exact_compress(const Expansion& e) {
  const size_t n = e.size();
  if (n < 2) return e;
  std::vector<double> h(n);
  // Down from the largest term, then up again: the same sum in few terms.
  size_t bottom = n - 1;
  double q = e[n - 1];
  for (size_t i = n - 1; i-- > 0;) {
    const double now = e[i];
    const double s = q + now;
    const double err = now - (s - q);
    if (err != 0) {
      h[bottom--] = s;
      q = err;
    } else {
      q = s;
    }
  }
  Expansion out;
  for (size_t i = bottom + 1; i < n; ++i) {
    const double now = h[i];
    const double s = now + q;
    const double err = q - (s - now);
    if (err != 0) out.push_back(err);
    q = s;
  }
  out.push_back(q);
  return out;
}

Expansion exact_sum_by_growing(const Expansion& a, const Expansion& b) {
  Expansion r = a;
  for (double bi : b)
    if (bi != 0) r = grow(r, bi);
  return r;
}

Expansion exact_diff(const Expansion& a, const Expansion& b) {
  Expansion nb = b;
  for (double& x : nb) x = -x;
  return exact_sum(a, nb);
}

// Each term times b gives a high and a low part; the low part joins the running sum before the
// high part, which keeps the output in increasing order. The result has at most twice as many
// terms as e, and a zero factor or empty input gives {0}.
Expansion exact_scale(const Expansion& e, double b) {
  Expansion h;
  if (e.empty() || b == 0) return Expansion{0.0};
  h.reserve(2 * e.size());
  double q, err;
  two_prod(e[0], b, q, err);
  if (err != 0) h.push_back(err);
  for (size_t i = 1; i < e.size(); ++i) {
    double t1, t0;
    two_prod(e[i], b, t1, t0);
    double s, e1;
    two_sum(q, t0, s, e1);
    if (e1 != 0) h.push_back(e1);
    double s2, e2;
    two_sum(t1, s, s2, e2);
    if (e2 != 0) h.push_back(e2);
    q = s2;
  }
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

// Distributes a over the terms of b and adds up the scaled copies. Two differences of two terms
// each give at most 2 * 4 = 8 terms, which pass as they are; longer results are compressed so that
// nested products do not keep multiplying their length.
Expansion exact_product(const Expansion& a, const Expansion& b) {
  Expansion r{0.0};
  for (double bi : b)
    if (bi != 0) r = exact_sum(r, exact_scale(a, bi));
  return r.size() > 8 ? exact_compress(r) : r;
}

// Because the terms do not overlap, the largest non-zero one outweighs all the smaller ones
// together: {-2^-60, 1} is positive. An empty or all-zero expansion gives 0.
int sign_of(const Expansion& a) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != 0) return a[i] > 0 ? 1 : -1;
  return 0;
}

// Adds from the smallest term up. The result is rounded, so signs must come from sign_of instead.
double approx(const Expansion& a) {
  double s = 0;
  for (double x : a) s += x;
  return s;
}

// ---- Explicit points -------------------------------------------------------

Bounded orient3d_bounded(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
  const double m1 = vy * wz, m2 = vz * wy, m3 = vx * wz, m4 = vz * wx, m5 = vx * wy, m6 = vy * wx;
  const double det = ux * (m1 - m2) - uy * (m3 - m4) + uz * (m5 - m6);
  // The same determinant with every product taken by magnitude. The error bound has to scale with
  // this rather than with det, which cancellation can make tiny while the rounding errors stay
  // large.
  const double perm = std::fabs(ux) * (std::fabs(m1) + std::fabs(m2)) +
                      std::fabs(uy) * (std::fabs(m3) + std::fabs(m4)) +
                      std::fabs(uz) * (std::fabs(m5) + std::fabs(m6));
  return {det, 1e-15 * perm + 1e-300};
}

Expansion orient3d_exact(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const Expansion ux = exact_diff_of(b.x, a.x), uy = exact_diff_of(b.y, a.y), uz = exact_diff_of(b.z, a.z);
  const Expansion vx = exact_diff_of(c.x, a.x), vy = exact_diff_of(c.y, a.y), vz = exact_diff_of(c.z, a.z);
  const Expansion wx = exact_diff_of(d.x, a.x), wy = exact_diff_of(d.y, a.y), wz = exact_diff_of(d.z, a.z);
  const Expansion t1 = exact_product(ux, exact_diff(exact_product(vy, wz), exact_product(vz, wy)));
  const Expansion t2 = exact_product(uy, exact_diff(exact_product(vx, wz), exact_product(vz, wx)));
  const Expansion t3 = exact_product(uz, exact_diff(exact_product(vx, wy), exact_product(vy, wx)));
  return exact_sum(exact_diff(t1, t2), t3);
}

namespace {

// The determinant in plain doubles when no step rounds (grid coordinates,
// axis-parallel faces): true and its value, else false.
struct Plain {
  // Cleared by the first step that rounds and not set again, so one check at the end covers the
  // whole chain. Once it is false the computed value must not be used; each evaluation needs a
  // fresh Plain.
  bool ok = true;
  double sub(double x, double y) {
    double s, e;
    two_sum(x, -y, s, e);
    ok = ok && e == 0;
    return s;
  }
  double mul(double x, double y) {
    double p, e;
    two_prod(x, y, p, e);
    ok = ok && e == 0;
    return p;
  }
  double add(double x, double y) {
    double s, e;
    two_sum(x, y, s, e);
    ok = ok && e == 0;
    return s;
  }
};

}  // namespace

// Three stages of rising cost: the filter, plain doubles checked for rounding, then expansions.
// The filter cannot confirm an exact zero, so coplanar points reach the second stage. For (0,0,0),
// (1,0,0), (0,1,0), (1,1,0) no step there rounds, det is 0, and the expansions are skipped.
int orient3d(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const int s = certain_sign(orient3d_bounded(a, b, c, d));
  if (s != 0) return s;
  Plain p;
  const double ux = p.sub(b.x, a.x), uy = p.sub(b.y, a.y), uz = p.sub(b.z, a.z);
  const double vx = p.sub(c.x, a.x), vy = p.sub(c.y, a.y), vz = p.sub(c.z, a.z);
  const double wx = p.sub(d.x, a.x), wy = p.sub(d.y, a.y), wz = p.sub(d.z, a.z);
  const double m1 = p.sub(p.mul(vy, wz), p.mul(vz, wy));
  const double m2 = p.sub(p.mul(vx, wz), p.mul(vz, wx));
  const double m3 = p.sub(p.mul(vx, wy), p.mul(vy, wx));
  const double det = p.add(p.sub(p.mul(ux, m1), p.mul(uy, m2)), p.mul(uz, m3));
  if (p.ok) return det > 0 ? 1 : (det < 0 ? -1 : 0);
  return sign_of(orient3d_exact(a, b, c, d));
}

// For a = (0,0), b = (2,0), c = (0,3) in coordinates 0 and 1, l is 6 and r is 0, so the value 6
// far exceeds its bound and the turn is certainly counter-clockwise.
Bounded orient2d_bounded(Vec3 a, Vec3 b, Vec3 c, int i, int j) {
  const double l = (b[i] - a[i]) * (c[j] - a[j]);
  const double r = (b[j] - a[j]) * (c[i] - a[i]);
  return {l - r, 5e-16 * (std::fabs(l) + std::fabs(r)) + 1e-300};
}

Expansion orient2d_exact(Vec3 a, Vec3 b, Vec3 c, int i, int j) {
  const Expansion l = exact_product(exact_diff_of(b[i], a[i]), exact_diff_of(c[j], a[j]));
  const Expansion r = exact_product(exact_diff_of(b[j], a[j]), exact_diff_of(c[i], a[i]));
  return exact_diff(l, r);
}

int orient2d(Vec3 a, Vec3 b, Vec3 c, int i, int j) {
  const int s = certain_sign(orient2d_bounded(a, b, c, i, j));
  if (s != 0) return s;
  Plain p;
  const double det = p.sub(p.mul(p.sub(b[i], a[i]), p.sub(c[j], a[j])), p.mul(p.sub(b[j], a[j]), p.sub(c[i], a[i])));
  if (p.ok) return det > 0 ? 1 : (det < 0 ? -1 : 0);
  return sign_of(orient2d_exact(a, b, c, i, j));
}

// ---- Homogeneous points ------------------------------------------------------

HomPoint explicit_point(Vec3 p) {
  HomPoint h;
  h.p = p;
  // With W = 1 and no error, explicit points can go through the same homogeneous formulas as
  // implicit ones.
  h.h = {bounded(p.x), bounded(p.y), bounded(p.z), bounded(1.0)};
  return h;
}

namespace {

// The point (b fa - a fb) / (fa - fb), rounded, held between a and b.
Vec3 rounded_crossing(Vec3 a, Vec3 b, double fa, double fb) {
  const double t = fa / (fa - fb);
  // Measures from the nearer end, so the rounded step is at most half the segment. With a.x = 0,
  // b.x = 10, fa = 3, fb = -1, t is 0.75 and x is 10 + 0.25 * (0 - 10) = 7.5. Scaling fa and fb by
  // the same factor, even a negative one, leaves the point unchanged.
  Vec3 p = t <= 0.5 ? a + t * (b - a) : b + (fb / (fb - fa)) * (a - b);
  auto hold = [](double v, double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    return std::min(std::max(v, lo), hi);
  };
  // Rounding could put a coordinate slightly outside the segment's range; clamping each one keeps
  // the point within the box of a and b.
  return {hold(p.x, a.x, b.x), hold(p.y, a.y, b.y), hold(p.z, a.z, b.z)};
}

// sign_a must be the exact sign of fa, since the filtered value can carry the wrong sign when it
// is close to zero.
HomPoint crossing(Vec3 a, Vec3 b, Bounded fa, Bounded fb, int sign_a) {
  HomPoint h;
  h.implicit = true;
  h.a = a;
  h.b = b;
  // W > 0: fa and fb have opposite signs, so W has the sign of fa.
  if (sign_a < 0) {
    fa.v = -fa.v;
    fb.v = -fb.v;
  }
  // With a.x = 0, b.x = 10, fa = -1, fb = 3, the flip gives 1 and -3, so X = 10, W = 4 and x =
  // 2.5.
  for (int k = 0; k < 3; ++k) h.h[k] = bounded(b[k]) * fa - bounded(a[k]) * fb;
  h.h[3] = fa - fb;
  return h;
}

void finish_rounding(HomPoint& h, Bounded fa, Bounded fb) {
  // The filtered values are used only if both are known to a small relative error. When an
  // endpoint nearly touches the plane or line, its value may be mostly error and the ratio
  // meaningless, so the point is then rounded from its exact coordinates.
  const bool sharp = fa.e <= 1e-13 * std::fabs(fa.v) && fb.e <= 1e-13 * std::fabs(fb.v);
  if (sharp) {
    h.p = rounded_crossing(h.a, h.b, fa.v, fb.v);
    return;
  }
  const std::vector<Expansion>& x = h.exact_coords();
  const double w = approx(x[3]);
  Vec3 p{approx(x[0]) / w, approx(x[1]) / w, approx(x[2]) / w};
  auto hold = [](double v, double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    return std::min(std::max(v, lo), hi);
  };
  h.p = {hold(p.x, h.a.x, h.b.x), hold(p.y, h.a.y, h.b.y), hold(p.z, h.a.z, h.b.z)};
}

}  // namespace

HomPoint plane_crossing(Vec3 a, Vec3 b, Vec3 q0, Vec3 q1, Vec3 q2) {
  const Bounded fa = orient3d_bounded(q0, q1, q2, a), fb = orient3d_bounded(q0, q1, q2, b);
  HomPoint h = crossing(a, b, fa, fb, orient3d(q0, q1, q2, a));
  // The kind and the defining points must be set before finish_rounding, which may evaluate the
  // exact coordinates from them.
  h.kind = 1;
  h.q0 = q0;
  h.q1 = q1;
  h.q2 = q2;
  finish_rounding(h, fa, fb);
  return h;
}

HomPoint line_crossing(Vec3 a, Vec3 b, Vec3 q0, Vec3 q1, int i, int j) {
  const Bounded fa = orient2d_bounded(q0, q1, a, i, j), fb = orient2d_bounded(q0, q1, b, i, j);
  HomPoint h = crossing(a, b, fa, fb, orient2d(q0, q1, a, i, j));
  h.kind = 2;
  h.q0 = q0;
  h.q1 = q1;
  // The coordinate pair also has to be in place before finish_rounding, because the exact
  // evaluation of a line crossing reads it.
  h.i = i;
  h.j = j;
  finish_rounding(h, fa, fb);
  return h;
}

const std::vector<Expansion>& HomPoint::exact_coords() const {
  // One lock serves all points. The emptiness test is made while holding it, so a second thread
  // waits until all four coordinates are filled. Callers read through the returned reference after
  // the lock is released, which relies on the filled vector not being changed again.
  static std::mutex lock;
  const std::lock_guard<std::mutex> held(lock);
  if (exact.empty()) fill_exact();
  return exact;
}

void HomPoint::fill_exact() const {
  if (!implicit) {
    exact = {exact_of(p.x), exact_of(p.y), exact_of(p.z), exact_of(1.0)};
    return;
  }
  Expansion fa, fb;
  if (kind == 1) {
    fa = orient3d_exact(q0, q1, q2, a);
    fb = orient3d_exact(q0, q1, q2, b);
  } else {
    fa = orient2d_exact(q0, q1, a, i, j);
    fb = orient2d_exact(q0, q1, b, i, j);
  }
  // Makes W positive, as crossing does for the bounded form. Both forms must agree on this,
  // because the predicates compare signs without looking at the sign of W.
  if (sign_of(fa) < 0) {
    for (double& x : fa) x = -x;
    for (double& x : fb) x = -x;
  }
  fa = exact_compress(fa);
  fb = exact_compress(fb);
  exact.resize(4);
  for (int k = 0; k < 3; ++k) exact[k] = exact_compress(exact_diff(exact_scale(fa, b[k]), exact_scale(fb, a[k])));
  exact[3] = exact_compress(exact_diff(fa, fb));
}

// Cross-multiplies instead of dividing; both W are positive, so the order is kept. For X = 10, W =
// 4 against an explicit 3, 10 * 1 - 3 * 4 = -2 gives -1, as 2.5 < 3.
int compare_coord(const HomPoint& p, const HomPoint& q, int k) {
  if (!p.implicit && !q.implicit) return p.p[k] < q.p[k] ? -1 : (p.p[k] > q.p[k] ? 1 : 0);
  const int s = certain_sign(p.h[k] * q.h[3] - q.h[k] * p.h[3]);
  if (s != 0) return s;
  const auto& x = p.exact_coords();
  const auto& y = q.exact_coords();
  return sign_of(exact_diff(exact_product(x[k], y[3]), exact_product(y[k], x[3])));
}

int orient2d_filtered(const HomPoint& p, const HomPoint& q, const HomPoint& r, int i, int j) {
  if (!p.implicit && !q.implicit && !r.implicit) return certain_sign(orient2d_bounded(p.p, q.p, r.p, i, j));
  return certain_sign(p.h[i] * (q.h[j] * r.h[3] - q.h[3] * r.h[j]) - p.h[j] * (q.h[i] * r.h[3] - q.h[3] * r.h[i]) +
                      p.h[3] * (q.h[i] * r.h[j] - q.h[j] * r.h[i]));
}

// The 3 x 3 determinant of the rows (coordinate i, coordinate j, W). It equals the ordinary
// orientation times the product of the three positive W, so its sign is the same. The rounded p of
// an implicit point is not used, since rounding may have moved it across the line.
int orient2d(const HomPoint& p, const HomPoint& q, const HomPoint& r, int i, int j) {
  if (!p.implicit && !q.implicit && !r.implicit) return orient2d(p.p, q.p, r.p, i, j);
  const Bounded d = p.h[i] * (q.h[j] * r.h[3] - q.h[3] * r.h[j]) -
                    p.h[j] * (q.h[i] * r.h[3] - q.h[3] * r.h[i]) +
                    p.h[3] * (q.h[i] * r.h[j] - q.h[j] * r.h[i]);
  const int s = certain_sign(d);
  if (s != 0) return s;
  const auto& x = p.exact_coords();
  const auto& y = q.exact_coords();
  const auto& z = r.exact_coords();
  auto m = [](const Expansion& a, const Expansion& b, const Expansion& c, const Expansion& d) {
    return exact_diff(exact_product(a, b), exact_product(c, d));
  };
  const Expansion t1 = exact_product(x[i], m(y[j], z[3], y[3], z[j]));
  const Expansion t2 = exact_product(x[j], m(y[i], z[3], y[3], z[i]));
  const Expansion t3 = exact_product(x[3], m(y[i], z[j], y[j], z[i]));
  return sign_of(exact_sum(exact_diff(t1, t2), t3));
}

int orient3d(Vec3 a, Vec3 b, Vec3 c, const HomPoint& p) {
  if (!p.implicit) return orient3d(a, b, c, p.p);
  Bounded u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = bounded(b[k]) - bounded(a[k]);
    v[k] = bounded(c[k]) - bounded(a[k]);
    // This is W times (p - a). Scaling one row of the determinant by a positive W leaves its sign
    // alone, so no division is needed.
    w[k] = p.h[k] - bounded(a[k]) * p.h[3];
  }
  const Bounded d = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                    u[2] * (v[0] * w[1] - v[1] * w[0]);
  const int s = certain_sign(d);
  if (s != 0) return s;
  const auto& x = p.exact_coords();
  Expansion eu[3], ev[3], ew[3];
  for (int k = 0; k < 3; ++k) {
    eu[k] = exact_diff_of(b[k], a[k]);
    ev[k] = exact_diff_of(c[k], a[k]);
    // Must mirror the bounded w above term for term, so that both stages judge the same
    // determinant.
    ew[k] = exact_diff(x[k], exact_scale(x[3], a[k]));
  }
  auto m = [](const Expansion& a, const Expansion& b, const Expansion& c, const Expansion& d) {
    return exact_diff(exact_product(a, b), exact_product(c, d));
  };
  const Expansion t1 = exact_product(eu[0], m(ev[1], ew[2], ev[2], ew[1]));
  const Expansion t2 = exact_product(eu[1], m(ev[0], ew[2], ev[2], ew[0]));
  const Expansion t3 = exact_product(eu[2], m(ev[0], ew[1], ev[1], ew[0]));
  return sign_of(exact_sum(exact_diff(t1, t2), t3));
}

}  // namespace quillan::boolean
