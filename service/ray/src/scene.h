// One render's scene as the tracer uses it: the Embree scene over every mesh
// in world space, per-geometry shading data, compiled materials, lights and
// the camera.
#pragma once

#include <embree3/rtcore.h>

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

struct GeometryInfo {
  const std::uint32_t* triangles = nullptr;  // Embree's index buffer
  const float* normals = nullptr;            // world space, 3 per vertex, or null
  int material = 0;
  M3 worldToObject;  // linear part; the object point is p x worldToObject + offset
  V3 offset;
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

class CompiledScene {
 public:
  static std::unique_ptr<CompiledScene> build(const Scene& scene, std::string& error);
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

 private:
  CompiledScene() = default;
  struct Upload;
  bool prepareMesh(const Mesh& mesh, Upload& upload, std::string& error);
  static void fillMesh(Upload& upload);

  RTCDevice device_ = nullptr;
  RTCScene scene_ = nullptr;
  std::vector<std::vector<float>> normalStore_;
};

}  // namespace quillan::ray::detail
