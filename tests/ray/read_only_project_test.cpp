// A project on a disk that cannot be written opens, draws in a viewer and
// renders, all through the router as the program sends it, and leaves no
// file beside it.
#include <gtest/gtest.h>

#include <set>

#include "project_files.h"
#include "quillan/setup_records.h"
#include "quillan/viewport_record.h"
#include "small_disk.h"

namespace raytest {
namespace {

using namespace quillan;

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(ReadOnlyProject, OpensDrawsAndRendersAndLeavesNoFiles) {
  quillan::testing::SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  const std::string path = disk.file("CD.QN");
  const CameraRecord camera = cameraLookingAt({0, -10, 3}, {0, 0, 0}, {0, 0, 1});
  {
    ProjectFile file(path);
    file.add(camera);
    RenderSettingsRecord s = renderSettings(40, 30, 1);
    s.Background = {0.2, 0.3, 0.5};
    file.add(s);
    LightRecord l;
    setup::InitLightRecord(l);
    l.Position = {-5, -8, 9};
    file.add(l);
    FaceMeshGeometry g;
    g.Vertices = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    g.Faces.push_back(MeshFace{4, {0, 1, 2, 3}, 0x0F});
    SceneInstance square;
    square.TypeCode = instance_type::FaceMesh;
    square.Geometry = std::move(g);
    file.object(square, file.plainMaterial(0.9, 0.6, 0.2, 0.2, 0.7));
    file.close();
  }
  ASSERT_TRUE(disk.make_read_only());
  const std::set<std::string> before = names_in(disk.path());

  // Open (259), as the program opens a project.
  std::vector<std::uint8_t> open(kHeaderSize, 0);
  SceneHeader{command::Open}.encode(open.data());
  ASSERT_EQ(RouteThis(open.data(), path.c_str()), 0) << RouteLastError();
  const std::int32_t db = SceneHeader::decode(open.data()).Database;

  // A viewer's picture, its work files where the program keeps them.
  TempFolder work;
  ViewportRecord r;
  r.LsHandle = r.NdHandle = -1;
  r.Database = db;
  ASSERT_TRUE(r.set_ls_path(work.file("VIEWPORT.LS1")) && r.set_nd_path(work.file("VIEWPORT.ND1")));
  r.ScreenWidth = 320;
  r.ScreenHeight = 240;
  r.Aspect = 1;
  r.ObjectCount = 1;
  std::vector<std::uint8_t> setUp(kViewportSetUpSize, 0);
  bytes::put_i32(setUp.data(), 0, command::ViewportSetUp);
  bytes::put_i32(setUp.data(), 4, 1);
  r.encode(setUp.data() + kViewportRecordOffset);
  ASSERT_EQ(RouteThis(setUp.data(), nullptr), static_cast<std::int32_t>(kViewportSetUpSize)) << RouteLastError();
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
  const Bmp::Pixel middle = image.at(20, 15), corner = image.at(0, 0);
  EXPECT_GT(middle.r, middle.b) << "the lit square in its orange";
  EXPECT_EQ(corner.b, static_cast<int>(std::floor(0.5 * 255 + 0.5))) << "the background";

  EXPECT_EQ(names_in(disk.path()), before) << "nothing beside the project";
}

}  // namespace
}  // namespace raytest
