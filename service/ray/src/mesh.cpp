// Simple meshes for previews and tests: spheres, boxes, parallelograms, and smooth normals.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "quillan/ray/model.h"
#include "quillan/ray/shapes.h"

namespace quillan::ray {
namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 unit(const Vec3& a) {
  double l = std::sqrt(dot(a, a));
  return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : Vec3{};
}

// More faces round one vertex than any sensible mesh has (a sphere's pole
// has one per segment).
constexpr std::size_t kMaxSmoothedFaces = 512;

}  // namespace

void addQuad(Mesh& mesh, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2, std::uint32_t v3) {
  mesh.Triangles.push_back({v0, v1, v2});
  mesh.Triangles.push_back({v0, v2, v3});
}

void smoothNormals(Mesh& mesh, double creaseDegrees) {
  const std::size_t nv = mesh.Vertices.size();
  const std::size_t nf = mesh.Triangles.size();
  std::vector<Vec3> facing(nf);
  // Each face corner's share of a vertex normal: the face normal weighed by
  // the corner's angle, so that how a polygon was cut into triangles does
  // not tilt the normal.
  std::vector<Vec3> share(3 * nf);
  // The faces round each vertex, packed: faces of v at first[v] .. first[v + 1].
  std::vector<std::uint32_t> first(nv + 1, 0);
  for (std::size_t f = 0; f < nf; ++f) {
    const auto& t = mesh.Triangles[f];
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) return;  // a broken mesh stays as it is
    facing[f] = unit(cross(sub(mesh.Vertices[t[1]], mesh.Vertices[t[0]]), sub(mesh.Vertices[t[2]], mesh.Vertices[t[0]])));
    for (int k = 0; k < 3; ++k) {
      const Vec3& at = mesh.Vertices[t[k]];
      const Vec3 e1 = unit(sub(mesh.Vertices[t[(k + 1) % 3]], at));
      const Vec3 e2 = unit(sub(mesh.Vertices[t[(k + 2) % 3]], at));
      const double angle = std::acos(std::clamp(dot(e1, e2), -1.0, 1.0));
      share[3 * f + k] = {facing[f].x * angle, facing[f].y * angle, facing[f].z * angle};
      ++first[t[k] + 1];
    }
  }
  for (std::size_t v = 0; v < nv; ++v) first[v + 1] += first[v];
  std::vector<std::uint32_t> corners(3 * nf);  // 3 f + k, grouped by vertex
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) corners[fill[mesh.Triangles[f][k]]++] = static_cast<std::uint32_t>(3 * f + k);
  }
  const double cosCrease = std::cos(creaseDegrees * std::numbers::pi / 180.0);
  std::vector<Vec3> vertices = mesh.Vertices;
  std::vector<Vec3> normals(nv);
  std::vector<char> used(nv, 0);
  // Copies of a vertex made for faces on the far side of a crease.
  std::vector<std::vector<std::uint32_t>> copies(nv);
  for (std::size_t f = 0; f < nf; ++f) {
    for (int k = 0; k < 3; ++k) {
      std::uint32_t& corner = mesh.Triangles[f][static_cast<std::size_t>(k)];
      const std::uint32_t v = corner;
      // A vertex shared by very many faces (a damaged mesh, most likely)
      // would cost the square of their number: its faces stay flat.
      const bool crowded = first[v + 1] - first[v] > kMaxSmoothedFaces;
      Vec3 n = crowded ? share[3 * f + static_cast<std::size_t>(k)] : Vec3{};
      for (std::uint32_t i = first[v]; i < first[v + 1] && !crowded; ++i)
        if (dot(facing[f], facing[corners[i] / 3]) >= cosCrease || corners[i] / 3 == f) n = add(n, share[corners[i]]);
      n = unit(n);
      if (!used[v]) {
        used[v] = 1;
        normals[v] = n;
        copies[v].push_back(v);
        continue;
      }
      std::uint32_t chosen = UINT32_MAX;
      if (!crowded)
        for (std::uint32_t c : copies[v])
          if (dot(normals[c], n) > 0.99999) chosen = c;
      if (chosen == UINT32_MAX) {
        chosen = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back(mesh.Vertices[v]);
        normals.push_back(n);
        copies[v].push_back(chosen);
      }
      corner = chosen;
    }
  }
  mesh.Vertices = std::move(vertices);
  mesh.Normals = std::move(normals);
}

Mesh uvSphere(const Vec3& c, double radius, int bands, int segments) {
  Mesh m;
  if (bands < 2) bands = 2;
  if (segments < 3) segments = 3;
  const double pi = std::numbers::pi;
  auto point = [&](double theta, double phi) {
    Vec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    m.Vertices.push_back({c.x + radius * n.x, c.y + radius * n.y, c.z + radius * n.z});
    m.Normals.push_back(n);
  };
  point(0, 0);  // north pole, index 0
  for (int i = 1; i < bands; ++i)
    for (int j = 0; j < segments; ++j) point(pi * i / bands, 2 * pi * j / segments);
  point(pi, 0);  // south pole
  const auto south = static_cast<std::uint32_t>(m.Vertices.size() - 1);
  auto ring = [&](int i, int j) {
    return static_cast<std::uint32_t>(1 + (i - 1) * segments + (j % segments));
  };
  for (int j = 0; j < segments; ++j) {
    m.Triangles.push_back({0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i + 1 < bands; ++i) addQuad(m, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
    m.Triangles.push_back({south, ring(bands - 1, j + 1), ring(bands - 1, j)});
  }
  return m;
}

Mesh box(const Vec3& lo, const Vec3& hi) {
  Mesh m;
  for (int i = 0; i < 8; ++i)
    m.Vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  addQuad(m, 0, 2, 3, 1);  // z = lo
  addQuad(m, 4, 5, 7, 6);  // z = hi
  addQuad(m, 0, 1, 5, 4);  // y = lo
  addQuad(m, 2, 6, 7, 3);  // y = hi
  addQuad(m, 0, 4, 6, 2);  // x = lo
  addQuad(m, 1, 3, 7, 5);  // x = hi
  return m;
}

Mesh parallelogram(const Vec3& corner, const Vec3& u, const Vec3& v) {
  Mesh m;
  m.Vertices = {corner, add(corner, u), add(add(corner, u), v), add(corner, v)};
  addQuad(m, 0, 1, 2, 3);
  return m;
}

}  // namespace quillan::ray
