// Inputs of the body of revolution as the editor hands them over.
#ifndef QUILLAN_TESTS_SOLD_PROFILES_HPP
#define QUILLAN_TESTS_SOLD_PROFILES_HPP

#include <utility>
#include <vector>

#include "quillan/kern_testing.hpp"
#include "quillan/primitives.h"

namespace profiles {

using Points = std::vector<std::pair<double, double>>;

// A list of poly_2d points numbered 0, 1, 2, ...
inline list_hdr* profile_list(const Points& points) {
  list_hdr* l = ll_create_list();
  int32_t seq = 0;
  for (const auto& [x, y] : points) {
    poly_2d* p = tg_create_poly_2d();
    tg_set_poly_2d(x, y, seq++, p);
    ll_add_list_item(l, LL_LAST, p, TG_DT_POLY_2D);
  }
  return l;
}

inline line_3d* axis_line(const line_3d& a) {
  line_3d* rec = tg_create_line_3d();
  *rec = a;
  return rec;
}

constexpr line_3d kYAxis{0, 0, 0, 0, 1, 0};

// A body of revolution; the builder takes over both inputs on success, and
// the caller keeps them on failure.
inline solid* revolve(const Points& points, int32_t n, double angle, const line_3d& axis = kYAxis) {
  list_hdr* profile = profile_list(points);
  line_3d* a = axis_line(axis);
  solid* s = tg_bodyrevolution(profile, n, angle, a);
  if (!s) {
    quillan::release_plain_list(profile);
    kern_free(a);
  }
  return s;
}

}  // namespace profiles

#endif
