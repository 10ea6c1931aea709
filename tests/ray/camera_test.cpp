// A rendered image lines up with the viewers' wireframe of the same camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scenes.h"

namespace raytest {
namespace {

struct Box2 {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  void add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

TEST(Camera, RenderedCubeMatchesTheViewerProjection) {
  const Vec3 lo{0.5, -1.0, 0.2}, hi{2.5, 0.5, 1.7};
  const Vec3 centre{0, 0, 0};
  // Top, front, side and perspective cameras as a new project gets them,
  // each with its own zoom, aimed at the origin so the cube sits off-centre.
  // The last one builds the cube round the origin and places it by its
  // object matrix: turned 30 degrees about z, stretched and moved.
  const double c30 = std::cos(0.5235987755982988), s30 = std::sin(0.5235987755982988);
  const AffineMatrix placed{1.2 * c30, 1.2 * s30, 0, -s30, c30, 0, 0, 0, 0.8, 1.5, -0.2, 0.9};
  const struct {
    const char* name;
    Camera camera;
    bool moved;
  } cases[] = {
      {"top", lookAt({0, 0, 12}, centre, {0, 1, 0}, 2, 1), false},
      {"front", lookAt({0, -12, 0}, centre, {0, 0, 1}, 1, 0.7), false},
      {"side", lookAt({12, 0, 0}, centre, {0, 0, 1}, 3, 1.4), false},
      {"perspective", lookAt({9, -10, 7}, centre, {0, 0, 1}, 1, 1), false},
      {"perspective, placed by its matrix", lookAt({9, -10, 7}, centre, {0, 0, 1}, 1, 1), true},
  };
  const int width = 160, height = 120;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = emptyScene(width, height, c.camera);
    Mesh cube = c.moved ? box({-1, -1, -1}, {1, 1, 1}) : box(lo, hi);
    if (c.moved) cube.ObjectMatrix = placed;
    addObject(s, cube, addMaterial(s, plainLayer({1, 1, 1}, 1, 0)));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;

    Box2 projected, rendered;
    for (int i = 0; i < 8; ++i) {
      Vec3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      if (c.moved) {
        const Vec3 p{(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0};
        const AffineMatrix& m = placed;
        corner = {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                  p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
      }
      const ScreenPoint p = viewerPixel(c.camera, width, height, corner);
      projected.add(p.x, p.y);
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (img.at(x, y).g > 128) rendered.add(x, y);
    ASSERT_GE(projected.left, 0);
    ASSERT_LT(projected.right, width);
    ASSERT_GE(projected.top, 0);
    ASSERT_LT(projected.bottom, height);
    EXPECT_NEAR(rendered.left, projected.left, 1);
    EXPECT_NEAR(rendered.right, projected.right, 1);
    EXPECT_NEAR(rendered.top, projected.top, 1);
    EXPECT_NEAR(rendered.bottom, projected.bottom, 1);
  }
}

}  // namespace
}  // namespace raytest
