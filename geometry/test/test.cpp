// The geometry test library's one export.
#include "quillan/geometry_test.h"

#include "quillan/kern_alloc.h"

extern "C" {

double test(int32_t a, double x) noexcept {
  // The point only proves that the kernel is reachable; it is not kept.
  kern_free(tg_create_pnt_3d());
  return a * x;
}

}  // extern "C"
