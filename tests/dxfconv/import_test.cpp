// The import as the program makes it: message 513 through RouteThis, which
// loads libDXF.so from the program folder, and the project it leaves,
// read back by messages; then the viewers' road through the same router.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "drawings.h"
#include "geometry.h"
#include "object_source.h"
#include "quillan/dxf.h"
#include "quillan/route.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"
#include "quillan/scene_records.h"
#include "viewport_testing.h"

namespace quillan::dxfconv {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using viewport::testing::read_file;
using viewport::testing::set_up_message;
using viewport::testing::viewport_record;
using quillan::testing::TempFolder;

// ---- The drawing -------------------------------------------------------------------------

// Object ids in walk order. The sphere and the line lie on the scene's
// centre, everything else near a corner of the box (-10..10 on each axis,
// which the mesh and the triangle reach): in every standard view only the
// sphere and the line cross the middle of the picture, and the line, seen
// end on from the side, draws nothing there. No corner lies on the
// perspective camera's line of sight, the diagonal from (+x, -y, +z).
enum Id {
  // Ids start at 1 because 0 ends the record walk. The order here must follow the add calls in
  // write_drawing: moving one there without the other shifts each later id and the two type tables
  // with it. The point has no id, and the insert counts as its two members.
  kSphere = 1,
  kCentreLine,
  kArc,
  kThickCircle,
  kWideThickPolyline,
  kWideBulge,
  kMesh,
  kQuadFace,
  kTriangleFace,
  kInsertedLine,
  kInsertedFace,
  // With ids from 1 the last id is also the count, 11, so a new enumerator must go before this one
  // and kObjects must name the last.
  kObjects = kInsertedFace
};

// Returns void because ASSERT_TRUE needs it. A failed write ends only this function; the caller
// goes on and meets the failure when it imports the file.
void write_drawing(const std::string& path) {
  Store s;
  s.add(make_sphere(s.area, {0, 0, 0}, 3));
  s.add(make_line(-8, 0, 0, 8, 0, 0));
  // Half a circle over x -9..-7 and y 8..9 at z 8, inside the box, so it does not move the bounds
  // the tests expect.
  s.add(make_arc(-8, 8, 8, 1, 0, 180));
  s.add(with(make_circle(8, 8, -8, 1), 1));
  // A vertex's widths belong to the segment that starts there. This polyline is open, so the third
  // vertex starts none and needs no widths.
  s.add(with(make_polyline2d({{-9, -9, 0.2, 0.2}, {-7, -9, 0.2, 0.2}, {-7, -7}}, false, -8), 0.5));
  // Bulge 0.5 is the tangent of a quarter of the arc's angle: 4 * atan(0.5) is about 106 degrees.
  // The chord from (7, -9) to (9, -7) is 2.83 long, so the arc rises 0.5 * 1.41 = 0.71 from it, to
  // (8.5, -8.5). With its width, which grows from 0.1 to 0.3, it still stays inside 10.
  s.add(make_polyline2d({{7, -9, 0.1, 0.3, 0.5}, {9, -7}}, false, -8));
  // The first point, (-10, -10, -10), sets the low corner of the scene box. Moving it changes
  // SceneMin and the corners the camera checks use.
  s.add(make_mesh(3, 3,
                  {{-10, -10, -10}, {-9, -10, -9.5}, {-8, -10, -10}, {-10, -9, -9.5}, {-9, -9, -9}, {-8, -9, -9.5},
                   {-10, -8, -10}, {-9, -8, -9.5}, {-8, -8, -10}}));
  // Four different corners, so this face is expected as a PointMesh, while the three-cornered one
  // after it becomes a Triangle.
  s.add(make_3dface({{7, 7, 8}, {9, 7, 8}, {9, 9, 8}, {7, 9, 8}}));
  // The corner (10, 10, 10) sets the high end of the scene box, as the mesh sets the low one.
  s.add(make_3dface({{8, 8, 9}, {10, 10, 10}, {8, 10, 9}}));
  s.add(make_point(0, 0, 0));  // no outline, no object
  // The block draws nothing by itself; its line and face appear through the insert. Turned 90
  // degrees and moved, the line runs from (-8, -8, 8) to (-8, -7, 8), and the face's last corner
  // (0, 1, 0.5) lands on (-9, -8, 8.5), all within the box.
  add_block(s.area, "PART", {make_line(0, 0, 0, 1, 0, 0), make_3dface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}})});
  entity* part = s.add(make_insert("PART", -8, -8, 8));
  static_cast<insert_ent*>(part->geometry)->rotation = 90;
  const dxf::Result r = dxf::write_file(*s.area, {}, path.c_str());
  ASSERT_TRUE(r) << r.message;
}

// ---- Messages ----------------------------------------------------------------------------

std::vector<std::uint8_t> import_message(const std::string& source, const std::string& project) {
  std::vector<std::uint8_t> m(ImportMessage::kSize, 0);
  ImportMessage im;
  im.ConverterPath = route::module_folder() + "/DXF.DLL";
  im.SourcePath = source;
  im.ProjectPath = project;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  // Empty paths must encode too: the failure cases send them and expect the import to refuse them.
  EXPECT_TRUE(im.encode(m.data(), error)) << error;
  return m;
}

// What one import gave back: the router's return value, the handle and status from the reply, and
// the router's error text.
struct Imported {
  std::int32_t result = 0, handle = 0;
  SceneStatus status = SceneStatus::Done;
  std::string error;
};

// The message is taken by value because the reply is written over it. The error text is fetched at
// once, before another routed message can change it.
Imported import(std::vector<std::uint8_t> m) {
  Imported r;
  r.result = RouteThis(m.data(), nullptr);
  r.handle = bytes::get_i32(m.data(), 4);
  r.status = reply_status(m.data());
  r.error = RouteLastError();
  return r;
}

// The answer comes back in the header's RecordIndex, so the same buffer is decoded after the call.
std::int32_t count(std::int32_t db, std::int32_t type) {
  std::vector<std::uint8_t> m(kHeaderSize, 0);
  SceneHeader{command::Count, db, type}.encode(m.data());
  EXPECT_EQ(RouteThis(m.data(), nullptr), 0) << RouteLastError();
  return SceneHeader::decode(m.data()).RecordIndex;
}

// The buffer holds the header and then kDataBytes of record, while the header states kDataLength;
// the two constants are not interchangeable. After a failed call the test is marked failed, but
// whatever the buffer holds is still decoded.
template <class Record>
Record get(std::int32_t db, std::int32_t index) {
  std::vector<std::uint8_t> m(kHeaderSize + Record::kDataBytes, 0);
  SceneHeader{command::Get, db, Record::kRecordType, index, 0, Record::kDataLength}.encode(m.data());
  EXPECT_EQ(RouteThis(m.data(), nullptr), 0) << RouteLastError();
  return Record::decode(m.data() + kHeaderSize);
}

// The project path travels as the router's second argument, which the other messages leave null.
// Close before comparing folder listings, as an open project has a -wal file beside it.
void close(std::int32_t db, const std::string& path) {
  std::vector<std::uint8_t> m(kHeaderSize, 0);
  SceneHeader{command::Close, db}.encode(m.data());
  EXPECT_EQ(RouteThis(m.data(), path.c_str()), 0) << RouteLastError();
}

// Sorted because a directory is listed in no fixed order. Capitals sort before small letters, so
// SCENE.QN comes before broken.dxf in the expected lists.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Point3 vec(const Vec3& v) { return {v[0], v[1], v[2]}; }

// Where a camera puts a scene point: view x and y over the depth, as the
// viewers project (magnification 1, focal factor 1).
struct Seen {
  double x, y, depth;
};
// A point 5 to the right and 20 deep is seen at x = 0.25. Behind the camera the depth is negative
// and both signs flip, so x and y mean something only once depth is known to be positive.
Seen seen_by(const CameraRecord& c, const Point3& p) {
  const Point3 q = p - vec(c.Position);
  const double depth = dot(q, vec(c.Direction));
  return {dot(q, vec(c.Right)) / depth, dot(q, vec(c.Up)) / depth, depth};
}

// The drawing as DXF, imported into SCENE.QN of a folder of its own.
class ImportedScene : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on an imported
  // project.
  void SetUp() override {
    write_drawing(dxf);
    r = import(import_message(dxf, project));
    ASSERT_EQ(r.result, 0) << r.error;
  }
  // Must stay the first member: dxf and project are initialised from it, and it is destroyed after
  // them.
  TempFolder dir;
  std::string dxf = dir.file("scene.dxf"), project = dir.file("SCENE.QN");
  Imported r;
};

// ---- The project -------------------------------------------------------------------------

TEST_F(ImportedScene, MakesTheProjectTheProgramExpects) {
  ASSERT_NE(r.handle, 0);
  EXPECT_EQ(r.status, SceneStatus::Done);
  ASSERT_NE(scene::find_database(r.handle), nullptr) << "the handle is open for the program";
  EXPECT_TRUE(fs::exists(project + "-wal")) << "written without a journal, opened with one again";

  // Objects: one per drawable entity, the insert's members in its place.
  ASSERT_EQ(count(r.handle, record_type::Object), kObjects);
  // Indexed by id - 1. Thickness, width and bulge do not change the kind: those entities are Paths
  // like the plain line. Only the polyface sphere is a FaceMesh.
  const std::uint16_t types[kObjects] = {
      instance_type::FaceMesh, instance_type::Path,      instance_type::Path,     instance_type::Path,
      instance_type::Path,     instance_type::Path,      instance_type::PointMesh, instance_type::PointMesh,
      instance_type::Triangle, instance_type::Path,      instance_type::Triangle};
  // The kind of the drawing entity each object came from. The sphere and the mesh are both
  // polylines in the drawing, and the insert's members report their own kinds, not that of the
  // insert.
  const std::int32_t entity_types[kObjects] = {TG_POLYLINE, TG_LINE,   TG_ARC,    TG_CIRCLE, TG_POLYLINE, TG_POLYLINE,
                                               TG_POLYLINE, TG_3DFACE, TG_3DFACE, TG_LINE,   TG_3DFACE};
  std::int32_t id = 0, walked = 0;
  for (DBGotoFirst_(r.handle, record_type::Object, &id); id != 0; DBGotoNext_(r.handle, record_type::Object, &id)) {
    // Fatal because id indexes both tables below; a gap in the ids could otherwise read past their
    // ends.
    ASSERT_EQ(id, ++walked) << "ids run 1..N in walk order";
    SceneInstance* in = nullptr;
    DBLoadInstance_(r.handle, id, &in);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->TypeCode, types[id - 1]) << "object " << id;
    // Each loaded instance is given back before the next step, so TypeCode has to be read before
    // this call.
    DBUnloadInstance_(r.handle, id, &in);
    const ObjectRecord o = get<ObjectRecord>(r.handle, id);
    EXPECT_EQ(o.MaterialIndex, 0);
    const ObjectSource src = object_source(o);
    EXPECT_EQ(src.entity_type, entity_types[id - 1]) << "object " << id;
    // The drawing puts no entity on a layer of its own, so layer 0 is expected throughout.
    EXPECT_EQ(src.layer_hash, layer_hash("0"));
  }
  EXPECT_EQ(walked, kObjects);
  // The top handle is that of the entity standing in the drawing itself, here the insert. An
  // object's own handle is its block member's, so the two differ.
  const ObjectSource line = object_source(get<ObjectRecord>(r.handle, kInsertedLine));
  const ObjectSource face = object_source(get<ObjectRecord>(r.handle, kInsertedFace));
  EXPECT_EQ(line.top_handle, face.top_handle) << "both come from the one insert";
  EXPECT_NE(line.handle, line.top_handle);

  SceneInstance* sphere = nullptr;
  DBLoadInstance_(r.handle, kSphere, &sphere);
  ASSERT_NE(sphere, nullptr);
  const auto& mesh = std::get<FaceMeshGeometry>(sphere->Geometry);
  // 20 bands have 19 rings of 20 points between them, and each pole adds one: 382 vertices. The
  // faces share them instead of having copies.
  EXPECT_EQ(mesh.Vertices.size(), 20u * 19 + 2);
  EXPECT_EQ(mesh.Faces.size(), 20u * 20);
  DBUnloadInstance_(r.handle, kSphere, &sphere);

  const RenderSettingsRecord rs = get<RenderSettingsRecord>(r.handle, 1);
  EXPECT_EQ(count(r.handle, record_type::RenderSettings), 1);
  EXPECT_EQ(rs.CameraIndex, 1);
  EXPECT_EQ(rs.ImageWidth, 640);
  EXPECT_EQ(rs.ImageHeight, 480);
  EXPECT_EQ(rs.SizePreset, 1);
  EXPECT_EQ(rs.AtmosphereIor, 1.0);
  EXPECT_EQ(rs.LightCount, 0);
  // The bounds are the same on each axis, so this does not show whether y and z were exchanged;
  // the camera checks further down do.
  EXPECT_EQ(rs.SceneMin, (Vec3{-10, -10, -10}));
  EXPECT_EQ(rs.SceneMax, (Vec3{10, 10, 10}));
  EXPECT_EQ(count(r.handle, record_type::Light), 0);
  EXPECT_EQ(count(r.handle, record_type::MaterialHeader), 0);

  // Cameras: orthonormal frames with Right = Up x Direction, aimed at the
  // box's centre, the whole box in the picture and filling a fair part of
  // it, and the drawing's axes the right way round.
  ASSERT_EQ(count(r.handle, record_type::Camera), 4);
  struct View {
    const char* name;
    // Given in the drawing's axes and turned into scene axes by scene() before use.
    Point3 right, up;  // drawing directions that show to the right and upwards
  } views[] = {
      {"TOP", {1, 0, 0}, {0, 1, 0}},
      {"FRONT", {1, 0, 0}, {0, 0, 1}},
      {"SIDE", {0, 1, 0}, {0, 0, 1}},
      {"PERSPECTIVE", {1, 1, 0}, {0, 0, 1}},
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(views[k].name);
    const CameraRecord c = get<CameraRecord>(r.handle, k + 1);
    std::string name = views[k].name;
    // Names are stored padded with blanks to a fixed length, so the expected name is padded the
    // same way.
    name.resize(kNameLength, ' ');
    EXPECT_EQ(c.Name, name);
    EXPECT_EQ(c.FocalFactor, 1.0);
    EXPECT_EQ(c.Magnification, 1.0);
    EXPECT_EQ(c.Target, (Vec3{0, 0, 0}));
    const Point3 d = vec(c.Direction), u = vec(c.Up), rt = vec(c.Right);
    for (const Point3& v : {d, u, rt}) EXPECT_NEAR(length(v), 1, 1e-12);
    EXPECT_NEAR(dot(d, u), 0, 1e-12);
    EXPECT_NEAR(dot(d, rt), 0, 1e-12);
    EXPECT_NEAR(dot(u, rt), 0, 1e-12);
    // The scene exchanges the drawing's y and z, which turns a right-handed frame into a
    // left-handed one, hence Up x Direction. Looking straight down with Up (0, 0, 1) and Direction
    // (0, -1, 0), this gives Right (1, 0, 0), the drawing's x.
    EXPECT_NEAR(length(cross(u, d) - rt), 0, 1e-12);
    EXPECT_NEAR(length(unit(vec(c.Target) - vec(c.Position)) - d), 0, 1e-12);
    double reach = 0;
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the corner: i = 5 is (10, -10, 10) in the drawing.
      const Seen s = seen_by(c, scene(i & 1 ? 10 : -10, i & 2 ? 10 : -10, i & 4 ? 10 : -10));
      EXPECT_GT(s.depth, 0);
      EXPECT_LE(std::fabs(s.x), 1);
      EXPECT_LE(std::fabs(s.y), 1);
      reach = std::max({reach, std::fabs(s.x), std::fabs(s.y)});
    }
    // Without this a camera placed far too far away would pass, as the box would still fit the
    // picture.
    EXPECT_GT(reach, 0.5);
    // A direction can serve as a point here because the target is the origin, which projects to
    // (0, 0). The sign of the projected point then tells which way the axis runs in the picture.
    const Point3 right = scene(views[k].right.x, views[k].right.y, views[k].right.z);
    const Point3 up = scene(views[k].up.x, views[k].up.y, views[k].up.z);
    EXPECT_GT(seen_by(c, right).x, 0) << "not mirrored";
    EXPECT_GT(seen_by(c, up).y, 0);
  }

  close(r.handle, project);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"SCENE.QN", "scene.dxf"})) << "nothing left aside";
}

// A drawing with nothing to show is an empty project the program can still
// open: a box of one point and cameras one unit from it.
TEST(Import, AnEmptyDrawingMakesAnEmptyProject) {
  TempFolder dir;
  Store s;
  // The point must not stretch the box either: the bounds expected below are the origin, not (5,
  // 5, 5).
  s.add(make_point(5, 5, 5));
  const std::string dxf = dir.file("empty.dxf"), project = dir.file("EMPTY.QN");
  // The string dxf does not hide the namespace, since a name before :: is looked up only among
  // namespaces and types.
  ASSERT_TRUE(dxf::write_file(*s.area, {}, dxf.c_str()));
  const Imported r = import(import_message(dxf, project));
  ASSERT_EQ(r.result, 0) << r.error;
  EXPECT_EQ(count(r.handle, record_type::Object), 0);
  const RenderSettingsRecord rs = get<RenderSettingsRecord>(r.handle, 1);
  EXPECT_EQ(rs.SceneMin, (Vec3{0, 0, 0}));
  EXPECT_EQ(rs.SceneMax, (Vec3{0, 0, 0}));
  ASSERT_EQ(count(r.handle, record_type::Camera), 4);
  for (int k = 1; k <= 4; ++k) {
    const CameraRecord c = get<CameraRecord>(r.handle, k);
    // A camera at the target itself would have no direction to look in, so a box of no size still
    // needs a distance.
    EXPECT_NEAR(length(vec(c.Position) - vec(c.Target)), 1, 1e-12) << k;
    EXPECT_NEAR(length(vec(c.Direction)), 1, 1e-12) << k;
  }
  close(r.handle, project);
}

// A drawing of a later release with what the project cannot show: the
// project is made, and RouteLastWarning says what it left out, the reader's
// part and the conversion's; the next import that leaves nothing out says
// nothing.
TEST(Import, WhatTheProjectDoesNotShowIsSaid) {
  TempFolder dir;
  const std::string dxf = dir.file("later.dxf");
  // Lines go in pairs, a group code and its value. The hatch is what the reader drops. The first
  // insert has x and y scale 0 (codes 41 and 42) and draws nothing; the second has only z scale 0
  // (code 43), so its line is still drawn. The temporary stream closes at the end of the
  // statement, before the import reads the file.
  std::ofstream(dxf, std::ios::binary)
      << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n"
         "0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
         "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
         "0\nHATCH\n8\n0\n2\nSOLID\n0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n1\n"
         "0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n30\n0\n41\n0\n42\n0\n"
         "0\nINSERT\n8\n0\n2\nB\n10\n5\n20\n0\n30\n0\n43\n0\n0\nENDSEC\n0\nEOF\n";
  const std::string project = dir.file("LATER.QN");
  const Imported r = import(import_message(dxf, project));
  ASSERT_EQ(r.result, 0) << r.error;
  EXPECT_EQ(count(r.handle, record_type::Object), 2);  // the ellipse, and the block flattened on z
  // The count just above has already sent another message, so the warning must outlast messages
  // that are not imports.
  EXPECT_EQ(std::string(RouteLastWarning()),
            "1 entity was left out, of kinds the drawing cannot hold: 1 HATCH. 1 insert draws nothing: its block is "
            "scaled to nothing (x and y scale 0, or a scale that is no number).");
  close(r.handle, project);

  const std::string whole = dir.file("whole.dxf");
  write_drawing(whole);
  const Imported again = import(import_message(whole, dir.file("WHOLE.QN")));
  ASSERT_EQ(again.result, 0) << again.error;
  EXPECT_EQ(std::string(RouteLastWarning()), "");
  close(again.handle, dir.file("WHOLE.QN"));
}

// ---- Failures ----------------------------------------------------------------------------

TEST(Import, FailuresLeaveNoProject) {
  TempFolder dir;
  const std::string good = dir.file("good.dxf");
  write_drawing(good);
  // Writes the text as it stands and returns the path. The stream is a temporary, so the file is
  // complete on return.
  auto text_file = [&](const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  const std::string garbage = text_file("garbage.dxf", "this is no drawing\n");
  const std::string bad_number = text_file("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n0\nENDSEC\n0\nEOF\n");
  const std::string truncated = text_file("short.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n");
  // Well formed, and 1e16 reads as a number; only the size of the coordinate is the reason to
  // refuse it.
  const std::string too_far =
      text_file("far.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1e16\n21\n0\n31\n0\n"
                           "0\nENDSEC\n0\nEOF\n");
  const std::string not_a_folder = text_file("plain.txt", "a file");
  fs::create_directory(dir.file("folder.QN"));

  // The statuses fall into three groups: FileError when a path cannot be read or written,
  // BadRecord when the DXF content is refused, and BadMessage when the request itself makes no
  // sense.
  struct Case {
    const char* name;
    std::string source, project;
    SceneStatus status;
  } cases[] = {
      {"missing DXF file", dir.file("missing.dxf"), dir.file("A.QN"), SceneStatus::FileError},
      {"DXF file is a folder", dir.path(), dir.file("A.QN"), SceneStatus::FileError},
      {"not DXF at all", garbage, dir.file("A.QN"), SceneStatus::BadRecord},
      {"a number that is none", bad_number, dir.file("A.QN"), SceneStatus::BadRecord},
      {"DXF cut short", truncated, dir.file("A.QN"), SceneStatus::BadRecord},
      {"a coordinate no scene holds", too_far, dir.file("A.QN"), SceneStatus::BadRecord},
      {"no DXF file named", "", dir.file("A.QN"), SceneStatus::BadMessage},
      {"no project named", good, "", SceneStatus::BadMessage},
      {"project folder missing", good, dir.file("nowhere/A.QN"), SceneStatus::FileError},
      {"project folder is a file", good, not_a_folder + "/A.QN", SceneStatus::FileError},
      {"project is a folder", good, dir.file("folder.QN"), SceneStatus::FileError},
      {"project would replace its DXF file", good, good, SceneStatus::BadMessage},
  };
  // Taken after the inputs are made and before the first import, so a file that one case left
  // behind would also fail those after it.
  const std::vector<std::string> before = files_in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = import(import_message(c.source, c.project));
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.handle, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(files_in(dir.path()), before) << "no project, no file left aside";
    EXPECT_TRUE(fs::is_directory(dir.file("folder.QN")));
  }

  // A path field without its zero byte.
  std::vector<std::uint8_t> m = import_message(good, dir.file("A.QN"));
  // Overwritten after encoding: 96 bytes of 'a' with no zero among them. This is reported as
  // BadPath, unlike an empty path, which is a BadMessage.
  std::fill(m.begin() + 108, m.begin() + 204, 'a');
  const Imported r = import(m);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.handle, 0);
  EXPECT_EQ(r.status, SceneStatus::BadPath);
  EXPECT_EQ(files_in(dir.path()), before);
}

TEST_F(ImportedScene, AFailedImportKeepsTheProjectItWouldReplace) {
  // Closed first so that the bytes read next are those of a finished file that no open database
  // can still change.
  close(r.handle, project);
  const std::vector<std::uint8_t> kept = read_file(project);

  const std::string broken = dir.file("broken.dxf");
  // Ends after group code 40 with no value, so the reader fails partway through an entity.
  std::ofstream(broken, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n40\n";
  const Imported failed = import(import_message(broken, project));
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.handle, 0);
  EXPECT_EQ(read_file(project), kept);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"SCENE.QN", "broken.dxf", "scene.dxf"}));

  // A good import does replace it.
  Store s;
  s.add(make_line(0, 0, 0, 1, 1, 1));
  const std::string one_line = dir.file("line.dxf");
  ASSERT_TRUE(dxf::write_file(*s.area, {}, one_line.c_str()));
  const Imported again = import(import_message(one_line, project));
  ASSERT_EQ(again.result, 0) << again.error;
  // One object, not twelve: the new project takes the old one's place and is not added to it.
  EXPECT_EQ(count(again.handle, record_type::Object), 1);
  close(again.handle, project);
}

// ---- The viewers' road ---------------------------------------------------------------------

// Import, set up a viewer, regenerate it with each camera, pick the middle
// of the picture and list the selection: all through the router.
TEST_F(ImportedScene, ObjectsUnderTheMiddleOfEachViewAreSelected) {
  const std::int32_t objects = count(r.handle, record_type::Object);

  const viewport::testing::Screen screen{640, 480};
  // Sets up viewer 1 on the imported database. The regenerate, pick and release messages below use
  // the same number.
  auto set_up = set_up_message(1, viewport_record(screen, r.handle, dir.file("VIEWPORT.LS1"),
                                                  dir.file("VIEWPORT.ND1"), objects));
  ASSERT_EQ(RouteThis(set_up.data(), nullptr), 284) << RouteLastError();

  // Sets, so the order in which the selection is listed does not matter.
  const std::set<std::int32_t> expected[4] = {
      {kSphere, kCentreLine},  // TOP
      {kSphere, kCentreLine},  // FRONT
      {kSphere},               // SIDE: the line is seen end on
      {kSphere, kCentreLine},  // PERSPECTIVE
  };
  for (std::int32_t camera = 1; camera <= 4; ++camera) {
    SCOPED_TRACE(camera);
    std::vector<std::uint8_t> view(kCameraMessageSize, 0);
    // Fetches the camera into the buffer that becomes the regenerate message: only the command and
    // the slot are then overwritten, and the camera record stays in place behind the header.
    SceneHeader{command::Get, r.handle, record_type::Camera, camera, 0, CameraRecord::kDataLength}.encode(view.data());
    ASSERT_EQ(RouteThis(view.data(), nullptr), 0) << RouteLastError();
    bytes::put_i32(view.data(), 0, command::ViewportRegenerate);
    bytes::put_i32(view.data(), 16, 1);  // the slot
    ASSERT_EQ(RouteThis(view.data(), nullptr), 16);

    // The selection outlasts a regenerate. Without clearing it, the line picked in the FRONT view
    // would still be listed for SIDE.
    std::vector<std::uint8_t> clear(ViewportMessageHeader::kSize, 0);
    bytes::put_i32(clear.data(), 0, command::SelectionClear);
    ASSERT_EQ(RouteThis(clear.data(), nullptr), 16);
    std::vector<std::uint8_t> pick(ViewportMessageHeader::kSize, 0);
    // A square of 20 pixels around (320, 240), the middle of the 640 x 480 screen.
    ViewportMessageHeader{command::SelectionAdd, 1, 310, 230, 330, 250}.encode(pick.data());
    ASSERT_EQ(RouteThis(pick.data(), nullptr), 16);

    std::vector<std::uint8_t> list(1016, 0);
    bytes::put_i32(list.data(), 0, command::SelectionList);
    bytes::put_i32(list.data(), 4, 1012);
    const std::int32_t length = RouteThis(list.data(), nullptr);
    // The word at offset 4 goes out as 1012 and comes back as the size of the ids in bytes. Two
    // ids give 8, so n is 2 and the returned length must be 16 + 8 = 24; the ids start at offset
    // 16.
    const std::int32_t n = bytes::get_i32(list.data(), 4) / 4;
    ASSERT_EQ(length, 16 + 4 * n);
    std::set<std::int32_t> ids;
    for (std::int32_t i = 0; i < n; ++i) ids.insert(bytes::get_i32(list.data(), 16 + 4 * static_cast<std::size_t>(i)));
    EXPECT_EQ(ids, expected[camera - 1]);
  }

  // The viewer was set up on this database, so it is released before the database is closed.
  std::vector<std::uint8_t> release(ViewportMessageHeader::kSize, 0);
  bytes::put_i32(release.data(), 0, command::ViewportRelease);
  bytes::put_i32(release.data(), 4, 1);
  EXPECT_EQ(RouteThis(release.data(), nullptr), 16);
  close(r.handle, project);
}

}  // namespace
}  // namespace quillan::dxfconv
