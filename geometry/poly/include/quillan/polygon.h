/* ZAVODE32: polygon ordering and ear-clipping triangulation.
 *
 * A polygon is a list of points of one kind read from first to last and
 * closed implicitly; it is closed explicitly when its last point repeats its
 * first (x and y within 1e-7).  Only x and y are used.
 */
#ifndef QUILLAN_POLYGON_H
#define QUILLAN_POLYGON_H

#include "quillan/kern.h"

#ifdef __cplusplus
#include <array>
#include <span>
#include <vector>
extern "C" {
#endif

/* Orientation codes of tg_orderpolygonl; any other value leaves it alone. */
enum tg_poly_orientation { TG_POLY_KEEP = 0, TG_POLY_CLOCKWISE = 1, TG_POLY_CCW = 2 };

/* Normalises a poly_2d (or poly_3d) polygon in place: the lowest point
 * (smallest y, then smallest x, the later on a tie) comes first, the
 * orientation is set as asked, points are renumbered 0, 1, ... and an
 * explicit closing point is kept as the last, numbered with the point count.
 * Orientation 0 only rotates (numbers and closing point kept).  0; 40 for a
 * missing list; 1 for items of another kind (nothing changed). */
QUILLAN_API int32_t tg_orderpolygonl(int32_t orientation, list_hdr* list) QUILLAN_NOEXCEPT;
/* Makes the lowest point the current item: 0; 1 for a missing or empty list
 * or one holding no point. */
QUILLAN_API int32_t tg_find_smallest_xy(list_hdr* list) QUILLAN_NOEXCEPT;
/* For a polygon that starts at its lowest point: 1 counter-clockwise, 0
 * otherwise, -1 below 3 points. */
QUILLAN_API int32_t tg_get_poly2d_dir(const list_hdr* list) QUILLAN_NOEXCEPT;
/* Ear-clips a counter-clockwise simple polygon of pnt_2d, pnt_3d, poly_2d
 * or poly_3d points into triag_2d triangles (datatype 64) appended to out,
 * each counter-clockwise, always taking the ear with the shortest diagonal
 * below bound (squared length).  The polygon list is not changed.  Returns
 * the number of items in out; -40 for a missing list, -66 when no ear is
 * left, -80 on no memory (after -66 and -80 out is as it was). */
QUILLAN_API int32_t tg_decomposepolyl(const list_hdr* list, double bound,
                                      list_hdr* out) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}

namespace quillan::poly {

// Corners of one triangle as positions in the polygon handed in.
using Triangle = std::array<int32_t, 3>;

enum class Clip { done, no_ear };

// Position of the lowest point; 0 for an empty polygon.
QUILLAN_API size_t lowest_point(std::span<const pnt_2d> polygon) noexcept;
// True when a polygon that starts at its lowest point runs counter-clockwise.
QUILLAN_API bool counter_clockwise(std::span<const pnt_2d> polygon) noexcept;
// The positions of polygon in counter-clockwise order from its lowest point.
QUILLAN_API std::vector<int32_t> ccw_order(std::span<const pnt_2d> polygon);
// Ear clipping of a polygon without its closing point.  Appends the
// triangles (counter-clockwise) to out; no_ear leaves out as it was.
QUILLAN_API Clip ear_clip(std::span<const pnt_2d> polygon, double bound,
                          std::vector<Triangle>& out);

}  // namespace quillan::poly
#endif

#endif
