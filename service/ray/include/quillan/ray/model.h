// The ray tracer's scene model: what one render needs, held in memory.
//
// The structures mirror the scene records field for field (same names, same
// units, the same defaults as the record initialisers), so that a loader fills
// them straight from a project file and a test or a preview builds them by
// hand. Indices that link records become plain values or positions in the
// scene's vectors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillan::ray {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Points are row vectors: p' = p x M + t, elements 0..8 the 3 x 3 part row by
// row, 9..11 the translation row (the geometry kit's affine layout).
using AffineMatrix = std::array<double, 12>;
inline constexpr AffineMatrix kIdentityMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// One stop of a colour map: position and colour 0..1. Two stops at the same
// position make a sharp edge.
struct ColourStop {
  double Position = 0;
  double Red = 0, Green = 0, Blue = 0, Filter = 0;
};

struct ColourMap {
  // In map order, at most 24. The default is the initialiser's black to white.
  std::vector<ColourStop> Stops{{0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}};
};

// Matrix maps texture to object space, Inverse object to texture space;
// elements 0..8 a 3 x 3 part (row r, column c at 3r + c), 9..11 scale terms.
// The renderer uses Inverse alone (the editor's default pair, Matrix 468 on
// the diagonal with an identity Inverse, does not agree with itself); its
// scale terms multiply column c, 0 counting as 1. Texture space is reached
// from the object's own coordinates, so a texture moves with its object.
struct TextureTransform {
  std::array<double, 12> Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::array<double, 12> Inverse{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

inline constexpr int kPigmentTurbulence = 0x4000;  // Pigment::Flags

// Filter is the share of light the surface lets through, tinted by the
// colour; the rest is lit by the finish. Generator 0 and numbers the table
// does not know show the plain colour.
struct Pigment {
  int Generator = 0;  // low byte of the generator number; 1 = plain colour
  int Flags = 0;
  int Iterations = 6;
  double Amount = 0;
  double CycleRate = 1.0;
  double CycleStart = 0;
  double Size = 0.5;
  double Scattering = 2.0;
  double Red = 0.5, Green = 0.5, Blue = 0.5, Filter = 0;
  double AmountX = 0, AmountY = 0, AmountZ = 0;
  std::optional<ColourMap> Map;             // none: the default map
  std::optional<TextureTransform> Transform;  // none: identity
};

struct Anomaly {
  int Generator = 0;  // low byte of the generator number; 0 = none
  double Magnitude = 0;  // 0..100: how far normals tilt, 100 about 45 degrees on a slope of 1
  double Frequency = 1.0;
  double Phase = 0;  // turns
  std::optional<TextureTransform> Transform;
};

// Finish::Flags bits.
inline constexpr int kFinishMetallic = 0x1;
inline constexpr int kFinishPhong = 0x10;
inline constexpr int kFinishSpecular = 0x20;
inline constexpr int kFinishDiffuse = 0x40;
inline constexpr int kFinishFullReflection = 0x100;
inline constexpr int kFinishPartialReflection = 0x200;
inline constexpr int kFinishFullRefraction = 0x400;
inline constexpr int kFinishPartialRefraction = 0x800;

// A value counts only when its bit is set in Flags. Refraction is the share
// of the light let through (by the pigment's filter) that bends by Ior, with
// Fresnel reflection; Pitting, roughening the normal, goes with the
// reflection bits; metallic finishes tint highlights and reflections.
struct Finish {
  int Flags = 73;
  double Reflection = 0;
  double Ambient = 0.1;
  double Diffuse = 0.6;
  double DiffuseTightness = 1.0;
  double Ior = 1.0;
  double Refraction = 0;
  double Specular = 0;
  double SpecularTightness = 20.0;
  double Phong = 0;
  double PhongTightness = 40.0;
  double Pitting = 0;
};

struct Layer {
  Pigment pigment;
  Anomaly anomaly;
  Finish finish;
};

// Layers in order, at most 8; the first lies on top and a later one shows
// through where the ones above it filter. No layers: the default layer.
struct Material {
  std::vector<Layer> Layers;
};

inline constexpr int kPointLight = 0;
inline constexpr int kSpotLight = 2048;
inline constexpr int kInfiniteLight = 4096;

struct Light {
  int LightKind = kPointLight;
  Rgb Colour{1, 1, 1};
  Vec3 Position;
  Vec3 Direction;  // from the light toward its target
  double Cone = 0;     // half-angle, degrees x 180/pi as stored
  double FallOff = 0;  // the same
  int Smooth = 0;      // 0..100
  double TargetDistance = 0;
};

// The stored camera frame, used as it is (left-handed: Right = Up x Direction).
struct Camera {
  Vec3 Position;
  Vec3 Target;
  Vec3 Direction{0, 1, 0};
  Vec3 Up{0, 0, 1};
  Vec3 Right{-1, 0, 0};
  double FocalFactor = 1.0;
  double Magnification = 1.0;
};

// RenderSettings::OptimizeFlags: a set bit turns the effect off. Without
// lighting every surface shows its pigment's colour; without pigment every
// pigment its plain colour.
inline constexpr int kOptimizeLighting = 1;
inline constexpr int kOptimizeShadows = 4;
inline constexpr int kOptimizePigment = 8;
inline constexpr int kOptimizeAnomaly = 16;
inline constexpr int kOptimizeRefraction = 32;
inline constexpr int kOptimizeReflection = 64;
inline constexpr int kOptimizeSpecular = 128;
inline constexpr int kOptimizePhong = 256;
inline constexpr int kOptimizeDiffuse = 512;

struct RenderSettings {
  int ImageWidth = 320;
  int ImageHeight = 240;
  int OptimizeFlags = 0;
  double Noise = 0;      // 0..1: dither, 1 spreading a value over 8 levels
  double AntiAlias = 0;  // 0..1: refine pixels whose colour differs from a neighbour's by more; 0 = off
  double AtmosphereIor = 1.0;
  double FogDistance = 0;  // in scene diagonals; 0 or less = no fog
  Rgb FogColour;
  Rgb Background;
  double Ambient = 1.0;
  // The scene box; when SceneMin lies above SceneMax the meshes' box is used.
  Vec3 SceneMin{1, 1, 1};
  Vec3 SceneMax{-1, -1, -1};
};

// A triangle mesh in its own coordinates, placed by ObjectMatrix. Normals, when
// given, are one per vertex and make the mesh smooth; else it shades flat.
struct Mesh {
  std::vector<Vec3> Vertices;
  std::vector<std::array<std::uint32_t, 3>> Triangles;
  std::vector<Vec3> Normals;
  AffineMatrix ObjectMatrix = kIdentityMatrix;
  int MaterialSlot = -1;  // position in Scene::Materials; -1 = default material
};

struct Scene {
  std::vector<Mesh> Meshes;
  std::vector<Material> Materials;
  std::vector<Light> Lights;
  Camera camera;
  RenderSettings settings;
};

// Adds a quad (v0 v1 v2 v3 in order round its edge) as two triangles.
void addQuad(Mesh& mesh, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2, std::uint32_t v3);

// Gives the mesh per-vertex normals: faces meeting at an edge at less than
// creaseDegrees share a smoothed normal, sharper edges stay hard (vertices
// are split where needed).
void smoothNormals(Mesh& mesh, double creaseDegrees);

}  // namespace quillan::ray
