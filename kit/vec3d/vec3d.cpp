// Space vectors and face normals.
#include <cmath>

#include "quillan/vec3d.h"

extern "C" {

// All three components are computed before out is written, so out may be u or v. The length and
// direction of out are left as they were.
int32_t tg_crossproduct(const vector_3d* u, const vector_3d* v, vector_3d* out) noexcept {
  if (!u || !v || !out) return 1;
  const double x = u->y * v->z - u->z * v->y;
  const double y = u->z * v->x - u->x * v->z;
  const double z = u->x * v->y - u->y * v->x;
  out->x = x;
  out->y = y;
  out->z = z;
  return 0;
}

// The angle is in radians and taken in the xy plane alone: (0, 1, 5) gives pi/2.
double tg_vectordirection(vector_3d* v) noexcept {
  if (!v) return 0.0;
  return v->direction = std::atan2(v->y, v->x);
}

double tg_vectorlength(vector_3d* v) noexcept {
  if (!v) return 0.0;
  return v->length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

// Crosses the edges that run from the second point found to the first and third: (1,0,0), (0,0,0),
// (0,1,0) in list order give (0,0,1). The result is not scaled to unit length; collinear points
// give a zero vector and still return 0. On -1 vec is already zeroed.
int32_t tg_get_face_normal(int32_t i1, int32_t i2, int32_t i3, const list_hdr* vlist,
                           vector_3d* vec) noexcept {
  if (!vlist || !vec) return 1;
  *vec = vector_3d{};
  // The three points in the order the list holds them, whatever the argument order.
  const poly_3d* found[3] = {nullptr, nullptr, nullptr};
  // Each argument claims one item, so a number passed twice needs two items that carry it.
  bool taken[3] = {false, false, false};
  const int32_t wanted[3] = {i1, i2, i3};
  int n = 0;
  for (const list_item* it = vlist->first; it && n < 3; it = it->next) {
    if (it->datatype != TG_DT_POLY_3D || !it->data) continue;
    const auto* p = static_cast<const poly_3d*>(it->data);
    for (int k = 0; k < 3; ++k)
      if (!taken[k] && p->seq == wanted[k]) {
        taken[k] = true;
        found[n++] = p;
        break;
      }
  }
  if (n < 3) return -1;
  const vector_3d ab{0, 0, found[0]->x - found[1]->x, found[0]->y - found[1]->y,
                     found[0]->z - found[1]->z};
  const vector_3d cb{0, 0, found[2]->x - found[1]->x, found[2]->y - found[1]->y,
                     found[2]->z - found[1]->z};
  tg_crossproduct(&ab, &cb, vec);
  tg_vectorlength(vec);
  tg_vectordirection(vec);
  return 0;
}

}  // extern "C"
