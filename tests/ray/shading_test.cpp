// Pixels of small scenes against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "scenes.h"

namespace raytest {
namespace {

void expectNear(const RenderedImage& img, int x, int y, int r, int g, int b, int tolerance = 1) {
  const auto p = img.at(x, y);
  EXPECT_NEAR(p.r, r, tolerance) << "pixel " << x << "," << y << " is " << describe(p);
  EXPECT_NEAR(p.g, g, tolerance) << "pixel " << x << "," << y << " is " << describe(p);
  EXPECT_NEAR(p.b, b, tolerance) << "pixel " << x << "," << y << " is " << describe(p);
}

// A smooth sphere at the origin seen head-on from -y, a white point light at
// the camera: the centre pixel sees the normal point straight at the light.
constexpr int kSize = 101;
const Rgb kOrange{0.8, 0.4, 0.2};

Scene litSphere(const std::function<void(Layer&, Scene&)>& change) {
  Scene s = emptyScene(kSize, kSize, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
  s.settings.Ambient = 0.5;
  Layer layer = plainLayer(kOrange, 0.2, 0.6);
  s.Lights.push_back(pointLight({0, -10, 0}));
  if (change) change(layer, s);
  addObject(s, uvSphere({0, 0, 0}, 2, 32, 64), addMaterial(s, layer));
  return s;
}

struct CentreCase {
  const char* name;
  std::function<void(Layer&, Scene&)> change;
  Rgb expected;
};

TEST(Shading, CentreOfALitSphere) {
  // ambient 0.2 x scene ambient 0.5 + diffuse 0.6 x (N.L = 1)
  const double lambert = 0.2 * 0.5 + 0.6;
  const Rgb lit{kOrange.r * lambert, kOrange.g * lambert, kOrange.b * lambert};
  const Rgb ambientOnly{kOrange.r * 0.1, kOrange.g * 0.1, kOrange.b * 0.1};
  const auto highlight = [&](double h) { return Rgb{lit.r + h, lit.g + h, lit.b + h}; };
  const CentreCase cases[] = {
      {"ambient plus Lambert", nullptr, lit},
      {"diffuse switched off", [](Layer&, Scene& s) { s.settings.OptimizeFlags = kOptimizeDiffuse; }, ambientOnly},
      {"diffuse value kept but its box off", [](Layer& l, Scene&) { l.finish.Flags = 0; }, ambientOnly},
      {"lighting off shows the pigment", [](Layer&, Scene& s) { s.settings.OptimizeFlags = kOptimizeLighting; },
       kOrange},
      {"brilliance leaves a head-on point alone", [](Layer& l, Scene&) { l.finish.DiffuseTightness = 3; }, lit},
      {"specular highlight", [](Layer& l, Scene&) { l.finish.Flags |= kFinishSpecular; l.finish.Specular = 0.3; },
       highlight(0.3)},
      {"specular switched off",
       [](Layer& l, Scene& s) {
         l.finish.Flags |= kFinishSpecular;
         l.finish.Specular = 0.3;
         s.settings.OptimizeFlags = kOptimizeSpecular;
       },
       lit},
      {"Phong highlight", [](Layer& l, Scene&) { l.finish.Flags |= kFinishPhong; l.finish.Phong = 0.2; },
       highlight(0.2)},
      {"Phong switched off",
       [](Layer& l, Scene& s) {
         l.finish.Flags |= kFinishPhong;
         l.finish.Phong = 0.2;
         s.settings.OptimizeFlags = kOptimizePhong;
       },
       lit},
      {"metallic highlight takes the pigment's colour",
       [](Layer& l, Scene&) {
         l.finish.Flags |= kFinishSpecular | kFinishMetallic;
         l.finish.Specular = 0.3;
       },
       {lit.r + 0.3 * kOrange.r, lit.g + 0.3 * kOrange.g, lit.b + 0.3 * kOrange.b}},
      {"infinite light along the view",
       [](Layer&, Scene& s) {
         s.Lights[0].LightKind = kInfiniteLight;
         s.Lights[0].Position = {0, 50, 0};  // not used
         s.Lights[0].Direction = {0, 1, 0};
       },
       lit},
      {"infinite light from behind", [](Layer&, Scene& s) {
         s.Lights[0].LightKind = kInfiniteLight;
         s.Lights[0].Direction = {0, -1, 0};
       },
       ambientOnly},
      {"green light",
       [](Layer&, Scene& s) { s.Lights.push_back(pointLight({0, -10, 0}, {0, 0.5, 0})); },
       {lit.r, lit.g + 0.6 * 0.5 * kOrange.g, lit.b}},
      {"pattern pigment", [](Layer& l, Scene&) {
         l.pigment.Generator = 3;  // checker in one colour: green
         l.pigment.Map = ColourMap{{{0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}}};
       },
       {0, lambert, 0}},
      {"pigment switched off shows the plain colour",
       [](Layer& l, Scene& s) {
         l.pigment.Generator = 3;
         l.pigment.Map = ColourMap{{{0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}}};
         s.settings.OptimizeFlags = kOptimizePigment;
       },
       lit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderedImage img = renderImage(litSphere(c.change));
    ASSERT_TRUE(img.ok) << img.error;
    expectNear(img, kSize / 2, kSize / 2, byte(c.expected.r), byte(c.expected.g), byte(c.expected.b));
  }
}

// A white floor at z = 0 under a light at height 10, seen from the side, with
// a square at height 5 between the light and the floor's origin.
TEST(Shading, ShadowsAndFilteringOccluders) {
  struct Case {
    const char* name;
    bool occluder;
    Rgb occluderColour;
    double filter;
    int optimize;
    Rgb expected;
  };
  // ambient 0.2 x 1 + diffuse 0.6 x (N.L = 1) x what reaches the floor
  const Case cases[] = {
      {"nothing in the way", false, {}, 0, 0, {0.8, 0.8, 0.8}},
      {"opaque occluder", true, {0.3, 0.3, 0.3}, 0, 0, {0.2, 0.2, 0.2}},
      {"shadows switched off", true, {0.3, 0.3, 0.3}, 0, kOptimizeShadows, {0.8, 0.8, 0.8}},
      {"clear red filter", true, {1, 0, 0}, 1, 0, {0.8, 0.2, 0.2}},
      {"half red filter", true, {1, 0, 0}, 0.5, 0, {0.5, 0.2, 0.2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Camera cam = lookAt({0, -10, 5}, {0, 0, 0}, {0, 0, 1});
    Scene s = emptyScene(120, 90, cam);
    s.settings.OptimizeFlags = c.optimize;
    addObject(s, parallelogram({-20, -20, 0}, {40, 0, 0}, {0, 40, 0}), addMaterial(s, plainLayer({1, 1, 1}, 0.2, 0.6)));
    if (c.occluder)
      addObject(s, parallelogram({-1, -1, 5}, {2, 0, 0}, {0, 2, 0}),
                addMaterial(s, plainLayer(c.occluderColour, 0, 0, c.filter)));
    s.Lights.push_back(pointLight({0, 0, 10}));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    const ScreenPoint under = viewerPixel(cam, 120, 90, {0, 0, 0});
    expectNear(img, under.x, under.y, byte(c.expected.r), byte(c.expected.g), byte(c.expected.b));
    // Well outside the shadow the floor is lit whatever stands above the origin.
    const ScreenPoint aside = viewerPixel(cam, 120, 90, {4, 0, 0});
    const double cosine = 10 / std::sqrt(16.0 + 100.0);
    expectNear(img, aside.x, aside.y, byte(0.2 + 0.6 * cosine), byte(0.2 + 0.6 * cosine), byte(0.2 + 0.6 * cosine));
  }
}

// A mirror at 45 degrees sends the camera's rays straight up into the sky.
TEST(Shading, MirrorShowsTheBackground) {
  const Rgb sky{0.2, 0.4, 0.6};
  struct Case {
    const char* name;
    Rgb pigment;
    int flags;
    double reflection;
    int optimize;
    Rgb expected;
  };
  const Case cases[] = {
      {"full reflection", {0, 0, 0}, kFinishFullReflection, 1, 0, sky},
      {"partial reflection", {0, 0, 0}, kFinishPartialReflection, 0.5, 0, {0.1, 0.2, 0.3}},
      {"reflection value kept but its box off", {0, 0, 0}, 0, 1, 0, {0, 0, 0}},
      {"reflection switched off", {0, 0, 0}, kFinishFullReflection, 1, kOptimizeReflection, {0, 0, 0}},
      {"metallic mirror tints", {1, 0.5, 0.25}, kFinishFullReflection | kFinishMetallic, 1, 0,
       {0.2, 0.2, 0.15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = emptyScene(61, 61, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    s.settings.Background = sky;
    s.settings.OptimizeFlags = c.optimize;
    Layer mirror = plainLayer(c.pigment, 0, 0);
    mirror.finish.Flags = c.flags;
    mirror.finish.Reflection = c.reflection;
    // Through the origin, facing (0, -1, 1).
    addObject(s, parallelogram({-3, -3, -3}, {6, 0, 0}, {0, 6, 6}), addMaterial(s, mirror));
    s.Lights.push_back(pointLight({5, -10, 5}));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    expectNear(img, 30, 30, byte(c.expected.r), byte(c.expected.g), byte(c.expected.b));
  }
}

// Layers composite in order: the first lies on top, the next shows through
// its filter, tinted by its colour.
TEST(Shading, LayersShowThroughByFilter) {
  const struct {
    double topFilter;
    Rgb expected;
  } cases[] = {{0, {1, 1, 1}}, {0.5, {1, 0.5, 0.5}}, {1, {1, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topFilter);
    Scene s = emptyScene(21, 21, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    Material m;
    m.Layers.push_back(plainLayer({1, 1, 1}, 1, 0, c.topFilter));
    m.Layers.push_back(plainLayer({1, 0, 0}, 1, 0));
    s.Materials.push_back(m);
    addObject(s, parallelogram({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}), 0);
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    expectNear(img, 10, 10, byte(c.expected.r), byte(c.expected.g), byte(c.expected.b));
  }
}

// A spot pointing straight down on a floor: full inside the cone, nothing
// beyond the fall-off, a blend between shaped by Smooth.
TEST(Shading, SpotLightConeAndFallOff) {
  const double pi = 3.14159265358979323846;
  const double deg = pi / 180;
  const double inner = std::cos(10 * deg), outer = std::cos(20 * deg);
  const auto blend = [&](double angle, double smooth) {
    double t = (std::cos(angle * deg) - outer) / (inner - outer);
    return (1 - smooth) * t + smooth * t * t * (3 - 2 * t);
  };
  const struct {
    double angle;  // from the spot's axis, at the light
    int smooth;
    double strength;
  } cases[] = {{0, 0, 1}, {5, 0, 1}, {15, 0, blend(15, 0)}, {15, 100, blend(15, 1)}, {25, 0, 0}, {40, 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " degrees, smooth " << c.smooth);
    const Camera cam = lookAt({0, 0, 15}, {0, 0, 0}, {0, 1, 0});
    Scene s = emptyScene(150, 150, cam);
    addObject(s, parallelogram({-30, -30, 0}, {60, 0, 0}, {0, 60, 0}), addMaterial(s, plainLayer({1, 1, 1}, 0.1, 0.9)));
    Light spot;
    spot.LightKind = kSpotLight;
    spot.Position = {0, 0, 10};
    spot.Direction = {0, 0, -1};
    spot.Cone = storedAngle(10);
    spot.FallOff = storedAngle(20);
    spot.Smooth = c.smooth;
    s.Lights.push_back(spot);
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    const ScreenPoint at = viewerPixel(cam, 150, 150, {10 * std::tan(c.angle * deg), 0, 0});
    // The floor point the pixel's centre sees, and its angle at the light.
    const Vec3 ray = add(cam.Direction, add(scale(cam.Right, 2.0 * (at.x + 0.5) / 150 - 1),
                                            scale(cam.Up, 1 - 2.0 * (at.y + 0.5) / 150)));
    const Vec3 seen = add(cam.Position, scale(ray, -cam.Position.z / ray.z));
    const double angle = std::atan(std::hypot(seen.x, seen.y) / 10) / deg;
    const double strength = angle <= 10 ? 1 : (angle >= 20 ? 0 : blend(angle, c.smooth / 100.0));
    EXPECT_NEAR(strength, c.strength, 0.2);  // the pixel is the one meant
    const double v = 0.1 + 0.9 * std::cos(angle * deg) * strength;
    expectNear(img, at.x, at.y, byte(v), byte(v), byte(v));
  }
}

// Fog: a white wall 5 units away with fog at 0.5 scene diagonals of 10.
TEST(Shading, FogFadesWithDistance) {
  Scene s = emptyScene(21, 21, lookAt({0, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  s.settings.SceneMin = {0, 0, 0};
  s.settings.SceneMax = {10, 0, 0};
  s.settings.FogDistance = 0.5;
  s.settings.FogColour = {0, 0, 1};
  addObject(s, parallelogram({-5, 5, -5}, {10, 0, 0}, {0, 0, 10}), addMaterial(s, plainLayer({1, 1, 1}, 1, 0)));
  const RenderedImage img = renderImage(s);
  ASSERT_TRUE(img.ok) << img.error;
  const double keep = std::exp(-1.0);
  expectNear(img, 10, 10, byte(keep), byte(keep), byte(1));
}

// Glass: a ball of index 1.5 in front of a checkered wall works as a lens.
// Each pixel's ray is followed through an ideal sphere by Snell's law, and
// the pixel must show the square the bent ray meets, not the one behind it.
bool refract(Vec3 d, Vec3 n, double eta, Vec3& out) {
  const double cosi = -dot(d, n);
  const double k = 1 - eta * eta * (1 - cosi * cosi);
  if (k < 0) return false;
  out = unit(add(scale(d, eta), scale(n, eta * cosi - std::sqrt(k))));
  return true;
}
// Where the line o + t d (d a unit vector) meets the sphere round the origin.
bool sphereRoots(Vec3 o, Vec3 d, double radius, double& t0, double& t1) {
  const double b = dot(o, d), c = dot(o, o) - radius * radius;
  const double disc = b * b - c;
  if (disc <= 0) return false;
  t0 = -b - std::sqrt(disc);
  t1 = -b + std::sqrt(disc);
  return true;
}
// The point where a ray meets the wall y = wallY, bent by the ball or not.
bool wallPoint(Vec3 o, Vec3 d, double radius, double ior, bool bend, double wallY, Vec3& out) {
  double t0, t1;
  if (bend && sphereRoots(o, d, radius, t0, t1) && t0 > 0) {
    const Vec3 p1 = add(o, scale(d, t0));
    Vec3 d2, d3;
    if (!refract(d, unit(p1), 1 / ior, d2)) return false;
    if (!sphereRoots(p1, d2, radius, t0, t1) || t1 <= 0) return false;
    const Vec3 p2 = add(p1, scale(d2, t1));
    if (!refract(d2, scale(unit(p2), -1), ior, d3)) return false;
    o = p2;
    d = d3;
  }
  if (d.y <= 0) return false;
  out = add(o, scale(d, (wallY - o.y) / d.y));
  return true;
}
// Checker squares of one unit on the wall; false when too near an edge.
bool squareIsWhite(Vec3 p, bool& white) {
  const double fx = p.x - std::floor(p.x), fz = p.z - std::floor(p.z);
  const double margin = 0.15;
  if (fx < margin || fx > 1 - margin || fz < margin || fz > 1 - margin) return false;
  white = ((static_cast<long>(std::floor(p.x)) + static_cast<long>(std::floor(p.z)) + 10) & 1) != 0;
  return true;
}

TEST(Shading, GlassBallBendsTheCheckeredWall) {
  const int size = 161;
  const double radius = 3, ior = 1.5, wallY = 10.5;
  const Camera cam = lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
  const struct {
    const char* name;
    int optimize;
    double atmosphere;
    bool bends;
  } cases[] = {{"refraction on", 0, 1, true},
               {"refraction switched off", kOptimizeRefraction, 1, false},
               {"air as dense as the glass", 0, ior, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = emptyScene(size, size, cam);
    s.settings.OptimizeFlags = c.optimize;
    s.settings.AtmosphereIor = c.atmosphere;
    Layer wall = plainLayer({0, 0, 0}, 1, 0);
    wall.pigment.Generator = 3;  // checker, the default map: black and white
    addObject(s, parallelogram({-40, wallY, -40}, {80, 0, 0}, {0, 0, 80}), addMaterial(s, wall));
    Layer glass = plainLayer({1, 1, 1}, 0, 0, 1);
    glass.finish.Flags = kFinishFullRefraction;
    glass.finish.Ior = ior;
    addObject(s, uvSphere({0, 0, 0}, radius, 96, 192), addMaterial(s, glass));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;

    int checked = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const Vec3 dir = unit(add(cam.Direction, add(scale(cam.Right, 2.0 * (x + 0.5) / size - 1),
                                                     scale(cam.Up, 1 - 2.0 * (y + 0.5) / size))));
        double t0, t1;
        // Only rays well inside the ball's outline, where nothing reflects inside.
        if (!sphereRoots(cam.Position, dir, radius * 0.8, t0, t1)) continue;
        Vec3 bent, straight;
        bool bentWhite, straightWhite;
        if (!wallPoint(cam.Position, dir, radius, ior, true, wallY, bent) ||
            !wallPoint(cam.Position, dir, radius, ior, false, wallY, straight))
          continue;
        if (!squareIsWhite(bent, bentWhite) || !squareIsWhite(straight, straightWhite)) continue;
        if (bentWhite == straightWhite) continue;  // only pixels that tell the two apart
        const bool expectWhite = c.bends ? bentWhite : straightWhite;
        const auto p = img.at(x, y);
        if (expectWhite)
          EXPECT_GT(p.g, c.bends ? 170 : 240) << "pixel " << x << "," << y << " " << describe(p);
        else
          EXPECT_LT(p.g, 40) << "pixel " << x << "," << y << " " << describe(p);
        ++checked;
      }
    EXPECT_GT(checked, 40);
  }
}

// Patterns sit in the object's own coordinates: moving the object by its
// matrix carries its texture along.
TEST(Shading, TextureMovesWithItsObject) {
  const Camera cam = lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
  for (const double shift : {0.0, 0.5}) {
    SCOPED_TRACE(shift);
    Scene s = emptyScene(81, 81, cam);
    Layer wall = plainLayer({0, 0, 0}, 1, 0);
    wall.pigment.Generator = 3;  // unit checker, black and white
    Mesh m = parallelogram({-10, 0.5, -10}, {20, 0, 0}, {0, 0, 20});
    m.ObjectMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, shift, 0, 0};
    addObject(s, m, addMaterial(s, wall));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    // World point (0.25, 0.5, 0.5) lies in object cell (0, 0, 0) unmoved and
    // in cell (-1, 0, 0) moved: black, then white.
    const ScreenPoint at = viewerPixel(cam, 81, 81, {0.25, 0.5, 0.5});
    const int expected = shift == 0 ? 0 : 255;
    expectNear(img, at.x, at.y, expected, expected, expected);
  }
}

TEST(Shading, AnomaliesTiltTheNormals) {
  // A lit wall is one flat colour; a bump generator breaks it up.
  for (const int generator : {0, 1, 2, 3, 4, 5}) {
    for (const int optimize : {0, kOptimizeAnomaly}) {
      SCOPED_TRACE(testing::Message() << "generator " << generator << " optimize " << optimize);
      Scene s = emptyScene(64, 64, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
      s.settings.OptimizeFlags = optimize;
      Layer l = plainLayer({1, 1, 1}, 0.1, 0.8);
      l.anomaly.Generator = generator;
      l.anomaly.Magnitude = 60;
      l.anomaly.Frequency = 2;
      addObject(s, parallelogram({-15, 0, -15}, {30, 0, 0}, {0, 0, 30}), addMaterial(s, l));
      s.Lights.push_back(pointLight({-700, -700, 0}));
      const RenderedImage img = renderImage(s);
      ASSERT_TRUE(img.ok) << img.error;
      int lo = 255, hi = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          lo = std::min(lo, img.at(x, y).g);
          hi = std::max(hi, img.at(x, y).g);
        }
      if (generator == 0 || optimize)
        EXPECT_LE(hi - lo, 3);
      else
        EXPECT_GT(hi - lo, 20);
    }
  }
}

// A white square on black: anti-aliasing blends the pixels along its edges.
TEST(Shading, AntiAliasingSmoothsEdgesOnly) {
  const struct {
    double threshold;
    bool blended;
  } cases[] = {{0, false}, {0.1, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    Scene s = emptyScene(40, 40, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    s.settings.AntiAlias = c.threshold;
    // Tilted, so that its edges cut pixels at every fraction.
    Mesh square = parallelogram({-5.5, 0, -6.3}, {12.1, 0, 1.6}, {-1.6, 0, 12.1});
    addObject(s, square, addMaterial(s, plainLayer({1, 1, 1}, 1, 0)));
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    int between = 0, white = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const int g = img.at(x, y).g;
        between += g > 0 && g < 255;
        white += g == 255;
      }
    EXPECT_GT(white, 100);  // the inside stays exact
    if (c.blended)
      EXPECT_GT(between, 20);
    else
      EXPECT_EQ(between, 0);
  }
}

TEST(Shading, NoiseDithersAroundTheValue) {
  for (const double noise : {0.0, 1.0}) {
    Scene s = emptyScene(32, 32, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    s.settings.Noise = noise;
    s.settings.Background = {0.5, 0.5, 0.5};
    const RenderedImage img = renderImage(s);
    ASSERT_TRUE(img.ok) << img.error;
    int lo = 255, hi = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        lo = std::min(lo, img.at(x, y).r);
        hi = std::max(hi, img.at(x, y).r);
      }
    if (noise == 0) {
      EXPECT_EQ(lo, 128);
      EXPECT_EQ(hi, 128);
    } else {
      EXPECT_GE(lo, 124);
      EXPECT_LE(hi, 132);
      EXPECT_GE(hi - lo, 5);
    }
  }
}

}  // namespace
}  // namespace raytest
