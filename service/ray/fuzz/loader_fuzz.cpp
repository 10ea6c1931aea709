// libFuzzer target for the project loader: whatever a project file holds,
// loading it ends with a scene or a message, never a crash or a hang.
//
//   first byte even: the rest is a whole project file, read from disk
//   first byte odd:  a sound project in memory, whose records and instances
//                    the rest overwrites, chunk by chunk:
//                    u8 what, u8 index, u16 length, length bytes
//
// A loaded scene is checked for what the ray tracing scene relies on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tbb/global_control.h>

#include "material.h"
#include "quillan/ray/project.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"

using namespace quillan;

namespace {

// Aborting is what makes libFuzzer count the input as a crash and keep it; the text on stderr
// names the broken rule.
void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "loader produced an unusable scene: %s\n", what);
    std::abort();
  }
}

// Stricter than the model: a MaterialSlot of -1, the model's default material, fails here, so a
// mesh without a material of its own must still get a real position in Materials.
void checkScene(const ray::Scene& s) {
  for (const ray::Mesh& m : s.Meshes) {
    require(m.MaterialSlot >= 0 && m.MaterialSlot < static_cast<int>(s.Materials.size()), "material slot");
    require(m.Normals.empty() || m.Normals.size() == m.Vertices.size(), "normals");
    for (const auto& t : m.Triangles)
      for (std::uint32_t k : t) require(k < m.Vertices.size(), "triangle index");
  }
  for (const ray::Material& m : s.Materials) {
    require(m.Layers.size() <= 8, "layers");
    // Result and text are both dropped: a material that does not compile is an accepted outcome,
    // and only a crash or hang inside the call counts.
    std::string error;
    (void)ray::detail::compileMaterial(m, s.settings.OptimizeFlags, error);
  }
}

// Status and new index are ignored, yet soundProject links its records by literal numbers, which
// hold only while each kind is numbered from 1 in the order of the calls.
template <class Record>
void add(scene::Database& db, const Record& r) {
  std::int32_t index = 0;
  db.add_record(r, index);
}

// Settings, a camera, a light, a two-layer material with a map and
// transforms, and one object of each instance kind.
void soundProject(scene::Database& db) {
  RenderSettingsRecord s;
  s.CameraIndex = 1;
  s.ImageWidth = s.ImageHeight = 8;
  add(db, s);
  CameraRecord c;
  // Right must equal Up x Direction: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
  c.Direction = {0, 1, 0};
  c.Up = {0, 0, 1};
  c.Right = {-1, 0, 0};
  c.FocalFactor = c.Magnification = 1;
  add(db, c);
  LightRecord l;
  setup::InitLightRecord(l);
  add(db, l);
  ColourMapRecord map;
  setup::InitColourMap(map);
  add(db, map);
  TextureTransformRecord t;
  setup::InitTextureTransform(t);
  std::uint8_t bytes[kTransformBytes];
  t.encode(bytes);
  std::int32_t index = 0;
  db.add_transform(record_kind::TextureTransform, bytes, index);
  PigmentRecord p;
  setup::InitPigment(p, 4);
  p.ColourMapIndex = 1;
  p.TransformIndex = 1;
  add(db, p);  // 12/1
  AnomalyRecord a;
  setup::InitAnomaly(a, 1);
  a.TransformIndex = 1;
  add(db, a);  // 12/2
  FinishRecord f;
  setup::InitFinish(f);
  add(db, f);  // 12/3
  // Pigment, anomaly, finish and layer share one numbering, so this layer names parts 1, 2 and 3
  // and becomes 4 itself; adding a part earlier would shift every link.
  add(db, MaterialLayerRecord{1, 2, 3});  // 12/4
  LayerListRecord list;
  setup::InitLayerList(list);
  list.LayerCount = 2;
  // Both layers are the same record, 4, which gives a two-layer material from one set of parts.
  list.LayerIndices = {4, 4};
  add(db, list);
  MaterialHeader h;
  setup::InitMaterialHeader(h);
  h.LayerListIndex = 1;
  add(db, h);

  ObjectRecord o;
  o.MaterialIndex = 1;
  SceneInstance tri;
  tri.TypeCode = instance_type::Triangle;
  tri.Geometry = TriangleGeometry{{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
  db.add_object(o, tri, index);
  SceneInstance mesh;
  mesh.TypeCode = instance_type::PointMesh;
  mesh.MeshFlags = kMeshClosed;
  mesh.Geometry = MeshGeometry{2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}};
  db.add_object(o, mesh, index);
  SceneInstance path;
  path.TypeCode = instance_type::Path;
  path.PathFlags = kPathClosed;
  PathNode n1, n2;
  n1.Flags = path_flag::ExtrudedArc;
  n1.Radius = 1, n1.HalfWidth = 0.2, n1.Sweep = n1.EndAngle = 0.5;
  n2.Flags = path_flag::ExtrudedStraight | path_flag::NoStartSection;
  n2.Dx = n2.Ey = 1, n2.B2 = n2.F2 = 1;
  path.Geometry = PathGeometry{{n1, n2, n1}};
  db.add_object(o, path, index);
  SceneInstance faces;
  faces.TypeCode = instance_type::FaceMesh;
  faces.Geometry = FaceMeshGeometry{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {MeshFace{4, {0, 1, 2, 3}, 0x0F}}};
  // No header has number 0, so this object has no material to link to, and the loader has to
  // supply the slot checkScene demands.
  o.MaterialIndex = 0;
  db.add_object(o, faces, index);
}

struct Target {
  std::int32_t type, kind;
};
// A chunk's first byte picks a row by position, so reordering or inserting rows changes what saved
// inputs mean.
constexpr Target kTargets[] = {
    {record_type::RenderSettings, 0}, {record_type::Camera, 0},          {record_type::Light, 0},
    {record_type::MaterialHeader, record_kind::MaterialHeader},          {record_type::LayerList, record_kind::LayerList},
    {record_type::MaterialPart, record_kind::MaterialLayer},             {record_type::MaterialPart, record_kind::Pigment},
    {record_type::MaterialPart, record_kind::Anomaly},                   {record_type::MaterialPart, record_kind::Finish},
    {record_type::ColourMap, 0},      {record_type::Object, 0},
};
constexpr int kTransform = sizeof(kTargets) / sizeof(kTargets[0]);
// The 11 rows take 0..10, transforms 11 and instances 12; a first byte of 25 gives 25 % 13 = 12,
// an instance.
constexpr int kInstance = kTransform + 1;

void fromRecords(const std::uint8_t* data, std::size_t size) {
  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(":memory:", scene::OpenMode::CreateIfMissing, st, error);
  if (!db) return;
  soundProject(*db);
  // Each pass uses up at least the four header bytes, so the loop ends; a tail of one to three
  // bytes is ignored.
  while (size >= 4) {
    const int what = data[0] % (kInstance + 1);
    const std::int32_t index = data[1] % 8;
    // The length is little-endian and cut to what is left: with 10 bytes remaining, a stated 256
    // becomes 6.
    const std::size_t length = std::min<std::size_t>(size - 4, data[2] | data[3] << 8);
    const std::uint8_t* bytes = data + 4;
    data += 4 + length;
    size -= 4 + length;
    if (what < kTransform) {
      // Raw bytes go in at any length, zero included, and the status is ignored, so a refused
      // write does not stop the later chunks.
      db->put(kTargets[what].type, index, kTargets[what].kind, {bytes, length});
    } else if (what == kTransform) {
      db->put_transform(index, record_kind::TextureTransform, {bytes, length});
    } else {
      std::string why;
      // Unlike records, instance bytes must decode first; those that do not are skipped.
      if (auto instance = decode_instance(bytes, length, why)) db->put_instance(index, *instance);
    }
  }
  ray::Scene scene;
  if (ray::loadScene(*db, 1, scene, error)) checkScene(scene);
}

void fromFile(const std::uint8_t* data, std::size_t size) {
  // The process id keeps fuzzers running side by side off each other's file; the name is built
  // once per process.
  static const std::string path = "/tmp/ray_loader_fuzz_" + std::to_string(getpid()) + ".QN";
  // SQLite's side files go too, or a log left by an earlier input could be applied to this one.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ray::Scene scene;
  std::string error;
  if (ray::loadProject(path, 1, scene, error)) checkScene(scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One thread: the fuzzer runs many small inputs, not a few large ones.
  static tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
  if (size == 0) return 0;
  // Only the lowest bit chooses the route, and the byte itself is not passed on.
  if (data[0] & 1) {
    fromRecords(data + 1, size - 1);
  } else {
    fromFile(data + 1, size - 1);
  }
  return 0;
}
