/* TGCURV32: uniform cubic curves through or by control points.
 *
 * A definition makes a curve record (kern.h) that adopts the caller's list
 * of poly_3d control points (datatype 63) as its control list: the record
 * owns the list from then on and tg_purge_curve releases it, so the caller
 * must neither release nor reuse it.  tg_mk_ucurve3d then fills the record's
 * evaluated-point list, which tg_convert_curve_to_polyline turns into a
 * POLYLINE.
 *
 * Every segment is sampled at t = 0, step, 2 step, ... 1 (round(1 / step)
 * steps, both ends included); after the first segment each segment's first
 * point is left out, as it repeats the previous segment's last one.
 *   Bezier: cubic pieces sharing their end points (points 0-3, 3-6, ...); a
 *     tail of one or two points after the last full piece makes a linear or
 *     quadratic piece, so the curve always ends on the last point.
 *   B-spline: the uniform cubic B-spline, n - 3 segments; it does not reach
 *     its end points.
 *   Catmull-Rom: tension 0.5, the window i-1 .. i+2 interpolating points i
 *     and i + 1 (n - 3 windows); windows whose two middle points coincide
 *     draw nothing and are skipped, so repeating the end points (as the
 *     editor does) makes the curve run through every distinct point.
 */
#ifndef QUILLAN_CURVES_H
#define QUILLAN_CURVES_H

#include <quillan/kern.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kind a definition stores in the record's first private word. */
enum tg_curve_kind { TG_CURVE_NONE = 0, TG_CURVE_BEZIER = 1, TG_CURVE_BSPLINE = 2, TG_CURVE_CATROM = 3 };

/* The smallest count of control points a curve takes. */
#define TG_CURVE_MIN_POINTS 4
/* The most samples one segment takes (a step of at least 1 / this). */
#define TG_CURVE_MAX_STEPS 10000

/* A curve record adopting `control`; none (and the list stays the caller's)
 * when the list is missing, holds fewer than 4 items, holds an item that is
 * not a poly_3d, or memory runs out. */
QUILLAN_API curve* tg_def_ubezier_curve3d(list_hdr* control) QUILLAN_NOEXCEPT;
QUILLAN_API curve* tg_def_ubspl_curve3d(list_hdr* control) QUILLAN_NOEXCEPT;
QUILLAN_API curve* tg_def_ucatrom_curve3d(list_hdr* control) QUILLAN_NOEXCEPT;

/* Evaluates the curve into its evaluated-point list (replacing what it held):
 * poly_3d points numbered from 1, datatype 63.  The number of points made;
 * 0 for a record without a kind or control points, a step that is not in
 * (0, 1] or asks for more than TG_CURVE_MAX_STEPS samples per segment, and
 * when memory runs out (the list is then left empty). */
QUILLAN_API int32_t tg_mk_ucurve3d(curve* rec, double step) QUILLAN_NOEXCEPT;

/* The kind of a record made here, TG_CURVE_NONE for any other. */
QUILLAN_API int32_t tg_get_curve_kind(const curve* rec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
