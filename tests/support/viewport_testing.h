// Scenes, messages and expected work files for the viewport module's tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillan/byte_codec.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"
#include "quillan/scene_records.h"
#include "quillan/viewport_record.h"
#include "temp_folder.h"

namespace quillan::viewport::testing {

using quillan::testing::TempFolder;

// Builds the inputs that viewport tests feed in and the screen-line bytes they expect back. Scene
// keeps a database in a temporary folder; the geometry helpers make instances for Scene::add, and
// its handle can go into viewport_record, which the message helpers encode into byte buffers.
// LsImage collects objects in walk order, and bytes() then lays out the expected file. pixel_x and
// pixel_y map a projected coordinate to a pixel while pixel_point goes the other way, so a test
// can choose a pixel, draw there and state the line it expects.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held, since an ofstream opened this way truncates.
inline void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

// A scene database of its own, open under a handle.
class Scene {
 public:
  Scene() {
    SceneStatus st;
    std::string error;
    handle_ = scene::open_database(dir_.file("scene.QN"), scene::OpenMode::CreateIfMissing, st, error);
    // Throwing here skips ~Scene, but dir_ is already built, so its own destructor still removes
    // the folder.
    if (handle_ == 0) throw std::runtime_error(error);
  }
  ~Scene() {
    std::string error;
    // The destructor body runs before the members are destroyed, so the database is closed before
    // dir_ deletes the folder under it.
    scene::close_database(handle_, nullptr, error);
  }
  std::int32_t handle() const { return handle_; }
  // Returns the index that add_object hands out, and throws when the handle finds no database or
  // the add is not Done, so a test cannot go on with a missing object.
  std::int32_t add(const SceneInstance& instance) {
    std::int32_t index = 0;
    auto db = scene::find_database(handle_);
    if (!db || db->add_object(ObjectRecord{}, instance, index) != SceneStatus::Done) {
      throw std::runtime_error("add_object failed");
    }
    return index;
  }
  const TempFolder& folder() const { return dir_; }

 private:
  TempFolder dir_;
  std::int32_t handle_ = 0;
};

// ---- Instances ---------------------------------------------------------------------

inline SceneInstance triangle(Point3 a, Point3 b, Point3 c) {
  return {instance_type::Triangle, 0, 0, {}, TriangleGeometry{{a, b, c}}};
}

// Marks both the start and the end as collapsed on top of kind; polyline builds its plain lines
// from such nodes.
inline PathNode collapsed_node(double x, double y, std::uint32_t kind = path_flag::FlatStraight) {
  PathNode n;
  n.Flags = kind | path_flag::StartCollapsed | path_flag::EndCollapsed;
  n.X = x;
  n.Y = y;
  return n;
}

// A path of plain lines through the points (z = 0 in object space); the
// matrix places it.
inline SceneInstance polyline(std::vector<std::pair<double, double>> points, bool closed = false,
                              AffineMatrix placement = {}) {
  PathGeometry g;
  for (auto [x, y] : points) g.Nodes.push_back(collapsed_node(x, y));
  // A path carries its closed flag in the third field, whereas mesh puts its own in the second.
  return {instance_type::Path, 0, static_cast<std::uint8_t>(closed ? kPathClosed : 0), placement, g};
}

// An object matrix that lifts the path plane to height z.
inline AffineMatrix at_height(double z) {
  AffineMatrix m;
  m.m[11] = z;
  return m;
}

// The default z of 1 is the depth at which pixel_point places its points.
inline SceneInstance line(double x1, double y1, double x2, double y2, double z = 1) {
  return polyline({{x1, y1}, {x2, y2}}, false, at_height(z));
}

// rows and cols are stored as given and not compared with the number of points.
inline SceneInstance mesh(std::int32_t rows, std::int32_t cols, std::vector<Point3> points, bool closed = false) {
  return {instance_type::PointMesh, static_cast<std::uint8_t>(closed ? kMeshClosed : 0), 0, {},
          MeshGeometry{rows, cols, std::move(points)}};
}

// ---- Camera and messages -------------------------------------------------------------

// At the origin looking along +z, up +y, right +x: view coordinates are
// world coordinates.
inline CameraRecord front_camera(double focal = 1, double magnification = 1) {
  CameraRecord c;
  c.Position = {0, 0, 0};
  c.Target = {0, 0, 1};
  // Direction, Up and Right are perpendicular unit vectors with Right = Up x Direction; they are
  // set separately, so turning one means changing the others and Target too.
  c.Direction = {0, 0, 1};
  c.Up = {0, 1, 0};
  c.Right = {1, 0, 0};
  c.FocalFactor = focal;
  c.Magnification = magnification;
  return c;
}

struct Screen {
  std::uint32_t width = 320, height = 320;
};

inline ViewportRecord viewport_record(Screen s, std::int32_t db, const std::string& ls, const std::string& nd,
                                      std::int32_t objects, std::int32_t table_offset_a = 0) {
  ViewportRecord r;
  r.LsHandle = -1;
  r.NdHandle = -1;
  r.Database = db;
  if (!r.set_ls_path(ls) || !r.set_nd_path(nd)) throw std::runtime_error("path too long");
  r.Aspect = 1.0;
  r.ObjectCount = objects;
  r.ScreenWidth = s.width;
  r.ScreenHeight = s.height;
  r.TableOffsetA = table_offset_a;
  return r;
}

// The buffer starts zeroed, so bytes that neither the two leading words nor the record write stay
// 0.
inline std::vector<std::uint8_t> set_up_message(std::int32_t slot, const ViewportRecord& r) {
  std::vector<std::uint8_t> m(kViewportSetUpSize, 0);
  bytes::put_i32(m.data(), 0, command::ViewportSetUp);
  bytes::put_i32(m.data(), 4, slot);
  r.encode(m.data() + kViewportRecordOffset);
  return m;
}

// The header comes first and the camera data follows at kHeaderSize.
inline std::vector<std::uint8_t> camera_message(std::int32_t slot, const CameraRecord& c, std::int32_t db = 0) {
  std::vector<std::uint8_t> m(kCameraMessageSize, 0);
  SceneHeader h{command::ViewportRegenerate, db, record_type::Camera, 1, slot, CameraRecord::kDataLength, 0};
  h.encode(m.data());
  c.encode(m.data() + kHeaderSize);
  return m;
}

inline std::vector<std::uint8_t> short_message(std::int32_t command, std::int32_t word = 0, std::int16_t x1 = 0,
                                               std::int16_t y1 = 0, std::int16_t x2 = 0, std::int16_t y2 = 0) {
  // Sized for a full selection, four bytes for each of kMaxSelection entries after the header;
  // they stay zero until a test fills them.
  std::vector<std::uint8_t> m(ViewportMessageHeader::kSize + 4 * kMaxSelection, 0);
  ViewportMessageHeader{command, word, x1, y1, x2, y2}.encode(m.data());
  return m;
}

// ---- Expected screen-line files --------------------------------------------------------

// Lays out a screen-line file: objects in walk order, each with its lines.
class LsImage {
 public:
  LsImage(std::int32_t count, Screen s) : count_(count), screen_(ls_file::screen_bounds(s.width, s.height)) {}

  struct Object {
    std::int32_t id;
    std::vector<ls_file::Record> lines;
    bool drawn;
  };
  // drawn: a segment passed the clip (even one of zero length, which has no
  // line record).
  void add(std::int32_t id, std::vector<ls_file::Record> lines = {}) {
    // Must be read before the next line moves lines away.
    const bool drawn = !lines.empty();
    objects_.push_back({id, std::move(lines), drawn});
  }
  // For an object that gets a table offset although it has no line records.
  void add_drawn_without_lines(std::int32_t id) { objects_.push_back({id, {}, true}); }

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(4 + 4 * static_cast<std::size_t>(count_), 0);
    // A name before :: is looked up only among namespaces, types and templates, so this method
    // does not hide the namespace bytes.
    bytes::put_i32(out.data(), 0, count_);
    put(out, screen_);
    ls_file::Record last = screen_;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      const Object& o = objects_[i];
      // The table goes by position, not id. With a count of 1 the table ends at byte 8, the screen
      // record fills 8..15, and a first drawn object gets offset 16. Undrawn objects keep 0, and
      // objects past count get records but no entry.
      if (o.drawn && i < static_cast<std::size_t>(count_)) {
        bytes::put_i32(out.data(), 4 + 4 * i, static_cast<std::int32_t>(out.size()));
      }
      put(out, ls_file::object_start(o.id));
      // Minima start high and maxima at 0, so the first line sets all four; an object without
      // lines keeps this inverted box.
      std::uint16_t b[4] = {0x7FFF, 0x7FFF, 0, 0};
      for (const ls_file::Record& l : o.lines) {
        put(out, l);
        b[0] = std::min({b[0], l.W[0], l.W[2]});
        b[1] = std::min({b[1], l.W[1], l.W[3]});
        b[2] = std::max({b[2], l.W[0], l.W[2]});
        b[3] = std::max({b[3], l.W[1], l.W[3]});
      }
      last = {{b[0], b[1], b[2], static_cast<std::uint16_t>(b[3] | ls_file::kMarker)}};
      put(out, last);
    }
    // The last bounds record is written twice; with no objects, the screen record is.
    put(out, last);
    return out;
  }

 private:
  static void put(std::vector<std::uint8_t>& out, const ls_file::Record& r) {
    std::uint8_t b[8];
    r.encode(b);
    out.insert(out.end(), b, b + 8);
  }
  std::int32_t count_;
  ls_file::Record screen_;
  std::vector<Object> objects_;
};

inline ls_file::Record rec(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  return {{x1, y1, x2, y2}};
}

// The pixel of a projected coordinate, by the mapping's own formula.
inline std::uint16_t pixel_x(double xp, double aspect, std::uint32_t h) {
  // Floors to half pixels before halving: with aspect 1 and h 320, xp 0 gives 320, then 160. The
  // result must fit 16 unsigned bits.
  return static_cast<std::uint16_t>(std::trunc(std::floor((xp + aspect) * h) * 0.5));
}
// y runs downwards: yp 1 is row 0.
inline std::uint16_t pixel_y(double yp, std::uint32_t h) {
  return static_cast<std::uint16_t>(std::trunc(std::floor((1 - yp) * h) * 0.5));
}

}  // namespace quillan::viewport::testing

namespace quillan::viewport::testing {

// A view-space point (at depth 1, seen by front_camera) that maps to pixel
// (x, y) of a width x height screen: aimed at the middle of the pixel's
// interval, so rounding cannot move it.
inline Point3 pixel_point(double x, double y, Screen s) {
  // The cast keeps the division from being an integer one, where 640 by 480 would give 1.
  const double aspect = static_cast<double>(s.width) / s.height;
  // Inverts pixel_x and pixel_y for whole pixels: on a 320 x 320 screen x 10 gives 20.5 / 320 - 1,
  // which maps back to 20.5, floors to 20 and halves to 10. The 0.5 stops a small rounding error
  // from flooring to 19.
  return {(2 * x + 0.5) / s.height - aspect, 1 - (2 * y + 0.5) / s.height, 1};
}

inline SceneInstance pixel_line(double x1, double y1, double x2, double y2, Screen s) {
  const Point3 a = pixel_point(x1, y1, s), b = pixel_point(x2, y2, s);
  // The nodes take only x and y, so the matrix restores the depth of 1.
  return polyline({{a.x, a.y}, {b.x, b.y}}, false, at_height(1));
}

}  // namespace quillan::viewport::testing
