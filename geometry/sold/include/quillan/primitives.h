/* RIDAVI32: primitive solids, bodies of revolution, planar face
 * decomposition, solid copy and face-record construction.
 *
 * Every builder returns a new solid that the caller owns and releases with
 * tg_purge_solid, or none on failure (nothing is left behind).  The faces of
 * every solid are listed counter-clockwise as seen from outside, whatever the
 * signs of the sizes; a solid's vertex numbers are the sequence numbers of
 * its points, 0, 1, 2, ... in list order.  Counts are raised to their minimum
 * and capped at TG_MAX_SEGMENTS.  A degenerate ring (radius 0) still holds all
 * its points, at one place, so face numbers always match the vertex list.
 */
#ifndef QUILLAN_PRIMITIVES_H
#define QUILLAN_PRIMITIVES_H

#include "quillan/kern.h"
#include "quillan/solid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The largest segment, ring, band or step count a builder uses. */
#define TG_MAX_SEGMENTS 720

/* ---- Parameter records: what each primitive was made from -------------- */
typedef struct block_param {
  double x, y, z;
  double xsize, ysize, zsize;
} block_param;

typedef struct cone_param {
  double x, y, z;             /* base centre */
  double xradius, yradius;    /* half the diameters */
  double height;
  int32_t segments;
} cone_param;

typedef struct cylinder_param {
  double x, y, z;
  double xdiameter, ydiameter;
  double height;
  int32_t segments;
} cylinder_param;

typedef struct sphere_param {
  double x, y, z;
  double radius;
  int32_t bands;
  int32_t ring_points;
} sphere_param;

typedef struct torus_param {
  double x, y, z;
  double major_radius, minor_radius;
  int32_t rings;
  int32_t tube_points;
} torus_param;

typedef struct pyramid_param {
  double x, y, z;             /* base centre */
  int32_t points;             /* always 5 */
  double base_size;
  double height;
} pyramid_param;

/* Zeroed records; none after the box of the creator's own name. */
QUILLAN_API block_param* tg_create_block(void) QUILLAN_NOEXCEPT;
QUILLAN_API cone_param* tg_create_cone(void) QUILLAN_NOEXCEPT;
QUILLAN_API cylinder_param* tg_create_cylinder(void) QUILLAN_NOEXCEPT;
QUILLAN_API sphere_param* tg_create_sphere(void) QUILLAN_NOEXCEPT;
QUILLAN_API torus_param* tg_create_torus(void) QUILLAN_NOEXCEPT;
QUILLAN_API pyramid_param* tg_create_pyramid(void) QUILLAN_NOEXCEPT;
/* Zeroed, without a profile list; none after the box "tg_create_bodyrev0". */
QUILLAN_API bodyrev* tg_create_bodyrev(void) QUILLAN_NOEXCEPT;

/* ---- Builders (a missing centre gives none) ----------------------------- */
/* Kind 5: 8 vertices, 6 quadrilaterals numbered 1..6. */
QUILLAN_API solid* tg_block_pnts(const pnt_3d* centre, double ysize, double zsize,
                                 double xsize) QUILLAN_NOEXCEPT;
/* Kind 7, base on the centre's z: n + 2 vertices, 2n faces; n at least 3,
 * an elliptic base rounds it up to a multiple of 4. */
QUILLAN_API solid* tg_cone_pnts(const pnt_3d* centre, double xdiameter, double ydiameter,
                                double height, int32_t segments) QUILLAN_NOEXCEPT;
/* Kind 2, centred in z: 2n + 2 vertices, 3n faces; the count used is
 * written back to *segments (which may be none). */
QUILLAN_API solid* tg_cylinder_pnts(const pnt_3d* centre, double xdiameter, double ydiameter,
                                    double height, int32_t* segments) QUILLAN_NOEXCEPT;
/* Kind 1: M (B - 1) + 2 vertices, M B faces; M at least 3, B at least 2. */
QUILLAN_API solid* tg_sphere_pnts(const pnt_3d* centre, double radius, int32_t ring_points,
                                  int32_t bands) QUILLAN_NOEXCEPT;
/* Kind 13: the larger radius is the major one; N M vertices and faces. */
QUILLAN_API solid* tg_toruspnts(const pnt_3d* centre, double radius1, double radius2,
                                int32_t rings, int32_t tube_points) QUILLAN_NOEXCEPT;
/* Kind 12: a square base turned 45 degrees, 5 vertices, 5 faces. */
QUILLAN_API solid* tg_pyramidpnts(const pnt_3d* centre, double base_size,
                                  double height) QUILLAN_NOEXCEPT;

/* Kind 15: sweeps a profile of poly_2d points (z = 0) about the axis in
 * steps (at least 4) through angle degrees (0 and -360 are full turns).  A
 * profile point on the axis becomes one vertex; an explicitly closed profile
 * joins its last segment to its first point; a partial sweep of a profile
 * that is closed, or ends on the axis at both ends, gets end caps.  On
 * success the profile list (items, records, header) and the axis record are
 * released; on failure (none) both stay with the caller.  None also for
 * fewer than two distinct profile points, a profile wholly on the axis, a
 * zero-length axis or an angle that is not a number. */
QUILLAN_API solid* tg_bodyrevolution(list_hdr* profile, int32_t steps, double angle,
                                     line_3d* axis) QUILLAN_NOEXCEPT;

/* ---- Operations the builders share -------------------------------------- */
/* Appends a face of nverts (3 or 4) corners with its normal from the
 * solid's vertex list and counts it.  1 when appended; 0 for a missing
 * solid, list or array, a count outside 3..4, or no memory. */
QUILLAN_API int32_t tg_add_face(int32_t face_num, const int32_t* index, const int32_t* edge,
                                int32_t nverts, solid* rec) QUILLAN_NOEXCEPT;
/* Appends a fan of n triangles about vertex c, whose rim is c + 1 .. c + n:
 * orientation 0 (c, c+1+i, c+2+i), any other (c, c+2+i, c+1+i); spokes
 * invisible.  Numbers the faces from *face_num and returns (and stores) the
 * number after the last; -1 for a missing list or counter, or no memory. */
QUILLAN_API int32_t tg_arc_faces(int32_t* face_num, int32_t n, int32_t c, int32_t orientation,
                                 const list_hdr* vlist, list_hdr* flist) QUILLAN_NOEXCEPT;
/* Appends a ring of *count points on the ellipse inscribed in rect at height
 * z, counter-clockwise from (xmax side, middle), spaced evenly in x.  *count
 * is raised to a multiple of 4 (at least 4, capped) and written back; points
 * are numbered from *seq + 1 and *seq ends on the last.  Nothing for a
 * missing argument; on no memory this call's points are taken back. */
QUILLAN_API void xx_ellipticpnts(const rect_2d* rect, double z, int32_t* count, int32_t* seq,
                                 list_hdr* list) QUILLAN_NOEXCEPT;
/* Appends to dst a copy of every poly_3d of src transformed by the row-vector
 * matrix m, with the same numbers.  0; 1 for a missing argument; -1 when
 * memory ran out (dst as it was). */
QUILLAN_API int32_t xx_trf_vertices(const double* m, list_hdr* src,
                                    list_hdr* dst) QUILLAN_NOEXCEPT;

/* ---- Planar faces -------------------------------------------------------- */
/* Side test: coordinates of the three points within 1e-7 of 0 are zeroed in
 * place; with copies moved off the origin, 1 when p1 . (p2 x p3) <= 1e-7.
 * 0 for a missing point. */
QUILLAN_API int32_t tg_backface(pnt_3d* p1, pnt_3d* p2, pnt_3d* p3) QUILLAN_NOEXCEPT;
/* Triangulates a planar polygon (poly_2d, reordered counter-clockwise and
 * renumbered in place; or a level poly_3d, left as it is) into face records
 * appended to facelist: corners are the polygon's point numbers, polygon
 * edges visible, diagonals hidden.  Orientation 0 reverses a triangle whose
 * side test gives 1, orientation 1 one whose test gives 0.  Returns the face
 * number after the last and stores it in *face_num; 0 on failure. */
QUILLAN_API int32_t tg_decompose_face(list_hdr* polygon, int32_t* face_num, int32_t orientation,
                                      list_hdr* facelist) QUILLAN_NOEXCEPT;

/* ---- Copy and face records ------------------------------------------------ */
/* A deep copy with a parameter record of its own (none for kinds without
 * one, such as 99); further-index lists of faces are not copied (a face that
 * had one gets an empty one).  None for a missing solid or no memory. */
QUILLAN_API solid* tg_copy_solid(const solid* rec) QUILLAN_NOEXCEPT;
/* A face record of count corners (clamped to 3..4) and the given number: the
 * data words of the two lists' first items become the corner indices and
 * edge flags, stored as given; the normal stays zero.  None when a list is
 * missing or shorter than the count, or on no memory. */
QUILLAN_API polyface_3d* tg_create_set_polyface_3d(int32_t count, int32_t face_num,
                                                   const list_hdr* index_list,
                                                   const list_hdr* flag_list) QUILLAN_NOEXCEPT;

/* The diagnostic trace of the two operations above, off by default.  A path
 * turns it on: the copy empties the file and writes three lines per face, the
 * face construction appends a line per corner and an empty line.  The file
 * stops growing at max_bytes (1 MiB when max_bytes <= 0).  None or "" turns
 * it off.  0; 1 when the path cannot be kept. */
QUILLAN_API int32_t tg_set_solid_trace(const char* path, int64_t max_bytes) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
