// The six primitive builders, their parameter records and the face and
// point operations they share with the body of revolution.
#include <algorithm>
#include <cmath>

#include "mesh.hpp"
#include "quillan/coords.h"
#include "quillan/kern_alloc.h"
#include "quillan/list_mark.hpp"
#include "quillan/vec3d.h"
#include "quillan/xform.h"

using quillan::make_record;
using quillan::SolidCorner;
using namespace quillan::sold;

namespace {

// Builds blocks, cones, cylinders, spheres, tori and pyramids, and offers list operations for
// single faces, fans, elliptic rings and transformed vertices. A builder lays out its vertices in
// a fixed order, names them by number in its faces, turns the winding outward and passes the mesh
// to make_solid with a box and a parameter record. The box comes from the requested sizes, not
// from the mesh points. Counts are clamped before they are used, so the mesh and the record agree
// on them. Bodies that allocate vectors run inside guarded, because the entry points are noexcept.
constexpr double kZero = 1e-7;
constexpr double kHalfPi = 1.5707963268;  // the polar angle of every sphere ring

// One name serves all four parts; a null name keeps them all silent.
Boxes named(const char* name) { return {name, name, name, name}; }

Vec3 at(const pnt_3d& c) { return {c.x, c.y, c.z}; }

bool near_origin(const pnt_3d& c) {
  return std::fabs(c.x) <= kZero && std::fabs(c.y) <= kZero && std::fabs(c.z) <= kZero;
}

// Cone and pyramid are built about the origin and moved to their centre
// unless it already is the origin.
void place(Mesh& m, const pnt_3d& c) {
  if (!near_origin(c)) m.translate(at(c));
}

// The tolerance grows with the diameter: 1e-7 at 0 and 1.1e-6 at 10. Diameters closer than that
// are treated as a circle.
bool elliptic(double xdiameter, double ydiameter) {
  return std::fabs(xdiameter - ydiameter) > (std::fabs(ydiameter) + 1) * kZero;
}

void add_points(Mesh& m, const std::vector<Vec3>& points) {
  m.vertices.insert(m.vertices.end(), points.begin(), points.end());
}

// Fills a parameter record made by its creator; none when it failed.
template <class P, class Fill>
auto param_maker(P* (*create)(), Fill fill) {
  // The filler is copied but may itself refer to the builder's locals, so the result must be
  // called before the builder returns. A null result makes make_solid give up.
  return [create, fill]() -> void* {
    P* p = create();
    if (p) fill(*p);
    return p;
  };
}

}  // namespace

extern "C" {

block_param* tg_create_block(void) noexcept { return make_record<block_param>("tg_create_block"); }
cone_param* tg_create_cone(void) noexcept { return make_record<cone_param>("tg_create_cone"); }
cylinder_param* tg_create_cylinder(void) noexcept {
  return make_record<cylinder_param>("tg_create_cylinder");
}
sphere_param* tg_create_sphere(void) noexcept { return make_record<sphere_param>("tg_create_sphere"); }
torus_param* tg_create_torus(void) noexcept { return make_record<torus_param>("tg_create_torus"); }
pyramid_param* tg_create_pyramid(void) noexcept {
  return make_record<pyramid_param>("tg_create_pyramid");
}

// The sizes arrive in the order y, z, x, while the record stores them as x, y, z.
solid* tg_block_pnts(const pnt_3d* centre, double ysize, double zsize, double xsize) noexcept {
  if (!centre) return nullptr;
  return guarded<solid*>("tg_block_pnts", nullptr, [&] {
    const pnt_3d c = *centre;
    // The far side is derived from the near one, so a negative size swaps them: xsize -4 about 0
    // gives x0 = 2 and x1 = -2. orient_outward then turns the faces and fill_solid sorts the box.
    const double x0 = c.x - xsize / 2, x1 = x0 + xsize;
    const double y0 = c.y - ysize / 2, y1 = y0 + ysize;
    const double z0 = c.z - zsize / 2, z1 = z0 + zsize;
    Mesh m;
    // Vertices 0 to 3 lie on the x1 side and 4 to 7 on the x0 side; the face lists below depend on
    // this order.
    m.vertices = {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1},
                  {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}};
    // Block faces are numbered from 1, unlike those of the other builders here, which start at 0.
    m.add_face(1, {0, 1, 2, 3});
    m.add_face(2, {1, 4, 7, 2});
    m.add_face(3, {2, 7, 6, 3});
    m.add_face(4, {0, 3, 6, 5});
    m.add_face(5, {0, 5, 4, 1});
    m.add_face(6, {4, 5, 6, 7});
    m.orient_outward(m.centroid());
    return make_solid(m, TG_SOLID_BLOCK, {x0, y0, z0, x1, y1, z1}, named("tg_block_pnts"),
                      param_maker(&tg_create_block, [&](block_param& p) {
                        p = {c.x, c.y, c.z, xsize, ysize, zsize};
                      }));
  });
}

// The centre is the middle of the base, not of the height. Vertex 0 is the apex, 1 the base
// centre, and 2 to n + 1 the rim.
solid* tg_cone_pnts(const pnt_3d* centre, double xdiameter, double ydiameter, double height,
                    int32_t segments) noexcept {
  if (!centre) return nullptr;
  return guarded<solid*>("tg_cone_pnts", nullptr, [&] {
    const pnt_3d c = *centre;
    const double rx = xdiameter / 2, ry = ydiameter / 2;
    int32_t n = clamp_count(segments, 3);
    Mesh m;
    m.add_vertex({0, 0, height});  // apex
    m.add_vertex({0, 0, 0});       // base centre
    if (elliptic(xdiameter, ydiameter)) {
      // Rounding can change the count, so n is replaced before the faces and the record use it: 5
      // segments become 8 on an ellipse.
      n = elliptic_count(n);
      add_points(m, elliptic_points({-rx, -ry, rx, ry}, 0, n));
    } else {
      m.add_ring({0, 0, 0}, rx, n, 0);
    }
    place(m, c);
    // The last side closes on vertex 2, the first rim point.
    for (int32_t i = 2; i <= n + 1; ++i) m.add_face(i - 2, {0, i, i == n + 1 ? 2 : i + 1});
    int32_t number = n;
    // Base faces take numbers n to 2n - 1. The fan works about vertex 1 because the rim follows it
    // directly.
    m.add_fan(number, n, 1, 1);
    m.orient_outward(m.centroid());
    return make_solid(m, TG_SOLID_CONE, {c.x - rx, c.y - ry, c.z, c.x + rx, c.y + ry, c.z + height},
                      named("tg_cone_pnts"), param_maker(&tg_create_cone, [&](cone_param& p) {
                        // The record keeps half diameters here, whereas the cylinder's keeps full
                        // ones.
                        p = {c.x, c.y, c.z, rx, ry, height, n};
                      }));
  });
}

solid* tg_cylinder_pnts(const pnt_3d* centre, double xdiameter, double ydiameter, double height,
                        int32_t* segments) noexcept {
  const bool oval = elliptic(xdiameter, ydiameter);
  // A missing count is taken as 0 and so becomes 3 for a circle or 4 for an ellipse.
  const int32_t asked = segments ? *segments : 0;
  const int32_t n = oval ? elliptic_count(asked) : clamp_count(asked, 3);
  // Written back before the centre is checked, so the caller learns the adjusted count even when
  // no solid is made.
  if (segments) *segments = n;
  if (!centre) return nullptr;
  return guarded<solid*>("tg_cylinder_pnts", nullptr, [&] {
    const pnt_3d c = *centre;
    const double hx = xdiameter / 2, hy = ydiameter / 2, hz = height / 2;
    Mesh m;
    // The top comes first: its centre is vertex 0 and its rim 1 to n; the bottom centre is n + 1
    // and its rim n + 2 to 2n + 1.
    for (const double z : {c.z + hz, c.z - hz}) {
      m.add_vertex({c.x, c.y, z});
      if (oval)
        add_points(m, elliptic_points({c.x - hx, c.y - hy, c.x + hx, c.y + hy}, z, n));
      else
        m.add_ring({c.x, c.y, z}, hx, n, 0);
    }
    int32_t number = 0;
    m.add_fan(number, n, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
      const bool last = i == n - 1;
      // Runs down one side, along the bottom and up the next. With n = 4 the last quad is {4, 9,
      // 6, 1}, back at the first rim points.
      m.add_face(number++, {i + 1, i + n + 2, last ? n + 2 : i + n + 3, last ? 1 : i + 2});
    }
    m.add_fan(number, n, n + 1, 1);
    m.orient_outward(m.centroid());
    return make_solid(m, TG_SOLID_CYLINDER, {c.x - hx, c.y - hy, c.z - hz, c.x + hx, c.y + hy, c.z + hz},
                      named("tg_cylinder_pnts"),
                      param_maker(&tg_create_cylinder, [&](cylinder_param& p) {
                        p = {c.x, c.y, c.z, xdiameter, ydiameter, height, n};
                      }));
  });
}

solid* tg_sphere_pnts(const pnt_3d* centre, double radius, int32_t ring_points,
                      int32_t bands) noexcept {
  if (!centre) return nullptr;
  return guarded<solid*>("tg_sphere_pnts", nullptr, [&] {
    const pnt_3d c = *centre;
    const int32_t mm = clamp_count(ring_points, 3), b = clamp_count(bands, 2);
    Mesh m;
    // There are b - 1 rings between the two poles, and each of the b bands has mm faces.
    m.reserve(mm * (b - 1) + 2, mm * b);
    m.add_vertex({c.x, c.y, c.z + radius});
    for (int32_t i = 1; i < b; ++i) {
      double latitude = 90.0 - i * 180.0 / b;
      // Latitudes below the equator are passed as angles under 360: four bands give 45, 0 and 315.
      if (latitude < -kZero) latitude = 360.0 - std::fabs(latitude);
      // The conversion wants a radius above 0; a negative one mirrors.
      sphercoord s;
      pnt_3d p;
      tg_set_sphercoord(std::fabs(radius), latitude * TG_DEG2RAD, kHalfPi, &s);
      tg_sphertorect(&s, &p);
      const double h = radius < 0 ? -p.y : p.y;
      // p.x serves as the ring's radius and p.y as its height above the centre. The absolute value
      // keeps all rings starting on the same side, so the quads between them do not twist.
      m.add_ring({c.x, c.y, c.z + h}, std::fabs(p.x), mm, 0);
    }
    const int32_t pole = m.add_vertex({c.x, c.y, c.z - radius});
    // Skips the first pole and b - 2 whole rings: 4 bands of 8 points give 17. With 2 bands it is
    // 1, the single ring both caps share.
    const int32_t last_ring = (b - 2) * mm + 1;
    for (int32_t j = 0; j < b; ++j)
      for (int32_t k = 0; k < mm; ++k) {
        const int32_t f = j * mm + k, k1 = (k + 1) % mm;
        if (j == 0) {
          m.add_face(f, {0, k + 1, k1 + 1});
        } else if (j == b - 1) {
          m.add_face(f, {pole, last_ring + k1, last_ring + k});
        } else {
          const int32_t upper = (j - 1) * mm + 1, lower = j * mm + 1;
          // With mm = 8, the last face of band 1 is {8, 16, 9, 1}: k1 wraps to 0 and joins the
          // ring's end to its start.
          m.add_face(f, {upper + k, lower + k, lower + k1, upper + k1});
        }
      }
    m.orient_outward(m.centroid());
    const double r = std::fabs(radius);
    return make_solid(m, TG_SOLID_SPHERE, {c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r},
                      named(nullptr), param_maker(&tg_create_sphere, [&](sphere_param& p) {
                        // Bands come before ring points here, the reverse of the argument order,
                        // and the radius keeps its sign.
                        p = {c.x, c.y, c.z, radius, b, mm};
                      }));
  });
}

solid* tg_toruspnts(const pnt_3d* centre, double radius1, double radius2, int32_t rings,
                    int32_t tube_points) noexcept {
  if (!centre) return nullptr;
  return guarded<solid*>("tg_toruspnts", nullptr, [&]() -> solid* {
    const pnt_3d c = *centre;
    // The larger radius becomes the distance from the axis, whichever argument holds it: 1 and 3
    // give major 3 and minor 1. The record stores them in that order.
    const bool second_larger = radius2 > radius1 + (std::fabs(radius1) + 1) * kZero;
    const double major = second_larger ? radius2 : radius1, minor = second_larger ? radius1 : radius2;
    const int32_t n = clamp_count(rings, 3), mm = clamp_count(tube_points, 3);
    Mesh m;
    m.reserve(n * mm, n * mm);
    m.add_ring({c.x + major, c.y, c.z}, minor, mm, 0);
    // Must run while the mesh holds just this first circle, since it changes every vertex present.
    for (Vec3& p : m.vertices) {  // stand the tube circle up in the x-z plane
      p.z = c.z + (p.y - c.y);
      p.y = c.y;
    }
    const line_3d axis{c.x, c.y, c.z, c.x, c.y, c.z + 10};
    for (int32_t i = 1; i < n; ++i) {
      double mat[16];
      tg_getidmatrix3d(mat);
      if (tg_rotationmatrix3d(TG_AXIS_LINE, i * 360.0 / n, &axis, mat) != 0) return nullptr;
      // Each ring is turned from the first one, not from its neighbour, so rounding does not build
      // up around the torus.
      for (int32_t k = 0; k < mm; ++k) m.add_vertex(transform(mat, m.vertices[k]));
    }
    // Both indices wrap, closing the ring of tubes and each tube: with n = 3 and mm = 4, v(3, 4)
    // is 0 and v(2, 4) is 8.
    const auto v = [&](int32_t i, int32_t k) { return (i % n) * mm + k % mm; };
    for (int32_t i = 0; i < n; ++i)
      for (int32_t k = 0; k < mm; ++k)
        m.add_face(i * mm + k, {v(i, k), v(i + 1, k), v(i + 1, k + 1), v(i, k + 1)});
    m.orient_outward(m.centroid());
    const double out = std::fabs(major) + std::fabs(minor), r = std::fabs(minor);
    return make_solid(m, TG_SOLID_TORUS, {c.x - out, c.y - out, c.z - r, c.x + out, c.y + out, c.z + r},
                      named(nullptr), param_maker(&tg_create_torus, [&](torus_param& p) {
                        p = {c.x, c.y, c.z, major, minor, n, mm};
                      }));
  });
}

solid* tg_pyramidpnts(const pnt_3d* centre, double base_size, double height) noexcept {
  if (!centre) return nullptr;
  return guarded<solid*>("tg_pyramidpnts", nullptr, [&] {
    const pnt_3d c = *centre;
    Mesh m;
    m.add_vertex({0, 0, height});
    // base_size is the distance from the centre to a base corner, and the corners lie on the x and
    // y axes; it is not the length of a side.
    m.add_ring({0, 0, 0}, base_size, 4, 0);
    place(m, c);
    for (int32_t i = 0; i < 4; ++i) m.add_face(i, {0, i + 1, i == 3 ? 1 : i + 2});
    // The base runs against the ring's order so that it winds like the sides, as orient_outward
    // requires.
    m.add_face(4, {1, 4, 3, 2});
    m.orient_outward(m.centroid());
    const double s = base_size;
    return make_solid(m, TG_SOLID_PYRAMID, {c.x - s, c.y - s, c.z, c.x + s, c.y + s, c.z + height},
                      {"tg_pyramidpnts", "tg_pyramidpnts - flist", "tg_pyramidpnts - vlist",
                       "tg_pyramidpnts - prec"},
                      param_maker(&tg_create_pyramid, [&](pyramid_param& p) {
                        p = {c.x, c.y, c.z, 5, base_size, height};
                      }));
  });
}

// Returns 1 when the face was added and 0 when it was refused or could not be made. The corners'
// vertices should be in the solid's list first, because the normal is computed from them.
int32_t tg_add_face(int32_t face_num, const int32_t* index, const int32_t* edge, int32_t nverts,
                    solid* rec) noexcept {
  if (!rec || !rec->face_list || !index || !edge || nverts < 3 || nverts > 4) return 0;
  vector_3d normal{};
  tg_get_face_normal(index[0], index[1], index[2], rec->vertex_list, &normal);
  if (!append_face_record(rec->face_list, face_num, nverts, index, edge, normal)) return 0;
  // Raised after the append has succeeded, to keep the count in step with the list.
  ++rec->face_count;
  return 1;
}

// Returns the next free face number, or -1 for a missing argument or a failed append. Faces added
// before a failure stay in the list, and face_num already counts them; n of 0 adds nothing.
int32_t tg_arc_faces(int32_t* face_num, int32_t n, int32_t c, int32_t orientation,
                     const list_hdr* vlist, list_hdr* flist) noexcept {
  if (!face_num || !flist) return -1;
  // The same flags as Mesh::add_fan: both spokes hidden, the rim edge shown.
  static constexpr int32_t kSpokesHidden[3] = {1, 0, 1};
  for (int32_t i = 0; i < n; ++i) {
    const std::array<int32_t, 3> t = fan_corners(i, n, c, orientation);
    vector_3d normal{};
    tg_get_face_normal(t[0], t[1], t[2], vlist, &normal);
    if (!append_face_record(flist, *face_num, 3, t.data(), kSpokesHidden, normal)) return -1;
    ++*face_num;
  }
  return *face_num;
}

void xx_ellipticpnts(const rect_2d* rect, double z, int32_t* count, int32_t* seq,
                     list_hdr* list) noexcept {
  if (!rect || !count || !seq || !list) return;
  *count = elliptic_count(*count);
  guarded<int>("xx_ellipticpnts", 0, [&] {
    const std::vector<Vec3> points = elliptic_points(*rect, z, *count);
    // Marks the list before the first append, so that a failure halfway can take back the points
    // already added.
    quillan::ListMark mark(list);
    // seq holds the last number used: starting at 1, eight points get 2 to 9 and seq becomes 9.
    // Counting in a local copy leaves the caller's value alone on failure.
    int32_t s = *seq;
    for (const Vec3& p : points)
      if (!append_vertex(list, ++s, p)) {
        mark.rollback();
        return 0;
      }
    *seq = s;
    return 0;
  });
}

// Returns 1 for a missing argument and -1 for any failure of the transform itself, so callers can
// tell them apart.
int32_t xx_trf_vertices(const double* m, list_hdr* src, list_hdr* dst) noexcept {
  if (!m || !src || !dst) return 1;
  return tg_transform_pnt_set(m, src, dst) == 0 ? 0 : -1;
}

}  // extern "C"
