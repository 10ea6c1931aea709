/* test: the one arithmetic export of the geometry test library. */
#ifndef QUILLAN_GEOMETRY_TEST_H
#define QUILLAN_GEOMETRY_TEST_H

#include <quillan/kern.h>

#ifdef __cplusplus
extern "C" {
#endif

/* a * x.  Makes and releases one pnt_3d on the way; when it cannot be made
 * the memory-error box "tg_create_pnt_3d" is shown and the product returned
 * all the same. */
QUILLAN_API double test(int32_t a, double x) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
