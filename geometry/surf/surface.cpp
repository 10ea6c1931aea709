// Bicubic patches: G = M W M^T per coordinate, then P(s) G P(t)^T per point.
#include "quillan/surface.h"

#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "quillan/kern_alloc.h"
#include "quillan/list_mark.hpp"
#include "quillan/xform.h"

namespace {

using Mat = std::array<double, 16>;

constexpr Mat kBezier = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
// Without their factors 1/6 and 1/2, applied once per point as 1/36 and 1/4.
constexpr Mat kBspline = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0};
constexpr Mat kCatrom = {-1, 3, -3, 1, 2, -5, 4, -1, -1, 0, 1, 0, 0, 2, 0, 0};

constexpr double kParamEnd = 1.0000002;
constexpr double kMinStep = 0.001;

Mat transpose(const Mat& m) {
  Mat t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[4 * c + r] = m[4 * r + c];
  return t;
}

// M W M^T for one coordinate's 4 x 4 control values.
Mat basis_product(const Mat& m, const Mat& w) {
  Mat mw, g;
  tg_mat_mult(m.data(), w.data(), mw.data());
  const Mat mt = transpose(m);
  tg_mat_mult(mw.data(), mt.data(), g.data());
  return g;
}

std::array<double, 4> power(double w) { return {w * w * w, w * w, w, 1.0}; }

// P(s) G P(t)^T.
double evaluate(const Mat& g, const std::array<double, 4>& ps, const std::array<double, 4>& pt) {
  double row[4];
  tg_mult_vector(g.data(), ps.data(), row);
  return row[0] * pt[0] + row[1] * pt[1] + row[2] * pt[2] + row[3] * pt[3];
}

bool step_ok(double step) { return std::isfinite(step) && step >= kMinStep; }

// The values a parameter takes: 0, step, 2 step, ... while at most 1.0000002,
// accumulated as the loops of the editor's time did.
std::vector<double> parameter_values(double step) {
  std::vector<double> values;
  for (double t = 0.0; t <= kParamEnd; t += step) values.push_back(t);
  return values;
}

// Appends points to a caller's list and takes them all back on failure.
class PointSink {
 public:
  explicit PointSink(list_hdr* out) : out_(out), mark_(out) {}
  bool add(int32_t seq, double x, double y, double z) {
    poly_3d* p = tg_create_poly_3d();
    if (p && ll_add_list_item(out_, LL_LAST, p, TG_DT_POLY_3D)) {
      *p = {seq, x, y, z};
      return true;
    }
    kern_free(p);
    mark_.rollback();
    return false;
  }

 private:
  list_hdr* out_;
  quillan::ListMark mark_;
};

Mat load16(const double* v) {
  Mat m;
  for (int i = 0; i < 16; ++i) m[i] = v[i];
  return m;
}

// The Bezier and B-spline patches: b outer, a inner, numbered in order.
int32_t patch(const Mat& basis, double scale, const double* x, const double* y, const double* z,
              double step_a, double step_b, list_hdr* out) {
  if (!x || !y || !z || !out || !step_ok(step_a) || !step_ok(step_b)) return TG_SURF_BAD_ARGUMENT;
  try {
    const Mat gx = basis_product(basis, load16(x));
    const Mat gy = basis_product(basis, load16(y));
    const Mat gz = basis_product(basis, load16(z));
    const std::vector<double> as = parameter_values(step_a), bs = parameter_values(step_b);
    PointSink sink(out);
    int32_t seq = 0;
    for (double b : bs) {
      std::array<double, 4> pb = power(b);
      for (double& v : pb) v *= scale;
      for (double a : as) {
        const std::array<double, 4> pa = power(a);
        if (!sink.add(seq++, evaluate(gx, pa, pb), evaluate(gy, pa, pb), evaluate(gz, pa, pb)))
          return TG_SURF_NO_MEMORY;
      }
    }
  } catch (const std::bad_alloc&) {
    return TG_SURF_NO_MEMORY;
  }
  return TG_SURF_OK;
}

bool control_point(const list_item* it, pnt_3d& p) {
  if (!it->data) return false;
  switch (it->datatype) {
    case TG_DT_PNT_3D: p = *static_cast<const pnt_3d*>(it->data); return true;
    case TG_DT_POLY_3D:
    case TG_DT_BEZIER_SURF:
    case TG_DT_BSPLINE_SURF:
    case TG_DT_CATROM_SURF: {
      const auto* q = static_cast<const poly_3d*>(it->data);
      p = {q->x, q->y, q->z};
      return true;
    }
    default: return false;
  }
}

}  // namespace

extern "C" {

int32_t tg_bezsurfpatch(const double* x, const double* y, const double* z, list_hdr* out,
                        double step_a, double step_b) noexcept {
  return patch(kBezier, 1.0, x, y, z, step_a, step_b, out);
}

int32_t tg_bsplinesurfpatch(const double* x, const double* y, const double* z, double step_a,
                            double step_b, list_hdr* out) noexcept {
  return patch(kBspline, 1.0 / 36.0, x, y, z, step_a, step_b, out);
}

int32_t tg_catromsurface(const list_hdr* ctrl, list_hdr* out, int32_t rows, int32_t cols,
                         double step_u, double step_v) noexcept {
  // The padding below is laid out for a 4 x 4 grid repeated out to 8 x 8.
  constexpr int32_t kGrid = 8;
  if (!ctrl || !out || rows != kGrid || cols != kGrid || !step_ok(step_u) || !step_ok(step_v))
    return TG_SURF_BAD_ARGUMENT;
  std::array<pnt_3d, 16> a;
  size_t n = 0;
  for (const list_item* it = ctrl->first; it && n < a.size(); it = it->next)
    if (!control_point(it, a[n])) return TG_SURF_BAD_ARGUMENT;
    else ++n;
  if (n < a.size()) return TG_SURF_BAD_ARGUMENT;

  // Boundary rows and columns tripled: the editor's 26 x 26 grid relies on it.
  constexpr int kMap[kGrid] = {0, 0, 0, 1, 2, 3, 3, 3};
  const auto q = [&](int r, int c) -> const pnt_3d& { return a[4 * kMap[r] + kMap[c]]; };
  try {
    const std::vector<double> us = parameter_values(step_u), vs = parameter_values(step_v);
    const int32_t ku = static_cast<int32_t>(us.size()) - 1, kv = static_cast<int32_t>(vs.size()) - 1;
    const int32_t row_length = ku * (cols - 3) + 1;
    PointSink sink(out);
    for (int p = 0; p <= rows - 4; ++p)
      for (int qc = 0; qc <= cols - 4; ++qc) {
        Mat wx, wy, wz;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) {
            const pnt_3d& c = q(p + i, qc + j);
            wx[4 * i + j] = c.x;
            wy[4 * i + j] = c.y;
            wz[4 * i + j] = c.z;
          }
        const Mat hx = basis_product(kCatrom, wx), hy = basis_product(kCatrom, wy),
                  hz = basis_product(kCatrom, wz);
        // A patch leaves out the first column and row its neighbours made.
        for (size_t ui = qc == 0 ? 0 : 1; ui < us.size(); ++ui) {
          std::array<double, 4> pu = power(us[ui]);
          for (double& v : pu) v *= 0.25;
          for (size_t vi = p == 0 ? 0 : 1; vi < vs.size(); ++vi) {
            const std::array<double, 4> pv = power(vs[vi]);
            const int32_t row = p * kv + static_cast<int32_t>(vi);
            const int32_t col = qc * ku + static_cast<int32_t>(ui);
            if (!sink.add(row * row_length + col, evaluate(hx, pv, pu), evaluate(hy, pv, pu),
                          evaluate(hz, pv, pu)))
              return TG_SURF_NO_MEMORY;
          }
        }
      }
  } catch (const std::bad_alloc&) {
    tg_memerr("catromsurface");
    return TG_SURF_NO_MEMORY;
  }
  return TG_SURF_OK;
}

}  // extern "C"
