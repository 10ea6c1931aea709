// One render's scene as the tracer uses it: the Embree scene over every mesh,
// per-geometry shading data, compiled materials, lights and the camera.
// Meshes that are copies of one another (the same faces, the same shape up
// to a move, in their own coordinates) share one Embree scene, placed once
// per copy as an instance.
#pragma once

#include <embree3/rtcore.h>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "material.h"
#include "quillan/ray/model.h"
#include "vec.h"

namespace quillan::ray::detail {

// Occlusion filter of geometry that lets light through: a shadow ray passes
// it, taking on its filter colour (defined with the tracer).
void filterShadowHit(const RTCFilterFunctionNArguments* args);

// What shading needs of one geometry of the top-level scene, found by
// the hit's instance id when it has one, else by its geometry id.
struct GeometryInfo {
  const std::uint32_t* triangles = nullptr;  // Embree's index buffer
  const float* normals = nullptr;            // 3 per vertex in the hit's space (below), or null
  int material = 0;
  M3 worldToObject;  // linear part; the object point is p x worldToObject + offset
  V3 offset;
  // An instance's triangles and normals, and the rays its filter sees, lie
  // in a space of its own: normals go to world space by normalToWorld (when
  // it turns them at all), filter points to the object's coordinates by
  // filterToObject and filterOffset (for plain meshes the world's).
  bool turnsNormals = false;
  M3 normalToWorld;
  M3 filterToObject;
  V3 filterOffset;
};

struct LightInfo {
  int kind = kPointLight;
  Colour colour;
  V3 position;
  V3 axis;  // the way the light shines (unit)
  float cosInner = 1, cosOuter = 1;
  float smooth = 0;
};

struct CameraInfo {
  V3 position, direction, up, right;
  float inverseZoom = 1;  // 1 / (Magnification x FocalFactor)
  float aspect = 1;
  int width = 0, height = 0;

  // The primary ray through the screen point (x, y) in pixels from the top
  // left: the viewer's projection run backwards.
  V3 rayDirection(float x, float y) const;
};

struct Bounds {
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  double maxAbs = 0;  // the largest coordinate
};

class CompiledScene {
 public:
  // The scene given as an rvalue is emptied mesh by mesh as it is uploaded,
  // so that it and the ray tracing scene are not held in full side by side.
  static std::unique_ptr<CompiledScene> build(const Scene& scene, std::string& error);
  static std::unique_ptr<CompiledScene> build(Scene&& scene, std::string& error);
  ~CompiledScene();
  CompiledScene(const CompiledScene&) = delete;
  CompiledScene& operator=(const CompiledScene&) = delete;

  RTCScene rtc() const { return scene_; }

  std::vector<GeometryInfo> geometries;
  std::vector<CompiledMaterial> materials;
  std::vector<LightInfo> lights;
  CameraInfo camera;
  Colour background, fogColour;
  float fogDistance = 0;  // 0: no fog
  float ambient = 1;
  float atmosphereIor = 1;
  float noise = 0;
  float antiAlias = 0;
  float epsilon = 1e-4f;   // offset of secondary ray origins
  float diagonal = 1;      // of the scene box
  bool lighting = true;
  bool shadows = true;

  std::size_t instances = 0;   // top-level geometries that place a shared mesh
  std::size_t prototypes = 0;  // the shared meshes
  // Bytes the ray tracing scene holds: Embree's own (its memory monitor) and
  // the shading data beside it; peak: the most Embree held during the build.
  std::size_t memoryBytes() const;
  std::size_t embreeBytes() const { return static_cast<std::size_t>(std::max(0LL, embreeBytes_.load())); }
  std::size_t peakEmbreeBytes() const { return static_cast<std::size_t>(embreePeak_.load()); }
 private:
  CompiledScene() = default;
  static std::unique_ptr<CompiledScene> build(const Scene& scene, Scene* owned, std::string& error);
  bool buildMeshes(const Scene& scene, Scene* owned, Bounds& box, std::string& error);
  static bool trackMemory(void* self, ssize_t bytes, bool post);

  RTCDevice device_ = nullptr;
  RTCScene scene_ = nullptr;
  std::vector<RTCScene> shared_;  // the scenes of shared meshes
  std::vector<std::vector<float>> normalStore_;
  std::atomic<long long> embreeBytes_{0}, embreePeak_{0};
};

}  // namespace quillan::ray::detail
