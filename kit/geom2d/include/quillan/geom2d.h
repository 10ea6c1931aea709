/* VE2V32: 2-D geometry on x and y.  Coincidence is judged with 1e-7. */
#ifndef QUILLAN_GEOM2D_H
#define QUILLAN_GEOM2D_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct segment_2d { double x1, y1, x2, y2; } segment_2d;  /* start, end */
typedef struct lineeq_2d { double a, b, c; } lineeq_2d;           /* a x + b y = c */

enum tg_arcangle_mode { TG_ANGLE_PSEUDO = 0, TG_ANGLE_RADIANS = 2 };

/* 1 when x and y each differ by at most 1e-7, else 0. */
QUILLAN_API int32_t tg_samepnt(const pnt_2d* a, const pnt_2d* b) QUILLAN_NOEXCEPT;
QUILLAN_API double tg_distance(const pnt_2d* a, const pnt_2d* b) QUILLAN_NOEXCEPT;
/* Direction from `from` to `to`, counter-clockwise from +x: mode 0 a pseudo
 * angle in [0, 4) (0, 1, 2, 3 along +x, +y, -x, -y, monotone between; fit only
 * for comparisons), mode 2 radians in [0, 2 pi).  0 for coincident points;
 * -1 for another mode or a missing point. */
QUILLAN_API double tg_arcangle(int32_t mode, const pnt_2d* from, const pnt_2d* to) QUILLAN_NOEXCEPT;
/* 1 when p lies inside or on the rectangle. */
QUILLAN_API int32_t tg_inrectangle(const rect_2d* rect, const pnt_2d* p) QUILLAN_NOEXCEPT;
/* 1 unless both ends of one segment lie strictly on one side of the other's
 * line (the product of their side values exceeds 1e-7): touching and
 * collinear segments count as meeting. */
QUILLAN_API int32_t tg_intersectf(const segment_2d* s1, const segment_2d* s2) QUILLAN_NOEXCEPT;
/* The line through a and b.  0; 1 when the points coincide (the line is then
 * degenerate and meets nothing). */
QUILLAN_API int32_t tg_lineeq_ile(const pnt_2d* a, const pnt_2d* b, lineeq_2d* line) QUILLAN_NOEXCEPT;
/* 1 and the meeting point; 0 when the lines are parallel or degenerate. */
QUILLAN_API int32_t tg_intersect_ile(const lineeq_2d* l1, const lineeq_2d* l2,
                                     pnt_2d* p) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
