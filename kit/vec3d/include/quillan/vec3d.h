/* DA3Z32: 3-D vectors.  A vector_3d carries x, y, z and, once filled, its
 * direction (atan2(y, x), radians) and length. */
#ifndef QUILLAN_VEC3D_H
#define QUILLAN_VEC3D_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out.xyz := u x v (out may be u or v); 0, or 1 for a missing vector. */
QUILLAN_API int32_t tg_crossproduct(const vector_3d* u, const vector_3d* v,
                                    vector_3d* out) QUILLAN_NOEXCEPT;
/* Sets and returns v's direction atan2(y, x); 0 for a missing vector. */
QUILLAN_API double tg_vectordirection(vector_3d* v) QUILLAN_NOEXCEPT;
/* Sets and returns v's length; 0 for a missing vector. */
QUILLAN_API double tg_vectorlength(vector_3d* v) QUILLAN_NOEXCEPT;
/* Finds the poly_3d points numbered i1, i2, i3 in list order, as a, b, c, and
 * fills vec with (Pa - Pb) x (Pc - Pb), not normalised, with its length and
 * direction.  0; -1 (and a zero vector) when a number is not in the list;
 * 1 for a missing list or vector. */
QUILLAN_API int32_t tg_get_face_normal(int32_t i1, int32_t i2, int32_t i3, const list_hdr* vlist,
                                       vector_3d* vec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
