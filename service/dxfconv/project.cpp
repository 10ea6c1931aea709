// A new project from a DXF drawing: render settings, four cameras, written in one transaction.
#include "project.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "geometry.h"
#include "quillan/dxf.h"
#include "quillan/platform/files.h"
#include "quillan/project_files.h"
#include "quillan/scene_db.h"

namespace quillan::dxfconv {

namespace fs = std::filesystem;

// ---- Render settings and cameras --------------------------------------------------------

RenderSettingsRecord render_settings(const Box& box) {
  RenderSettingsRecord r;
  r.CameraIndex = 1;  // "TOP"
  if (!box.empty()) {
    r.SceneMin = box.min;
    r.SceneMax = box.max;
  }
  r.ImageFormat = 0;  // the first format of the program's list
  r.ImageWidth = 640;
  r.ImageHeight = 480;
  r.OptimizeFlags = 0;  // every effect on
  r.SizePreset = 1;     // "(user)"
  r.SizePresetSquare = 1;
  r.Noise = 0;
  r.AntiAlias = 0;
  r.AtmosphereIor = 1;  // air
  r.FogDistance = 0;    // no fog
  r.FogColour = {1, 1, 1};
  r.Background = {0, 0, 0};
  r.Ambient = 1;  // the materials' own ambient terms as they stand
  r.LightCount = 0;  // the program adds its default lights
  return r;
}

namespace {

// The frame of a camera looking along direction, with up as near to hint as
// the direction allows: Right = Up x Direction, the camera editor's rule.
void aim(CameraRecord& c, const Point3& direction, const Point3& hint) {
  const Point3 d = unit(direction);
  const Point3 r = unit(cross(hint, d));
  const Point3 u = unit(cross(d, r));
  c.Direction = {d.x, d.y, d.z};
  c.Right = {r.x, r.y, r.z};
  c.Up = {u.x, u.y, u.z};
}

Point3 vec(const Vec3& v) { return {v[0], v[1], v[2]}; }

// How far back along the direction the camera must stand for every corner
// of the box to lie within the picture: within 90 % of the half height on
// both axes (the narrowest picture is square), and in front of the camera.
double fitting_distance(const CameraRecord& c, const Point3& half) {
  const Point3 d = vec(c.Direction), r = vec(c.Right), u = vec(c.Up);
  constexpr double kFill = 0.9;
  const double reach = length(half);
  if (reach == 0) return 1;  // a point, or nothing: one unit away
  double need = 0, nearest = 0;
  for (int k = 0; k < 8; ++k) {
    const Point3 o{k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y, k & 4 ? half.z : -half.z};
    const double depth = dot(o, d);
    need = std::max({need, std::fabs(dot(o, r)) / kFill - depth, std::fabs(dot(o, u)) / kFill - depth});
    nearest = std::max(nearest, -depth);
  }
  return std::max(need, nearest + 0.1 * reach);
}

}  // namespace

std::array<CameraRecord, 4> standard_cameras(const Box& box) {
  Point3 centre{}, half{};
  if (!box.empty()) {
    centre = (vec(box.min) + vec(box.max)) * 0.5;
    half = (vec(box.max) - vec(box.min)) * 0.5;
  }
  // Scene axes: x is the drawing's x, y its z (up), z its y.
  struct View {
    const char* name;
    Point3 direction, up;
  } views[4] = {
      {"TOP", {0, -1, 0}, {0, 0, 1}},           // down onto the drawing's x-y plane, its y up
      {"FRONT", {0, 0, 1}, {0, 1, 0}},          // from the drawing's -y
      {"SIDE", {-1, 0, 0}, {0, 1, 0}},          // from the drawing's +x
      {"PERSPECTIVE", {-1, -1, 1}, {0, 1, 0}},  // from the drawing's (+x, -y, +z)
  };
  std::array<CameraRecord, 4> out;
  for (int i = 0; i < 4; ++i) {
    CameraRecord& c = out[static_cast<std::size_t>(i)];
    c.Name = views[i].name;
    c.Name.resize(kNameLength, ' ');
    aim(c, views[i].direction, views[i].up);
    const Point3 position = centre - vec(c.Direction) * fitting_distance(c, half);
    c.Position = {position.x, position.y, position.z};
    c.Target = {centre.x, centre.y, centre.z};
    c.FocalFactor = 1;
    c.Magnification = 1;
  }
  return out;
}

// ---- Writing the project -------------------------------------------------------------------

namespace {

ImportError file_error(const std::string& what) { return ImportError(SceneStatus::FileError, what); }

std::string system_text(int code) { return std::strerror(code); }

// The store of one drawing, released with it.
struct Drawing {
  data_area* area = tg_create_data_area();
  ~Drawing() {
    if (area != nullptr) tg_purge_data_area(area);
  }
};

// Reads the drawing; what the store could not keep of it is the result.
std::string read_drawing(const std::string& source, data_area& area) {
  std::error_code ec;
  const fs::file_status st = fs::status(source, ec);
  if (!fs::exists(st)) throw file_error("The DXF file " + source + " does not exist.");
  if (!fs::is_regular_file(st)) throw file_error(source + " is not a DXF file but a folder or device.");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(source.c_str(), "rb"), &std::fclose);
  if (!in) {
    const int code = errno;
    throw file_error("The DXF file " + source + " cannot be opened: " + system_text(code) + ".");
  }
  std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 20);
  const dxf::Result r = dxf::load(in.get(), area);
  if (r) return r.warning;
  std::string why = "The DXF file " + source + " cannot be imported: " + r.message;
  if (r.line != 0) why += " (line " + std::to_string(r.line) + ")";
  why += ".";
  const bool unreadable = r.status == TG_DXF_READ_ERROR || r.status == TG_DXF_NO_MEMORY;
  throw ImportError(unreadable ? SceneStatus::FileError : SceneStatus::BadRecord, why);
}

class DatabaseSink : public ObjectSink {
 public:
  explicit DatabaseSink(scene::Database& db) : db_(db) {}
  void add(const ObjectRecord& record, const SceneInstance& instance) override {
    std::int32_t index = 0;
    const SceneStatus st = db_.add_object(record, instance, index);
    if (st != SceneStatus::Done) throw ImportError(st, db_.last_error());
    if (index != ++expected_) throw ImportError(SceneStatus::BadRecord, "object ids do not run 1..N");
  }

 private:
  scene::Database& db_;
  std::int32_t expected_ = 0;
};

template <class Record>
void add_first(scene::Database& db, const Record& r, std::int32_t expected) {
  std::int32_t index = 0;
  const SceneStatus st = db.add_record(r, index);
  if (st != SceneStatus::Done) throw ImportError(st, db.last_error());
  if (index != expected) throw ImportError(SceneStatus::BadRecord, "the new project is not empty");
}

// The whole project in one transaction, into a file that only this import
// sees, whose messages name it as the project. The database is closed at
// the end, in the journal every project has, with nothing beside it.
std::size_t write_project(const std::string& path, const std::string& project, data_area& area, const Limits& limits,
                          std::string& warning) {
  SceneStatus st = SceneStatus::Done;
  std::string error;
  std::unique_ptr<scene::Database> db =
      scene::Database::open(path, scene::OpenMode::CreateIfMissing, st, error, project);
  if (!db) throw ImportError(st, error);
  if ((st = db->write_unjournalled()) != SceneStatus::Done) throw ImportError(st, db->last_error());
  std::size_t objects = 0;
  {
    scene::Database::Batch batch(*db);
    if (batch.status() != SceneStatus::Done) throw ImportError(batch.status(), db->last_error());
    DatabaseSink sink(*db);
    Converter converter(area, sink, limits);
    converter.run();
    add_first(*db, render_settings(converter.box()), 1);
    std::int32_t index = 0;
    for (const CameraRecord& c : standard_cameras(converter.box())) add_first(*db, c, ++index);
    if ((st = batch.commit()) != SceneStatus::Done) throw ImportError(st, db->last_error());
    objects = converter.objects();
    warning = converter.warning();
  }
  if ((st = db->write_journalled()) != SceneStatus::Done || (st = db->write_back()) != SceneStatus::Done) {
    throw ImportError(st, db->last_error());
  }
  return objects;
}

void check_project(const std::string& project) {
  if (project.empty()) throw ImportError(SceneStatus::BadMessage, "The import names no project file.");
  std::error_code ec;
  const fs::file_status st = fs::status(project, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    throw file_error("The project " + project + " cannot be written: a folder or device has that name.");
  }
  // Refused before the work, not only after it: a project open elsewhere
  // is never replaced.
  std::string error;
  if (scene::check_replaceable(project, error) != SceneStatus::Done) throw file_error(error);
}

void check_source(const std::string& source, const std::string& project) {
  if (source.empty()) throw ImportError(SceneStatus::BadMessage, "The import names no DXF file.");
  std::error_code ec;
  if (fs::equivalent(source, project, ec)) {
    throw ImportError(SceneStatus::BadMessage, "The project " + project + " would replace the DXF file it is made from.");
  }
}

ImportResult write_and_open(data_area& drawing, const std::string& project, const Limits& limits) {
  scene::remove_leftovers(platform::files::folderOf(project));
  ImportResult result;
  {
    platform::files::WriteAside part(project, "import");
    if (!part.status()) {
      throw file_error("The project " + project + " cannot be written: " + part.status().reason + ".");
    }
    result.objects = write_project(part.temporary(), project, drawing, limits, result.warning);
    std::string error;
    if (scene::publish_project(part, error) != SceneStatus::Done) throw file_error(error);
  }
  SceneStatus st = SceneStatus::Done;
  std::string error;
  std::shared_ptr<scene::Database> db = scene::Database::open(project, scene::OpenMode::ExistingOnly, st, error);
  // The project is made and in place; that it cannot be opened now (taken
  // by another program this moment) is said, and the file kept.
  if (!db) throw ImportError(st, "The project " + project + " was made but cannot be opened: " + error);
  result.handle = scene::register_database(std::move(db));
  return result;
}

// The work's result, or the reason it failed. A reason that cannot be
// written for want of memory is the short text that needs none.
template <class Work>
ImportResult guarded(const std::string& what, Work work) noexcept {
  try {
    try {
      return work();
    } catch (const ImportError& e) {
      return {e.status(), e.what(), 0, 0, {}};
    } catch (const std::bad_alloc&) {
      return {SceneStatus::FileError, "Out of memory while importing " + what + ".", 0, 0, {}};
    } catch (const std::exception& e) {
      return {SceneStatus::FileError, "The import of " + what + " failed because of an internal error: " + e.what(), 0,
              0, {}};
    }
  } catch (const std::bad_alloc&) {
    return {SceneStatus::FileError, "out of memory", 0, 0, {}};
  }
}

}  // namespace

ImportResult import_dxf(const std::string& source, const std::string& project, const Limits& limits) noexcept {
  return guarded(source, [&] {
    check_source(source, project);
    check_project(project);
    Drawing drawing;
    if (drawing.area == nullptr) throw std::bad_alloc();
    const std::string read = read_drawing(source, *drawing.area);
    ImportResult r = write_and_open(*drawing.area, project, limits);
    r.warning = read.empty() ? r.warning : r.warning.empty() ? read : read + " " + r.warning;
    return r;
  });
}

ImportResult import_store(data_area& drawing, const std::string& project, const Limits& limits) noexcept {
  return guarded("the drawing", [&] {
    check_project(project);
    return write_and_open(drawing, project, limits);
  });
}

}  // namespace quillan::dxfconv
