/* RIDAVI32: the kit's polyhedral solid.
 *
 * A solid owns its face list (polyface_3d, datatype 78, in face order), its
 * vertex list (poly_3d, datatype 63, sequence numbers 0, 1, 2, ... in list
 * order, which the faces' index[] refer to) and its parameter record.
 */
#ifndef QUILLAN_SOLID_H
#define QUILLAN_SOLID_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

enum tg_solid_type {
  TG_SOLID_SPHERE = 1,
  TG_SOLID_CYLINDER = 2,
  TG_SOLID_BLOCK = 5,
  TG_SOLID_CONE = 7,
  TG_SOLID_PYRAMID = 12,
  TG_SOLID_TORUS = 13,
  TG_SOLID_REVOLUTION = 15,
  TG_SOLID_BOOLEAN = 99  /* assembled by the program (boolean results) */
};

typedef struct solid {
  int32_t solid_type;
  int32_t face_count;
  int32_t vertex_count;
  int32_t spare;
  double xmin, ymin, zmin, xmax, ymax, zmax;
  list_hdr* face_list;
  list_hdr* vertex_list;
  void* param;              /* the primitive's parameter record; none for 99 */
  void* spare_word;
} solid;

/* Parameter record of a body of revolution (kind 15). */
typedef struct bodyrev {
  double x, y, z;           /* origin, always (0, 0, 0) */
  int32_t steps;
  double angle;             /* sweep, degrees */
  list_hdr* profile;        /* poly_2d copies of the profile, datatype 62 */
} bodyrev;

/* Every field zero, no lists; none after the box "tg_create_solid". */
QUILLAN_API solid* tg_create_solid(void) QUILLAN_NOEXCEPT;

/* Stores kind, counts, box and parameter record, and copies the four words of
 * each given list header into the solid's own header (made when it has none):
 * both headers then name the same items, which belong to the solid.  Items
 * and a parameter record the solid held before are released, unless they are
 * the ones handed in again.  A missing header leaves that list as it was.
 * 0; 1 for a missing solid; -1 when a header cannot be made (nothing changed). */
QUILLAN_API int32_t tg_set_solid(int32_t solid_type, int32_t face_count, int32_t vertex_count,
                                 double xmin, double ymin, double zmin, double xmax,
                                 double ymax, double zmax, list_hdr* face_list,
                                 list_hdr* vertex_list, void* param,
                                 solid* rec) QUILLAN_NOEXCEPT;

/* Releases the solid with its faces, vertices and parameter record; 0. */
QUILLAN_API int32_t tg_purge_solid(solid* rec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
