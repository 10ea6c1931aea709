// Spherical to rectangular coordinates and back.
#include <cmath>
#include <numbers>

#include "quillan/coords.h"

extern "C" {

// Converts points between spherical and rectangular form; a null pointer returns 1 before anything
// is written, and a radius up to 1e-7 collapses to zeros both ways.
int32_t tg_set_sphercoord(double rho, double theta, double phi, sphercoord* rec) noexcept {
  if (!rec) return 1;
  *rec = {rho, theta, phi};
  return 0;
}

int32_t tg_sphertorect(const sphercoord* rec, pnt_3d* p) noexcept {
  if (!rec || !p) return 1;
  if (rec->rho <= 1e-7) {
    *p = pnt_3d{};
    return 0;
  }
  const double ring = rec->rho * std::sin(rec->phi);
  *p = {ring * std::cos(rec->theta), ring * std::sin(rec->theta), rec->rho * std::cos(rec->phi)};
  return 0;
}

int32_t tg_recttospher(const pnt_3d* p, sphercoord* rec) noexcept {
  if (!p || !rec) return 1;
  const double rho = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
  if (rho <= 1e-7) {
    *rec = sphercoord{};
    return 0;
  }
  double theta = std::atan2(p->y, p->x);
  // atan2 gives negative angles below the x axis: (0, -1) yields -pi/2, stored as 3 pi/2.
  if (theta < 0.0) theta += 2.0 * std::numbers::pi;
  // A tiny negative angle plus 2 pi can round to 2 pi itself.
  if (theta >= 2.0 * std::numbers::pi) theta = 0.0;
  *rec = {rho, theta, std::acos(std::fmax(-1.0, std::fmin(1.0, p->z / rho)))};
  return 0;
}

}  // extern "C"
