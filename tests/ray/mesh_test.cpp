// The preview meshes face outward, and smooth normals keep their creases.
#include <gtest/gtest.h>

#include "scenes.h"

namespace raytest {
namespace {

Vec3 faceNormal(const Mesh& m, const std::array<std::uint32_t, 3>& t) {
  return unit(cross(sub(m.Vertices[t[1]], m.Vertices[t[0]]), sub(m.Vertices[t[2]], m.Vertices[t[0]])));
}

TEST(Meshes, ShapesFaceOutward) {
  const Vec3 centre{1, 2, 3};
  for (const Mesh& m : {uvSphere(centre, 2, 8, 12), box({0, 1, 2}, {2, 3, 4}), parallelogram({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}) {
    for (const auto& t : m.Triangles) {
      if (m.Triangles.size() == 2) {
        EXPECT_GT(faceNormal(m, t).z, 0.99);  // u x v
        continue;
      }
      const Vec3 mid = scale(add(add(m.Vertices[t[0]], m.Vertices[t[1]]), m.Vertices[t[2]]), 1.0 / 3);
      EXPECT_GT(dot(faceNormal(m, t), sub(mid, centre)), 0);
    }
  }
}

TEST(Meshes, SmoothNormalsKeepCreases) {
  // A box has 90-degree edges: under a 60-degree crease every face keeps its
  // own normal, so each of the 8 corners splits into 3.
  Mesh cube = box({-1, -1, -1}, {1, 1, 1});
  smoothNormals(cube, 60);
  EXPECT_EQ(cube.Vertices.size(), 24u);
  ASSERT_EQ(cube.Normals.size(), cube.Vertices.size());
  for (const auto& t : cube.Triangles)
    for (std::uint32_t v : t) EXPECT_GT(dot(cube.Normals[v], faceNormal(cube, t)), 0.999999);

  // Over a 120-degree crease the corners are shared and point out diagonally.
  Mesh round = box({-1, -1, -1}, {1, 1, 1});
  smoothNormals(round, 120);
  EXPECT_EQ(round.Vertices.size(), 8u);
  for (std::size_t i = 0; i < round.Vertices.size(); ++i)
    EXPECT_GT(dot(round.Normals[i], unit(round.Vertices[i])), 0.99);

  // A sphere's neighbouring faces meet at a few degrees: normals come out radial.
  Mesh ball = uvSphere({0, 0, 0}, 1, 16, 24);
  ball.Normals.clear();
  const std::size_t vertices = ball.Vertices.size();
  smoothNormals(ball, 60);
  EXPECT_EQ(ball.Vertices.size(), vertices);
  for (std::size_t i = 0; i < ball.Vertices.size(); ++i)
    EXPECT_GT(dot(ball.Normals[i], unit(ball.Vertices[i])), 0.995);

  // A cone of very many faces round one apex (a damaged mesh, as a rule):
  // its faces stay flat there instead of being compared pair by pair.
  Mesh cone;
  cone.Vertices.push_back({0, 0, 1});
  const int n = 2000;
  for (int k = 0; k < n; ++k)
    cone.Vertices.push_back({std::cos(2 * 3.14159265358979 * k / n), std::sin(2 * 3.14159265358979 * k / n), 0});
  for (int k = 0; k < n; ++k)
    cone.Triangles.push_back({0, static_cast<std::uint32_t>(1 + k), static_cast<std::uint32_t>(1 + (k + 1) % n)});
  smoothNormals(cone, 60);
  ASSERT_EQ(cone.Normals.size(), cone.Vertices.size());
  for (const auto& t : cone.Triangles) EXPECT_GT(dot(cone.Normals[t[0]], faceNormal(cone, t)), 0.999999);
}

}  // namespace
}  // namespace raytest
