// Materials compiled for shading: flags resolved against the render's
// optimize switches, transforms as float matrices, generators looked up once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "patterns.h"
#include "quillan/ray/model.h"
#include "vec.h"

namespace quillan::ray::detail {

struct PigmentValue {
  Colour colour;
  float filter = 0;
};

struct CompiledPigment {
  PatternFn pattern = nullptr;  // null: the plain colour
  Colour plain{0.5f, 0.5f, 0.5f};
  float plainFilter = 0;
  M3 transform;
  bool turbulence = false;
  int octaves = 6;
  float omega = 0.5f, lambda = 2.0f;
  V3 amount;
  float cycleRate = 1, cycleStart = 0;
  int stopCount = 0;
  float position[24] = {};
  Colour stopColour[24];
  float stopFilter[24] = {};

  PigmentValue eval(V3 objectPoint) const {
    return pattern == nullptr ? PigmentValue{plain, plainFilter} : evalPattern(objectPoint);
  }
  PigmentValue evalPattern(V3 objectPoint) const;
  PigmentValue mapAt(float u) const;
  bool mayFilter() const;
};

struct CompiledAnomaly {
  HeightFn height = nullptr;  // null: none
  M3 transform;
  float amount = 0;
  float frequency = 1, phase = 0;

  bool active() const { return height != nullptr && amount > 0; }
  // The slope of the bump field in object coordinates, scaled by the amount.
  V3 slope(V3 objectPoint) const;
};

struct CompiledFinish {
  float ambient = 0.1f;
  float diffuse = 0, brilliance = 1;
  float specular = 0, specularExponent = 20;
  float phong = 0, phongExponent = 40;
  // Cosines at or below which a highlight adds less than 1e-7: not worth a pow.
  float specularFloor = 0, phongFloor = 0;
  bool metallic = false;
  float reflection = 0;
  float refraction = 0, ior = 1;  // refraction: the share of transmitted light that bends
  float pitting = 0;
};

struct CompiledLayer {
  CompiledPigment pigment;
  CompiledAnomaly anomaly;
  CompiledFinish finish;
};

struct CompiledMaterial {
  std::vector<CompiledLayer> layers;
  bool mayFilter = false;  // some point of some layer lets light through
  bool usesObjectPoint = false;  // a pattern, an anomaly or pitting reads the object's coordinates
};

CompiledPigment compilePigment(const Pigment& pigment, int optimizeFlags);

// Fails with a message on values a render cannot use (too many layers or
// stops, values that are not numbers).
std::optional<CompiledMaterial> compileMaterial(const Material& material, int optimizeFlags,
                                                std::string& error);

M3 textureMatrix(const std::optional<TextureTransform>& transform);

}  // namespace quillan::ray::detail
