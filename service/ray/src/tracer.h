// Shading and ray casting over a compiled scene. Rays go to Embree in
// packets a wave at a time: the camera rays of a call, then every reflected
// or refracted ray they spawn, then the next bounce; each wave's shadow rays
// are packed light by light. A pixel's colour is put together from its tree
// of bounces at the end, in the order a recursive tracer would sum it.
#pragma once

#include <cstdint>
#include <vector>

#include "ray_log.h"
#include "scene.h"
#include "vec.h"

namespace quillan::ray::detail {

inline constexpr int kMaxDepth = 5;
inline constexpr int kPacket = 16;

struct RayCounts {
  std::uint64_t primary = 0, shadow = 0, secondary = 0;
};

struct LightSample {
  V3 direction;  // toward the light
  float distance = 0;
  Colour intensity;  // what arrives, spot cone and shadows applied
};

struct SurfacePoint {
  V3 point, geometricNormal, shadingNormal, objectPoint;
  const GeometryInfo* geometry = nullptr;
  const CompiledMaterial* material = nullptr;
  float distance = 0;
};

// One ray of a wave, and the node of the bounce tree its colour goes to.
struct PendingRay {
  V3 origin, direction;
  Colour weight;  // what its colour counts for in the pixel, fog aside
  int node = 0;
  bool inside = false;
};

// What a ray saw: the surface's own light and the bounces it sent on.
struct BounceNode {
  Colour local;
  Colour transmitWeight, reflectWeight;
  int transmit = -1, reflect = -1;
  float distance = 0;
  bool hit = false;
};

// Sets the calling thread to flush denormal floats to zero, as Embree asks
// (they slow its kernels and ours; no colour is that small).
void flushDenormals();

// Shadow rays toward one light, gathered until they fill a packet. The
// fields every shadow ray shares are set once.
struct ShadowBatch {
  alignas(64) RTCRay16 rays;
  alignas(64) int valid[kPacket];
  int owner[kPacket];  // the ray of the wave each lane lights
  int count = 0;
  ShadowBatch();
};

// Scratch space of one worker thread, kept from call to call; made on the
// thread that uses it, whose denormals it flushes.
class TraceContext {
 public:
  explicit TraceContext(const CompiledScene& scene);
  RayCounts counts;
  RayLog::Unit* log = nullptr;  // where the rays go when a benchmark records them

 private:
  friend class Tracer;
  std::size_t lights_;
  std::vector<PendingRay> wave_, next_;
  std::vector<SurfacePoint> surfaces_;
  std::vector<char> hit_;
  std::vector<LightSample> samples_;  // lights_ per ray of the wave
  std::vector<ShadowBatch> shadows_;  // one per light
  std::vector<BounceNode> nodes_;
  std::vector<Colour> results_;
};

class Tracer;

// A shadow query: Embree's context followed by what the filter callback
// gathers per ray of the packet. Hits on filtering surfaces are refused so
// that traversal goes on, their colours multiplied into the ray's light.
struct ShadowQuery {
  static constexpr int kSeen = 16;
  RTCIntersectContext context;  // first, so that Embree's pointer is the query's
  const Tracer* tracer;
  Colour light[kPacket];
  int seenCount[kPacket];
  std::uint64_t seen[kPacket][kSeen];  // geometry and primitive, each counted once

  explicit ShadowQuery(const Tracer* t, bool coherent);
};

class Tracer {
 public:
  explicit Tracer(const CompiledScene& scene) : s_(scene) {}

  // Colours seen along n camera rays (unit directions from the camera).
  void traceCamera(const V3* directions, int n, Colour* out, TraceContext& ctx) const;

  const CompiledScene& scene() const { return s_; }

  // What a filtering surface lets through at a point given in the space
  // Embree hands to the filter (world space, or an instance's own): the
  // product of its layers' filter colours.
  Colour transmission(unsigned geometry, V3 point) const;

 private:
  SurfacePoint surfaceAt(V3 origin, V3 direction, float t, unsigned geometry, unsigned primId, float u,
                         float v, V3 ng) const;
  // Fills one sample per light, without shadows; returns whether any can light it.
  bool gatherLights(const SurfacePoint& s, LightSample* out) const;
  void traceWave(int depth, TraceContext& ctx) const;
  // Queues the shadow rays of the wave's ray i, tracing each light's packet
  // once it is full; flushShadows traces what is left.
  void queueShadows(int i, bool coherent, bool secondary, TraceContext& ctx) const;
  void traceShadows(std::size_t light, bool coherent, bool secondary, TraceContext& ctx) const;
  void shade(const SurfacePoint& s, const PendingRay& ray, const LightSample* lights, int depth,
             TraceContext& ctx) const;
  Colour fog(Colour c, float distance) const;

  const CompiledScene& s_;
};

}  // namespace quillan::ray::detail
