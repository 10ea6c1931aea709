// 4 x 4 transforms for row vectors.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "quillan/kern_alloc.h"
#include "quillan/xform.h"

namespace {

using Mat4 = std::array<double, 16>;

// Works on a copy, which is what lets the exported functions take the same array as input and
// output.
Mat4 load(const double* m) {
  Mat4 r;
  std::memcpy(r.data(), m, sizeof(double) * 16);
  return r;
}

void store(const Mat4& r, double* m) { std::memcpy(m, r.data(), sizeof(double) * 16); }

Mat4 identity() {
  Mat4 r{};
  // Index 5i is the diagonal: 0, 5, 10, 15.
  for (int i = 0; i < 4; ++i) r[5 * i] = 1.0;
  return r;
}

// Adds up row i of the result as the rows of b weighted by a[i][k]. The sum needs r to start at
// zero.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      const double aik = a[4 * i + k];
      for (int j = 0; j < 4; ++j) r[4 * i + j] += aik * b[4 * k + j];
    }
  return r;
}

Mat4 translation(double dx, double dy, double dz) {
  Mat4 r = identity();
  r[12] = dx;
  r[13] = dy;
  r[14] = dz;
  return r;
}

// Rotation about the unit axis u through the origin, in row-vector form:
// the transpose of the column-vector Rodrigues matrix.
Mat4 rotation(double ux, double uy, double uz, double radians) {
  // The axis must have unit length, or the result also scales. For the z axis and 90 degrees c = 0
  // and s = 1, so r[1] = 1 and r[4] = -1, and the point (1, 0, 0) goes to (0, 1, 0).
  const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
  Mat4 r = identity();
  r[0] = t * ux * ux + c;
  r[1] = t * ux * uy + s * uz;
  r[2] = t * ux * uz - s * uy;
  r[4] = t * ux * uy - s * uz;
  r[5] = t * uy * uy + c;
  r[6] = t * uy * uz + s * ux;
  r[8] = t * ux * uz + s * uy;
  r[9] = t * uy * uz - s * ux;
  r[10] = t * uz * uz + c;
  return r;
}

// Gauss-Jordan with partial pivoting; false when m is singular.
bool invert(const Mat4& m, Mat4& inv) {
  // Row operations turn a into the identity; the same operations applied to inv turn the identity
  // into the inverse. When this returns false inv may be half worked, so callers pass a scratch
  // matrix.
  Mat4 a = m;
  inv = identity();
  double scale = 0.0;
  for (double v : a) scale = std::fmax(scale, std::fabs(v));
  if (scale == 0.0) return false;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[4 * r + col]) > std::fabs(a[4 * pivot + col])) pivot = r;
    // The limit is relative to the largest entry of m, translation included: with a largest entry
    // of 1000, a pivot of 1e-9 or less counts as singular.
    if (std::fabs(a[4 * pivot + col]) <= 1e-12 * scale) return false;
    if (pivot != col)
      for (int j = 0; j < 4; ++j) {
        std::swap(a[4 * pivot + j], a[4 * col + j]);
        std::swap(inv[4 * pivot + j], inv[4 * col + j]);
      }
    // Kept apart because the loop overwrites the pivot with 1 when j reaches col, and the later
    // columns still need the old value.
    const double d = a[4 * col + col];
    for (int j = 0; j < 4; ++j) {
      a[4 * col + j] /= d;
      inv[4 * col + j] /= d;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // Copied for the same reason: the loop clears this entry while the factor is still in use.
      const double f = a[4 * r + col];
      if (f == 0.0) continue;
      for (int j = 0; j < 4; ++j) {
        a[4 * r + j] -= f * a[4 * col + j];
        inv[4 * r + j] -= f * inv[4 * col + j];
      }
    }
  }
  return true;
}

}  // namespace

extern "C" {

int32_t tg_getidmatrix3d(double* m) noexcept {
  if (!m) return 1;
  store(identity(), m);
  return 0;
}

int32_t tg_translatematrix3d(double dx, double dy, double dz, double* m) noexcept {
  if (!m) return 1;
  store(multiply(load(m), translation(dx, dy, dz)), m);
  return 0;
}

int32_t tg_rotationmatrix3d(int32_t axis, double deg, const line_3d* line, double* m) noexcept {
  if (!m) return 1;
  const double radians = deg * TG_DEG2RAD;
  Mat4 r;
  // Every refusal returns before the store below, so m keeps its value.
  switch (axis) {
    case TG_AXIS_X: r = rotation(1, 0, 0, radians); break;
    case TG_AXIS_Y: r = rotation(0, 1, 0, radians); break;
    case TG_AXIS_Z: r = rotation(0, 0, 1, radians); break;
    case TG_AXIS_LINE: {
      if (!line) return 1;
      const double dx = line->x2 - line->x1, dy = line->y2 - line->y1, dz = line->z2 - line->z1;
      const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Also guards the divisions by length that make the axis a unit vector.
      if (length <= 1e-7) return 1;
      // Moves the line's start to the origin, rotates, and moves back. For a line from (1,0,0) to
      // (1,0,1) and 90 degrees, (2,0,0) becomes (1,0,0), then (0,1,0), then (1,1,0).
      r = multiply(multiply(translation(-line->x1, -line->y1, -line->z1),
                            rotation(dx / length, dy / length, dz / length, radians)),
                   translation(line->x1, line->y1, line->z1));
      break;
    }
    default: return 1;
  }
  store(multiply(load(m), r), m);
  return 0;
}

int32_t tg_getinversematrix3d(const double* m, double* inv) noexcept {
  if (!m || !inv) return 1;
  // The inverse is built here first, so a singular m leaves inv untouched.
  Mat4 result;
  if (!invert(load(m), result)) return 1;
  store(result, inv);
  return 0;
}

int32_t tg_mat_mult(const double* a, const double* b, double* out) noexcept {
  if (!a || !b || !out) return 1;
  store(multiply(load(a), load(b)), out);
  return 0;
}

int32_t tg_mult_vector(const double* a, const double* v, double* out) noexcept {
  if (!a || !v || !out) return 1;
  // Summed in a local array because out may be v. The last row of a is weighted by v[3], so a
  // vector with v[3] = 0 is not translated.
  double r[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) r[j] += v[k] * a[4 * k + j];
  std::memcpy(out, r, sizeof r);
  return 0;
}

int32_t tg_transform_pnt_set(const double* m, list_hdr* in, list_hdr* out) noexcept {
  if (!m || !in || !out) return 1;
  const Mat4 t = load(m);
  // Remembers the old tail and current item for the rollback below. If out was empty, last is null
  // and the rollback empties it again.
  const list_hdr before = *out;
  // Walk exactly the items there are now: out may be in itself.
  list_item* item = in->first;
  for (int32_t left = in->count; item && left > 0; --left, item = item->next) {
    if (item->datatype != TG_DT_POLY_3D || !item->data) continue;
    const auto* p = static_cast<const poly_3d*>(item->data);
    poly_3d* q = tg_create_poly_3d();
    // A copy that could not be appended does not belong to the list, so it is freed here and not
    // by the loop that follows.
    if (!q || !ll_add_list_item(out, LL_LAST, q, TG_DT_POLY_3D)) {
      kern_free(q);
      // Take back this call's copies so out is as it was.
      while (out->last && out->last != before.last) kern_free(ll_delete_list_item(out, LL_LAST, LL_LAST));
      out->current = before.current;
      return -1;
    }
    q->seq = p->seq;
    // The fourth coordinate is taken as 1 and the last column of the matrix is not used, so there
    // is no perspective division.
    q->x = p->x * t[0] + p->y * t[4] + p->z * t[8] + t[12];
    q->y = p->x * t[1] + p->y * t[5] + p->z * t[9] + t[13];
    q->z = p->x * t[2] + p->y * t[6] + p->z * t[10] + t[14];
  }
  return 0;
}

}  // extern "C"
