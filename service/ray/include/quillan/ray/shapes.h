// Simple meshes for previews, tests and benchmarks. Faces wind counter-
// clockwise seen from outside.
#pragma once

#include "quillan/ray/model.h"

namespace quillan::ray {

// A sphere of `bands` latitude bands and `segments` longitude segments (a
// band-by-segment grid of faces, triangles at the poles), poles on z, with
// smooth normals.
Mesh uvSphere(const Vec3& centre, double radius, int bands, int segments);

// An axis-aligned box, flat shaded.
Mesh box(const Vec3& lo, const Vec3& hi);

// The parallelogram corner, corner + u, corner + u + v, corner + v, facing u x v.
Mesh parallelogram(const Vec3& corner, const Vec3& u, const Vec3& v);

}  // namespace quillan::ray
