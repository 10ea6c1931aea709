/* facelink: field access to the kernel's face record polyface_3d for the
 * program, which reads the faces of solids and writes the faces of the
 * solids it assembles one field at a time.  Needs no other library.
 */
#ifndef QUILLAN_FACELINK_H
#define QUILLAN_FACELINK_H

#include <quillan/kern.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the face number, the vertex count, the four indices (0-based vertex
 * numbers), the four edge flags (1 invisible) and the whole normal out, as
 * stored; the further-index list is not read.  Missing out-cells are skipped;
 * a missing record leaves every cell as it was. */
QUILLAN_API void gs_get_polyface_3d(int32_t* face_num, int32_t* nverts, int32_t* index0,
                                    int32_t* index1, int32_t* index2, int32_t* index3,
                                    int32_t* edge0, int32_t* edge1, int32_t* edge2,
                                    int32_t* edge3, vector_3d* normal,
                                    const polyface_3d* rec) QUILLAN_NOEXCEPT;
/* Stores face number, vertex count (held to 3..4), indices, edge flags and
 * the normal (x, y, z; direction and length 0).  The reserved words and the
 * further-index list keep their values: pass a fresh record.  A missing
 * record is ignored. */
QUILLAN_API void gs_set_polyface_3d(int32_t face_num, int32_t nverts, int32_t index0,
                                    int32_t index1, int32_t index2, int32_t index3,
                                    int32_t edge0, int32_t edge1, int32_t edge2, int32_t edge3,
                                    double nx, double ny, double nz,
                                    polyface_3d* rec) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
