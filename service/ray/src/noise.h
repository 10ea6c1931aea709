// Gradient noise for the patterns, anomalies and turbulence.
#pragma once

#include "vec.h"

namespace quillan::ray::detail {

// Smooth gradient noise, about -1..1, 0 at every lattice point.
float noise(V3 p);

// Three decorrelated noise values: a random displacement direction.
V3 vectorNoise(V3 p);

// Octaves of noise, each one `lambda` times finer and `omega` times weaker.
float fractalNoise(V3 p, int octaves, float omega, float lambda);
float fractalAbsNoise(V3 p, int octaves, float omega, float lambda);
V3 fractalVectorNoise(V3 p, int octaves, float omega, float lambda);

}  // namespace quillan::ray::detail
