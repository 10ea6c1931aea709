// Small scenes whose pixels can be worked out by hand.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "quillan/ray/model.h"
#include "quillan/ray/render.h"
#include "quillan/ray/shapes.h"

namespace raytest {

using namespace quillan::ray;

inline Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1). Swapping the arguments flips the sign,
// which matters to the camera frame below.
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// The vector must not have zero length, or the division yields values that are not finite.
inline Vec3 unit(Vec3 a) { return scale(a, 1.0 / std::sqrt(dot(a, a))); }

// The camera editor's frame: Direction toward the target, Right = Up x Direction.
inline Camera lookAt(Vec3 position, Vec3 target, Vec3 upHint, double magnification = 1,
                     double focalFactor = 1) {
  // Each axis needs the one before it. From (0, -10, 0) toward the origin with z up, Direction is
  // (0, 1, 0), Right is (-1, 0, 0) and Up is (0, 0, 1). The hint must not be parallel to
  // Direction, or Right has no length.
  Camera c;
  c.Position = position;
  c.Target = target;
  c.Direction = unit(sub(target, position));
  c.Right = unit(cross(upHint, c.Direction));
  c.Up = unit(cross(c.Direction, c.Right));
  c.Magnification = magnification;
  c.FocalFactor = focalFactor;
  return c;
}

// Where the viewers put a world point on a width x height screen.
struct ScreenPoint {
  int x, y;
};
// Rows count down from the top. The floor comes before the halving and the cast drops what is
// left: a point straight ahead on a 61 x 61 screen gives 61 * 0.5 = 30.5, so pixel 30. The point
// must not lie in the camera's own plane, where z is 0.
inline ScreenPoint viewerPixel(const Camera& c, int width, int height, Vec3 p) {
  const Vec3 q = sub(p, c.Position);
  const double x = c.Magnification * dot(q, c.Right);
  const double y = c.Magnification * dot(q, c.Up);
  const double z = dot(q, c.Direction) / c.FocalFactor;
  const double xs = x / std::fabs(z), ys = y / std::fabs(z);
  const double aspect = static_cast<double>(width) / height;
  return {static_cast<int>(std::floor((xs + aspect) * height) * 0.5),
          static_cast<int>(std::floor((1 - ys) * height) * 0.5)};
}

// A one-layer plain-colour material lit by ambient and diffuse only.
inline Layer plainLayer(Rgb colour, double ambient, double diffuse, double filter = 0) {
  Layer l;
  l.pigment.Generator = 1;
  l.pigment.Red = colour.r;
  l.pigment.Green = colour.g;
  l.pigment.Blue = colour.b;
  l.pigment.Filter = filter;
  // The diffuse value has no effect without this flag. Callers that add highlights combine their
  // flags with |= to keep it.
  l.finish.Flags = kFinishDiffuse;
  l.finish.Ambient = ambient;
  l.finish.Diffuse = diffuse;
  return l;
}

// Returns the zero-based slot of the new material, ready to be passed to addObject.
inline int addMaterial(Scene& s, const Layer& layer) {
  Material m;
  m.Layers.push_back(layer);
  s.Materials.push_back(m);
  return static_cast<int>(s.Materials.size()) - 1;
}

inline void addObject(Scene& s, Mesh mesh, int materialSlot) {
  mesh.MaterialSlot = materialSlot;
  s.Meshes.push_back(std::move(mesh));
}

inline Light pointLight(Vec3 at, Rgb colour = {1, 1, 1}) {
  Light l;
  l.LightKind = kPointLight;
  l.Position = at;
  l.Colour = colour;
  return l;
}

// Stored angles are degrees x 180/pi.
inline double storedAngle(double degrees) { return degrees * 180.0 / 3.14159265358979323846; }

inline Scene emptyScene(int width, int height, Camera camera) {
  Scene s;
  s.settings.ImageWidth = width;
  s.settings.ImageHeight = height;
  // At 1.0 a layer's own ambient value reaches the pixel unscaled, which keeps the sums in the
  // tests short.
  s.settings.Ambient = 1.0;
  s.camera = camera;
  return s;
}

// A value that is not a number becomes 0, because fmax returns its other argument.
inline int byte(double v) { return static_cast<int>(std::floor(std::fmin(1.0, std::fmax(0.0, v)) * 255 + 0.5)); }

inline std::string describe(const RenderedImage::Pixel& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

}  // namespace raytest
