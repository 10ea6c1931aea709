// The three phases: open, rows in order, finish with the image file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "quillan/ray/bmp.h"
#include "scenes.h"
#include "temp_folder.h"

namespace raytest {
namespace {

// Spheres in a row over a floor, three lights, a mirror and a glass ball: a
// little of everything the workers do.
Scene busyScene(int width, int height, double antiAlias) {
  Scene s = emptyScene(width, height, lookAt({0, -14, 6}, {0, 0, 0}, {0, 0, 1}));
  s.settings.AntiAlias = antiAlias;
  s.settings.Background = {0.1, 0.2, 0.4};
  s.settings.Ambient = 0.6;
  const int matte = addMaterial(s, plainLayer({0.9, 0.7, 0.3}, 0.2, 0.7));
  Layer mirror = plainLayer({0.2, 0.2, 0.2}, 0.1, 0.3);
  // The flags are added here, so the mirror keeps its diffuse part; the glass below replaces its
  // flags and loses it.
  mirror.finish.Flags |= kFinishFullReflection | kFinishSpecular;
  mirror.finish.Specular = 0.4;
  const int shiny = addMaterial(s, mirror);
  Layer glass = plainLayer({1, 1, 1}, 0, 0, 0.9);
  glass.finish.Flags = kFinishFullRefraction | kFinishPhong;
  glass.finish.Ior = 1.5;
  glass.finish.Phong = 0.5;
  const int clear = addMaterial(s, glass);
  Layer floorLayer = plainLayer({0, 0, 0}, 0.3, 0.7);
  floorLayer.pigment.Generator = 3;
  const int floor = addMaterial(s, floorLayer);
  addObject(s, parallelogram({-20, -20, -1}, {40, 0, 0}, {0, 40, 0}), floor);
  // The centres stand at x = -6, -3, 0, 3 and 6 with radius 1, so the spheres do not touch. The
  // second is the mirror, the fourth the glass and the other three are matte.
  for (int i = 0; i < 5; ++i) addObject(s, uvSphere({-6.0 + 3 * i, 0, 0}, 1, 16, 24), i == 1 ? shiny : (i == 3 ? clear : matte));
  s.Lights.push_back(pointLight({-5, -8, 10}, {0.7, 0.7, 0.7}));
  s.Lights.push_back(pointLight({6, -4, 8}, {0.4, 0.4, 0.5}));
  Light sun;
  sun.LightKind = kInfiniteLight;
  sun.Direction = {0.3, 0.5, -1};
  sun.Colour = {0.3, 0.3, 0.3};
  s.Lights.push_back(sun);
  return s;
}

// A folder of this test program's own: test programs of other builds may
// run beside it.
std::filesystem::path tempFile(const char* name) {
  // Static, so the folder is made on the first call and shared by the tests until the program
  // ends. Tests that use the same name would therefore overwrite each other's file.
  static const quillan::testing::TempFolder dir;
  return std::filesystem::path(dir.path()) / name;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Session, RowsArriveInOrderThenComplete) {
  // Anti-aliasing makes rows wait on their neighbours; one thread and many
  // must give the same picture.
  for (const double aa : {0.0, 0.2}) {
    // Emptied for each anti-alias setting, since pictures are compared across thread counts but
    // not across settings.
    std::vector<std::uint8_t> first;
    for (const unsigned threads : {1u, 0u, 7u}) {
      SCOPED_TRACE(testing::Message() << "anti-alias " << aa << ", threads " << threads);
      RenderSession session;
      ASSERT_TRUE(session.open(busyScene(90, 57, aa), {threads})) << session.error();
      std::vector<std::uint8_t> image;
      for (int expected = 0; expected < 57; ++expected) {
        ASSERT_EQ(session.nextRow(), expected);
        const std::uint8_t* row = session.rowPixels(expected);
        ASSERT_NE(row, nullptr);
        // Each row is copied as soon as it is announced, 90 * 3 = 270 bytes without padding. The
        // copies also serve as the reference for the finished file.
        image.insert(image.end(), row, row + 90 * 3);
      }
      // Unlike phase 2 of the render message, the session reports completion in a call of its own
      // after the last row, and repeats it when asked again.
      EXPECT_EQ(session.nextRow(), kRowsComplete);
      EXPECT_EQ(session.nextRow(), kRowsComplete);
      const auto path = tempFile("complete.bmp");
      ASSERT_TRUE(session.finish(path)) << session.error();
      EXPECT_EQ(readFile(path), encodeBmp24(90, 57, image.data(), 57));
      // More than 5129 means at least 5130, one primary ray for each of the 90 x 57 pixels.
      // Anti-aliasing may add more, so no exact number is expected.
      EXPECT_GT(session.stats().primaryRays, 90u * 57u - 1);
      if (first.empty())
        first = image;
      else
        EXPECT_EQ(image, first) << "the image depends on the thread count";
    }
  }
}

TEST(Session, FinishMidRenderKeepsTheFinishedRows) {
  const int width = 640, height = 480;
  RenderSession session;
  ASSERT_TRUE(session.open(busyScene(width, height, 0.3))) << session.error();
  std::vector<std::uint8_t> delivered;
  for (int i = 0; i < 3; ++i) {
    const int row = session.nextRow();
    ASSERT_EQ(row, i);
    // Copied before finish is called, so the file is compared with what the caller was given and
    // not with the session's later state.
    delivered.insert(delivered.end(), session.rowPixels(row), session.rowPixels(row) + width * 3);
  }
  const auto path = tempFile("partial.bmp");
  ASSERT_TRUE(session.finish(path)) << session.error();
  EXPECT_EQ(session.nextRow(), kRenderFailed);

  const auto file = readFile(path);
  // A BMP row is padded to a multiple of four bytes. Here 640 * 3 = 1920 needs none, but the
  // formula still holds if the width is changed.
  const std::size_t stride = width * 3 + ((4 - width * 3 % 4) % 4);
  ASSERT_EQ(file.size(), 54 + stride * height);
  // The file stores its rows from the bottom up after 54 bytes of headers, so picture row 0 is the
  // last one in the file, at index 479.
  const auto fileRow = [&](int y) { return file.data() + 54 + stride * (height - 1 - y); };
  for (int y = 0; y < 3; ++y)
    EXPECT_TRUE(std::equal(fileRow(y), fileRow(y) + width * 3, delivered.begin() + y * width * 3)) << y;
  // The sky is never black: the finished rows form a prefix, the rest is black.
  const auto black = [&](int y) { return std::all_of(fileRow(y), fileRow(y) + width * 3, [](auto v) { return v == 0; }); };
  int finished = 0;
  while (finished < height && !black(finished)) ++finished;
  // The workers may run ahead of the caller, so more than the three delivered rows can be in the
  // file. What must hold is that there is no gap before the black part.
  EXPECT_GE(finished, 3);
  for (int y = finished; y < height; ++y) ASSERT_TRUE(black(y)) << y;

  // A second finish has nothing to write and leaves the file alone.
  EXPECT_FALSE(session.finish(path));
  EXPECT_EQ(readFile(path), file);
}

TEST(Session, StoppingAtAnyTimeIsClean) {
  {
    // Leaving the block destroys the session with most of its 600 rows undelivered. The test
    // passes this point only if the destructor can stop the workers and return.
    RenderSession session;  // dropped while the workers run
    ASSERT_TRUE(session.open(busyScene(800, 600, 0.3)));
    EXPECT_EQ(session.nextRow(), 0);
  }
  RenderSession session;
  ASSERT_TRUE(session.open(busyScene(800, 600, 0.3)));
  session.cancel();
  // Stopped is stopped: no row comes after it, however far the workers got.
  EXPECT_EQ(session.nextRow(), kRenderFailed);
  EXPECT_EQ(session.error(), "the render was stopped");
  // Opening again replaces the stopped render.
  ASSERT_TRUE(session.open(busyScene(30, 20, 0)));
  // The count must be exactly 20. A row left over from the stopped 800 x 600 render, or an early
  // failure, would change it.
  int rows = 0;
  while (session.nextRow() >= 0) ++rows;
  EXPECT_EQ(rows, 20);
}

TEST(Session, BadScenesFailAndLeaveNoImage) {
  // Builds a new scene on every call, so the damage done by one case cannot reach the next.
  // Ambient light alone is enough, as the cases are refused before anything is drawn.
  const auto valid = [] {
    Scene s = emptyScene(20, 10, lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
    addObject(s, box({-1, -1, -1}, {1, 1, 1}), addMaterial(s, plainLayer({1, 1, 1}, 1, 0)));
    return s;
  };
  const struct {
    const char* name;
    std::function<void(Scene&)> spoil;
  } cases[] = {
      {"no pixels", [](Scene& s) { s.settings.ImageHeight = 0; }},
      {"camera without direction", [](Scene& s) { s.camera.Direction = {0, 0, 0}; }},
      {"camera without zoom", [](Scene& s) { s.camera.Magnification = 0; }},
      {"face past the vertices", [](Scene& s) { s.Meshes[0].Triangles.push_back({0, 1, 99}); }},
      {"vertex not a number", [](Scene& s) { s.Meshes[0].Vertices[0].x = std::nan(""); }},
      {"missing material", [](Scene& s) { s.Meshes[0].MaterialSlot = 5; }},
      {"flat object matrix", [](Scene& s) { s.Meshes[0].ObjectMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}; }},
      {"nine layers", [](Scene& s) { s.Materials[0].Layers.resize(9); }},
      {"too many colour stops", [](Scene& s) { s.Materials[0].Layers[0].pigment.Map = ColourMap{std::vector<ColourStop>(25)}; }},
      {"spot without direction", [](Scene& s) {
         // The light is given a kind but no direction, so it keeps the one a new Light starts
         // with, which open has to refuse for a spot.
         Light l;
         l.LightKind = kSpotLight;
         s.Lights.push_back(l);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = valid();
    c.spoil(s);
    const auto path = tempFile("stale.bmp");
    // An old image is put in place so that the last check means something: finish returns false
    // for a scene that never opened, yet the stale file must be gone afterwards.
    std::ofstream(path) << "an image of an earlier render";
    RenderSession session;
    EXPECT_FALSE(session.open(std::move(s)));
    EXPECT_FALSE(session.error().empty());
    EXPECT_EQ(session.nextRow(), kRenderFailed);
    EXPECT_FALSE(session.finish(path));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The control case: the same scene without damage opens, so the refusals above come from what
  // each case changed.
  RenderSession fine;
  EXPECT_TRUE(fine.open(valid())) << fine.error();
}

}  // namespace
}  // namespace raytest
