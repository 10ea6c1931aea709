/* ZEROVA32: spherical and rectangular coordinates.  Angles in radians. */
#ifndef QUILLAN_COORDS_H
#define QUILLAN_COORDS_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sphercoord {
  double rho;    /* radius */
  double theta;  /* azimuth from +x toward +y */
  double phi;    /* polar angle from +z */
} sphercoord;

/* 0; 1 for a missing record. */
QUILLAN_API int32_t tg_set_sphercoord(double rho, double theta, double phi,
                                      sphercoord* rec) QUILLAN_NOEXCEPT;
/* p := (rho sin phi cos theta, rho sin phi sin theta, rho cos phi); the origin
 * for rho at most 1e-7.  0; 1 for a missing record or point. */
QUILLAN_API int32_t tg_sphertorect(const sphercoord* rec, pnt_3d* p) QUILLAN_NOEXCEPT;
/* The inverse: rho >= 0, theta in [0, 2 pi), phi in [0, pi]; all zero at the
 * origin.  0; 1 for a missing point or record. */
QUILLAN_API int32_t tg_recttospher(const pnt_3d* p, sphercoord* rec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
