/* ZADOR32: 3-D transforms on 4 x 4 matrices.
 *
 * A matrix is 16 doubles stored row by row, m[r][c] at index 4r + c.  Points
 * are row vectors (x, y, z, 1) multiplied from the left, so the translation
 * sits in the last row: x' = m00 x + m10 y + m20 z + m30.  The operations that
 * build a transform multiply it into m from the right (m := m . T), so a chain
 * of calls applies the first call's transform first.  Angles are degrees
 * (converted with TG_DEG2RAD).  Results: 0 done, 1 refused (m unchanged).
 */
#ifndef QUILLAN_XFORM_H
#define QUILLAN_XFORM_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

enum tg_axis { TG_AXIS_X = 0, TG_AXIS_Y = 1, TG_AXIS_Z = 2, TG_AXIS_LINE = 3 };

QUILLAN_API int32_t tg_getidmatrix3d(double* m) QUILLAN_NOEXCEPT;
/* m := m . translation by (dx, dy, dz). */
QUILLAN_API int32_t tg_translatematrix3d(double dx, double dy, double dz, double* m) QUILLAN_NOEXCEPT;
/* m := m . rotation by deg degrees, right-handed (counter-clockwise when seen
 * from the axis end looking back), about the x, y or z axis through the origin
 * (codes 0, 1, 2; line unused) or about the line from line's start to its end
 * (code 3).  Refused for another code, a missing line or a zero-length one. */
QUILLAN_API int32_t tg_rotationmatrix3d(int32_t axis, double deg, const line_3d* line,
                                        double* m) QUILLAN_NOEXCEPT;
/* inv := the inverse of m (inv may be m); refused when m is singular. */
QUILLAN_API int32_t tg_getinversematrix3d(const double* m, double* inv) QUILLAN_NOEXCEPT;
/* out := a . b (out may be a or b). */
QUILLAN_API int32_t tg_mat_mult(const double* a, const double* b, double* out) QUILLAN_NOEXCEPT;
/* out := v . a for the 4-vector v (out may be v). */
QUILLAN_API int32_t tg_mult_vector(const double* a, const double* v, double* out) QUILLAN_NOEXCEPT;
/* Appends to out a transformed copy of every poly_3d of in, with the same
 * sequence number and datatype 63; in is not moved.  0; 1 for a missing list
 * or matrix; -1 when memory ran out (out is left as it was). */
QUILLAN_API int32_t tg_transform_pnt_set(const double* m, list_hdr* in,
                                         list_hdr* out) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
