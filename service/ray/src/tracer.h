// Shading and ray casting over a compiled scene. Camera rays go to Embree in
// packets of eight with their shadow rays; reflected, refracted and
// transparent-shadow rays are traced one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ray_log.h"
#include "scene.h"
#include "vec.h"

namespace quillan::ray::detail {

inline constexpr int kMaxDepth = 5;
inline constexpr int kPacket = 8;

struct RayCounts {
  std::uint64_t primary = 0, shadow = 0, secondary = 0;
};

struct LightSample {
  V3 direction;  // toward the light
  float distance = 0;
  Colour intensity;  // what arrives, spot cone and shadows applied
};

// Scratch space of one worker thread, sized once for the scene's lights.
class TraceContext {
 public:
  explicit TraceContext(const CompiledScene& scene);
  LightSample* lane(int k) { return samples_.data() + static_cast<std::size_t>(k) * lights_; }
  LightSample* level(int depth) {
    return samples_.data() + static_cast<std::size_t>(kPacket + depth) * lights_;
  }
  RayCounts counts;
  RayLog::Unit* log = nullptr;  // where the rays go when a benchmark records them

 private:
  std::size_t lights_;
  std::vector<LightSample> samples_;
};

// A shadow query: Embree's context followed by what the filter callback
// gathers per ray of the packet. Hits on filtering surfaces are refused so
// that traversal goes on, their colours multiplied into the ray's light.
struct ShadowQuery {
  static constexpr int kSeen = 16;
  RTCIntersectContext context;  // first, so that Embree's pointer is the query's
  const class Tracer* tracer;
  Colour light[kPacket];
  int seenCount[kPacket];
  std::uint64_t seen[kPacket][kSeen];  // geometry and primitive, each counted once

  explicit ShadowQuery(const Tracer* t);
};

class Tracer {
 public:
  explicit Tracer(const CompiledScene& scene) : s_(scene) {}

  // Colours seen along n camera rays (unit directions from the camera).
  void traceCamera(const V3* directions, int n, Colour* out, TraceContext& ctx) const;

  const CompiledScene& scene() const { return s_; }

  // What a filtering surface lets through at a point: the product of its
  // layers' filter colours.
  Colour transmission(unsigned geomId, V3 point) const;

 private:
  struct Surface {
    V3 point, geometricNormal, shadingNormal, objectPoint;
    const GeometryInfo* geometry = nullptr;
    const CompiledMaterial* material = nullptr;
    float distance = 0;
  };

  Surface surfaceAt(V3 origin, V3 direction, float t, unsigned geomId, unsigned primId, float u,
                    float v, V3 ng) const;
  // Fills one sample per light, without shadows; returns whether any can light it.
  bool gatherLights(const Surface& s, LightSample* out) const;
  void shadowSingle(const Surface& s, LightSample* samples, TraceContext& ctx) const;
  Colour shade(const Surface& s, V3 direction, const LightSample* lights, int depth, bool inside,
               Colour weight, TraceContext& ctx) const;
  Colour trace(V3 origin, V3 direction, int depth, bool inside, Colour weight, TraceContext& ctx) const;
  Colour fog(Colour c, float distance) const;

  const CompiledScene& s_;
};

}  // namespace quillan::ray::detail
