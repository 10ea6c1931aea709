// The road the program takes, through RouteThis alone: set up a viewer,
// regenerate it with a camera of the project, pick the middle of the
// picture and list the selection.
#include <dlfcn.h>

#include <set>

#include "quillan/route.h"
#include "viewport_testing.h"

namespace quillan::viewport {
namespace {

using namespace testing;

TEST(ThroughTheRouter, PickTheMiddleOfThePicture) {
  Scene scene;
  // Seen from z = -10 along +z: two objects cross the middle, two lie at
  // the sides, one at the top left.
  scene.add(triangle({-1, -1, 0}, {1, -1, 0}, {0, 1, 0}));                                       // 1 middle
  scene.add(mesh(2, 2, {{-9, -1, 0}, {-8, -1, 0}, {-9, 1, 0}, {-8, 1, 0}}));                    // 2 left
  scene.add(polyline({{8, -1}, {9, 1}, {8.5, 0}}, true));                                         // 3 right
  FaceMeshGeometry cube;
  cube.Vertices = {{-0.5, -0.5, -2}, {0.5, -0.5, -2}, {0.5, 0.5, -2}, {-0.5, 0.5, -2},
                   {-0.5, -0.5, -1}, {0.5, -0.5, -1}, {0.5, 0.5, -1}, {-0.5, 0.5, -1}};
  for (auto v : {std::array<std::uint32_t, 4>{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3},
                 {3, 7, 4, 0}}) {
    cube.Faces.push_back(MeshFace{4, v, 0x0F});
  }
  scene.add({instance_type::FaceMesh, 0, 0, {}, cube});                                           // 4 middle
  scene.add(triangle({-12, 6, 0}, {-11, 6, 0}, {-11, 7, 0}));                                      // 5 top left
  CameraRecord camera = front_camera();
  camera.Position = {0, 0, -10};
  camera.Target = {0, 0, 0};
  std::int32_t camera_index = 0;
  ASSERT_EQ(scene::find_database(scene.handle())->add_record(camera, camera_index), SceneStatus::Done);

  // The object count, as the program asks for it.
  std::vector<std::uint8_t> count(kHeaderSize + 32, 0);
  SceneHeader{command::Count, scene.handle(), record_type::Object, 0, 0, 32, 0}.encode(count.data());
  ASSERT_EQ(RouteThis(count.data(), nullptr), 0);
  const std::int32_t objects = bytes::get_i32(count.data(), 12);
  ASSERT_EQ(objects, 5);

  const Screen screen{640, 480};
  const std::string ls = scene.folder().file("VIEWPORT.LS1"), nd = scene.folder().file("VIEWPORT.ND1");
  auto set_up = set_up_message(1, viewport_record(screen, scene.handle(), ls, nd, objects));
  ASSERT_EQ(RouteThis(set_up.data(), nullptr), 284) << RouteLastError();
  EXPECT_EQ(ViewportRecord::decode(set_up.data() + kViewportRecordOffset).CellCountB, 41 * 31);

  // The camera message as read from the project, sent again as 1027 with
  // the slot in Kind.
  std::vector<std::uint8_t> view(kCameraMessageSize, 0);
  SceneHeader{command::Get, scene.handle(), record_type::Camera, camera_index, 0, CameraRecord::kDataLength, 0}.encode(
      view.data());
  ASSERT_EQ(RouteThis(view.data(), nullptr), 0) << RouteLastError();
  bytes::put_i32(view.data(), 0, command::ViewportRegenerate);
  bytes::put_i32(view.data(), 16, 1);
  ASSERT_EQ(RouteThis(view.data(), nullptr), 16);

  const std::vector<std::uint8_t> lines = read_file(ls);
  ASSERT_GE(lines.size(), 4u + 4 * 5);
  EXPECT_EQ(bytes::get_i32(lines.data(), 0), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NE(bytes::get_i32(lines.data(), 4 + 4 * i), 0) << "object " << i + 1 << " drawn";

  std::vector<std::uint8_t> clear(kHeaderSize, 0);
  bytes::put_i32(clear.data(), 0, command::SelectionClear);
  ASSERT_EQ(RouteThis(clear.data(), nullptr), 16);
  std::vector<std::uint8_t> pick(kHeaderSize, 0);
  ViewportMessageHeader{command::SelectionAdd, 1, 290, 210, 350, 270}.encode(pick.data());
  ASSERT_EQ(RouteThis(pick.data(), nullptr), 16);
  EXPECT_EQ(bytes::get_i32(pick.data(), 4), 2);

  // The program's selection array: 1016 bytes, capacity 1012.
  std::vector<std::uint8_t> list(1016, 0);
  bytes::put_i32(list.data(), 0, command::SelectionList);
  bytes::put_i32(list.data(), 4, 1012);
  ASSERT_EQ(RouteThis(list.data(), nullptr), 24);
  EXPECT_EQ(bytes::get_i32(list.data(), 4), 8);
  const std::set<std::int32_t> ids = {bytes::get_i32(list.data(), 16), bytes::get_i32(list.data(), 20)};
  EXPECT_EQ(ids, (std::set<std::int32_t>{1, 4}));

  std::vector<std::uint8_t> release(kHeaderSize, 0);
  bytes::put_i32(release.data(), 0, command::ViewportRelease);
  bytes::put_i32(release.data(), 4, 1);
  EXPECT_EQ(RouteThis(release.data(), nullptr), 16);
  ASSERT_EQ(RouteThis(pick.data(), nullptr), 16);
  EXPECT_EQ(bytes::get_i32(pick.data(), 4), 0);
}

// The module's other two entries, as the router's folder holds them.
TEST(ThroughTheRouter, TheFlatEntriesOfTheModule) {
  void* module = dlopen((route::module_folder() + "/" + route::kViewportModule).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using TermInit = std::int32_t (*)(std::int32_t, std::uint8_t*);
  using Regen = std::int32_t (*)(std::int32_t, const std::uint8_t*);
  auto term_init = reinterpret_cast<TermInit>(dlsym(module, "TermInit_Viewport_"));
  auto regen = reinterpret_cast<Regen>(dlsym(module, "regen_scene_"));
  ASSERT_NE(term_init, nullptr);
  ASSERT_NE(regen, nullptr);

  Scene scene;
  scene.add(line(-0.5, 0, 0.5, 0));
  const std::string ls = scene.folder().file("LS4");
  std::uint8_t record[ViewportRecord::kSize];
  viewport_record({320, 320}, scene.handle(), ls, scene.folder().file("ND4"), 1).encode(record);
  EXPECT_EQ(term_init(4, record), 0);
  EXPECT_EQ(ViewportRecord::decode(record).BlocksOffset, 4 * (20 * 20 + 21 * 21));  // completed in place
  std::uint8_t camera[CameraRecord::kDataBytes];
  front_camera().encode(camera);
  EXPECT_EQ(regen(4, camera), 0);
  LsImage expected(1, {320, 320});
  expected.add(1, {rec(80, 160, 240, 160)});
  EXPECT_EQ(read_file(ls), expected.bytes());
  EXPECT_EQ(term_init(4, nullptr), 0);
  // Failures are the caller's to see, with a reason.
  EXPECT_EQ(regen(9, camera), -1);
  EXPECT_NE(std::string(RouteLastError()).find("Viewer 9 is not set up"), std::string::npos) << RouteLastError();
  ViewportRecord huge = viewport_record({320, 320}, scene.handle(), ls, scene.folder().file("ND4"), 1);
  huge.ScreenWidth = 40000;
  huge.encode(record);
  EXPECT_EQ(term_init(4, record), -1);
  EXPECT_NE(std::string(RouteLastError()).find("cannot be set up"), std::string::npos) << RouteLastError();
  dlclose(module);
}

}  // namespace
}  // namespace quillan::viewport
