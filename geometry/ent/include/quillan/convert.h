/* DIROR32: conversions of kernel records and point lists into POLYLINE
 * geometry records.
 *
 * Each converter returns a new polyline_ent whose vertex list holds one
 * VERTEX entity (datatype 14) per point and, for a polyface mesh, one per
 * face.  The caller wraps it in a POLYLINE entity (type 13); until then it is
 * released with tg_purge_polyline_ent.  Every VERTEX entity takes the store's
 * current colour, layer and line type ($CECOLOR, $CLAYER, $CELTYPE), handle 0,
 * and is in no entity list.
 *
 * Polyface form (solids): polyline flags 64, vertices-follow 1; first the
 * mesh vertices (flags 192, numbered from 1 in list order), then the faces
 * (flags 128, location 0, four vertex numbers counted from 1, negative when
 * the edge starting at that corner is invisible, 0 as the fourth number of a
 * triangle).  A polyface entity made from a kit solid keeps the solid in its
 * extended data (datatype 6): convert.hpp builds such an entity.
 * Polygon mesh (surface grids): flags 16 with the M and N counts, vertices
 * flags 64.  Polyline (curves, point lists): flags 0, vertices flags 32 for
 * 3-D points and 0 for 2-D points (z 0).
 *
 * A converter gives none for a missing store, missing or empty input, input
 * it cannot convert exactly (a point item that is no point, a face with other
 * than 3 or 4 corners or a corner outside the vertex list, grid counts that
 * do not match the points) and when memory runs out: then nothing it made is
 * left behind and the memory-error box of the failing creator has been shown.
 */
#ifndef QUILLAN_CONVERT_H
#define QUILLAN_CONVERT_H

#include <quillan/ent.h>
#include <quillan/solid.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends one VERTEX entity with the given flags, made from the point list's
 * current item (50, 51, 62 or 63; z 0 for 2-D points); the list's current
 * pointer does not move.  Sets vertices-follow.  1 done; 0 for a missing or
 * empty list, another datatype or an item without a record, and when memory
 * runs out: then every VERTEX entity the polyline held is released (its
 * list stays, empty). */
QUILLAN_API int32_t tg_add_pnts_polyline(data_area* area, list_hdr* list, polyline_ent* pl,
                                         int32_t flags) QUILLAN_NOEXCEPT;
/* Polyface form of a kit solid: vertex n is the n-th point of its vertex
 * list; a face's number k is index[k] + 1, negated when edge[k] is 1. */
QUILLAN_API polyline_ent* tg_convert_solid_to_polyline(data_area* area,
                                                       const solid* rec) QUILLAN_NOEXCEPT;
/* Polyface form from a caller's point list and face list (polyface_3d):
 * each face's numbers are copied from index[] as stored, 1-based and signed
 * (edge[] is not read); each must name a point of the list. */
QUILLAN_API polyline_ent* tg_convert_lists_to_polyline(data_area* area, list_hdr* vertices,
                                                       list_hdr* faces) QUILLAN_NOEXCEPT;
/* Polygon mesh of m x n 3-D points (51 or 63) in list order. */
QUILLAN_API polyline_ent* tg_convert_surface_to_polyline(data_area* area, list_hdr* points,
                                                         int32_t m, int32_t n) QUILLAN_NOEXCEPT;
/* Polyline of a point list (50, 51, 62, 63); the first item's kind gives the
 * vertex flags. */
QUILLAN_API polyline_ent* tg_convert_polygon_to_polyline(data_area* area,
                                                         list_hdr* points) QUILLAN_NOEXCEPT;
/* Polyline of a curve's evaluated points, or of its control points when it
 * has no evaluated points; vertex flags 32 when the first point is a poly_3d
 * (63), else 0. */
QUILLAN_API polyline_ent* tg_convert_curve_to_polyline(data_area* area,
                                                       const curve* rec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
