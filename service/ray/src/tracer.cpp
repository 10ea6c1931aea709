// Shading and ray casting: waves of ray packets, shadows through filtering surfaces, reflections, fog.
#include "tracer.h"

#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "noise.h"

namespace quillan::ray::detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// A ray whose weight is no more than this in every channel is not followed: it could change a
// colour of full strength by about half of one 8-bit level.
constexpr float kBailout = 1.0f / 512.0f;

using RayHitPacket = RTCRayHit16;
using RayPacket = RTCRay16;  // also ShadowBatch's
static_assert(kPacket == 16, "the packet types follow kPacket");

// The flag is also read back from the context when calls are logged, so it must hold exactly one
// of these two values.
inline RTCIntersectContext makeContext(bool coherent) {
  RTCIntersectContext c;
  rtcInitIntersectContext(&c);
  c.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  return c;
}

// Share of light a dielectric boundary reflects (unpolarised).
inline float fresnel(float cosi, float cost, float eta) {
  float rs = (eta * cosi - cost) / (eta * cosi + cost);
  float rp = (eta * cost - cosi) / (eta * cost + cosi);
  return 0.5f * (rs * rs + rp * rp);
}

inline V3 reflect(V3 d, V3 n) { return d - n * (2.0f * dot(d, n)); }

// Keeps a perturbed normal from turning away from the viewer.
inline V3 facing(V3 n, V3 fallback, V3 view) { return dot(n, view) > 0 ? n : fallback; }

float pitHeight(V3 q, float, float) { return 0.5f * noise(q); }

// The id is the lane number: filterShadowHit uses it to find the lane a hit belongs to.
inline void setRay(RayPacket& r, int k, V3 o, V3 d, float far) {
  r.org_x[k] = o.x;
  r.org_y[k] = o.y;
  r.org_z[k] = o.z;
  r.tnear[k] = 0;
  r.dir_x[k] = d.x;
  r.dir_y[k] = d.y;
  r.dir_z[k] = d.z;
  r.time[k] = 0;
  r.tfar[k] = far;
  r.mask[k] = ~0u;
  r.id[k] = static_cast<unsigned>(k);
  r.flags[k] = 0;
}

// Origin, direction and length of a ray whose other fields are set.
inline void aimRay(RayPacket& r, int k, V3 o, V3 d, float far) {
  r.org_x[k] = o.x;
  r.org_y[k] = o.y;
  r.org_z[k] = o.z;
  r.dir_x[k] = d.x;
  r.dir_y[k] = d.y;
  r.dir_z[k] = d.z;
  r.tfar[k] = far;
}

// Lanes past the first n copy lane 0: Embree works on inactive lanes too
// (their answers are thrown away), and an instance turns their rays, which
// must then be numbers.
inline void padPacket(RayPacket& r, int n) {
  for (int k = n; k < kPacket; ++k)
    setRay(r, k, {r.org_x[0], r.org_y[0], r.org_z[0]}, {r.dir_x[0], r.dir_y[0], r.dir_z[0]}, r.tfar[0]);
}

// The calls into Embree, recorded when the context carries a log.
void logRays(RayLog::Unit& u, RayLog::Kind kind, bool coherent, bool secondary, const int* valid,
             const RayPacket& r) {
  RayLog::Call call{kind, coherent, secondary, static_cast<std::uint8_t>(kPacket), 0,
                    static_cast<std::uint32_t>(u.rays.size())};
  for (int k = 0; k < kPacket; ++k) {
    if (valid[k] == 0) continue;
    call.lanes |= 1u << k;
    u.rays.push_back({{r.org_x[k], r.org_y[k], r.org_z[k]}, {r.dir_x[k], r.dir_y[k], r.dir_z[k]}, r.tfar[k]});
  }
  u.calls.push_back(call);
}

void intersectPacket(const int* valid, RTCScene scene, RTCIntersectContext& c, RayHitPacket& rh, bool secondary,
                     RayLog::Unit* log) {
  const bool coherent = c.flags == RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  // Logged before the trace, because Embree overwrites tfar with the hit distance.
  if (log) logRays(*log, RayLog::kIntersect, coherent, secondary, valid, rh.ray);
  rtcIntersect16(valid, scene, &c, &rh);
  if (log)
    for (int k = 0; k < kPacket; ++k)
      if (valid[k]) log->digest = RayLog::mix(log->digest, rh.hit.geomID[k], rh.hit.primID[k]);
}

void occludedPacket(const int* valid, RTCScene scene, ShadowQuery& q, RayPacket& r, bool secondary,
                    RayLog::Unit* log) {
  const bool coherent = q.context.flags == RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  if (log) logRays(*log, RayLog::kOccluded, coherent, secondary, valid, r);
  rtcOccluded16(valid, scene, &q.context, &r);
  // An occluded ray comes back with a negative tfar, so only the yes or no enters the digest.
  if (log)
    for (int k = 0; k < kPacket; ++k)
      if (valid[k]) log->digest = RayLog::mix(log->digest, r.tfar[k] < 0, 0);
}

}  // namespace

// The mode belongs to the calling thread, so each tracing thread has to set it for itself.
// Elsewhere than on x86 with SSE this does nothing.
void flushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
}

// Makes one shadow batch per light, so that the rays of a packet all head for the same light.
TraceContext::TraceContext(const CompiledScene& scene) : lights_(scene.lights.size()), shadows_(lights_) {
  flushDenormals();
}

// Fills every field once with a valid ray; from then on aimRay changes only what differs between
// rays.
ShadowBatch::ShadowBatch() {
  for (int k = 0; k < kPacket; ++k) setRay(rays, k, {0, 0, 0}, {0, 0, 1}, 0);
}

// Every lane starts with full light and no surfaces seen, so a query serves one packet and is not
// reused.
ShadowQuery::ShadowQuery(const Tracer* t, bool coherent) : context(makeContext(coherent)), tracer(t) {
  for (int k = 0; k < kPacket; ++k) {
    light[k] = {1, 1, 1};
    seenCount[k] = 0;
  }
}

// Turns a hit into what shade needs. Both normals end up as unit vectors on the side the ray came
// from, which the light test, the ray offsets and the refraction rely on.
SurfacePoint Tracer::surfaceAt(V3 origin, V3 direction, float t, unsigned geometry, unsigned primId,
                               float u, float v, V3 ng) const {
  SurfacePoint s;
  s.distance = t;
  s.point = origin + direction * t;
  s.geometry = &s_.geometries[geometry];
  s.material = &s_.materials[s.geometry->material];
  const GeometryInfo& g = *s.geometry;
  // For an instance the hit's normal lies in the instance's own space and has to be turned before
  // it is compared with the world direction.
  if (g.turnsNormals) ng = g.normalToWorld.apply(ng);
  ng = normalize(ng);
  if (dot(ng, direction) > 0) ng = -ng;
  s.geometricNormal = ng;
  s.shadingNormal = ng;
  if (const float* nb = g.normals) {
    const std::uint32_t* tri = s.geometry->triangles + 3 * static_cast<std::size_t>(primId);
    const float* n0 = nb + 3 * static_cast<std::size_t>(tri[0]);
    const float* n1 = nb + 3 * static_cast<std::size_t>(tri[1]);
    const float* n2 = nb + 3 * static_cast<std::size_t>(tri[2]);
    // Weights of the three corners, which add up to 1: u = 0.25 and v = 0.25 leave 0.5 for the
    // first corner.
    const float w = 1.0f - u - v;
    V3 n{w * n0[0] + u * n1[0] + v * n2[0], w * n0[1] + u * n1[1] + v * n2[1],
         w * n0[2] + u * n1[2] + v * n2[2]};
    if (g.turnsNormals) n = g.normalToWorld.apply(n);
    n = normalize(n);
    // Brings the smoothed normal to the same side as the flat one, whichever way the mesh's
    // normals point.
    if (dot(n, ng) < 0) n = -n;
    // A smoothed normal that faces away from the ray would shade the wrong side.
    if (dot(n, direction) < 0) s.shadingNormal = n;
  }
  if (s.material->usesObjectPoint) s.objectPoint = g.worldToObject.apply(s.point) + g.offset;
  return s;
}

// Fills one sample for every light, before any shadow is known, and returns whether at least one
// can reach the surface. Intensity does not fall off with distance. The flat normal decides, so a
// smoothed normal cannot let light in from behind.
bool Tracer::gatherLights(const SurfacePoint& s, LightSample* out) const {
  bool any = false;
  for (std::size_t i = 0; i < s_.lights.size(); ++i) {
    const LightInfo& l = s_.lights[i];
    LightSample& o = out[i];
    if (l.kind == kInfiniteLight) {
      o.direction = -l.axis;
      o.distance = kInf;
    } else {
      V3 d = l.position - s.point;
      o.distance = length(d);
      // A point exactly at the light has no direction to it; the normal stands in and avoids a
      // division by zero.
      o.direction = o.distance > 0 ? d * (1.0f / o.distance) : s.geometricNormal;
    }
    float strength = dot(s.geometricNormal, o.direction) > 0 ? 1.0f : 0.0f;
    if (l.kind == kSpotLight && strength > 0) {
      float c = -dot(o.direction, l.axis);
      if (c >= l.cosInner) {
        strength = 1;
      } else if (c <= l.cosOuter) {
        strength = 0;
      } else {
        // Equal inner and outer cosines never get here, so the divisor is not zero. With cosInner
        // 0.9, cosOuter 0.7 and c = 0.75, t is 0.25: smooth 0 gives 0.25, smooth 1 gives about
        // 0.156.
        float t = (c - l.cosOuter) / (l.cosInner - l.cosOuter);
        strength = (1 - l.smooth) * t + l.smooth * t * t * (3 - 2 * t);
      }
    }
    o.intensity = l.colour * strength;
    any = any || strength > 0;
  }
  return any;
}

// Multiplies what each layer lets through: a layer of colour (1, 0.5, 0.5) with filter 0.8 passes
// (0.8, 0.4, 0.4). One opaque layer makes it black and ends the loop. The point is in the space
// the filter's rays use.
Colour Tracer::transmission(unsigned geometry, V3 point) const {
  const GeometryInfo& g = s_.geometries[geometry];
  const V3 objectPoint = g.filterToObject.apply(point) + g.filterOffset;
  Colour t{1, 1, 1};
  for (const CompiledLayer& layer : s_.materials[g.material].layers) {
    PigmentValue pv = layer.pigment.eval(objectPoint);
    t *= pv.colour * pv.filter;
    if (maxComponent(t) <= 0) break;
  }
  return t;
}

void filterShadowHit(const RTCFilterFunctionNArguments* args) {
  // Valid only while the context is the first member of ShadowQuery, since traceShadows gives
  // Embree a pointer to that member.
  auto* q = reinterpret_cast<ShadowQuery*>(args->context);
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] != -1) continue;
    // Embree may pass fewer hits than the packet has lanes, so i is not the lane; the ray's id is.
    const unsigned lane = RTCRayN_id(args->ray, args->N, i) % kPacket;
    const unsigned inst = RTCHitN_instID(args->hit, args->N, i, 0);
    const unsigned geom = inst != RTC_INVALID_GEOMETRY_ID ? inst : RTCHitN_geomID(args->hit, args->N, i);
    // Embree may report the same triangle to the filter more than once for a ray. The key lets its
    // colour be applied only once.
    const std::uint64_t key = static_cast<std::uint64_t>(geom) << 32 | RTCHitN_primID(args->hit, args->N, i);
    int& count = q->seenCount[lane];
    bool again = false;
    for (int k = 0; k < count; ++k) again = again || q->seen[lane][k] == key;
    if (again) {
      // Clearing valid rejects the hit and the ray goes on; leaving it at -1 accepts the hit, and
      // the ray counts as blocked.
      args->valid[i] = 0;
      continue;
    }
    if (count == ShadowQuery::kSeen) continue;  // too many layers of glass: call it dark
    q->seen[lane][count++] = key;
    // Inside the filter tfar holds the distance of this hit, not the end of the ray.
    const float t = RTCRayN_tfar(args->ray, args->N, i);
    const V3 p{RTCRayN_org_x(args->ray, args->N, i) + t * RTCRayN_dir_x(args->ray, args->N, i),
               RTCRayN_org_y(args->ray, args->N, i) + t * RTCRayN_dir_y(args->ray, args->N, i),
               RTCRayN_org_z(args->ray, args->N, i) + t * RTCRayN_dir_z(args->ray, args->N, i)};
    q->light[lane] *= q->tracer->transmission(geom, p);
    if (maxComponent(q->light[lane]) >= 1e-3f) args->valid[i] = 0;  // passes: look further
  }
}

// At a distance equal to fogDistance about 63% of the colour is fog, at twice that about 86%.
Colour Tracer::fog(Colour c, float distance) const {
  if (s_.fogDistance <= 0) return c;
  float f = 1.0f - std::exp(-distance / s_.fogDistance);
  return lerp(c, s_.fogColour, f);
}

// Traces one light's waiting rays and scales the samples they came from. Needs at least one ray,
// because padPacket copies lane 0.
void Tracer::traceShadows(std::size_t light, bool coherent, bool secondary, TraceContext& ctx) const {
  ShadowBatch& b = ctx.shadows_[light];
  // Lanes may still be marked valid from an earlier, fuller packet.
  for (int k = b.count; k < kPacket; ++k) b.valid[k] = 0;
  padPacket(b.rays, b.count);
  ShadowQuery q(this, coherent);
  occludedPacket(b.valid, s_.rtc(), q, b.rays, secondary, ctx.log);
  ctx.counts.shadow += static_cast<std::uint64_t>(b.count);
  for (int k = 0; k < b.count; ++k) {
    LightSample& sample = ctx.samples_[static_cast<std::size_t>(b.owner[k]) * ctx.lights_ + light];
    // A blocked ray leaves no light; a free one keeps the colour its filtering surfaces let
    // through.
    sample.intensity = b.rays.tfar[k] < 0 ? Colour{0, 0, 0} : sample.intensity * q.light[k];
  }
  b.count = 0;
}

void Tracer::queueShadows(int i, bool coherent, bool secondary, TraceContext& ctx) const {
  const SurfacePoint& s = ctx.surfaces_[static_cast<std::size_t>(i)];
  // Starts just off the surface, on the side facing the viewer, so that the ray does not hit the
  // surface it leaves.
  const V3 origin = s.point + s.geometricNormal * s_.epsilon;
  const LightSample* samples = ctx.samples_.data() + static_cast<std::size_t>(i) * ctx.lights_;
  for (std::size_t l = 0; l < ctx.lights_; ++l) {
    const float far = samples[l].distance - 2 * s_.epsilon;
    // Lights that give nothing need no ray. One closer than two epsilons gets none either and
    // stays unshadowed. The negated test also skips NaN.
    if (maxComponent(samples[l].intensity) <= 0 || !(far > 0)) continue;
    ShadowBatch& b = ctx.shadows_[l];
    aimRay(b.rays, b.count, origin, samples[l].direction, far);
    b.valid[b.count] = -1;
    b.owner[b.count] = i;
    // A full packet is traced at once, which makes room for the next ray; traceWave sends off the
    // partly filled ones.
    if (++b.count == kPacket) traceShadows(l, coherent, secondary, ctx);
  }
}

// Handles all rays of one bounce depth together: intersect, gather lights, trace shadows, then
// shade. Shading has to wait for the whole wave, because a hit's shadow rays may sit in a batch
// that fills up only with later hits.
void Tracer::traceWave(int depth, TraceContext& ctx) const {
  const int m = static_cast<int>(ctx.wave_.size());
  const std::size_t nl = ctx.lights_;
  // Embree's coherent traversal can loop without end on instanced scenes
  // (seen with 3.13 and 16-wide packets): it serves plain scenes only.
  const bool coherent = depth == 0 && s_.instances == 0;
  const bool secondary = depth > 0;
  const bool shadows = s_.lighting && s_.shadows;
  // Scratch only grows: waves shrink and grow again from block to block.
  if (ctx.surfaces_.size() < static_cast<std::size_t>(m)) ctx.surfaces_.resize(static_cast<std::size_t>(m));
  if (ctx.samples_.size() < static_cast<std::size_t>(m) * nl) ctx.samples_.resize(static_cast<std::size_t>(m) * nl);
  ctx.hit_.assign(static_cast<std::size_t>(m), 0);
  RTCIntersectContext context = makeContext(coherent);
  for (int base = 0; base < m; base += kPacket) {
    const int n = std::min(kPacket, m - base);
    alignas(64) int valid[kPacket];
    alignas(64) RayHitPacket rh;
    for (int k = 0; k < kPacket; ++k) {
      valid[k] = k < n ? -1 : 0;
      if (k < n) {
        const PendingRay& p = ctx.wave_[base + k];
        setRay(rh.ray, k, p.origin, p.direction, kInf);
      }
      rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
      rh.hit.primID[k] = RTC_INVALID_GEOMETRY_ID;
      rh.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
    padPacket(rh.ray, n);
    intersectPacket(valid, s_.rtc(), context, rh, secondary, ctx.log);
    for (int k = 0; k < n; ++k) {
      const int i = base + k;
      const PendingRay& p = ctx.wave_[i];
      if (rh.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) {
        ctx.nodes_[p.node].hit = false;
        continue;
      }
      ctx.hit_[i] = 1;
      const unsigned inst = rh.hit.instID[0][k];
      // The instance id, where there is one, is the index into geometries; the geometry id then
      // only counts within the shared scene.
      ctx.surfaces_[i] = surfaceAt(p.origin, p.direction, rh.ray.tfar[k],
                                   inst != RTC_INVALID_GEOMETRY_ID ? inst : rh.hit.geomID[k], rh.hit.primID[k],
                                   rh.hit.u[k], rh.hit.v[k], {rh.hit.Ng_x[k], rh.hit.Ng_y[k], rh.hit.Ng_z[k]});
      if (s_.lighting && gatherLights(ctx.surfaces_[i], ctx.samples_.data() + static_cast<std::size_t>(i) * nl) &&
          shadows)
        queueShadows(i, coherent, secondary, ctx);
    }
  }
  (depth == 0 ? ctx.counts.primary : ctx.counts.secondary) += static_cast<std::uint64_t>(m);
  // Sends off the partly filled batches; without this their lights would shade as if nothing
  // blocked them.
  for (std::size_t l = 0; l < nl; ++l)
    if (ctx.shadows_[l].count > 0) traceShadows(l, coherent, secondary, ctx);
  for (int i = 0; i < m; ++i)
    if (ctx.hit_[i])
      shade(ctx.surfaces_[i], ctx.wave_[i], ctx.samples_.data() + static_cast<std::size_t>(i) * nl, depth, ctx);
}

// Works through the material's layers from the top, each dimmed by what those above let through,
// and stores the surface's own colour in the ray's node. Then it queues up to two child rays, one
// transmitted and one reflected, for the next wave.
void Tracer::shade(const SurfacePoint& s, const PendingRay& ray, const LightSample* lights, int depth,
                   TraceContext& ctx) const {
  const V3 direction = ray.direction;
  const V3 view = -direction;
  Colour result{0, 0, 0};
  Colour through{1, 1, 1};  // what reaches the current layer from above
  Colour reflectWeight{0, 0, 0};
  V3 reflectNormal = s.shadingNormal;
  bool reflectNormalSet = false;
  const CompiledFinish* refractor = nullptr;
  V3 refractNormal = s.shadingNormal;
  const std::size_t nl = ctx.lights_;

  for (const CompiledLayer& layer : s.material->layers) {
    if (maxComponent(through) < 1e-4f) break;
    const PigmentValue pv = layer.pigment.eval(s.objectPoint);
    const CompiledFinish& f = layer.finish;
    V3 n = s.shadingNormal;
    if (layer.anomaly.active() || f.pitting > 0) {
      V3 slope;
      if (layer.anomaly.active()) slope = layer.anomaly.slope(s.objectPoint);
      if (f.pitting > 0) {
        // Scales the pits to the scene: its diagonal spans 64 units of the noise.
        const float k = 64.0f / s_.diagonal;
        slope += heightGradient(pitHeight, s.objectPoint * k, 1, 0) * f.pitting;
      }
      V3 g = s.geometry->worldToObject.pullGradient(slope);
      // Removes the part of the gradient along the normal, so that only the slope across the
      // surface tilts it.
      g -= n * dot(g, n);
      n = facing(normalize(n - g), s.shadingNormal, view);
    }
    // With filter 0.25 the layer shows 75% of its own ambient and diffuse colour, and the layers
    // below get the remaining 25% times the pigment's colour. Highlights are not scaled by this,
    // so clear glass keeps them in full.
    const float opaque = 1.0f - pv.filter;
    Colour local{0, 0, 0};
    if (!s_.lighting) {
      local = pv.colour * opaque;
    } else {
      local = pv.colour * (f.ambient * s_.ambient * opaque);
      const Colour tint = f.metallic ? pv.colour : Colour{1, 1, 1};
      for (std::size_t i = 0; i < nl; ++i) {
        const LightSample& l = lights[i];
        if (maxComponent(l.intensity) <= 0) continue;
        const float ndl = dot(n, l.direction);
        // Needed although gatherLights has tested the light, because that test used the flat
        // normal and n may be smoothed or perturbed.
        if (ndl <= 0) continue;
        if (f.diffuse > 0) {
          const float shape = f.brilliance == 1.0f ? ndl : std::pow(ndl, f.brilliance);
          local += pv.colour * l.intensity * (f.diffuse * opaque * shape);
        }
        if (f.specular > 0) {
          const float ndh = dot(n, normalize(l.direction + view));
          if (ndh > f.specularFloor) local += tint * l.intensity * (f.specular * std::pow(ndh, f.specularExponent));
        }
        if (f.phong > 0) {
          const float rdv = dot(n * (2.0f * ndl) - l.direction, view);
          if (rdv > f.phongFloor) local += tint * l.intensity * (f.phong * std::pow(rdv, f.phongExponent));
        }
      }
    }
    result += through * local;
    if (f.reflection > 0) {
      reflectWeight += through * (f.metallic ? pv.colour : Colour{1, 1, 1}) * f.reflection;
      // The topmost reflecting layer sets the direction of the single reflected ray; layers below
      // add only to its weight.
      if (!reflectNormalSet) reflectNormal = n;
      reflectNormalSet = true;
    }
    if (f.refraction > 0 && refractor == nullptr) {
      refractor = &f;
      refractNormal = n;
    }
    through *= pv.colour * pv.filter;
  }

  const int self = ray.node;
  {
    // The reference lives only in this block: spawn appends to nodes_, which may move its
    // elements, so later code goes by index.
    BounceNode& node = ctx.nodes_[self];
    node.local = result;
    node.distance = s.distance;
    node.hit = true;
  }
  // The deepest rays keep their own colour but queue no children, which is what ends the loop in
  // traceCamera.
  if (depth >= kMaxDepth) return;
  const bool inside = ray.inside;
  const Colour weight = ray.weight;
  Colour transmit = through;
  V3 transmitDir = direction;
  if (refractor != nullptr && maxComponent(transmit) > 0) {
    // Index on the ray's side over the index beyond it: from air into glass of 1.5 it is 0.667, on
    // the way out 1.5.
    const float eta = inside ? refractor->ior / s_.atmosphereIor : s_.atmosphereIor / refractor->ior;
    const float cosi = std::fmin(1.0f, dot(view, refractNormal));
    // Square of the cosine beyond the boundary. Leaving glass with eta 1.5 and cosi 0.5 gives 1 -
    // 2.25 x 0.75 = -0.69: no ray gets out, and all the light goes to the reflection.
    const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
    if (!reflectNormalSet) reflectNormal = refractNormal;
    reflectNormalSet = true;
    if (k < 0) {
      reflectWeight += transmit;  // total internal reflection
      transmit = {0, 0, 0};
    } else {
      const float cost = std::sqrt(k);
      const float r = fresnel(cosi, cost, eta);
      reflectWeight += transmit * r;
      transmit *= 1.0f - r;
      const V3 bent = direction * eta + refractNormal * (eta * cosi - cost);
      // The material's refraction blends between going straight on (0) and the full bend (1).
      transmitDir = normalize(lerp(direction, normalize(bent), refractor->refraction));
      // Bending must not turn the ray back out of the surface.
      if (dot(transmitDir, s.geometricNormal) >= 0) transmitDir = direction;
    }
  }
  const auto spawn = [&](V3 origin, V3 dir, Colour w, bool in) {
    const int child = static_cast<int>(ctx.nodes_.size());
    ctx.nodes_.emplace_back();
    ctx.next_.push_back({origin, dir, w, child, in});
    return child;
  };
  // Tested against the weight of the whole path: 0.01 so far times 0.1 here is 0.001, below the
  // limit, and no ray is spawned.
  if (maxComponent(transmit * weight) > kBailout) {
    // Starts just beneath the surface and flips inside, as the ray has crossed the boundary; the
    // reflected ray below stays on its side.
    const int child = spawn(s.point - s.geometricNormal * s_.epsilon, transmitDir, weight * transmit, !inside);
    ctx.nodes_[self].transmit = child;
    // The node keeps only this surface's own weight. The weights of its ancestors come in when
    // traceCamera sums up, and would count twice if stored here.
    ctx.nodes_[self].transmitWeight = transmit;
  }
  if (maxComponent(reflectWeight * weight) > kBailout) {
    V3 r = reflect(direction, reflectNormal);
    // A perturbed or smoothed normal can send the reflection into the surface; the flat normal
    // cannot.
    if (dot(r, s.geometricNormal) <= 0) r = reflect(direction, s.geometricNormal);
    const int child = spawn(s.point + s.geometricNormal * s_.epsilon, normalize(r), weight * reflectWeight, inside);
    ctx.nodes_[self].reflect = child;
    ctx.nodes_[self].reflectWeight = reflectWeight;
  }
}

// Follows each block's rays wave by wave, recording a tree of nodes, then adds the colours up from
// the leaves.
void Tracer::traceCamera(const V3* directions, int n, Colour* out, TraceContext& ctx) const {
  // In blocks, so that the scratch space stays in the cache.
  constexpr int kBlock = 1024;
  for (int base = 0; base < n; base += kBlock) {
    const int m = std::min(kBlock, n - base);
    // The first m nodes belong to the camera rays in order, so the first m results are the block's
    // output.
    ctx.nodes_.assign(static_cast<std::size_t>(m), BounceNode{});
    ctx.wave_.clear();
    for (int i = 0; i < m; ++i) ctx.wave_.push_back({s_.camera.position, directions[base + i], {1, 1, 1}, i, false});
    for (int depth = 0; !ctx.wave_.empty(); ++depth) {
      ctx.next_.clear();
      traceWave(depth, ctx);
      std::swap(ctx.wave_, ctx.next_);
    }
    // Children come after their parents: summed from the last node back, each
    // node's colour is ready before its parent needs it.
    std::vector<Colour>& results = ctx.results_;
    results.resize(ctx.nodes_.size());
    for (std::size_t i = ctx.nodes_.size(); i-- > 0;) {
      const BounceNode& node = ctx.nodes_[i];
      if (!node.hit) {
        // The background takes no fog, whether a camera ray or a bounced one reaches it.
        results[i] = s_.background;
        continue;
      }
      Colour c = node.local;
      if (node.transmit >= 0) c += node.transmitWeight * results[node.transmit];
      if (node.reflect >= 0) c += node.reflectWeight * results[node.reflect];
      // Fog covers this ray's own stretch only; the children's colours already hold the fog of
      // theirs.
      results[i] = fog(c, node.distance);
    }
    std::copy_n(results.begin(), m, out + base);
  }
}

}  // namespace quillan::ray::detail
