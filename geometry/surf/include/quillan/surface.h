/* RERADA32: bicubic surface patches evaluated into point grids.
 *
 * The control grid of the Bezier and B-spline patches is three arrays of 16
 * doubles, element (i, j) at 4i + j.  A parameter runs from 0 while it is at
 * most 1.0000002, adding its step (0.05 gives 21 values).  Points are poly_3d
 * records (datatype 63) appended to the caller's list; on any failure the
 * points of that call are taken back.  Steps must be finite and at least
 * 0.001.
 */
#ifndef QUILLAN_SURFACE_H
#define QUILLAN_SURFACE_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results: 0 done; 1 bad argument (missing array or list, step out of
 * range, grid size other than 8 x 8, fewer than 16 control points); 2 no
 * memory. */
enum tg_surface_result { TG_SURF_OK = 0, TG_SURF_BAD_ARGUMENT = 1, TG_SURF_NO_MEMORY = 2 };

/* Bezier patch: b outer, a inner; the row index goes with a.  Points are
 * numbered 0, 1, ... in list order. */
QUILLAN_API int32_t tg_bezsurfpatch(const double* x, const double* y, const double* z,
                                    list_hdr* out, double step_a, double step_b) QUILLAN_NOEXCEPT;
/* Uniform cubic B-spline patch, in the same order and numbering. */
QUILLAN_API int32_t tg_bsplinesurfpatch(const double* x, const double* y, const double* z,
                                        double step_a, double step_b,
                                        list_hdr* out) QUILLAN_NOEXCEPT;
/* Catmull-Rom surface through the 4 x 4 grid of the first 16 points of ctrl
 * (poly_3d or pnt_3d), padded to rows x cols = 8 x 8 by repeating its
 * boundary.  Points come patch by patch, u outer and v inner, each numbered
 * with its place (global row x row length + global column) in the full grid
 * (26 x 26 for steps 0.2). */
QUILLAN_API int32_t tg_catromsurface(const list_hdr* ctrl, list_hdr* out, int32_t rows,
                                     int32_t cols, double step_u,
                                     double step_v) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
