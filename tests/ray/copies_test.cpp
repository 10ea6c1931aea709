// Meshes that are copies of one another share one ray tracing mesh: the
// picture must be the one the meshes give on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scenes.h"

namespace raytest {
namespace {

// Points are row vectors: scaled, tilted about x, turned about z, moved.
AffineMatrix placed(double turn, double tilt, Vec3 scale, Vec3 at) {
  const double c = std::cos(turn), s = std::sin(turn), ct = std::cos(tilt), st = std::sin(tilt);
  const double rx[3][3] = {{1, 0, 0}, {0, ct, st}, {0, -st, ct}};
  const double rz[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
  const double sc[3] = {scale.x, scale.y, scale.z};
  AffineMatrix m{};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) m[3 * r + k] += sc[r] * rx[r][j] * rz[j][k];
  m[9] = at.x;
  m[10] = at.y;
  m[11] = at.z;
  return m;
}

Layer checkered(Rgb a, Rgb b) {
  Layer l = plainLayer({0, 0, 0}, 0.3, 0.7);
  l.pigment.Generator = 3;  // checker in the object's own coordinates
  l.pigment.Size = 0.5;
  l.pigment.Map = ColourMap{{{0, a.r, a.g, a.b, 0}, {1, b.r, b.g, b.b, 0}}};
  return l;
}

// Spheres and boxes, most of them copies: of one sphere turned and scaled by
// its matrix, only moved by it, or moved in its own vertices; of one box
// under one stretching matrix at two places; one sphere stretched its own way. Each
// wears its own material, one is a mirror, all cast shadows on a floor.
// `unlike` gives every mesh an unused vertex of its own, so that no two are
// alike and each is drawn on its own.
constexpr int kWidth = 240, kHeight = 135;

Scene copiesScene(bool unlike) {
  Scene s = emptyScene(kWidth, kHeight, lookAt({0, -12, 5}, {0, 0, 0.5}, {0, 0, 1}, 2.5));
  s.settings.SceneMin = {-12, -6, -1};
  s.settings.SceneMax = {12, 6, 4};
  s.settings.Ambient = 0.6;
  s.settings.Background = {0.2, 0.3, 0.5};
  s.Lights.push_back(pointLight({-6, -8, 12}, {0.8, 0.8, 0.8}));
  s.Lights.push_back(pointLight({7, -3, 6}, {0.3, 0.3, 0.4}));
  addObject(s, parallelogram({-20, -20, -1}, {40, 0, 0}, {0, 40, 0}), addMaterial(s, plainLayer({0.8, 0.8, 0.8}, 0.3, 0.7)));
  Layer mirror = plainLayer({0.1, 0.1, 0.1}, 0.1, 0.2);
  mirror.finish.Flags |= kFinishFullReflection;

  std::vector<Mesh> meshes;
  std::vector<Layer> looks;
  const Mesh sphere = uvSphere({0, 0, 0}, 1, 12, 18);
  const Mesh cube = box({-1, -1, -1}, {1, 1, 1});
  Mesh m = sphere;
  m.ObjectMatrix = placed(2.2, 0.9, {1.4, 1.4, 1.4}, {-4, 1, 0.5});
  meshes.push_back(m);
  looks.push_back(checkered({0.2, 0.8, 0.3}, {0.1, 0.2, 0.9}));
  m.ObjectMatrix = placed(0, 0, {1, 1, 1}, {-7, -1, 0.2});
  meshes.push_back(m);
  looks.push_back(checkered({0.9, 0.2, 0.2}, {0.9, 0.9, 0.2}));
  meshes.push_back(uvSphere({-0.5, 0.5, 0.1}, 1, 12, 18));
  looks.push_back(mirror);
  m = cube;
  m.ObjectMatrix = placed(0.4, 0.3, {1, 0.5, 1.5}, {3, -1, 0.6});
  meshes.push_back(m);
  looks.push_back(checkered({0.8, 0.5, 0.1}, {0.3, 0.3, 0.3}));
  m.ObjectMatrix[9] = 6.5;
  m.ObjectMatrix[10] = 1.5;
  meshes.push_back(m);
  looks.push_back(plainLayer({0.5, 0.7, 0.9}, 0.3, 0.7));
  m = sphere;
  m.ObjectMatrix = placed(0.2, 0, {0.8, 1.4, 1}, {1, -4, 0});
  meshes.push_back(m);
  looks.push_back(checkered({0.9, 0.9, 0.9}, {0.6, 0.1, 0.6}));
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    if (unlike) meshes[i].Vertices.push_back({0.01 * static_cast<double>(i + 1), 0, 0});
    if (!meshes[i].Normals.empty() && unlike) meshes[i].Normals.push_back({0, 0, 1});
    addObject(s, meshes[i], addMaterial(s, looks[i]));
  }
  return s;
}

TEST(Copies, RenderAsTheMeshesTheyCopy) {
  const RenderedImage shared = renderImage(copiesScene(false));
  const RenderedImage alone = renderImage(copiesScene(true));
  ASSERT_TRUE(shared.ok) << shared.error;
  ASSERT_TRUE(alone.ok) << alone.error;
  // The three spheres share one mesh, the two boxes another; the stretched
  // sphere and the floor stand alone.
  EXPECT_EQ(shared.stats.sharedMeshes, 5u);
  EXPECT_EQ(alone.stats.sharedMeshes, 0u);
  // A shared mesh is traced in its own space: a ray's last bits may differ,
  // so that a pixel on an outline can turn. Nothing else may change.
  int turned = 0, lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto a = shared.at(x, y), b = alone.at(x, y);
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      turned += d > 2;
      lit += std::max({a.r, a.g, a.b}) > 40;
    }
  EXPECT_LE(turned, 4) << "of " << kWidth * kHeight << " pixels";
  EXPECT_GT(lit, kWidth * kHeight / 2);
}

// Two copies of a clear square, one above the other, each checkered in its
// own coordinates with filters of two tints: the shadow ray from the floor
// passes a square of each tint, and takes on both.
TEST(Copies, ShadowsPassEachCopyOfAFilter) {
  const Camera cam = lookAt({0, -10, 5}, {0, 0, 0}, {0, 0, 1});
  Scene s = emptyScene(120, 90, cam);
  addObject(s, parallelogram({-20, -20, 0}, {40, 0, 0}, {0, 40, 0}), addMaterial(s, plainLayer({1, 1, 1}, 0.2, 0.6)));
  Layer clear = plainLayer({0, 0, 0}, 0, 0);
  clear.pigment.Generator = 3;
  clear.pigment.Map = ColourMap{{{0, 1, 0.5, 1, 1}, {1, 1, 1, 0.5, 1}}};
  const int tinted = addMaterial(s, clear);
  for (const double z : {5.5, 6.5}) addObject(s, parallelogram({-0.9, -0.9, z}, {1.8, 0, 0}, {0, 1.8, 0}), tinted);
  s.Lights.push_back(pointLight({0.5, 0.5, 10}));
  const RenderedImage img = renderImage(s);
  ASSERT_TRUE(img.ok) << img.error;
  EXPECT_EQ(img.stats.sharedMeshes, 2u);
  // Cells (0, 0, 5) and (0, 0, 6) of the checker: one tint each.
  const ScreenPoint under = viewerPixel(cam, 120, 90, {0.5, 0.5, 0});
  const auto p = img.at(under.x, under.y);
  EXPECT_NEAR(p.r, byte(0.2 + 0.6), 2) << describe(p);
  EXPECT_NEAR(p.g, byte(0.2 + 0.6 * 0.5), 2) << describe(p);
  EXPECT_NEAR(p.b, byte(0.2 + 0.6 * 0.5), 2) << describe(p);
}

// Fog is measured in scene diagonals, and the scene box takes in every copy:
// one moved in its vertices along x and down, one moved in its vertices and
// then turned and moved by its matrix along -y. The camera sees only the
// first, 5 units away.
TEST(Copies, TheSceneBoxTakesInEveryCopy) {
  Scene s = emptyScene(21, 21, lookAt({0, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  s.settings.FogDistance = 0.05;
  s.settings.FogColour = {0, 0, 1};
  const int white = addMaterial(s, plainLayer({1, 1, 1}, 1, 0));
  addObject(s, parallelogram({-5, 5, -5}, {10, 0, 0}, {0, 0, 10}), white);
  addObject(s, parallelogram({15, 5, -35}, {10, 0, 0}, {0, 0, 10}), white);
  Mesh turned = parallelogram({5, 5, -5}, {10, 0, 0}, {0, 0, 10});
  turned.ObjectMatrix = placed(std::acos(-1.0) / 2, 0, {1, 1, 1}, {0, -50, 0});
  addObject(s, turned, white);
  const RenderedImage img = renderImage(s);
  ASSERT_TRUE(img.ok) << img.error;
  EXPECT_EQ(img.stats.sharedMeshes, 3u);
  // x from -5 to 25, y from -45 to 5, z from -35 to 5.
  const double diagonal = std::sqrt(30.0 * 30.0 + 50.0 * 50.0 + 40.0 * 40.0);
  const double keep = std::exp(-5 / (0.05 * diagonal));
  const auto p = img.at(10, 10);
  EXPECT_NEAR(p.r, byte(keep), 1) << describe(p);
  EXPECT_NEAR(p.b, byte(1), 1) << describe(p);
}

}  // namespace
}  // namespace raytest
