// Materials compiled for shading: pigments, finishes, anomalies and their texture matrices.
#include "material.h"

#include <algorithm>
#include <cmath>

#include "noise.h"

namespace quillan::ray::detail {
namespace {

bool finite(double v) { return std::isfinite(v); }

// Clamps while still in double, so a huge finite value never reaches the narrowing to float. NaN
// would pass through, which is why compileMaterial checks for it beforehand.
float clampf(double v, float lo, float hi) {
  return static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

bool pigmentFinite(const Pigment& p) {
  for (double v : {p.Amount, p.CycleRate, p.CycleStart, p.Size, p.Scattering, p.Red, p.Green,
                   p.Blue, p.Filter, p.AmountX, p.AmountY, p.AmountZ})
    if (!finite(v)) return false;
  if (p.Map)
    for (const auto& s : p.Map->Stops)
      for (double v : {s.Position, s.Red, s.Green, s.Blue, s.Filter})
        if (!finite(v)) return false;
  return true;
}

bool transformFinite(const std::optional<TextureTransform>& t) {
  if (!t) return true;
  return std::all_of(t->Inverse.begin(), t->Inverse.end(), finite);
}

bool finishFinite(const Finish& f) {
  for (double v : {f.Reflection, f.Ambient, f.Diffuse, f.DiffuseTightness, f.Ior, f.Refraction,
                   f.Specular, f.SpecularTightness, f.Phong, f.PhongTightness, f.Pitting})
    if (!finite(v)) return false;
  return true;
}

// With the optimize flag set, or a generator that is unknown or has no height function, the
// anomaly is returned as constructed and the remaining settings are ignored.
CompiledAnomaly compileAnomaly(const Anomaly& a, int optimizeFlags) {
  CompiledAnomaly out;
  if (optimizeFlags & kOptimizeAnomaly) return out;
  const AnomalyGenerator* gen = findAnomaly(a.Generator);
  if (gen == nullptr || gen->height == nullptr) return out;
  out.height = gen->height;
  out.transform = textureMatrix(a.Transform);
  // The magnitude is a percentage: 25 becomes 0.25, and anything above 100 counts as 1.
  out.amount = clampf(a.Magnitude / 100.0, 0, 1);
  out.frequency = clampf(a.Frequency, 0, 1000);
  // Only the fraction of the phase is kept: 2.25 becomes 0.25 and -0.25 becomes 0.75.
  out.phase = static_cast<float>(a.Phase - std::floor(a.Phase));
  return out;
}

// A term is filled in only when its finish flag is set and its optimize flag is not; otherwise it
// keeps the value CompiledFinish starts with. Ambient, the exponents and the index of refraction
// are taken over regardless of flags.
CompiledFinish compileFinish(const Finish& f, int optimizeFlags) {
  CompiledFinish out;
  out.ambient = clampf(f.Ambient, 0, 1);
  if ((f.Flags & kFinishDiffuse) && !(optimizeFlags & kOptimizeDiffuse))
    out.diffuse = clampf(f.Diffuse, 0, 1);
  out.brilliance = clampf(f.DiffuseTightness, 0.01f, 100);
  if ((f.Flags & kFinishSpecular) && !(optimizeFlags & kOptimizeSpecular))
    out.specular = clampf(f.Specular, 0, 1);
  out.specularExponent = clampf(f.SpecularTightness, 1, 1000);
  if ((f.Flags & kFinishPhong) && !(optimizeFlags & kOptimizePhong))
    out.phong = clampf(f.Phong, 0, 1);
  out.phongExponent = clampf(f.PhongTightness, 1, 1000);
  // The base at which the power drops to 1e-7, so anything lower adds practically nothing to the
  // highlight. An exponent of 40 gives about 0.67. The exponents must be clamped first, since they
  // are divisors here.
  out.specularFloor = std::pow(1e-7f, 1.0f / out.specularExponent);
  out.phongFloor = std::pow(1e-7f, 1.0f / out.phongExponent);
  out.metallic = (f.Flags & kFinishMetallic) != 0;
  const bool reflects = (f.Flags & (kFinishFullReflection | kFinishPartialReflection)) != 0;
  // Full reflection wins over the stored amount, even when both flags are set.
  if (reflects && !(optimizeFlags & kOptimizeReflection))
    out.reflection = (f.Flags & kFinishFullReflection) ? 1.0f : clampf(f.Reflection, 0, 1);
  // Pitting belongs to the reflection box: it applies only when that is on.
  if (reflects && !(optimizeFlags & kOptimizeAnomaly)) out.pitting = clampf(f.Pitting, 0, 1);
  if ((f.Flags & (kFinishFullRefraction | kFinishPartialRefraction)) &&
      !(optimizeFlags & kOptimizeRefraction))
    out.refraction = (f.Flags & kFinishFullRefraction) ? 1.0f : clampf(f.Refraction, 0, 1);
  out.ior = clampf(f.Ior, 0.1f, 10);
  return out;
}

}  // namespace

M3 textureMatrix(const std::optional<TextureTransform>& transform) {
  M3 m;
  if (!transform) return m;
  const auto& n = transform->Inverse;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Entries 9 to 11 scale the three columns. A 0 counts as 1, so an unset scale does not
      // flatten its axis: 0.5 in entry 0 with 2 in entry 9 gives 1.
      double scale = n[9 + c] != 0 ? n[9 + c] : 1.0;
      m.m[r][c] = static_cast<float>(n[3 * r + c] * scale);
    }
  return m;
}

CompiledPigment compilePigment(const Pigment& p, int optimizeFlags) {
  CompiledPigment out;
  // The plain colour is set before any early return, so a pigment without a pattern still has its
  // colour and filter.
  out.plain = {clampf(p.Red, 0, 1), clampf(p.Green, 0, 1), clampf(p.Blue, 0, 1)};
  out.plainFilter = clampf(p.Filter, 0, 1);
  if (optimizeFlags & kOptimizePigment) return out;
  // Unknown numbers and the untouched 0 show as the plain colour, the first
  // generator the editor offers.
  const PigmentGenerator* gen = findPigment(p.Generator);
  if (gen == nullptr || gen->pattern == nullptr) return out;
  out.pattern = gen->pattern;
  out.transform = textureMatrix(p.Transform);
  out.cycleRate = static_cast<float>(p.CycleRate);
  out.cycleStart = static_cast<float>(p.CycleStart);
  // Bits 16 and 17 of the generator number tell where the turbulence amount comes from: 1 takes
  // one value per axis, 2 takes Amount for all three. A number of 0x20005 gives 2.
  const int amountKind = (gen->entry.number >> 16) & 3;
  if (amountKind == 1) out.amount = {static_cast<float>(p.AmountX), static_cast<float>(p.AmountY),
                                     static_cast<float>(p.AmountZ)};
  if (amountKind == 2) out.amount = V3(1, 1, 1) * static_cast<float>(p.Amount);
  // Squaring lets negative amounts count too: -0.5 on one axis gives 0.25, which is above 0.
  out.turbulence = (p.Flags & kPigmentTurbulence) && maxComponent(out.amount * out.amount) > 0;
  out.octaves = std::clamp(p.Iterations, 1, 9);
  out.omega = clampf(p.Size, 0, 10);
  out.lambda = clampf(p.Scattering, 0.1f, 5);
  // mapAt reads the first stop and stop stopCount - 1, so a missing or empty map is replaced by a
  // default ColourMap.
  const ColourMap fallback;
  const ColourMap& map = (p.Map && !p.Map->Stops.empty()) ? *p.Map : fallback;
  // compileMaterial refuses longer maps, but samplePigment and sampleColourMap come here directly,
  // and for them the stops after the 24th are dropped.
  out.stopCount = static_cast<int>(std::min<std::size_t>(map.Stops.size(), 24));
  for (int i = 0; i < out.stopCount; ++i) {
    const ColourStop& s = map.Stops[i];
    out.position[i] = static_cast<float>(s.Position);
    out.stopColour[i] = {clampf(s.Red, 0, 1), clampf(s.Green, 0, 1), clampf(s.Blue, 0, 1)};
    out.stopFilter[i] = clampf(s.Filter, 0, 1);
  }
  return out;
}

// Blends within the first neighbouring pair of stops that encloses u; outside the stops the end
// colours hold. With stops at 0.2 and 0.6, u = 0.3 gives t = 0.25. Taking the smaller and larger
// position lets a pair run backwards.
PigmentValue CompiledPigment::mapAt(float u) const {
  if (u <= position[0]) return {stopColour[0], stopFilter[0]};
  for (int i = 0; i + 1 < stopCount; ++i) {
    float a = position[i], b = position[i + 1];
    if (u < std::fmin(a, b) || u > std::fmax(a, b)) continue;
    // Two stops at one position would divide by zero below; the later stop's colour is taken.
    if (a == b) return {stopColour[i + 1], stopFilter[i + 1]};
    float t = (u - a) / (b - a);
    return {lerp(stopColour[i], stopColour[i + 1], t),
            stopFilter[i] + (stopFilter[i + 1] - stopFilter[i]) * t};
  }
  return {stopColour[stopCount - 1], stopFilter[stopCount - 1]};
}

PigmentValue CompiledPigment::evalPattern(V3 objectPoint) const {
  V3 q = transform.apply(objectPoint);
  if (turbulence) q += amount * fractalVectorNoise(q, octaves, omega, lambda);
  float t = pattern(q) * cycleRate + cycleStart;
  // Values of one cycle stay as they are, so that 1 is the map's end colour.
  if (!(t >= 0 && t <= 1)) t -= std::floor(t);
  if (!std::isfinite(t)) t = 0;
  return mapAt(t);
}

// Answers for the whole pigment, not for a point: one filtering stop is enough. With a pattern the
// plain filter does not count.
bool CompiledPigment::mayFilter() const {
  if (pattern == nullptr) return plainFilter > 0;
  for (int i = 0; i < stopCount; ++i)
    if (stopFilter[i] > 0) return true;
  return false;
}

V3 CompiledAnomaly::slope(V3 objectPoint) const {
  V3 q = transform.apply(objectPoint);
  // The gradient is taken at the transformed point, so it has to go back through the same matrix
  // before the amount scales it.
  return transform.pullGradient(heightGradient(height, q, frequency, phase)) * amount;
}

std::optional<CompiledMaterial> compileMaterial(const Material& material, int optimizeFlags,
                                                std::string& error) {
  if (material.Layers.size() > 8) {
    error = "a material has " + std::to_string(material.Layers.size()) + " layers; at most 8 fit";
    return std::nullopt;
  }
  CompiledMaterial out;
  // A material without layers is compiled as one default layer, so a successful result has at
  // least one.
  const std::vector<Layer> fallback(1);
  const std::vector<Layer>& layers = material.Layers.empty() ? fallback : material.Layers;
  for (const Layer& layer : layers) {
    if (layer.pigment.Map && layer.pigment.Map->Stops.size() > 24) {
      error = "a colour map has more than 24 stops";
      return std::nullopt;
    }
    // Must come before compiling, because clamping does not remove NaN and the cycle values are
    // not clamped at all. Finite values out of range are accepted and limited later.
    if (!pigmentFinite(layer.pigment) || !transformFinite(layer.pigment.Transform) ||
        !transformFinite(layer.anomaly.Transform) || !finishFinite(layer.finish) ||
        !finite(layer.anomaly.Magnitude) || !finite(layer.anomaly.Frequency) ||
        !finite(layer.anomaly.Phase)) {
      error = "a material holds a value that is not a number";
      return std::nullopt;
    }
    CompiledLayer c;
    c.pigment = compilePigment(layer.pigment, optimizeFlags);
    c.anomaly = compileAnomaly(layer.anomaly, optimizeFlags);
    c.finish = compileFinish(layer.finish, optimizeFlags);
    out.mayFilter = out.mayFilter || c.pigment.mayFilter();
    out.usesObjectPoint = out.usesObjectPoint || c.pigment.pattern != nullptr || c.anomaly.active() || c.finish.pitting > 0;
    out.layers.push_back(c);
  }
  return out;
}

}  // namespace quillan::ray::detail

namespace quillan::ray {

// Passes 0 as optimize flags, so the pattern is not switched off. The pigment is compiled again on
// each call.
PigmentSample samplePigment(const Pigment& pigment, const Vec3& p) {
  auto c = detail::compilePigment(pigment, 0);
  auto v = c.eval({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  return {{v.colour.x, v.colour.y, v.colour.z}, v.filter};
}

PigmentSample sampleColourMap(const ColourMap& map, double u) {
  Pigment p;
  // The generator must be one with a pattern, or compilePigment returns before it copies the map.
  // mapAt is then called directly, so u is not wrapped: 1.25 gets the end colour of a map ending
  // at 1.
  p.Generator = 2;
  p.Map = map;
  auto c = detail::compilePigment(p, 0);
  auto v = c.mapAt(static_cast<float>(u));
  return {{v.colour.x, v.colour.y, v.colour.z}, v.filter};
}

}  // namespace quillan::ray
