// Shading and ray casting: camera packets, shadows through filtering surfaces, reflections, fog.
#include "tracer.h"

#include <cmath>
#include <limits>

#include "noise.h"

namespace quillan::ray::detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kBailout = 1.0f / 512.0f;

inline RTCIntersectContext makeContext(bool coherent) {
  RTCIntersectContext c;
  rtcInitIntersectContext(&c);
  c.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  return c;
}

inline RTCRayHit makeRayHit(V3 o, V3 d, float far) {
  RTCRayHit rh;
  rh.ray.org_x = o.x;
  rh.ray.org_y = o.y;
  rh.ray.org_z = o.z;
  rh.ray.tnear = 0;
  rh.ray.dir_x = d.x;
  rh.ray.dir_y = d.y;
  rh.ray.dir_z = d.z;
  rh.ray.time = 0;
  rh.ray.tfar = far;
  rh.ray.mask = ~0u;
  rh.ray.id = 0;
  rh.ray.flags = 0;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  return rh;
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

// Calls into Embree, recorded when the context carries a log.
void logRays(RayLog::Unit* u, RayLog::Kind kind, bool coherent, int width, const int* valid,
             const float* ox, const float* oy, const float* oz, const float* dx, const float* dy,
             const float* dz, const float* tfar) {
  RayLog::Call call{kind, coherent, static_cast<std::uint8_t>(width), 0,
                    static_cast<std::uint32_t>(u->rays.size())};
  for (int k = 0; k < width; ++k) {
    if (valid != nullptr && valid[k] == 0) continue;
    call.lanes |= 1u << k;
    u->rays.push_back({{ox[k], oy[k], oz[k]}, {dx[k], dy[k], dz[k]}, tfar[k]});
  }
  u->calls.push_back(call);
}

void intersect1(RTCScene scene, RTCIntersectContext& c, RTCRayHit& rh, RayLog::Unit* log) {
  if (log) logRays(log, RayLog::kIntersect, false, 1, nullptr, &rh.ray.org_x, &rh.ray.org_y, &rh.ray.org_z,
                   &rh.ray.dir_x, &rh.ray.dir_y, &rh.ray.dir_z, &rh.ray.tfar);
  rtcIntersect1(scene, &c, &rh);
  if (log) log->digest = RayLog::mix(log->digest, rh.hit.geomID, rh.hit.primID);
}

void occluded1(RTCScene scene, RTCIntersectContext& c, RTCRay& r, RayLog::Unit* log) {
  if (log) logRays(log, RayLog::kOccluded, false, 1, nullptr, &r.org_x, &r.org_y, &r.org_z, &r.dir_x,
                   &r.dir_y, &r.dir_z, &r.tfar);
  rtcOccluded1(scene, &c, &r);
  if (log) log->digest = RayLog::mix(log->digest, r.tfar < 0, 0);
}

void intersect8(const int* valid, RTCScene scene, RTCIntersectContext& c, RTCRayHit8& rh, RayLog::Unit* log) {
  const RTCRay8& r = rh.ray;
  if (log) logRays(log, RayLog::kIntersect, c.flags == RTC_INTERSECT_CONTEXT_FLAG_COHERENT, 8, valid, r.org_x,
                   r.org_y, r.org_z, r.dir_x, r.dir_y, r.dir_z, r.tfar);
  rtcIntersect8(valid, scene, &c, &rh);
  if (log)
    for (int k = 0; k < 8; ++k)
      if (valid[k]) log->digest = RayLog::mix(log->digest, rh.hit.geomID[k], rh.hit.primID[k]);
}

void occluded8(const int* valid, RTCScene scene, RTCIntersectContext& c, RTCRay8& r, RayLog::Unit* log) {
  if (log) logRays(log, RayLog::kOccluded, c.flags == RTC_INTERSECT_CONTEXT_FLAG_COHERENT, 8, valid, r.org_x,
                   r.org_y, r.org_z, r.dir_x, r.dir_y, r.dir_z, r.tfar);
  rtcOccluded8(valid, scene, &c, &r);
  if (log)
    for (int k = 0; k < 8; ++k)
      if (valid[k]) log->digest = RayLog::mix(log->digest, r.tfar[k] < 0, 0);
}

}  // namespace

TraceContext::TraceContext(const CompiledScene& scene)
    : lights_(scene.lights.size()),
      samples_((kPacket + kMaxDepth + 1) * std::max<std::size_t>(lights_, 1)) {}

Tracer::Surface Tracer::surfaceAt(V3 origin, V3 direction, float t, unsigned geomId,
                                  unsigned primId, float u, float v, V3 ng) const {
  Surface s;
  s.distance = t;
  s.point = origin + direction * t;
  s.geometry = &s_.geometries[geomId];
  s.material = &s_.materials[s.geometry->material];
  ng = normalize(ng);
  if (dot(ng, direction) > 0) ng = -ng;
  s.geometricNormal = ng;
  s.shadingNormal = ng;
  if (const float* nb = s.geometry->normals) {
    const std::uint32_t* tri = s.geometry->triangles + 3 * static_cast<std::size_t>(primId);
    const float* n0 = nb + 3 * static_cast<std::size_t>(tri[0]);
    const float* n1 = nb + 3 * static_cast<std::size_t>(tri[1]);
    const float* n2 = nb + 3 * static_cast<std::size_t>(tri[2]);
    const float w = 1.0f - u - v;
    V3 n{w * n0[0] + u * n1[0] + v * n2[0], w * n0[1] + u * n1[1] + v * n2[1],
         w * n0[2] + u * n1[2] + v * n2[2]};
    n = normalize(n);
    if (dot(n, ng) < 0) n = -n;
    // A smoothed normal that faces away from the ray would shade the wrong side.
    if (dot(n, direction) < 0) s.shadingNormal = n;
  }
  s.objectPoint = s.geometry->worldToObject.apply(s.point) + s.geometry->offset;
  return s;
}

bool Tracer::gatherLights(const Surface& s, LightSample* out) const {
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
        float t = (c - l.cosOuter) / (l.cosInner - l.cosOuter);
        strength = (1 - l.smooth) * t + l.smooth * t * t * (3 - 2 * t);
      }
    }
    o.intensity = l.colour * strength;
    any = any || strength > 0;
  }
  return any;
}

Colour Tracer::transmission(unsigned geomId, V3 point) const {
  const GeometryInfo& g = s_.geometries[geomId];
  const V3 objectPoint = g.worldToObject.apply(point) + g.offset;
  Colour t{1, 1, 1};
  for (const CompiledLayer& layer : s_.materials[g.material].layers) {
    PigmentValue pv = layer.pigment.eval(objectPoint);
    t *= pv.colour * pv.filter;
    if (maxComponent(t) <= 0) break;
  }
  return t;
}

ShadowQuery::ShadowQuery(const Tracer* t) : context(makeContext(true)), tracer(t) {
  for (int k = 0; k < kPacket; ++k) {
    light[k] = {1, 1, 1};
    seenCount[k] = 0;
  }
}

void filterShadowHit(const RTCFilterFunctionNArguments* args) {
  auto* q = reinterpret_cast<ShadowQuery*>(args->context);
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] != -1) continue;
    const unsigned lane = RTCRayN_id(args->ray, args->N, i) % kPacket;
    const unsigned geom = RTCHitN_geomID(args->hit, args->N, i);
    const std::uint64_t key = static_cast<std::uint64_t>(geom) << 32 | RTCHitN_primID(args->hit, args->N, i);
    int& count = q->seenCount[lane];
    bool again = false;
    for (int k = 0; k < count; ++k) again = again || q->seen[lane][k] == key;
    if (again) {
      args->valid[i] = 0;
      continue;
    }
    if (count == ShadowQuery::kSeen) continue;  // too many layers of glass: call it dark
    q->seen[lane][count++] = key;
    const float t = RTCRayN_tfar(args->ray, args->N, i);
    const V3 p{RTCRayN_org_x(args->ray, args->N, i) + t * RTCRayN_dir_x(args->ray, args->N, i),
               RTCRayN_org_y(args->ray, args->N, i) + t * RTCRayN_dir_y(args->ray, args->N, i),
               RTCRayN_org_z(args->ray, args->N, i) + t * RTCRayN_dir_z(args->ray, args->N, i)};
    q->light[lane] *= q->tracer->transmission(geom, p);
    if (maxComponent(q->light[lane]) >= 1e-3f) args->valid[i] = 0;  // passes: look further
  }
}

void Tracer::shadowSingle(const Surface& s, LightSample* samples, TraceContext& ctx) const {
  if (!s_.shadows) return;
  const V3 origin = s.point + s.geometricNormal * s_.epsilon;
  for (std::size_t i = 0; i < s_.lights.size(); ++i) {
    LightSample& l = samples[i];
    if (maxComponent(l.intensity) <= 0) continue;
    const float far = l.distance - 2 * s_.epsilon;
    if (!(far > 0)) continue;
    ShadowQuery q(this);
    q.context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    RTCRay r = makeRayHit(origin, l.direction, far).ray;
    occluded1(s_.rtc(), q.context, r, ctx.log);
    ++ctx.counts.shadow;
    l.intensity = r.tfar < 0 ? Colour{0, 0, 0} : l.intensity * q.light[0];
  }
}

Colour Tracer::fog(Colour c, float distance) const {
  if (s_.fogDistance <= 0) return c;
  float f = 1.0f - std::exp(-distance / s_.fogDistance);
  return lerp(c, s_.fogColour, f);
}

Colour Tracer::shade(const Surface& s, V3 direction, const LightSample* lights, int depth,
                     bool inside, Colour weight, TraceContext& ctx) const {
  const V3 view = -direction;
  Colour result{0, 0, 0};
  Colour through{1, 1, 1};  // what reaches the current layer from above
  Colour reflectWeight{0, 0, 0};
  V3 reflectNormal = s.shadingNormal;
  bool reflectNormalSet = false;
  const CompiledFinish* refractor = nullptr;
  V3 refractNormal = s.shadingNormal;
  const std::size_t nl = s_.lights.size();

  for (const CompiledLayer& layer : s.material->layers) {
    if (maxComponent(through) < 1e-4f) break;
    const PigmentValue pv = layer.pigment.eval(s.objectPoint);
    const CompiledFinish& f = layer.finish;
    V3 n = s.shadingNormal;
    if (layer.anomaly.active() || f.pitting > 0) {
      V3 slope;
      if (layer.anomaly.active()) slope = layer.anomaly.slope(s.objectPoint);
      if (f.pitting > 0) {
        const float k = 64.0f / s_.diagonal;
        slope += heightGradient(pitHeight, s.objectPoint * k, 1, 0) * f.pitting;
      }
      V3 g = s.geometry->worldToObject.pullGradient(slope);
      g -= n * dot(g, n);
      n = facing(normalize(n - g), s.shadingNormal, view);
    }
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
        if (ndl <= 0) continue;
        if (f.diffuse > 0) {
          const float shape = f.brilliance == 1.0f ? ndl : std::pow(ndl, f.brilliance);
          local += pv.colour * l.intensity * (f.diffuse * opaque * shape);
        }
        if (f.specular > 0) {
          const float ndh = dot(n, normalize(l.direction + view));
          if (ndh > 0) local += tint * l.intensity * (f.specular * std::pow(ndh, f.specularExponent));
        }
        if (f.phong > 0) {
          const float rdv = dot(n * (2.0f * ndl) - l.direction, view);
          if (rdv > 0) local += tint * l.intensity * (f.phong * std::pow(rdv, f.phongExponent));
        }
      }
    }
    result += through * local;
    if (f.reflection > 0) {
      reflectWeight += through * (f.metallic ? pv.colour : Colour{1, 1, 1}) * f.reflection;
      if (!reflectNormalSet) reflectNormal = n;
      reflectNormalSet = true;
    }
    if (f.refraction > 0 && refractor == nullptr) {
      refractor = &f;
      refractNormal = n;
    }
    through *= pv.colour * pv.filter;
  }

  if (depth >= kMaxDepth) return result;
  Colour transmit = through;
  V3 transmitDir = direction;
  if (refractor != nullptr && maxComponent(transmit) > 0) {
    const float eta = inside ? refractor->ior / s_.atmosphereIor : s_.atmosphereIor / refractor->ior;
    const float cosi = std::fmin(1.0f, dot(view, refractNormal));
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
      transmitDir = normalize(lerp(direction, normalize(bent), refractor->refraction));
      // Bending must not turn the ray back out of the surface.
      if (dot(transmitDir, s.geometricNormal) >= 0) transmitDir = direction;
    }
  }
  if (maxComponent(transmit * weight) > kBailout) {
    result += transmit * trace(s.point - s.geometricNormal * s_.epsilon, transmitDir, depth + 1,
                               !inside, weight * transmit, ctx);
  }
  if (maxComponent(reflectWeight * weight) > kBailout) {
    V3 r = reflect(direction, reflectNormal);
    if (dot(r, s.geometricNormal) <= 0) r = reflect(direction, s.geometricNormal);
    result += reflectWeight * trace(s.point + s.geometricNormal * s_.epsilon, normalize(r),
                                    depth + 1, inside, weight * reflectWeight, ctx);
  }
  return result;
}

Colour Tracer::trace(V3 origin, V3 direction, int depth, bool inside, Colour weight,
                     TraceContext& ctx) const {
  RTCIntersectContext c = makeContext(false);
  RTCRayHit rh = makeRayHit(origin, direction, kInf);
  intersect1(s_.rtc(), c, rh, ctx.log);
  ++ctx.counts.secondary;
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return s_.background;
  Surface s = surfaceAt(origin, direction, rh.ray.tfar, rh.hit.geomID, rh.hit.primID, rh.hit.u,
                        rh.hit.v, {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z});
  LightSample* lights = ctx.level(depth);
  if (s_.lighting && gatherLights(s, lights)) shadowSingle(s, lights, ctx);
  return fog(shade(s, direction, lights, depth, inside, weight, ctx), s.distance);
}

void Tracer::traceCamera(const V3* directions, int n, Colour* out, TraceContext& ctx) const {
  const V3 origin = s_.camera.position;
  const std::size_t nl = s_.lights.size();
  RTCIntersectContext coherent = makeContext(true);
  for (int base = 0; base < n; base += kPacket) {
    const int m = std::min(kPacket, n - base);
    alignas(32) int valid[kPacket];
    alignas(32) RTCRayHit8 rh;
    for (int k = 0; k < kPacket; ++k) {
      const bool on = k < m;
      const V3 d = on ? directions[base + k] : V3{0, 0, 1};
      valid[k] = on ? -1 : 0;
      rh.ray.org_x[k] = origin.x;
      rh.ray.org_y[k] = origin.y;
      rh.ray.org_z[k] = origin.z;
      rh.ray.tnear[k] = 0;
      rh.ray.dir_x[k] = d.x;
      rh.ray.dir_y[k] = d.y;
      rh.ray.dir_z[k] = d.z;
      rh.ray.time[k] = 0;
      rh.ray.tfar[k] = kInf;
      rh.ray.mask[k] = ~0u;
      rh.ray.id[k] = static_cast<unsigned>(k);
      rh.ray.flags[k] = 0;
      rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
      rh.hit.primID[k] = RTC_INVALID_GEOMETRY_ID;
      rh.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
    intersect8(valid, s_.rtc(), coherent, rh, ctx.log);
    ctx.counts.primary += static_cast<std::uint64_t>(m);

    Surface surf[kPacket];
    bool hit[kPacket] = {};
    bool lit[kPacket] = {};
    for (int k = 0; k < m; ++k) {
      if (rh.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) continue;
      hit[k] = true;
      surf[k] = surfaceAt(origin, directions[base + k], rh.ray.tfar[k], rh.hit.geomID[k],
                          rh.hit.primID[k], rh.hit.u[k], rh.hit.v[k],
                          {rh.hit.Ng_x[k], rh.hit.Ng_y[k], rh.hit.Ng_z[k]});
      lit[k] = s_.lighting && gatherLights(surf[k], ctx.lane(k));
    }

    // Shadow rays light by light, as one packet each.
    if (s_.shadows) {
      for (std::size_t i = 0; i < nl; ++i) {
        alignas(32) int sv[kPacket];
        alignas(32) RTCRay8 sr;
        int count = 0;
        for (int k = 0; k < kPacket; ++k) {
          sv[k] = 0;
          if (!lit[k]) continue;
          const LightSample& l = ctx.lane(k)[i];
          const float far = l.distance - 2 * s_.epsilon;
          if (maxComponent(l.intensity) <= 0 || !(far > 0)) continue;
          const V3 o = surf[k].point + surf[k].geometricNormal * s_.epsilon;
          sv[k] = -1;
          sr.org_x[k] = o.x;
          sr.org_y[k] = o.y;
          sr.org_z[k] = o.z;
          sr.tnear[k] = 0;
          sr.dir_x[k] = l.direction.x;
          sr.dir_y[k] = l.direction.y;
          sr.dir_z[k] = l.direction.z;
          sr.time[k] = 0;
          sr.tfar[k] = far;
          sr.mask[k] = ~0u;
          sr.id[k] = static_cast<unsigned>(k);
          sr.flags[k] = 0;
          ++count;
        }
        if (count == 0) continue;
        ShadowQuery q(this);
        occluded8(sv, s_.rtc(), q.context, sr, ctx.log);
        ctx.counts.shadow += static_cast<std::uint64_t>(count);
        for (int k = 0; k < kPacket; ++k) {
          if (!sv[k]) continue;
          LightSample& l = ctx.lane(k)[i];
          l.intensity = sr.tfar[k] < 0 ? Colour{0, 0, 0} : l.intensity * q.light[k];
        }
      }
    }

    for (int k = 0; k < m; ++k) {
      if (!hit[k]) {
        out[base + k] = s_.background;
        continue;
      }
      const Colour c = shade(surf[k], directions[base + k], ctx.lane(k), 0, false, {1, 1, 1}, ctx);
      out[base + k] = fog(c, surf[k].distance);
    }
  }
}

}  // namespace quillan::ray::detail
