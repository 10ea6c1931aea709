// Tolerance helpers and fixed-field text copies.
#include <cmath>
#include <cstring>

#include "quillan/kern.h"

namespace {

constexpr double kZero = 1e-7;

// Grows with the size of b: 1e-7 at 0, 1e-4 at 999.
double tolerance(double b) { return (std::fabs(b) + 1.0) * kZero; }

}  // namespace

extern "C" {

// Near ties go to b: tg_rmax(5e-8, 0) is 0.
double tg_rmax(double a, double b) noexcept { return a > b + tolerance(b) ? a : b; }

double tg_rmin(double a, double b) noexcept { return a >= b - tolerance(b) ? b : a; }

// Values within 1e-7 of zero give 0 instead of a huge quotient.
double tg_inverse(double x) noexcept { return std::fabs(x) > kZero ? 1.0 / x : 0.0; }

void tg_settozero(double* value) noexcept {
  if (value && std::fabs(*value) <= kZero) *value = 0.0;
}

void tg_set_zeropnt_3d(double* xyz) noexcept {
  if (!xyz) return;
  for (int i = 0; i < 3; ++i) tg_settozero(xyz + i);
}

void tg_set_zeropnt_2d(double* xy) noexcept {
  if (!xy) return;
  for (int i = 0; i < 2; ++i) tg_settozero(xy + i);
}

double tg_sumsqrdparms(double a, double b) noexcept { return a * a + b * b; }

// Clears the whole field, then copies at most w - 1 bytes so a terminator remains: w = 4 turns
// "ABCDE" into "ABC".
void tg_strcpy(char* dst, int32_t w, const char* src) noexcept {
  if (!dst || w <= 0) return;
  std::memset(dst, 0, static_cast<size_t>(w));
  if (!src) return;
  const size_t room = static_cast<size_t>(w) - 1;
  std::memcpy(dst, src, strnlen(src, room));
}

// Fills all n bytes and adds no terminator.
void tg_strfill(char* buffer, int32_t n, int32_t fill) noexcept {
  if (buffer && n > 0) std::memset(buffer, fill, static_cast<size_t>(n));
}

}  // extern "C"
