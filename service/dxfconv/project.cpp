// A new project from a DXF drawing: render settings, four cameras, written in one transaction.
#include "project.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "geometry.h"
#include "quillan/dxf.h"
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

// The journal files SQLite may keep beside a database.
void remove_with_journals(const std::string& path) {
  std::error_code ec;
  for (const char* tail : {"", "-wal", "-shm", "-journal"}) fs::remove(path + tail, ec);
}

// A new, empty file beside the project, removed again unless kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& project) {
    const fs::path target(project);
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".import-XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      const int code = errno;
      throw file_error("The project " + project + " cannot be written: " + system_text(code) + ".");
    }
    ::fchmod(fd, 0644);  // a project file like any other, not a private one
    ::close(fd);
    path_ = name;
  }
  ~TemporaryFile() {
    if (!path_.empty()) remove_with_journals(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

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

// The whole project in one transaction; the database is closed again at
// the end, so that its file is complete without a journal beside it.
std::size_t write_project(const std::string& path, data_area& area, const Limits& limits, std::string& warning) {
  SceneStatus st = SceneStatus::Done;
  std::string error;
  std::unique_ptr<scene::Database> db = scene::Database::open(path, scene::OpenMode::CreateIfMissing, st, error);
  if (!db) throw ImportError(st, error);
  if ((st = db->write_unjournalled()) != SceneStatus::Done) throw ImportError(st, db->last_error());
  scene::Database::Batch batch(*db);
  if (batch.status() != SceneStatus::Done) throw ImportError(batch.status(), db->last_error());
  DatabaseSink sink(*db);
  Converter converter(area, sink, limits);
  converter.run();
  add_first(*db, render_settings(converter.box()), 1);
  std::int32_t index = 0;
  for (const CameraRecord& c : standard_cameras(converter.box())) add_first(*db, c, ++index);
  if ((st = batch.commit()) != SceneStatus::Done) throw ImportError(st, db->last_error());
  warning = converter.warning();
  return converter.objects();
}

void check_project(const std::string& project) {
  if (project.empty()) throw ImportError(SceneStatus::BadMessage, "The import names no project file.");
  std::error_code ec;
  const fs::file_status st = fs::status(project, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    throw file_error("The project " + project + " cannot be written: a folder or device has that name.");
  }
}

void check_source(const std::string& source, const std::string& project) {
  if (source.empty()) throw ImportError(SceneStatus::BadMessage, "The import names no DXF file.");
  std::error_code ec;
  if (fs::equivalent(source, project, ec)) {
    throw ImportError(SceneStatus::BadMessage, "The project " + project + " would replace the DXF file it is made from.");
  }
}

// Waits until what was written to the file (or the folder, when folder is
// set) is on the disk; true when it is.
bool sync(const std::string& path, bool folder) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  const bool done = fd >= 0 && ::fsync(fd) == 0;
  const int code = errno;
  if (fd >= 0) ::close(fd);
  errno = code;
  return done;
}

ImportResult write_and_open(data_area& drawing, const std::string& project, const Limits& limits) {
  TemporaryFile part(project);
  ImportResult result;
  result.objects = write_project(part.path(), drawing, limits, result.warning);
  // The file was written without syncs: it must be whole on the disk before
  // it takes the project's name.
  if (!sync(part.path(), false)) {
    const int code = errno;
    throw file_error("The project " + project + " cannot be written: " + system_text(code) + ".");
  }
  if (std::rename(part.path().c_str(), project.c_str()) != 0) {
    const int code = errno;
    throw file_error("The project " + project + " cannot be written: " + system_text(code) + ".");
  }
  part.keep();
  sync(fs::path(project).parent_path().string(), true);  // the new name; the file is whole either way
  // Journals of the file that was replaced belong to it alone.
  std::error_code ec;
  for (const char* tail : {"-wal", "-shm", "-journal"}) fs::remove(project + tail, ec);

  SceneStatus st = SceneStatus::Done;
  std::string error;
  std::shared_ptr<scene::Database> db = scene::Database::open(project, scene::OpenMode::ExistingOnly, st, error);
  if (!db) {
    remove_with_journals(project);
    throw ImportError(st, error);
  }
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
      return {SceneStatus::FileError, "The import of " + what + " failed: " + e.what(), 0, 0, {}};
    }
  } catch (...) {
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
