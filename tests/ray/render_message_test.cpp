// The render message through the router, as the program sends it: three
// phases on a project file, the image file they leave, the rows drawn on a
// device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "project_files.h"
#include "small_disk.h"
#include "quillan/ray/project.h"
#include "quillan/ray/render_message.h"
#include "quillan/viewport_record.h"
#ifdef RAY_TEST_DEVICE_CONTEXTS
#include "quillan/platform/gdi.h"
#endif

namespace raytest {
namespace {

using namespace quillan;

// Binary mode keeps line ends as they are, so a comparison sees the file's exact bytes. A file
// that can't be opened reads as an empty string, which would fail a comparison with the earlier
// image's text.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Clamps before scaling and rounds halves up, so 0.5 becomes 127.5 + 0.5 = 128 and anything above
// 1 stays at 255. Expected colours pass through here before they are compared with bytes of the
// image.
int byte(double v) { return static_cast<int>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); }

// Takes ownership of the vertices; each quad holds four zero-based indexes into them. The indexes
// are not checked, so a caller must keep them below the vertex count.
SceneInstance faceMesh(std::vector<Point3> vertices, std::vector<std::array<std::uint32_t, 4>> quads) {
  FaceMeshGeometry g;
  g.Vertices = std::move(vertices);
  for (const auto& q : quads) g.Faces.push_back(MeshFace{4, q, 0x0F});
  SceneInstance in;
  in.TypeCode = instance_type::FaceMesh;
  in.Geometry = std::move(g);
  return in;
}

// The corners run counterclockwise seen from above, in the plane z = 0. square(6, 4, 10) covers x
// from 6 to 16 and y from 4 to 14, so its middle is (11, 9).
SceneInstance square(double x0, double y0, double side) {
  return faceMesh({{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}}, {{0, 1, 2, 3}});
}

// A small scene: one object in front of the camera, in a folder of its own
// or at the path given.
struct SmallProject {
  // Static, so that a test can send the very same camera in a viewport message without reading it
  // back from the project.
  static CameraRecord camera() { return cameraLookingAt({0, -10, 3}, {0, 0, 0}, {0, 0, 1}); }
  // Must stay the first data member: file and temp are initialised after it, in order of
  // declaration, and take their paths from it. It is also destroyed last, after the file that may
  // lie inside it.
  TempFolder dir;
  ProjectFile file;
  std::string temp = dir.file("TEMPREN.DAT");
  // A given path moves the project alone. The image path still points into dir, so a project on a
  // full or read-only disk can keep its work files elsewhere.
  explicit SmallProject(int width, int height, const std::string& path = {})
      : file(path.empty() ? dir.file("small.QN") : path) {
    file.add(camera());
    RenderSettingsRecord s = renderSettings(width, height, 1);
    s.Background = {0.2, 0.3, 0.5};
    file.add(s);
    LightRecord l;
    setup::InitLightRecord(l);
    l.Position = {-5, -8, 9};
    file.add(l);
    // The square spans -2 to 2 around the origin, where the camera aims, so the middle of the
    // image shows its orange and the corner pixels keep the background.
    file.object(faceMesh({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}, {{0, 1, 2, 3}}), file.plainMaterial(0.9, 0.6, 0.2, 0.2, 0.7));
    // The router opens the project by its path, so the writing side is closed before any test
    // sends a message.
    file.close();
  }
};

TEST(RenderMessage, PhaseTwoCompletesWithTheLastRow) {
  SmallProject p(40, 30);
  const RouterRender r = renderThroughRouter(p.file.path(), p.temp);
  EXPECT_EQ(r.start, 0) << r.error;
  // Thirty rows take thirty calls, not thirty-one: the call that delivers the last row answers -2
  // instead of a row number, and there is no separate call for completion.
  ASSERT_EQ(r.steps.size(), 30u) << r.error;
  // Writing the bound as k + 1 < size leaves out the last step, which has its own check, and
  // cannot wrap around as size - 1 would on an empty list.
  for (std::size_t k = 0; k + 1 < r.steps.size(); ++k) EXPECT_GE(r.steps[k], 0) << "call " << k + 1;
  EXPECT_EQ(r.steps.back(), -2);
  EXPECT_EQ(r.finish, 0);
  const Bmp image = readBmp(p.temp);
  ASSERT_TRUE(image.ok) << image.why;
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  // The top row is the background.
  EXPECT_EQ(image.at(0, 0).b, byte(0.5));
  // Once finished there is no render to step.
  EXPECT_EQ(sendRender(p.file.path(), p.temp, 2), -1);
}

TEST(RenderMessage, FailuresStopAtOnceAndLeaveNoImage) {
  TempFolder dir;
  const std::string temp = dir.file("TEMPREN.DAT");
  // A stale image is planted first. Without it, the check that no file exists at the end would
  // pass even if a failed start left old images in place.
  std::ofstream(temp) << "an image of an earlier render";
  const std::string missing = dir.file("missing.QN");
  const RouterRender r = renderThroughRouter(missing, temp);
  EXPECT_EQ(r.start, -1);
  EXPECT_NE(r.error.find(missing), std::string::npos) << r.error;
  EXPECT_TRUE(r.steps.empty());
  EXPECT_EQ(r.finish, -1);
  EXPECT_FALSE(fs::exists(temp));

  // Misuse of the message itself.
  SmallProject p(32, 32);
  // The project p is valid and the message is filled in properly, so each case below fails through
  // its own phase, length or altered bytes and not through a missing file.
  std::uint8_t buffer[RenderMessage::kSize];
  RenderMessage m;
  m.ProjectPath = p.file.path();
  m.TempImagePath = p.temp;
  std::string error;
  const struct {
    const char* name;
    std::int32_t phase;
    // Runs on the encoded bytes, since encode would refuse or repair nothing that is changed after
    // it. One case overwrites bytes 204 to 299 to remove a path's terminator, another writes "JPG"
    // with its zero byte at offset 12. An empty function leaves the message as encoded.
    std::function<void(std::uint8_t*)> spoil;
    std::size_t length;
  } cases[] = {
      {"a step with no render started", 2, {}, RenderMessage::kSize},
      {"a phase that does not exist", 4, {}, RenderMessage::kSize},
      {"a path without its end", 1, [](std::uint8_t* b) { std::fill(b + 204, b + 300, 'x'); }, RenderMessage::kSize},
      {"a message cut short", 1, {}, 200},
      {"another image format", 1, [](std::uint8_t* b) { std::copy_n("JPG", 4, b + 12); }, RenderMessage::kSize},
  };
  // The order matters for the first case: it needs a moment when no render is under way, which
  // holds because the start above failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.Phase = c.phase;
    // Encoding again for each case wipes out the bytes spoiled by the one before.
    ASSERT_TRUE(m.encode(buffer, error)) << error;
    if (c.spoil) c.spoil(buffer);
    EXPECT_EQ(RayRouter_(buffer, c.length, nullptr), -1);
    EXPECT_STRNE(RouteLastError(), "");
  }
}

TEST(RenderMessage, FinishingEarlyKeepsTheDeliveredRows) {
  SmallProject p(64, 48);
  // A complete render of the same project supplies the reference rows. It finishes before the
  // partial one starts, because both write to the same image path.
  ASSERT_EQ(renderThroughRouter(p.file.path(), p.temp).finish, 0);
  const Bmp full = readBmp(p.temp);
  ASSERT_TRUE(full.ok) << full.why;

  // A first phase 1 whose render is dropped by the second.
  ASSERT_EQ(sendRender(p.file.path(), p.temp, 1), 0) << RouteLastError();
  ASSERT_EQ(sendRender(p.file.path(), p.temp, 1), 0) << RouteLastError();
  // The count begins at 0 again, which shows that the second phase 1 began a new render and did
  // not carry on with the first.
  EXPECT_EQ(sendRender(p.file.path(), p.temp, 2), 0);
  EXPECT_EQ(sendRender(p.file.path(), p.temp, 2), 1);
  EXPECT_EQ(sendRender(p.file.path(), p.temp, 3), 0) << RouteLastError();
  const Bmp partial = readBmp(p.temp);
  ASSERT_TRUE(partial.ok) << partial.why;
  // The partial image has its full size, although just two of its 48 rows were delivered before
  // phase 3.
  ASSERT_EQ(partial.width, 64);
  ASSERT_EQ(partial.height, 48);
  // Copies one row out of the packed pixels, three bytes each with no padding. At a width of 64,
  // row 1 is bytes 192 up to 384. Rows from 2 on are not compared, since how many the render had
  // finished by then is not fixed.
  const auto row = [](const Bmp& b, int y) { return std::vector<std::uint8_t>(b.rgb.begin() + y * b.width * 3, b.rgb.begin() + (y + 1) * b.width * 3); };
  EXPECT_EQ(row(partial, 0), row(full, 0));
  EXPECT_EQ(row(partial, 1), row(full, 1));
}

TEST(RenderMessage, AFinishedRenderThatCannotBeWrittenIsKeptUntilItCanBe) {
  // 128 << 10 is 131072 bytes, ample for a 64 x 48 image of about 9 KB, so the write fails only
  // once the disk has been filled on purpose.
  quillan::testing::SmallDisk disk(128 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  SmallProject p(64, 48);
  // Just the image goes on the small disk. The project stays in its own folder, so filling the
  // disk cannot disturb reading it.
  const std::string temp = disk.file("TEMPREN.DAT");
  std::ofstream(temp) << "the image of an earlier render";
  ASSERT_EQ(sendRender(p.file.path(), temp, 1), 0) << RouteLastError();
  std::int32_t row = 0;
  // Steps until the answer is negative. Both the end (-2) and a failure (-1) leave the loop, so
  // the assertion after it has to tell them apart.
  while ((row = sendRender(p.file.path(), temp, 2)) >= 0) {
  }
  ASSERT_EQ(row, -2) << RouteLastError();
  EXPECT_EQ(readText(temp), "the image of an earlier render") << "the earlier image stays while this one renders";

  disk.fill();
  // The render is complete by now, so this failure comes from writing the image. The earlier image
  // must survive it, which rules out truncating the old file before the new one is known to fit.
  EXPECT_EQ(sendRender(p.file.path(), temp, 3), -1);
  EXPECT_NE(std::string(RouteLastError()).find("the disk is full"), std::string::npos) << RouteLastError();
  EXPECT_EQ(readText(temp), "the image of an earlier render") << "a failed write changes nothing";

  disk.free_space();
  // Phase 3 is sent again with no new phase 1. It can succeed only if the finished rows were kept
  // when the first attempt failed.
  ASSERT_EQ(sendRender(p.file.path(), temp, 3), 0) << RouteLastError();
  const Bmp image = readBmp(temp);
  ASSERT_TRUE(image.ok) << image.why;
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.at(0, 0).b, byte(0.5)) << "the render itself, kept over the failure";
}

// A set makes the comparison independent of the order in which the directory lists its entries.
// Subfolders are listed by name but not entered.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A project on a disk that cannot be written opens, draws in a viewer and
// renders, all through the router as the program sends it, and leaves no
// file beside it.
TEST(RenderMessage, AProjectOnAReadOnlyDiskOpensDrawsAndRendersAndLeavesNoFiles) {
  quillan::testing::SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  const std::string path = disk.file("CD.QN");
  const CameraRecord camera = SmallProject::camera();
  // The project has to be written while the disk still accepts writes; make_read_only comes after
  // it. The folder p.dir lies elsewhere and stays writable.
  SmallProject p(40, 30, path);
  ASSERT_TRUE(disk.make_read_only());
  // Taken once the project is complete, so any lock, journal or work file that opening, drawing or
  // rendering leaves beside it shows up as a difference at the end.
  const std::set<std::string> before = namesIn(disk.path());

  // Open (259), as the program opens a project.
  std::vector<std::uint8_t> open(kHeaderSize, 0);
  SceneHeader{command::Open}.encode(open.data());
  ASSERT_EQ(RouteThis(open.data(), path.c_str()), 0) << RouteLastError();
  // The router answers in the caller's buffer: the same header now carries the number of the
  // opened database, which the later messages must pass on.
  const std::int32_t db = SceneHeader::decode(open.data()).Database;

  // A viewer's picture, its work files where the program keeps them.
  const TempFolder& work = p.dir;
  ViewportRecord r;
  r.LsHandle = r.NdHandle = -1;
  r.Database = db;
  ASSERT_TRUE(r.set_ls_path(work.file("VIEWPORT.LS1")) && r.set_nd_path(work.file("VIEWPORT.ND1")));
  r.ScreenWidth = 320;
  r.ScreenHeight = 240;
  r.Aspect = 1;
  r.ObjectCount = 1;
  // The message is built by hand: the command at offset 0, a 1 at offset 4, then the encoded
  // record at its fixed offset. On success the router returns the size of this message, not 0.
  std::vector<std::uint8_t> setUp(kViewportSetUpSize, 0);
  bytes::put_i32(setUp.data(), 0, command::ViewportSetUp);
  bytes::put_i32(setUp.data(), 4, 1);
  r.encode(setUp.data() + kViewportRecordOffset);
  ASSERT_EQ(RouteThis(setUp.data(), nullptr), static_cast<std::int32_t>(kViewportSetUpSize)) << RouteLastError();
  // The header and the camera's data share one buffer, with the data straight after the header.
  // The header names the database, the record type and the data length.
  std::vector<std::uint8_t> regen(kCameraMessageSize, 0);
  SceneHeader{command::ViewportRegenerate, db, record_type::Camera, 1, 1, CameraRecord::kDataLength, 0}.encode(regen.data());
  camera.encode(regen.data() + kHeaderSize);
  ASSERT_GE(RouteThis(regen.data(), nullptr), 0) << RouteLastError();
  // The square's four edges, after the count, the table and the bounds.
  EXPECT_GE(fs::file_size(work.file("VIEWPORT.LS1")), 4u + 4 + 8 + 8 + 4 * 8);

  // A change is refused, and says why.
  std::vector<std::uint8_t> add(kHeaderSize + LightRecord::kDataBytes, 0);
  SceneHeader{command::Add, db, record_type::Light, 0, 0, static_cast<std::int32_t>(LightRecord::kDataLength)}.encode(add.data());
  EXPECT_EQ(RouteThis(add.data(), nullptr), -1);
  // The text is checked as well as the -1, because a badly formed message would also be refused;
  // this reason shows that the read-only disk was the cause.
  EXPECT_NE(std::string(RouteLastError()).find("may only read it"), std::string::npos) << RouteLastError();

  std::vector<std::uint8_t> close(kHeaderSize, 0);
  SceneHeader{command::Close, db}.encode(close.data());
  ASSERT_EQ(RouteThis(close.data(), path.c_str()), 0) << RouteLastError();

  // And the render, the databases closed as the program closes them.
  const std::string temp = work.file("TEMPREN.DAT");
  const RouterRender render = renderThroughRouter(path, temp);
  ASSERT_EQ(render.start, 0) << render.error;
  ASSERT_EQ(render.finish, 0) << RouteLastError();
  const Bmp image = readBmp(temp);
  ASSERT_TRUE(image.ok) << image.why;
  // The camera aims at the square's centre, so pixel (20, 15) of the 40 x 30 image lies on it. The
  // pigment has red 0.9 against blue 0.2, and the background has more blue than red.
  const Bmp::Pixel middle = image.at(20, 15), corner = image.at(0, 0);
  EXPECT_GT(middle.r, middle.b) << "the lit square in its orange";
  EXPECT_EQ(corner.b, byte(0.5)) << "the background";

  EXPECT_EQ(namesIn(disk.path()), before) << "nothing beside the project";
}

TEST(RenderMessage, EachObjectShowsItsMaterial) {
  TempFolder dir;
  ProjectFile file(dir.file("kinds.QN"));
  const CameraRecord top = cameraLookingAt({0, 0, 30}, {0, 0, 0}, {0, 1, 0});
  file.add(top);
  const int width = 200, height = 150;
  file.add(renderSettings(width, height, 1));  // no lights: ambient alone

  struct Target {
    const char* name;
    Point3 look;  // a point of the object seen from above
    double r, g, b;
  };
  std::vector<Target> targets;
  // Adds the object and its expected colour in one step, so the two cannot drift apart. With
  // ambient light alone, the pixel should show the pigment's own r, g and b.
  const auto place = [&](const char* name, SceneInstance in, Point3 look, double r, double g, double b) {
    file.object(in, file.plainMaterial(r, g, b));
    targets.push_back({name, look, r, g, b});
  };
  SceneInstance tri;
  tri.TypeCode = instance_type::Triangle;
  // The look point (-25, 7) lies well inside: the slanted edge is x + y = -12, and the point gives
  // -18. The second triangle has the same shape, 20 units lower.
  tri.Geometry = TriangleGeometry{{{{-28, 4, 0}, {-16, 4, 0}, {-28, 16, 0}}}};
  place("triangle", tri, {-25, 7, 0}, 0.9, 0.1, 0.1);
  tri.TypeCode = instance_type::TriangleAlt;
  tri.Geometry = TriangleGeometry{{{{-28, -16, 0}, {-16, -16, 0}, {-28, -4, 0}}}};
  place("triangle of the other code", tri, {-25, -13, 0}, 0.1, 0.8, 0.2);
  // Nine points stored row by row, 5 units apart, from (-8, 4) to (2, 14). The look point (-3, 9)
  // is the middle one, where the four cells meet.
  MeshGeometry grid;
  grid.Rows = 3;
  grid.Columns = 3;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.Points.push_back({-8.0 + 5 * c, 4.0 + 5 * r, 0});
  SceneInstance mesh;
  mesh.TypeCode = instance_type::PointMesh;
  mesh.Geometry = grid;
  place("point mesh", mesh, {-3, 9, 0}, 0.2, 0.3, 0.9);
  place("face mesh", square(6, 4, 10), {11, 9, 0}, 0.9, 0.8, 0.1);

  // Bands: an extruded slab given a height of 2 by its matrix, a flat
  // ribbon, and an extruded ring.
  PathNode slab;
  slab.Flags = path_flag::ExtrudedStraight;
  slab.Dx = 0, slab.Dy = 1, slab.A = -8, slab.B1 = -16, slab.B2 = -10;
  slab.Ex = 0, slab.Ey = 1, slab.E = 0, slab.F1 = -16, slab.F2 = -10;
  SceneInstance bands;
  bands.TypeCode = instance_type::Path;
  // The third row of the matrix scales z by 2, and the last three numbers, the offset, are zero.
  // That puts the band's top at z = 2, the height of its look point.
  bands.ObjectMatrix.m = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  bands.Geometry = PathGeometry{{slab, PathNode{}}};
  place("extruded band", bands, {-4, -13, 2}, 0.1, 0.9, 0.9);
  PathNode ribbon = slab;
  ribbon.Flags = path_flag::FlatStraight;
  ribbon.A = 4, ribbon.E = 12;
  // The instance is reused, so the slab's doubled height has to be cleared before the flat ribbon
  // is placed.
  bands.ObjectMatrix = {};
  bands.Geometry = PathGeometry{{ribbon, PathNode{}}};
  place("flat band", bands, {8, -13, 0}, 0.9, 0.2, 0.8);
  PathNode ring;
  ring.Flags = path_flag::ExtrudedArc;
  // The band reaches 1.5 to each side of the circle, from 2.5 to 5.5 units from (24, -10). The
  // look point (28, -10) is 4 units away, in the middle of the band.
  ring.CentreX = 24, ring.CentreY = -10, ring.Radius = 4, ring.HalfWidth = 1.5;
  ring.Sweep = ring.EndAngle = 2 * std::numbers::pi;
  bands.PathFlags = kPathClosed;
  bands.Geometry = PathGeometry{{ring}};
  place("extruded arc band", bands, {28, -10, 1}, 0.6, 0.9, 0.3);
  // No material: the default.
  file.object(square(18, 4, 10), 0);
  // The object was stored with material 0, so its colour is worked out from the default material
  // itself: pigment times ambient. The expectation follows if that default changes.
  const auto clay = quillan::ray::defaultMaterial().Layers[0];
  targets.push_back({"no material", {23, 9, 0}, clay.pigment.Red * clay.finish.Ambient,
                     clay.pigment.Green * clay.finish.Ambient, clay.pigment.Blue * clay.finish.Ambient});
  file.close();

  const std::string temp = dir.file("TEMPREN.DAT");
  const RouterRender r = renderThroughRouter(file.path(), temp);
  ASSERT_EQ(r.finish, 0) << r.error;
  const Bmp image = readBmp(temp);
  ASSERT_TRUE(image.ok) << image.why;
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    const PixelPosition at = viewportPixel(top, width, height, t.look);
    // Stops before the pixel is read if the look point falls outside the image, where the lookup
    // would have no valid pixel.
    ASSERT_TRUE(at.x >= 0 && at.x < width && at.y >= 0 && at.y < height);
    const Bmp::Pixel px = image.at(at.x, at.y);
    EXPECT_NEAR(px.r, byte(t.r), 1);
    EXPECT_NEAR(px.g, byte(t.g), 1);
    EXPECT_NEAR(px.b, byte(t.b), 1);
  }
}

TEST(RenderMessage, ACubeLinesUpWithTheViewersOfEachCamera) {
  TempFolder dir;
  ProjectFile file(dir.file("cube.QN"));
  const Point3 lo{0.5, -1.0, 0.2}, hi{2.5, 0.5, 1.7};
  std::vector<Point3> corners;
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is binary
  // 101, so it is (2.5, -1.0, 1.7). The face lists below rely on this numbering.
  for (int i = 0; i < 8; ++i) corners.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  file.object(faceMesh(corners, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}),
              file.plainMaterial(1, 1, 1));
  // Top, front, side and perspective, each with its own zoom, aimed at the
  // origin so that the cube sits off the centre.
  const struct {
    const char* name;
    CameraRecord camera;
  } cameras[] = {
      {"top", cameraLookingAt({0, 0, 12}, {0, 0, 0}, {0, 1, 0}, 2, 1)},
      {"front", cameraLookingAt({0, -12, 0}, {0, 0, 0}, {0, 0, 1}, 1, 0.7)},
      {"side", cameraLookingAt({12, 0, 0}, {0, 0, 0}, {0, 0, 1}, 3, 1.4)},
      {"perspective", cameraLookingAt({9, -10, 7}, {0, 0, 0}, {0, 0, 1}, 1, 1)},
  };
  // Added in the order of the array, so cameras[k] becomes camera record k + 1. The loop below
  // selects cameras by that number.
  for (const auto& c : cameras) file.add(c.camera);
  const int width = 160, height = 120;
  file.add(renderSettings(width, height, 1));
  file.close();

  const std::string temp = dir.file("TEMPREN.DAT");
  for (std::int32_t k = 0; k < 4; ++k) {
    const auto& c = cameras[k];
    SCOPED_TRACE(c.name);
    {
      // The inner block ends the life of db before the render opens the same file.
      SceneStatus st;
      std::string why;
      auto db = scene::Database::open(file.path(), scene::OpenMode::ExistingOnly, st, why);
      ASSERT_TRUE(db) << why;
      RenderSettingsRecord s;
      ASSERT_EQ(db->get_record(1, s), SceneStatus::Done);
      // Record numbers start at 1, hence k + 1. The whole settings record is read, changed in this
      // one field and put back, so size and lighting stay the same for all four renders.
      s.CameraIndex = k + 1;
      std::uint8_t d[RenderSettingsRecord::kDataBytes];
      s.encode(d);
      ASSERT_EQ(db->put(record_type::RenderSettings, 1, 0, d), SceneStatus::Done);
    }
    ASSERT_EQ(renderThroughRouter(file.path(), temp).finish, 0) << RouteLastError();
    const Bmp image = readBmp(temp);
    ASSERT_TRUE(image.ok) << image.why;
    // The bounds start inside out, so the first bright pixel sets all four. If no pixel is bright
    // they stay at 160 and -1, and the comparisons fail.
    int left = width, right = -1, topRow = height, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (image.at(x, y).g > 128) {
          left = std::min(left, x), right = std::max(right, x);
          topRow = std::min(topRow, y), bottom = std::max(bottom, y);
        }
    // A box is convex, so the bounds of its eight projected corners are also the bounds of its
    // outline, and no edges or faces need projecting.
    int pl = width, pr = -1, pt = height, pb = -1;
    for (const Point3& p : corners) {
      const PixelPosition at = viewportPixel(c.camera, width, height, p);
      pl = std::min(pl, at.x), pr = std::max(pr, at.x), pt = std::min(pt, at.y), pb = std::max(pb, at.y);
    }
    // The cube must fit inside the image. A clipped cube would give bounds at the image border
    // that could not be compared with the projected corners.
    ASSERT_TRUE(pl >= 0 && pr < width && pt >= 0 && pb < height);
    EXPECT_NEAR(left, pl, 1);
    EXPECT_NEAR(right, pr, 1);
    EXPECT_NEAR(topRow, pt, 1);
    EXPECT_NEAR(bottom, pb, 1);
  }
}

#ifdef RAY_TEST_DEVICE_CONTEXTS
TEST(RenderMessage, RowsAreDrawnOnTheDeviceContext) {
  namespace gdi = platform::gdi;
  SmallProject p(48, 36);
  // The context starts out magenta, a colour the scene does not use, so a row that was never drawn
  // counts as different.
  const gdi::Hdc dc = gdi::createImageDc(48, 36, gdi::rgb(255, 0, 255));
  ASSERT_NE(dc, 0);
  const RouterRender r = renderThroughRouter(p.file.path(), p.temp, dc);
  EXPECT_EQ(r.steps.size(), 36u);
  ASSERT_EQ(r.finish, 0) << r.error;
  const Bmp image = readBmp(p.temp);
  ASSERT_TRUE(image.ok) << image.why;
  // Differences are counted and checked once, so a wrong picture gives one failure instead of up
  // to 48 x 36 = 1728.
  int differ = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) {
      const Bmp::Pixel px = image.at(x, y);
      differ += gdi::pixel(dc, x, y) != gdi::rgb(static_cast<unsigned>(px.r), static_cast<unsigned>(px.g), static_cast<unsigned>(px.b));
    }
  EXPECT_EQ(differ, 0);
  gdi::releaseDc(dc);

  // A device context that is gone stops the render at its first row.
  const RouterRender gone = renderThroughRouter(p.file.path(), p.temp, dc);
  EXPECT_EQ(gone.start, 0);
  // Phase 1 succeeds even though the context has been released; the failure appears at the first
  // step, where a row would be drawn, and no further step follows.
  ASSERT_EQ(gone.steps.size(), 1u);
  EXPECT_EQ(gone.steps[0], -1);
  EXPECT_NE(gone.error.find("device context"), std::string::npos) << gone.error;
}
#endif

}  // namespace
}  // namespace raytest
