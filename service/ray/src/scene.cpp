// The compiled scene: meshes uploaded into Embree, shading data, lights and the camera.
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unordered_map>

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
  for (RTCScene s : shared_) rtcReleaseScene(s);
  if (device_) rtcReleaseDevice(device_);
}

bool CompiledScene::trackMemory(void* self, ssize_t bytes, bool) {
  auto* c = static_cast<CompiledScene*>(self);
  const long long now = c->embreeBytes_.fetch_add(bytes) + bytes;
  long long peak = c->embreePeak_.load();
  while (now > peak && !c->embreePeak_.compare_exchange_weak(peak, now)) {
  }
  return true;
}

std::size_t CompiledScene::memoryBytes() const {
  std::size_t bytes = static_cast<std::size_t>(std::max(0LL, embreeBytes_.load()));
  for (const auto& n : normalStore_) bytes += n.capacity() * sizeof(float);
  bytes += geometries.capacity() * sizeof(GeometryInfo);
  return bytes;
}

namespace {

// The 3 x 3 part is a rotation times one scale (a copy so placed shades the
// same whether its normals turn before or after they are interpolated).
bool similarity(const AffineMatrix& a) {
  const double s2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  const double tol = 1e-9 * s2;
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) {
      const double d = a[3 * r] * a[3 * c] + a[3 * r + 1] * a[3 * c + 1] + a[3 * r + 2] * a[3 * c + 2];
      if (std::fabs(d - (r == c ? s2 : 0.0)) > tol) return false;
    }
  return true;
}

std::uint64_t mixHash(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// One mesh on its way into the ray tracing scene.
struct Plan {
  const Mesh* mesh = nullptr;
  double inverse[9] = {};
  bool similar = false;  // placed by a similarity (copies may turn and scale)
  std::uint64_t signature = 0;
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};  // in its own coordinates
  Bounds world;
  const char* error = nullptr;
  int group = -1;
  Vec3 shift;  // its vertices less its group's first mesh's
  int geometry = -1;  // index in CompiledScene::geometries
};

// Meshes alike up to a move: one set of buffers, in a space of their own
// (centred on `centre` of the first mesh's coordinates; turned to world
// space first when the copies are not placed by similarities).
struct Group {
  int first = 0;
  int members = 1;
  Vec3 centre;
  bool shared = false;
  RTCScene scene = nullptr;
  RTCGeometry geometry = nullptr;
  float* vertices = nullptr;
  std::uint32_t* triangles = nullptr;
  float* normals = nullptr;
};

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 plus(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 linear(const Vec3& v, const AffineMatrix& a) {
  return {v.x * a[0] + v.y * a[3] + v.z * a[6], v.x * a[1] + v.y * a[4] + v.z * a[7], v.x * a[2] + v.y * a[5] + v.z * a[8]};
}
Vec3 place(const Vec3& v, const AffineMatrix& a) { return plus(linear(v, a), {a[9], a[10], a[11]}); }
// Normals go with the inverse transpose: n' = n x (A^-1)^T.
V3 turnNormal(const Vec3& n, const double inv[9]) {
  V3 w{static_cast<float>(n.x * inv[0] + n.y * inv[1] + n.z * inv[2]),
       static_cast<float>(n.x * inv[3] + n.y * inv[4] + n.z * inv[5]),
       static_cast<float>(n.x * inv[6] + n.y * inv[7] + n.z * inv[8])};
  w = normalize(w);
  if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) w = {0, 0, 0};
  return w;
}

constexpr double kIdentity9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// What copies of a mesh have in common, from a few samples: the counts,
// how it is placed, some faces, some vertices relative to the first one,
// coarsely. Copies share it; most other meshes do not.
void sign(Plan& p, bool mayFilter) {
  const Mesh& mesh = *p.mesh;
  const std::size_t nv = mesh.Vertices.size(), nt = mesh.Triangles.size();
  std::uint64_t h = mixHash(mixHash(nv, nt), (mesh.Normals.empty() ? 0 : 1) | (mayFilter ? 2 : 0) | (p.similar ? 4 : 0));
  const auto bits = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  if (!p.similar)
    for (int k = 0; k < 9; ++k) h = mixHash(h, bits(mesh.ObjectMatrix[static_cast<std::size_t>(k)]));
  for (std::size_t k : {std::size_t{0}, nt / 2, nt - 1}) {
    const auto& t = mesh.Triangles[k];
    h = mixHash(h, (static_cast<std::uint64_t>(t[0]) << 42) ^ (static_cast<std::uint64_t>(t[1]) << 21) ^ t[2]);
  }
  if (nv == 0) {
    p.signature = h;
    return;
  }
  // In steps of 2^-16 of the largest: a copy off by rounding falls the same
  // way unless it lies right at a step (then it is drawn on its own).
  Vec3 r[3];
  double scale = 0;
  int n = 0;
  for (std::size_t k : {nv / 3, 2 * nv / 3, nv - 1}) {
    r[n] = minus(mesh.Vertices[k], mesh.Vertices[0]);
    scale = std::max({scale, std::fabs(r[n].x), std::fabs(r[n].y), std::fabs(r[n].z)});
    ++n;
  }
  if (scale > 0 && scale < 1e300)
    for (const Vec3& v : r)
      for (double c : {v.x, v.y, v.z}) h = mixHash(h, static_cast<std::uint64_t>(std::llround(c / scale * 65536)));
  p.signature = h;
}

void addToBox(Bounds& b, const Vec3& w) {
  b.lo = {std::min(b.lo.x, w.x), std::min(b.lo.y, w.y), std::min(b.lo.z, w.z)};
  b.hi = {std::max(b.hi.x, w.x), std::max(b.hi.y, w.y), std::max(b.hi.z, w.z)};
  b.maxAbs = std::max({b.maxAbs, std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)});
}

bool onlyMoves(const AffineMatrix& a) { return std::equal(a.begin(), a.begin() + 9, kIdentity9); }

// Checks the mesh and finds its boxes, in its own coordinates and placed.
void survey(Plan& p) {
  const Mesh& mesh = *p.mesh;
  const std::size_t nv = mesh.Vertices.size();
  for (const auto& t : mesh.Triangles)
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) {
      p.error = "a mesh face refers to a vertex it does not have";
      return;
    }
  for (const Vec3& v : mesh.Vertices) {
    if (!finite(v)) {
      p.error = "a mesh vertex is not a number";
      return;
    }
    p.lo = {std::min(p.lo.x, v.x), std::min(p.lo.y, v.y), std::min(p.lo.z, v.z)};
    p.hi = {std::max(p.hi.x, v.x), std::max(p.hi.y, v.y), std::max(p.hi.z, v.z)};
  }
  // A mesh only moved has for a world box its own box moved.
  const AffineMatrix& a = mesh.ObjectMatrix;
  if (onlyMoves(a)) {
    addToBox(p.world, place(p.lo, a));
    addToBox(p.world, place(p.hi, a));
  } else {
    for (const Vec3& v : mesh.Vertices) addToBox(p.world, place(v, a));
  }
}

// Whether mesh b is mesh a (surveyed) moved by b's first vertex less a's
// (its shift). A copy needs no survey of its own: it is checked against a,
// and its boxes follow from a's.
bool copyOf(const Plan& a, Plan& b) {
  const Mesh& ma = *a.mesh;
  const Mesh& mb = *b.mesh;
  if (ma.Vertices.size() != mb.Vertices.size() || ma.Normals.size() != mb.Normals.size() ||
      a.similar != b.similar || ma.Vertices.empty() || ma.Triangles != mb.Triangles)
    return false;
  if (!a.similar && !std::equal(ma.ObjectMatrix.begin(), ma.ObjectMatrix.begin() + 9, mb.ObjectMatrix.begin()))
    return false;
  const Vec3 shift = minus(mb.Vertices[0], ma.Vertices[0]);
  // Well below what a float can tell apart, well above a double's rounding
  // (also where the copy lies far from a); a vertex that is not a number
  // matches nothing.
  const double extent = std::max({a.hi.x - a.lo.x, a.hi.y - a.lo.y, a.hi.z - a.lo.z});
  const double far = std::max({std::fabs(a.lo.x), std::fabs(a.hi.x), std::fabs(a.lo.y), std::fabs(a.hi.y),
                               std::fabs(a.lo.z), std::fabs(a.hi.z)}) +
                     std::max({std::fabs(shift.x), std::fabs(shift.y), std::fabs(shift.z)});
  const double tol = std::max(1e-9 * extent, 1e-12 * far);
  if (!(tol < 1e300)) return false;
  const AffineMatrix& m = mb.ObjectMatrix;
  const bool moves = onlyMoves(m);
  Bounds world;
  for (std::size_t i = 0; i < ma.Vertices.size(); ++i) {
    const Vec3 d = minus(minus(mb.Vertices[i], ma.Vertices[i]), shift);
    if (!(std::fabs(d.x) <= tol && std::fabs(d.y) <= tol && std::fabs(d.z) <= tol)) return false;
    if (!moves) addToBox(world, place(mb.Vertices[i], m));
  }
  for (std::size_t i = 0; i < ma.Normals.size(); ++i) {
    const Vec3 d = minus(mb.Normals[i], ma.Normals[i]);
    if (!(std::fabs(d.x) <= 1e-9 && std::fabs(d.y) <= 1e-9 && std::fabs(d.z) <= 1e-9)) return false;
  }
  b.lo = plus(a.lo, shift);
  b.hi = plus(a.hi, shift);
  if (moves) {
    addToBox(world, place(b.lo, m));
    addToBox(world, place(b.hi, m));
  }
  b.world = world;
  b.shift = shift;
  return true;
}

// Copies share one mesh when there is one to spare: two or more alike.
constexpr int kShareFrom = 2;
// Triangles of the top-level scene from which it is built quickly, and compact.
constexpr std::size_t kQuickBuildFrom = 200000;
constexpr std::size_t kCompactFrom = 1000000;
// Candidates looked at for one signature before a mesh goes on its own.
constexpr std::size_t kCandidates = 8;

template <class F>
void eachInParallel(std::size_t n, F&& f) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) f(i);
  });
}

void fillFloats(float* out, const Vec3& v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

}  // namespace

// Plain meshes go into the top-level scene in world space; meshes with
// copies into a scene of their own, placed by instances. Geometry ids of the
// top-level scene follow the order of the meshes.
bool CompiledScene::buildMeshes(const Scene& scene, Scene* owned, Bounds& box, std::string& error) {
  std::vector<Plan> plans;
  plans.reserve(scene.Meshes.size());
  for (const Mesh& mesh : scene.Meshes) {
    if (mesh.Triangles.empty()) continue;
    const std::size_t nv = mesh.Vertices.size();
    if (!mesh.Normals.empty() && mesh.Normals.size() != nv) {
      error = "a mesh has " + std::to_string(mesh.Normals.size()) + " normals for " + std::to_string(nv) +
              " vertices";
      return false;
    }
    Plan p;
    p.mesh = &mesh;
    const AffineMatrix& a = mesh.ObjectMatrix;
    if (!std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); }) || !invert3(a, p.inverse)) {
      error = "an object's transform cannot be inverted";
      return false;
    }
    if (mesh.MaterialSlot < -1 || mesh.MaterialSlot >= static_cast<int>(materials.size()) - 1) {
      error = "a mesh refers to a material the scene does not have";
      return false;
    }
    p.similar = similarity(a);
    plans.push_back(p);
  }
  const auto materialOf = [&](const Mesh& m) {
    return m.MaterialSlot < 0 ? static_cast<int>(materials.size()) - 1 : m.MaterialSlot;
  };
  // Copies: each mesh is compared, side by side, with the first mesh of its
  // signature (which alone is checked and measured); one that is not its
  // copy after all is checked on its own, and compared, one after the other,
  // with the first meshes of the other groups of its signature.
  eachInParallel(plans.size(), [&](std::size_t i) { sign(plans[i], materials[materialOf(*plans[i].mesh)].mayFilter); });
  std::vector<int> candidate(plans.size(), -1);
  {
    std::unordered_map<std::uint64_t, int> firstOf;
    for (std::size_t i = 0; i < plans.size(); ++i) {
      const auto [it, fresh] = firstOf.try_emplace(plans[i].signature, static_cast<int>(i));
      if (!fresh) candidate[i] = it->second;
    }
  }
  const auto failed = [&] {
    for (const Plan& p : plans)
      if (p.error != nullptr) {
        error = p.error;
        return true;
      }
    return false;
  };
  eachInParallel(plans.size(), [&](std::size_t i) {
    if (candidate[i] < 0) survey(plans[i]);
  });
  if (failed()) return false;
  std::vector<char> matched(plans.size(), 0);
  eachInParallel(plans.size(), [&](std::size_t i) {
    if (candidate[i] < 0) return;
    matched[i] = copyOf(plans[static_cast<std::size_t>(candidate[i])], plans[i]);
    if (!matched[i]) survey(plans[i]);
  });
  if (failed()) return false;
  for (const Plan& p : plans) {
    box.lo = {std::min(box.lo.x, p.world.lo.x), std::min(box.lo.y, p.world.lo.y), std::min(box.lo.z, p.world.lo.z)};
    box.hi = {std::max(box.hi.x, p.world.hi.x), std::max(box.hi.y, p.world.hi.y), std::max(box.hi.z, p.world.hi.z)};
    box.maxAbs = std::max(box.maxAbs, p.world.maxAbs);
  }
  std::vector<Group> groups;
  {
    std::unordered_map<std::uint64_t, std::vector<int>> bySignature;  // groups
    for (std::size_t i = 0; i < plans.size(); ++i) {
      Plan& p = plans[i];
      if (matched[i]) {
        p.group = plans[static_cast<std::size_t>(candidate[i])].group;
        ++groups[static_cast<std::size_t>(p.group)].members;
        continue;
      }
      std::vector<int>& others = bySignature[p.signature];
      for (int g : others) {
        if (groups[static_cast<std::size_t>(g)].first == candidate[i]) continue;
        if (copyOf(plans[static_cast<std::size_t>(groups[static_cast<std::size_t>(g)].first)], p)) {
          p.group = g;
          ++groups[static_cast<std::size_t>(g)].members;
          break;
        }
      }
      if (p.group >= 0) continue;
      p.group = static_cast<int>(groups.size());
      p.shift = {0, 0, 0};
      groups.emplace_back().first = static_cast<int>(i);
      if (others.size() < kCandidates) others.push_back(p.group);
    }
  }
  // Copies not worth sharing go on their own after all.
  for (Group& g : groups) g.shared = g.members >= kShareFrom;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    Plan& p = plans[i];
    const Group& g = groups[static_cast<std::size_t>(p.group)];
    if (g.shared || g.first == static_cast<int>(i)) continue;
    p.group = static_cast<int>(groups.size());
    p.shift = {0, 0, 0};
    groups.emplace_back().first = static_cast<int>(i);
  }
  for (Group& g : groups) {
    const Plan& p = plans[static_cast<std::size_t>(g.first)];
    g.centre = {0.5 * (p.lo.x + p.hi.x), 0.5 * (p.lo.y + p.hi.y), 0.5 * (p.lo.z + p.hi.z)};
  }

  // Buffers, made one after the other, filled side by side.
  std::size_t flatTriangles = 0;
  for (Group& g : groups) {
    const Mesh& mesh = *plans[static_cast<std::size_t>(g.first)].mesh;
    if (!g.shared) flatTriangles += mesh.Triangles.size();
    g.geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    g.vertices = static_cast<float*>(rtcSetNewGeometryBuffer(g.geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                             3 * sizeof(float), mesh.Vertices.size()));
    g.triangles = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        g.geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), mesh.Triangles.size()));
    if (!mesh.Normals.empty()) {
      normalStore_.emplace_back(3 * mesh.Vertices.size());
      g.normals = normalStore_.back().data();
    }
    if (g.vertices == nullptr || g.triangles == nullptr) {
      if (error.empty()) error = "out of memory for a mesh";
      for (Group& h : groups)
        if (h.geometry) rtcReleaseGeometry(h.geometry);
      return false;
    }
    if (materials[materialOf(mesh)].mayFilter) rtcSetGeometryOccludedFilterFunction(g.geometry, filterShadowHit);
  }
  eachInParallel(groups.size(), [&](std::size_t gi) {
    Group& g = groups[gi];
    const Plan& p = plans[static_cast<std::size_t>(g.first)];
    const Mesh& mesh = *p.mesh;
    const std::size_t nv = mesh.Vertices.size();
    const AffineMatrix& a = mesh.ObjectMatrix;
    // A shared mesh placed by similarities keeps its own coordinates (the
    // instances turn it); one placed otherwise is turned here, and all its
    // copies have the same matrix.
    const bool own = g.shared && p.similar;
    const double* inv = own ? kIdentity9 : p.inverse;
    for (std::size_t i = 0; i < nv; ++i) {
      Vec3 v = mesh.Vertices[i];
      if (g.shared) v = minus(v, g.centre);
      fillFloats(g.vertices + 3 * i, own ? v : (g.shared ? linear(v, a) : place(v, a)));
    }
    for (std::size_t i = 0; i < mesh.Triangles.size(); ++i)
      for (int k = 0; k < 3; ++k) g.triangles[3 * i + k] = mesh.Triangles[i][k];
    if (g.normals != nullptr)
      for (std::size_t i = 0; i < nv; ++i) {
        const V3 n = turnNormal(mesh.Normals[i], inv);
        g.normals[3 * i] = n.x;
        g.normals[3 * i + 1] = n.y;
        g.normals[3 * i + 2] = n.z;
      }
    rtcCommitGeometry(g.geometry);
    if (g.shared) {
      g.scene = rtcNewScene(device_);
      rtcSetSceneBuildQuality(g.scene, RTC_BUILD_QUALITY_MEDIUM);
      rtcAttachGeometry(g.scene, g.geometry);
      rtcCommitScene(g.scene);
    }
  });
  if (!error.empty()) {
    for (Group& g : groups) {
      if (g.geometry) rtcReleaseGeometry(g.geometry);
      if (g.scene) rtcReleaseScene(g.scene);
    }
    return false;
  }

  // Settings by size. The build is a large share of a render: for large
  // scenes the quick (Morton) build paid off even at 40 rays per triangle in
  // measurements; neither build reports a primitive twice to the shadow
  // filter. Millions of triangles are kept compact (triangles by index,
  // not copied into the tree): 65 bytes a triangle instead of 100.
  rtcSetSceneBuildQuality(scene_, flatTriangles > kQuickBuildFrom ? RTC_BUILD_QUALITY_LOW : RTC_BUILD_QUALITY_MEDIUM);
  if (flatTriangles > kCompactFrom) rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_COMPACT);

  geometries.reserve(plans.size());
  bool ordered = true;
  for (Plan& p : plans) {
    const Mesh& mesh = *p.mesh;
    const Group& g = groups[static_cast<std::size_t>(p.group)];
    GeometryInfo info;
    info.material = materialOf(mesh);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) info.worldToObject.m[r][c] = static_cast<float>(p.inverse[3 * r + c]);
    const AffineMatrix& a = mesh.ObjectMatrix;
    info.offset = -info.worldToObject.apply({static_cast<float>(a[9]), static_cast<float>(a[10]), static_cast<float>(a[11])});
    info.triangles = g.triangles;
    info.normals = g.normals;
    info.filterToObject = info.worldToObject;
    info.filterOffset = info.offset;
    RTCGeometry geometry = g.geometry;
    if (g.shared) {
      // The instance's space is its group's; back to this mesh's own
      // coordinates by the shift and the centre.
      const Vec3 origin = plus(g.centre, p.shift);
      const bool own = plans[static_cast<std::size_t>(g.first)].similar;
      AffineMatrix t = a;
      if (!own) t = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      const Vec3 at = place(origin, a);
      t[9] = at.x;
      t[10] = at.y;
      t[11] = at.z;
      float m[12];
      for (int k = 0; k < 12; ++k) m[k] = static_cast<float>(t[k]);
      if (own) {
        // Normals and filter points of the instance are in this mesh's own coordinates.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) info.normalToWorld.m[r][c] = static_cast<float>(p.inverse[3 * c + r]);
        info.turnsNormals = !onlyMoves(a);
        info.filterToObject = M3{};
      } else {
        info.filterToObject = info.worldToObject;
      }
      info.filterOffset = {static_cast<float>(origin.x), static_cast<float>(origin.y), static_cast<float>(origin.z)};
      geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_INSTANCE);
      rtcSetGeometryInstancedScene(geometry, g.scene);
      rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, m);
      rtcCommitGeometry(geometry);
      ++instances;
    }
    p.geometry = static_cast<int>(geometries.size());
    ordered = ordered && rtcAttachGeometry(scene_, geometry) == static_cast<unsigned>(p.geometry);
    if (g.shared) rtcReleaseGeometry(geometry);
    geometries.push_back(info);
  }
  for (Group& g : groups) {
    rtcReleaseGeometry(g.geometry);  // the scenes hold them now
    if (g.shared) {
      shared_.push_back(g.scene);
      ++prototypes;
    }
  }
  if (!ordered) {
    error = "the ray tracing scene numbered a mesh out of order";
    return false;
  }
  // The model's meshes are in the ray tracing scene now.
  if (owned != nullptr)
    for (Mesh& m : owned->Meshes) m = Mesh{};
  return true;
}

std::unique_ptr<CompiledScene> CompiledScene::build(const Scene& scene, std::string& error) {
  return build(scene, nullptr, error);
}

std::unique_ptr<CompiledScene> CompiledScene::build(Scene&& scene, std::string& error) {
  return build(scene, &scene, error);
}

std::unique_ptr<CompiledScene> CompiledScene::build(const Scene& scene, Scene* owned, std::string& error) {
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
  rtcSetDeviceMemoryMonitorFunction(out->device_, trackMemory, out.get());
  out->scene_ = rtcNewScene(out->device_);
  Bounds box;
  if (!out->buildMeshes(scene, owned, box, error)) {
    if (error.empty()) error = "the ray tracing scene could not be built";
    return nullptr;
  }
  rtcCommitScene(out->scene_);
  if (!error.empty()) return nullptr;
  if (rtcGetDeviceError(out->device_) != RTC_ERROR_NONE) {
    error = "the ray tracing scene could not be built";
    return nullptr;
  }
  rtcSetDeviceErrorFunction(out->device_, nullptr, nullptr);

  Vec3 lo = box.lo, hi = box.hi;
  const double maxAbs = box.maxAbs;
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
