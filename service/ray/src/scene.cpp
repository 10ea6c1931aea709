// The compiled scene: meshes uploaded into Embree, shading data, lights and the camera.
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace quillan::ray::detail {
namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Rgb& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }
double norm(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
V3 toV3(const Vec3& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
Colour toColour(const Rgb& c) {
  return {static_cast<float>(std::max(0.0, c.r)), static_cast<float>(std::max(0.0, c.g)),
          static_cast<float>(std::max(0.0, c.b))};
}

// Inverse of the 3 x 3 part of an affine matrix; false when it is singular.
bool invert3(const AffineMatrix& a, double inv[9]) {
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  double scale = 0;
  for (int i = 0; i < 9; ++i) scale = std::max(scale, std::fabs(a[i]));
  if (!std::isfinite(det) || std::fabs(det) <= 1e-12 * scale * scale * scale) return false;
  const double d = 1.0 / det;
  inv[0] = (a[4] * a[8] - a[5] * a[7]) * d;
  inv[1] = (a[2] * a[7] - a[1] * a[8]) * d;
  inv[2] = (a[1] * a[5] - a[2] * a[4]) * d;
  inv[3] = (a[5] * a[6] - a[3] * a[8]) * d;
  inv[4] = (a[0] * a[8] - a[2] * a[6]) * d;
  inv[5] = (a[2] * a[3] - a[0] * a[5]) * d;
  inv[6] = (a[3] * a[7] - a[4] * a[6]) * d;
  inv[7] = (a[1] * a[6] - a[0] * a[7]) * d;
  inv[8] = (a[0] * a[4] - a[1] * a[3]) * d;
  return true;
}

// Embree may report from its build threads.
void embreeError(void* user, RTCError, const char* message) {
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  auto* text = static_cast<std::string*>(user);
  if (text->empty()) *text = std::string("Embree: ") + (message ? message : "unknown error");
}

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

V3 CameraInfo::rayDirection(float x, float y) const {
  const float h = static_cast<float>(height);
  const float sx = 2.0f * x / h - aspect;
  const float sy = 1.0f - 2.0f * y / h;
  return normalize(direction + (right * sx + up * sy) * inverseZoom);
}

CompiledScene::~CompiledScene() {
  if (scene_) rtcReleaseScene(scene_);
  if (device_) rtcReleaseDevice(device_);
}

// One mesh on its way into the ray tracing scene: buffers are made one mesh
// after the other, then filled side by side.
struct CompiledScene::Upload {
  const Mesh* mesh = nullptr;
  RTCGeometry geometry = nullptr;
  float* vertices = nullptr;
  std::uint32_t* triangles = nullptr;
  float* normals = nullptr;
  double inverse[9] = {};
  const char* error = nullptr;
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  double maxAbs = 0;
};

bool CompiledScene::prepareMesh(const Mesh& mesh, Upload& up, std::string& error) {
  const std::size_t nv = mesh.Vertices.size();
  if (!mesh.Normals.empty() && mesh.Normals.size() != nv) {
    error = "a mesh has " + std::to_string(mesh.Normals.size()) + " normals for " +
            std::to_string(nv) + " vertices";
    return false;
  }
  const AffineMatrix& a = mesh.ObjectMatrix;
  if (!std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); }) || !invert3(a, up.inverse)) {
    error = "an object's transform cannot be inverted";
    return false;
  }
  if (mesh.MaterialSlot < -1 || mesh.MaterialSlot >= static_cast<int>(materials.size()) - 1) {
    error = "a mesh refers to a material the scene does not have";
    return false;
  }
  GeometryInfo info;
  info.material = mesh.MaterialSlot < 0 ? static_cast<int>(materials.size()) - 1 : mesh.MaterialSlot;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) info.worldToObject.m[r][c] = static_cast<float>(up.inverse[3 * r + c]);
  info.offset = -info.worldToObject.apply({static_cast<float>(a[9]), static_cast<float>(a[10]),
                                           static_cast<float>(a[11])});
  up.mesh = &mesh;
  up.geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
  up.vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
      up.geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), nv));
  up.triangles = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
      up.geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), mesh.Triangles.size()));
  if (up.vertices == nullptr || up.triangles == nullptr) {
    if (error.empty()) error = "out of memory for a mesh";
    return false;
  }
  info.triangles = up.triangles;
  if (!mesh.Normals.empty()) {
    normalStore_.emplace_back(3 * nv);
    up.normals = normalStore_.back().data();
    info.normals = up.normals;
  }
  if (materials[info.material].mayFilter) rtcSetGeometryOccludedFilterFunction(up.geometry, filterShadowHit);
  geometries.push_back(info);
  return true;
}

// Runs on any thread: touches only this mesh's buffers.
void CompiledScene::fillMesh(Upload& up) {
  const Mesh& mesh = *up.mesh;
  const std::size_t nv = mesh.Vertices.size();
  for (const auto& t : mesh.Triangles)
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) {
      up.error = "a mesh face refers to a vertex it does not have";
      return;
    }
  const AffineMatrix& a = mesh.ObjectMatrix;
  for (std::size_t i = 0; i < nv; ++i) {
    const Vec3& v = mesh.Vertices[i];
    if (!finite(v)) {
      up.error = "a mesh vertex is not a number";
      return;
    }
    const double w[3] = {v.x * a[0] + v.y * a[3] + v.z * a[6] + a[9], v.x * a[1] + v.y * a[4] + v.z * a[7] + a[10],
                         v.x * a[2] + v.y * a[5] + v.z * a[8] + a[11]};
    up.lo = {std::min(up.lo.x, w[0]), std::min(up.lo.y, w[1]), std::min(up.lo.z, w[2])};
    up.hi = {std::max(up.hi.x, w[0]), std::max(up.hi.y, w[1]), std::max(up.hi.z, w[2])};
    up.maxAbs = std::max({up.maxAbs, std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2])});
    for (int k = 0; k < 3; ++k) up.vertices[3 * i + k] = static_cast<float>(w[k]);
  }
  for (std::size_t i = 0; i < mesh.Triangles.size(); ++i)
    for (int k = 0; k < 3; ++k) up.triangles[3 * i + k] = mesh.Triangles[i][k];
  if (up.normals == nullptr) return;
  // Normals go with the inverse transpose: n' = n x (A^-1)^T.
  const double* inv = up.inverse;
  for (std::size_t i = 0; i < nv; ++i) {
    const Vec3& n = mesh.Normals[i];
    V3 w{static_cast<float>(n.x * inv[0] + n.y * inv[1] + n.z * inv[2]),
         static_cast<float>(n.x * inv[3] + n.y * inv[4] + n.z * inv[5]),
         static_cast<float>(n.x * inv[6] + n.y * inv[7] + n.z * inv[8])};
    w = normalize(w);
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) w = {0, 0, 0};
    up.normals[3 * i] = w.x;
    up.normals[3 * i + 1] = w.y;
    up.normals[3 * i + 2] = w.z;
  }
}

std::unique_ptr<CompiledScene> CompiledScene::build(const Scene& scene, std::string& error) {
  const RenderSettings& rs = scene.settings;
  if (rs.ImageWidth < 1 || rs.ImageHeight < 1 || rs.ImageWidth > 16384 || rs.ImageHeight > 16384) {
    error = "image size " + std::to_string(rs.ImageWidth) + " x " + std::to_string(rs.ImageHeight) +
            " is not between 1 and 16384";
    return nullptr;
  }
  for (double v : {rs.Noise, rs.AntiAlias, rs.AtmosphereIor, rs.FogDistance, rs.Ambient})
    if (!std::isfinite(v)) {
      error = "the render settings hold a value that is not a number";
      return nullptr;
    }
  if (!finite(rs.FogColour) || !finite(rs.Background) || !finite(rs.SceneMin) || !finite(rs.SceneMax)) {
    error = "the render settings hold a colour or box that is not a number";
    return nullptr;
  }
  const Camera& cam = scene.camera;
  if (!finite(cam.Position) || !finite(cam.Direction) || !finite(cam.Up) || !finite(cam.Right) ||
      norm(cam.Direction) < 1e-12 || norm(cam.Up) < 1e-12 || norm(cam.Right) < 1e-12) {
    error = "the camera has no usable frame (position, direction, up and right)";
    return nullptr;
  }
  if (!(cam.Magnification > 0) || !(cam.FocalFactor > 0) || !std::isfinite(cam.Magnification) ||
      !std::isfinite(cam.FocalFactor)) {
    error = "the camera's magnification and focal factor must be above 0";
    return nullptr;
  }

  std::unique_ptr<CompiledScene> out(new CompiledScene());
  const int opt = rs.OptimizeFlags;
  for (const Material& m : scene.Materials) {
    auto c = compileMaterial(m, opt, error);
    if (!c) return nullptr;
    out->materials.push_back(std::move(*c));
  }
  out->materials.push_back(*compileMaterial(Material{}, opt, error));  // the default

  out->lighting = !(opt & kOptimizeLighting);
  out->shadows = !(opt & kOptimizeShadows);
  for (std::size_t i = 0; i < scene.Lights.size() && out->lighting; ++i) {
    const Light& l = scene.Lights[i];
    if (!finite(l.Colour) || !finite(l.Position) || !finite(l.Direction) || !std::isfinite(l.Cone) ||
        !std::isfinite(l.FallOff)) {
      error = "light " + std::to_string(i + 1) + " holds a value that is not a number";
      return nullptr;
    }
    LightInfo li;
    li.colour = toColour(l.Colour);
    li.position = toV3(l.Position);
    if (l.LightKind & kInfiniteLight) {
      li.kind = kInfiniteLight;
    } else if (l.LightKind & kSpotLight) {
      li.kind = kSpotLight;
    } else {
      li.kind = kPointLight;
    }
    if (li.kind != kPointLight) {
      if (norm(l.Direction) < 1e-12) {
        error = "light " + std::to_string(i + 1) + " has no direction";
        return nullptr;
      }
      li.axis = normalize(toV3(l.Direction));
    }
    if (li.kind == kSpotLight) {
      // Stored as degrees x 180/pi: back to degrees, then to radians.
      double cone = std::clamp(l.Cone * kDegree, 0.0, 90.0) * kDegree;
      double fall = std::clamp(l.FallOff * kDegree, 0.0, 90.0) * kDegree;
      li.cosInner = static_cast<float>(std::cos(std::min(cone, fall)));
      li.cosOuter = static_cast<float>(std::cos(std::max(cone, fall)));
      li.smooth = static_cast<float>(std::clamp(l.Smooth, 0, 100)) / 100.0f;
    }
    out->lights.push_back(li);
  }

  out->device_ = rtcNewDevice(nullptr);
  if (out->device_ == nullptr) {
    error = "the ray tracing device could not be created";
    return nullptr;
  }
  rtcSetDeviceErrorFunction(out->device_, embreeError, &error);
  out->scene_ = rtcNewScene(out->device_);
  // The build is a large share of a render. For large scenes the quick
  // (Morton) build paid off even at 40 rays per triangle in measurements;
  // neither build reports a primitive twice to the shadow filter.
  std::size_t triangles = 0;
  for (const Mesh& mesh : scene.Meshes) triangles += mesh.Triangles.size();
  rtcSetSceneBuildQuality(out->scene_, triangles > 200000 ? RTC_BUILD_QUALITY_LOW : RTC_BUILD_QUALITY_MEDIUM);

  std::vector<Upload> uploads;
  uploads.reserve(scene.Meshes.size());
  const auto releaseAll = [&] {
    for (Upload& up : uploads)
      if (up.geometry) rtcReleaseGeometry(up.geometry);
    uploads.clear();
  };
  for (const Mesh& mesh : scene.Meshes) {
    if (mesh.Triangles.empty()) continue;
    uploads.emplace_back();
    if (!out->prepareMesh(mesh, uploads.back(), error)) {
      releaseAll();
      return nullptr;
    }
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, uploads.size()), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) fillMesh(uploads[i]);
  });
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  double maxAbs = 0;
  for (Upload& up : uploads) {
    if (up.error != nullptr) {
      error = up.error;
      releaseAll();
      return nullptr;
    }
    lo = {std::min(lo.x, up.lo.x), std::min(lo.y, up.lo.y), std::min(lo.z, up.lo.z)};
    hi = {std::max(hi.x, up.hi.x), std::max(hi.y, up.hi.y), std::max(hi.z, up.hi.z)};
    maxAbs = std::max(maxAbs, up.maxAbs);
  }
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    rtcCommitGeometry(uploads[i].geometry);
    if (rtcAttachGeometry(out->scene_, uploads[i].geometry) != i) {
      error = "the ray tracing scene numbered a mesh out of order";
      releaseAll();
      return nullptr;
    }
  }
  releaseAll();  // the scene holds them now
  rtcCommitScene(out->scene_);
  if (!error.empty()) return nullptr;
  if (rtcGetDeviceError(out->device_) != RTC_ERROR_NONE) {
    error = "the ray tracing scene could not be built";
    return nullptr;
  }
  rtcSetDeviceErrorFunction(out->device_, nullptr, nullptr);

  if (rs.SceneMin.x <= rs.SceneMax.x && rs.SceneMin.y <= rs.SceneMax.y && rs.SceneMin.z <= rs.SceneMax.z) {
    lo = rs.SceneMin;
    hi = rs.SceneMax;
  }
  double diag = lo.x <= hi.x ? norm({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) : 1.0;
  if (!(diag > 0)) diag = 1.0;
  out->diagonal = static_cast<float>(diag);
  out->epsilon = static_cast<float>(std::max({diag, maxAbs, norm(cam.Position)}) * 2e-5);

  CameraInfo& ci = out->camera;
  ci.position = toV3(cam.Position);
  ci.direction = toV3(cam.Direction);
  ci.up = toV3(cam.Up);
  ci.right = toV3(cam.Right);
  ci.inverseZoom = static_cast<float>(1.0 / (cam.Magnification * cam.FocalFactor));
  ci.width = rs.ImageWidth;
  ci.height = rs.ImageHeight;
  ci.aspect = static_cast<float>(rs.ImageWidth) / static_cast<float>(rs.ImageHeight);

  out->background = toColour(rs.Background);
  out->fogColour = toColour(rs.FogColour);
  out->fogDistance = rs.FogDistance > 0 ? static_cast<float>(rs.FogDistance * diag) : 0.0f;
  out->ambient = static_cast<float>(std::max(0.0, rs.Ambient));
  out->atmosphereIor = static_cast<float>(std::clamp(rs.AtmosphereIor, 0.1, 10.0));
  out->noise = static_cast<float>(std::clamp(rs.Noise, 0.0, 1.0));
  out->antiAlias = static_cast<float>(std::clamp(rs.AntiAlias, 0.0, 1.0));
  return out;
}

}  // namespace quillan::ray::detail
