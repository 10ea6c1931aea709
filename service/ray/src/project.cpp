// The project loader: scene records to the render model. Each record is
// checked as it is read (present, of its kind, long enough), so that a
// damaged project gives one clear message instead of a strange picture.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <tbb/task_group.h>

#include "quillan/ray/project.h"
#include "quillan/scene_db.h"

namespace quillan::ray {
namespace {

using scene::Database;
using scene::StoredRecord;

Vec3 vec(const quillan::Vec3& v) { return {v[0], v[1], v[2]}; }
Rgb rgb(const quillan::Vec3& v) { return {v[0], v[1], v[2]}; }

std::string numbered(std::string_view what, std::int32_t index) {
  return std::string(what) + " " + std::to_string(index);
}

// True when the 3 x 3 part cannot be inverted (the same test the ray
// tracing scene applies).
bool singular(const AffineMatrix& a) {
  // The determinant is compared with the cube of the largest entry, so size alone does not count:
  // a uniform scale of 0.001 has determinant 1e-9 against a limit of 1e-21 and passes. The negated
  // comparison also makes an all-zero matrix, or a determinant that is not a number, singular.
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  double scale = 0;
  for (int i = 0; i < 9; ++i) scale = std::max(scale, std::fabs(a[i]));
  return !(std::fabs(det) > 1e-12 * scale * scale * scale);
}

// An object whose matrix flattens it (a band given no height) cannot carry
// a texture space of its own: its points go to world space as they are.
void bakeMatrix(Mesh& mesh) {
  const AffineMatrix a = mesh.ObjectMatrix;
  // Points are row vectors: entries 0 to 8 hold the images of the three axes, 9 to 11 the shift.
  for (Vec3& v : mesh.Vertices)
    v = {v.x * a[0] + v.y * a[3] + v.z * a[6] + a[9], v.x * a[1] + v.y * a[4] + v.z * a[7] + a[10],
         v.x * a[2] + v.y * a[5] + v.z * a[8] + a[11]};
  // The points are now in world space, so the matrix must become the identity or they would be
  // moved twice. The old normals belong to the unflattened shape; a caller that wants smooth ones
  // has to make them again.
  mesh.ObjectMatrix = kIdentityMatrix;
  mesh.Normals.clear();
}

// Reads one scene from the database, following indices from the settings down to each layer's
// parts. Each step returns false on failure with the message in error_, and the callers pass that
// straight up. The slot members hold positions in the Materials of the scene being read, so a
// reader serves a single scene.
class ProjectReader {
 public:
  explicit ProjectReader(Database& db) : db_(db) {}

  bool read(int settingsIndex, Scene& out);
  const std::string& error() const { return error_; }

 private:
  // Returns false so that a check can record its message and leave in one statement.
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  // A record, checked for presence, kind and length.
  template <class Record>
  bool fetch(std::int32_t index, Record& out, std::string_view what);
  bool fetchTransform(std::int32_t index, std::optional<TextureTransform>& out);
  bool readSettings(int index, RenderSettingsRecord& record, Scene& out);
  bool readLights(const RenderSettingsRecord& settings, Scene& out);
  bool readMaterial(std::int32_t index, Material& out);
  bool readLayer(std::int32_t index, Layer& out);
  bool readObjects(Scene& out);
  int materialSlot(std::int32_t index, Scene& out);

  Database& db_;
  std::string error_;
  std::map<std::int32_t, int> slots_;  // material header index -> Scene::Materials position
  // The default material's position, -1 until something first needs it; kept apart from slots_
  // because index 0 means no material.
  int defaultSlot_ = -1;
};

template <class Record>
bool ProjectReader::fetch(std::int32_t index, Record& out, std::string_view what) {
  // The length is checked before decoding because decode gets only a pointer and cannot tell where
  // the data ends. A record longer than kDataBytes is accepted.
  StoredRecord s;
  const SceneStatus st = db_.get(Record::kRecordType, index, s);
  if (st == SceneStatus::NotFound) return fail(numbered(what, index) + " does not exist");
  if (st != SceneStatus::Done) return fail(db_.last_error());
  // Kind 0 is what a writer that does not know the kind sends.
  if (Record::kKind != 0 && s.Kind != 0 && s.Kind != Record::kKind)
    return fail(numbered(what, index) + " is a record of another kind (" + std::to_string(s.Kind) + ")");
  if (s.Data.size() < Record::kDataBytes)
    return fail(numbered(what, index) + " is damaged: it holds " + std::to_string(s.Data.size()) + " of its " +
                std::to_string(Record::kDataBytes) + " bytes");
  out = Record::decode(s.Data.data());
  return true;
}

bool ProjectReader::fetchTransform(std::int32_t index, std::optional<TextureTransform>& out) {
  // Index 0 means no transform: that succeeds and leaves out empty. Transforms have their own
  // database call, so they do not go through fetch.
  out.reset();
  if (index == 0) return true;
  StoredRecord s;
  const SceneStatus st = db_.get_transform(index, s);
  if (st == SceneStatus::NotFound) return fail(numbered("texture transform", index) + " does not exist");
  if (st != SceneStatus::Done) return fail(db_.last_error());
  if (s.Data.size() < TextureTransformRecord::kDataBytes)
    return fail(numbered("texture transform", index) + " is damaged");
  const auto r = TextureTransformRecord::decode(s.Data.data());
  out = TextureTransform{r.Matrix, r.Inverse};
  return true;
}

bool ProjectReader::readSettings(int index, RenderSettingsRecord& r, Scene& out) {
  // The record is handed back as well as copied into the scene, because readLights still needs its
  // list of lights.
  if (!fetch(index, r, "render settings record")) return false;
  RenderSettings& s = out.settings;
  s.ImageWidth = r.ImageWidth;
  s.ImageHeight = r.ImageHeight;
  if (s.ImageWidth < 1 || s.ImageHeight < 1)
    return fail("render settings " + std::to_string(index) + " ask for an image of " + std::to_string(r.ImageWidth) +
                " x " + std::to_string(r.ImageHeight) + " pixels");
  s.OptimizeFlags = r.OptimizeFlags;
  s.Noise = r.Noise;
  s.AntiAlias = r.AntiAlias;
  // 0 is a record that never had the atmosphere set; the dialog's range starts at 1.
  s.AtmosphereIor = r.AtmosphereIor > 0 ? r.AtmosphereIor : 1.0;
  s.FogDistance = r.FogDistance;
  s.FogColour = rgb(r.FogColour);
  s.Background = rgb(r.Background);
  s.Ambient = r.Ambient;
  s.SceneMin = vec(r.SceneMin);
  s.SceneMax = vec(r.SceneMax);

  if (r.CameraIndex == 0) return fail("render settings " + std::to_string(index) + " name no camera");
  CameraRecord c;
  if (!fetch(r.CameraIndex, c, "camera")) return false;
  Camera& cam = out.camera;
  cam.Position = vec(c.Position);
  cam.Target = vec(c.Target);
  cam.Direction = vec(c.Direction);
  cam.Up = vec(c.Up);
  cam.Right = vec(c.Right);
  cam.FocalFactor = c.FocalFactor;
  cam.Magnification = c.Magnification;
  return true;
}

bool ProjectReader::readLights(const RenderSettingsRecord& settings, Scene& out) {
  std::vector<std::int32_t> indices;
  // Checked before anything else, because the count bounds the loop that indexes the fixed array
  // LightIndices.
  if (settings.LightCount < 0 || settings.LightCount > static_cast<std::int32_t>(RenderSettingsRecord::kMaxLights))
    return fail("the render settings are damaged: they list " + std::to_string(settings.LightCount) +
                " lights; at most 27 fit");
  // An empty list means all the lights of the project, numbered from 1. A number in that range
  // without a record fails the load, just as a listed one would.
  if (settings.LightCount == 0) {
    std::int32_t n = 0;
    if (db_.count(record_type::Light, n) != SceneStatus::Done) return fail(db_.last_error());
    for (std::int32_t i = 1; i <= n; ++i) indices.push_back(i);
  } else {
    // A light listed twice is taken once, at its first place: 3, 1, 3 gives 3, 1.
    std::set<std::int32_t> seen;
    for (std::int32_t k = 0; k < settings.LightCount; ++k) {
      const std::int32_t i = settings.LightIndices[static_cast<std::size_t>(k)];
      if (seen.insert(i).second) indices.push_back(i);
    }
  }
  for (std::int32_t i : indices) {
    LightRecord r;
    if (!fetch(i, r, "light")) return false;
    Light l;
    l.LightKind = r.LightKind;
    l.Colour = rgb(r.Colour);
    l.Position = vec(r.Position);
    l.Direction = vec(r.Direction);
    l.Cone = r.Cone;
    l.FallOff = r.FallOff;
    l.Smooth = r.Smooth;
    l.TargetDistance = r.TargetDistance;
    out.Lights.push_back(l);
  }
  return true;
}

bool ProjectReader::readLayer(std::int32_t index, Layer& out) {
  // An index of 0 for the pigment, anomaly or finish leaves that part of out as it was, so the
  // caller passes a newly made Layer to get the defaults.
  MaterialLayerRecord layer;
  if (!fetch(index, layer, "material layer")) return false;
  if (layer.PigmentIndex != 0) {
    PigmentRecord r;
    if (!fetch(layer.PigmentIndex, r, "pigment")) return false;
    Pigment& p = out.pigment;
    // The low byte of Generator wins, and GeneratorByte counts only when that is 0: 0x104 with
    // byte 7 gives 4, 0x100 with byte 7 gives 7.
    p.Generator = (r.Generator & 0xFF) != 0 ? (r.Generator & 0xFF) : (r.GeneratorByte & 0xFF);
    p.Flags = r.Flags;
    p.Iterations = r.Iterations;
    p.Amount = r.Amount;
    p.CycleRate = r.CycleRate;
    p.CycleStart = r.CycleStart;
    p.Size = r.Size;
    p.Scattering = r.Scattering;
    p.Red = r.Red;
    p.Green = r.Green;
    p.Blue = r.Blue;
    p.Filter = r.Filter;
    p.AmountX = r.AmountX;
    p.AmountY = r.AmountY;
    p.AmountZ = r.AmountZ;
    if (r.ColourMapIndex != 0) {
      ColourMapRecord m;
      if (!fetch(r.ColourMapIndex, m, "colour map")) return false;
      // The range is checked before the loop because StopCount indexes the record's fixed array.
      // An empty map is refused too, so a map that reaches the scene has at least one stop.
      if (m.StopCount < 1 || m.StopCount > static_cast<std::int16_t>(ColourMapRecord::kMaxStops))
        return fail(numbered("colour map", r.ColourMapIndex) + " is damaged: it claims " +
                    std::to_string(m.StopCount) + " stops; 1 to 24 fit");
      ColourMap map;
      // Only the record's stops may end up in the map, not any that a new ColourMap starts with.
      map.Stops.clear();
      for (std::int16_t k = 0; k < m.StopCount; ++k) {
        const quillan::ColourStop& s = m.Stops[static_cast<std::size_t>(k)];
        map.Stops.push_back({s.Position, s.Red, s.Green, s.Blue, s.Filter});
      }
      p.Map = std::move(map);
    }
    if (!fetchTransform(r.TransformIndex, p.Transform)) return false;
  }
  if (layer.AnomalyIndex != 0) {
    AnomalyRecord r;
    if (!fetch(layer.AnomalyIndex, r, "anomaly")) return false;
    Anomaly& a = out.anomaly;
    // Chosen as for the pigment: the low byte of Generator first, then GeneratorByte.
    a.Generator = (r.Generator & 0xFF) != 0 ? (r.Generator & 0xFF) : (r.GeneratorByte & 0xFF);
    a.Magnitude = r.Magnitude;
    a.Frequency = r.Frequency;
    a.Phase = r.Phase;
    if (!fetchTransform(r.TransformIndex, a.Transform)) return false;
  }
  if (layer.FinishIndex != 0) {
    FinishRecord r;
    if (!fetch(layer.FinishIndex, r, "finish")) return false;
    Finish& f = out.finish;
    f.Flags = r.Flags;
    f.Reflection = r.Reflection;
    f.Ambient = r.Ambient;
    f.Diffuse = r.Diffuse;
    f.DiffuseTightness = r.DiffuseTightness;
    f.Ior = r.Ior;
    f.Refraction = r.Refraction;
    f.Specular = r.Specular;
    f.SpecularTightness = r.SpecularTightness;
    f.Phong = r.Phong;
    f.PhongTightness = r.PhongTightness;
    f.Pitting = r.Pitting;
  }
  return true;
}

bool ProjectReader::readMaterial(std::int32_t index, Material& out) {
  MaterialHeader header;
  if (!fetch(index, header, "material")) return false;
  // A material without a layer list, or with an empty one, is no error here; it comes back without
  // layers and materialSlot puts the default in its place.
  out = Material{};
  if (header.LayerListIndex == 0) return true;
  LayerListRecord list;
  if (!fetch(header.LayerListIndex, list, "layer list")) return false;
  // A negative count is refused as well, rather than passing for a material without layers.
  if (list.LayerCount < 0 || list.LayerCount > LayerListRecord::kMaxLayers)
    return fail(numbered("layer list", header.LayerListIndex) + " is damaged: it claims " +
                std::to_string(list.LayerCount) + " layers; at most 8 fit");
  for (std::int16_t k = 0; k < list.LayerCount; ++k) {
    Layer layer;
    if (!readLayer(list.LayerIndices[static_cast<std::size_t>(k)], layer)) return false;
    out.Layers.push_back(std::move(layer));
  }
  return true;
}

// The position of the material in the scene, read on first use; -1 on failure.
int ProjectReader::materialSlot(std::int32_t index, Scene& out) {
  // Objects that name the same material share one slot, so its records are read once. Index 0
  // shares the default material's slot in the same way.
  const bool none = index == 0;
  if (none && defaultSlot_ >= 0) return defaultSlot_;
  if (!none) {
    if (auto it = slots_.find(index); it != slots_.end()) return it->second;
  }
  Material m;
  if (none) {
    m = defaultMaterial();
  } else if (!readMaterial(index, m)) {
    return -1;
  }
  // A material without layers (never saved by the editor) wears the default.
  if (m.Layers.empty()) m = defaultMaterial();
  // Reached only once the material is complete, so a failed read leaves neither an entry in
  // Materials nor a remembered slot.
  out.Materials.push_back(std::move(m));
  const int slot = static_cast<int>(out.Materials.size()) - 1;
  (none ? defaultSlot_ : slots_[index]) = slot;
  return slot;
}

// Works in two passes. The first reads the records on this thread and starts a task per object to
// build its mesh; the second, after all tasks have ended, moves the meshes into the scene in
// object order, so the result does not depend on which task finished first.
bool ProjectReader::readObjects(Scene& out) {
  std::int32_t n = 0;
  if (db_.count(record_type::Object, n) != SceneStatus::Done) return fail(db_.last_error());
  // One object between the two passes. Once its task runs, the element belongs to that task, and
  // this thread does not touch it again until the wait.
  struct Pending {
    std::int32_t object;
    int slot;
    SceneInstance instance;
    Mesh mesh;
    std::string error;
  };
  std::vector<Pending> pending;
  pending.reserve(static_cast<std::size_t>(std::max(n, 0)));  // never moves: tasks hold its elements
  // The database answers one call at a time; each mesh is made while the
  // next objects are read.
  tbb::task_group meshes;
  // Runs inside a task, so it touches only its own element and never the database, the scene or
  // error_. A failure is left in p.error for the second pass to report.
  const auto build = [](Pending& p) {
    if (!instanceMesh(p.instance, p.mesh, p.error)) return;
    // Nothing reads the instance after this, so its data need not be held until the other meshes
    // are done.
    p.instance = SceneInstance{};
    p.mesh.MaterialSlot = p.slot;
    if (!p.mesh.Triangles.empty() && singular(p.mesh.ObjectMatrix)) {
      // Noted before bakeMatrix clears the normals, so that only a mesh that was smooth is
      // smoothed again, now on its world-space points.
      const bool smooth = !p.mesh.Normals.empty();
      bakeMatrix(p.mesh);
      if (smooth) smoothNormals(p.mesh, 45);
    }
  };
  // Early exits from the loop go through here: running tasks still refer to pending and build, and
  // a task_group has to be waited for before it is destroyed.
  const auto stop = [&](bool result) {
    meshes.wait();
    return result;
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    ObjectRecord record;
    if (!fetch(i, record, "object")) return stop(false);
    SceneInstance instance;
    const SceneStatus st = db_.load_instance(i, instance);
    // Skipped before its material is looked up, so an object with nothing to draw adds no material
    // to the scene. A missing object record, in contrast, fails the load.
    if (st == SceneStatus::NotFound) continue;  // nothing to draw
    if (st != SceneStatus::Done) return stop(fail(db_.last_error()));
    const int slot = materialSlot(record.MaterialIndex, out);
    // The new message is put together from the old error_ before fail replaces it, giving for
    // example "object 4, material 2: pigment 9 does not exist".
    if (slot < 0)
      return stop(fail("object " + std::to_string(i) + ", material " + std::to_string(record.MaterialIndex) + ": " + error_));
    pending.push_back({i, slot, std::move(instance), {}, {}});
    Pending& p = pending.back();
    // The reference p is bound to the element in pending, not to a loop variable, so it stays good
    // after this turn of the loop ends.
    meshes.run([&build, &p] { build(p); });
  }
  // Ends the tasks' hold on the elements; meshes and errors may be read only from here on.
  meshes.wait();
  // Objects of single triangles (a face import makes thousands) share one
  // mesh per material and matrix.
  std::map<std::pair<int, AffineMatrix>, std::size_t> triangleMeshes;
  for (Pending& p : pending) {
    // Errors are looked at in object order, so of several failing objects the lowest-numbered one
    // is reported each time.
    if (!p.error.empty()) return fail("object " + std::to_string(p.object) + ": " + p.error);
    Mesh& m = p.mesh;
    if (m.Triangles.empty()) continue;
    // Only flat triangles are merged: the branch below appends vertices and no normals, which
    // would leave a smooth mesh with too few. The key compares matrices exactly, so even slightly
    // different ones keep separate meshes.
    if (m.Normals.empty() && m.Triangles.size() == 1) {
      const auto key = std::make_pair(m.MaterialSlot, m.ObjectMatrix);
      // For a new key this stores the position the mesh is about to take; the push_back after this
      // block makes it true, so nothing may be added to out.Meshes in between.
      auto [it, fresh] = triangleMeshes.try_emplace(key, out.Meshes.size());
      if (!fresh) {
        Mesh& shared = out.Meshes[it->second];
        // Taken before the vertices are appended: with 3 already there, the triangle 0, 1, 2
        // becomes 3, 4, 5.
        const auto base = static_cast<std::uint32_t>(shared.Vertices.size());
        shared.Vertices.insert(shared.Vertices.end(), m.Vertices.begin(), m.Vertices.end());
        const auto& t = m.Triangles.front();
        shared.Triangles.push_back({base + t[0], base + t[1], base + t[2]});
        continue;
      }
    }
    out.Meshes.push_back(std::move(m));
  }
  return true;
}

bool ProjectReader::read(int settingsIndex, Scene& out) {
  // Starts from an empty scene because the later steps append to its lists. The settings come
  // first, since they say which lights to read.
  out = Scene{};
  RenderSettingsRecord settings;
  if (!readSettings(settingsIndex, settings, out)) return false;
  if (!readLights(settings, out)) return false;
  return readObjects(out);
}

}  // namespace

bool loadScene(Database& db, int settingsIndex, Scene& out, std::string& error) {
  // Exceptions from reading or mesh building end here as messages. std::bad_alloc derives from
  // std::exception, so its handler has to stand first.
  try {
    ProjectReader reader(db);
    if (reader.read(settingsIndex, out)) return true;
    error = reader.error();
  } catch (const std::bad_alloc&) {
    error = "out of memory while reading the project";
  } catch (const std::exception& e) {
    error = std::string("the project cannot be read: ") + e.what();
  }
  // Both a reported failure and an exception arrive here; the half-read scene is dropped so that
  // the caller never gets part of one.
  out = Scene{};
  return false;
}

bool loadProject(const std::string& path, int settingsIndex, Scene& out, std::string& error) {
  SceneStatus status = SceneStatus::Done;
  std::string why;
  auto db = Database::open(path, scene::OpenMode::ExistingOnly, status, why);
  // If the project cannot be opened, out keeps what it held; it is loadScene that clears it. The
  // database stays open until loadScene returns, as the reader only refers to it.
  if (!db) {
    error = why;
    return false;
  }
  return loadScene(*db, settingsIndex, out, error);
}

}  // namespace quillan::ray
