// The two work files of a regeneration, byte for byte.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cell_index.h"
#include "module.h"
#include "small_disk.h"
#include "viewport_testing.h"
#include "work_files.h"

namespace quillan::viewport {
namespace {

using namespace testing;

// The cell-index file a regeneration must leave: header, zeros up to the
// blocks, the blocks in the order given, then the head tables at their
// offsets (table A cut to CellCountA entries).
class NdImage {
 public:
  explicit NdImage(const ViewportRecord& r)
      : r_(r), a_(static_cast<std::size_t>(r.CellCountB), 0), b_(static_cast<std::size_t>(r.CellCountB), 0) {}
  // Appends the head block of a cell holding one entry.
  void head(int grid, std::size_t row, std::size_t col, CellEntry e) {
    CellBlock b;
    b.First = 6;
    b.Entries[6] = e;
    const std::size_t cols = (r_.ScreenWidth >> 4) + 1;
    (grid == 0 ? a_ : b_)[row * cols + col] = static_cast<std::int32_t>(start() + blocks_.size());
    std::uint8_t d[CellBlock::kSize];
    b.encode(d);
    blocks_.insert(blocks_.end(), d, d + sizeof d);
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(start(), 0);
    r_.encode_nd_header(out.data());
    out.insert(out.end(), blocks_.begin(), blocks_.end());
    for (std::int32_t i = 0; i < r_.CellCountA; ++i) bytes::put_i32(out.data(), r_.TableOffsetA + 4 * i, a_[i]);
    for (std::int32_t i = 0; i < r_.CellCountB; ++i) bytes::put_i32(out.data(), r_.TableOffsetB + 4 * i, b_[i]);
    return out;
  }

 private:
  std::size_t start() const { return std::max<std::size_t>(r_.BlocksOffset, ViewportRecord::kNdHeaderSize); }
  ViewportRecord r_;
  std::vector<std::int32_t> a_, b_;
  std::vector<std::uint8_t> blocks_;
};

class WorkFiles : public ::testing::Test {
 protected:
  ViewportRecord set_up(Screen s, std::int32_t objects, std::int32_t table_offset_a = 0) {
    screen = s;
    auto m = set_up_message(1, viewport_record(s, scene.handle(), ls, nd, objects, table_offset_a));
    EXPECT_EQ(module.message(m.data(), m.size()), 284);
    return ViewportRecord::decode(m.data() + kViewportRecordOffset);
  }
  void regenerate(const CameraRecord& camera = front_camera()) {
    auto m = camera_message(1, camera);
    EXPECT_EQ(module.message(m.data(), m.size()), 16) << module.error();
  }
  // A regeneration that must fail: the reply, its status and the reason.
  std::string regenerate_fails() {
    auto m = camera_message(1, front_camera());
    EXPECT_EQ(module.message(m.data(), m.size()), -1);
    EXPECT_EQ(reply_status(m.data()), SceneStatus::FileError);
    return module.error();
  }

  Scene scene;
  Wireview module;
  Screen screen;
  std::string ls = scene.folder().file("VIEWPORT.LS1"), nd = scene.folder().file("VIEWPORT.ND1");
};

TEST_F(WorkFiles, AnEmptySceneHasBoundsAndZerosOnly) {
  struct Case {
    std::int32_t table_offset_a;
  } cases[] = {{0}, {36}};  // table A over the header, or after it
  for (const Case& c : cases) {
    const ViewportRecord r = set_up({320, 320}, 0, c.table_offset_a);
    regenerate();
    const std::vector<std::uint8_t> expected_ls = {0, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0x40, 1,
                                                   0, 0, 0, 0, 0x40, 1, 0x40, 1};
    EXPECT_EQ(read_file(ls), expected_ls);
    const std::vector<std::uint8_t> got = read_file(nd);
    EXPECT_EQ(got, NdImage(r).bytes()) << c.table_offset_a;
    ASSERT_EQ(got.size(), static_cast<std::size_t>(r.BlocksOffset));
    const std::size_t zeros_from = c.table_offset_a == 0 ? 0 : 36;  // the header survives a table after it
    EXPECT_EQ(std::count(got.begin() + zeros_from, got.end(), 0), r.BlocksOffset - zeros_from);
    if (c.table_offset_a != 0) {
      EXPECT_EQ(bytes::get_u32(got.data(), 4), 320u);
    }
  }
}

// One line across the right half of an 800 x 600 screen: clipped at the
// right edge, written once, and walked through one row of each grid.
TEST_F(WorkFiles, OneLineIsWrittenAndIndexedExactly) {
  ::umask(022);
  write_file(ls, std::vector<std::uint8_t>(100000, 0xEE));  // longer than what follows: must go
  write_file(nd, std::vector<std::uint8_t>(100000, 0xEE));
  scene.add(line(0, 0, 10, 0));
  const ViewportRecord r = set_up({800, 600}, 1);
  regenerate();

  LsImage expected(1, screen);
  expected.add(1, {rec(400, 300, 800, 300)});
  EXPECT_EQ(read_file(ls), expected.bytes());

  // y = 300: grid A row 18 at y 12; grid B (y + 8 = 308) row 19 at y 4.
  NdImage cells(r);
  for (std::size_t col = 25; col < 50; ++col) cells.head(0, 18, col, {1, 0, 12, 16, 12});
  cells.head(1, 19, 25, {1, 8, 4, 16, 4});
  for (std::size_t col = 26; col < 50; ++col) cells.head(1, 19, col, {1, 0, 4, 16, 4});
  cells.head(1, 19, 50, {1, 0, 4, 8, 4});
  EXPECT_EQ(read_file(nd), cells.bytes());

  for (const std::string& f : {ls, nd}) {
    struct stat st{};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
  }
}

// 512 offsets fill the buffer once; the 513th comes after the walk, and
// the closing record still ends the file.
TEST_F(WorkFiles, FiveHundredThirteenObjects) {
  LsImage expected(513, {320, 320});
  for (int id = 1; id <= 513; ++id) {
    if (id % 5 == 0) {
      scene.add(triangle({0, 0, -1}, {1, 0, -1}, {0, 1, -2}));  // behind the eye
      expected.add(id);
    } else {
      const double y = (id % 7) / 8.0;
      scene.add(line(-0.5, y, 0.5, y));
      expected.add(id, {rec(80, pixel_y(y, 320), 240, pixel_y(y, 320))});
    }
  }
  set_up({320, 320}, 513);
  regenerate();
  const std::vector<std::uint8_t> got = read_file(ls);
  EXPECT_EQ(got, expected.bytes());
  ASSERT_GT(got.size(), 4u * 514);
  EXPECT_NE(bytes::get_i32(got.data(), 4 + 4 * 511), 0);  // the 512th
  EXPECT_NE(bytes::get_i32(got.data(), 4 + 4 * 512), 0);  // the 513th
}

TEST_F(WorkFiles, AnObjectBehindTheCameraKeepsItsRecords) {
  scene.add(mesh(2, 2, {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {1, 1, -3}}));
  set_up({320, 320}, 1);
  regenerate();
  const std::vector<std::uint8_t> got = read_file(ls);
  LsImage expected(1, screen);
  expected.add(1);
  EXPECT_EQ(got, expected.bytes());
  ASSERT_EQ(got.size(), 4u + 4 + 8 + 8 + 8 + 8);
  EXPECT_EQ(bytes::get_i32(got.data(), 4), 0);
  const std::vector<std::uint8_t> bounds = {0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0x80};
  EXPECT_TRUE(std::equal(bounds.begin(), bounds.end(), got.end() - 16));  // the object's bounds
  EXPECT_TRUE(std::equal(bounds.begin(), bounds.end(), got.end() - 8));   // and the closing copy
}

// The offset table has as many entries as the count sent; a walk that
// meets more objects draws them all but keeps the table and what follows
// intact, one that meets fewer leaves zeros.
TEST_F(WorkFiles, TheCountSentSizesTheTable) {
  struct Case {
    std::int32_t sent, objects;
  } cases[] = {{2, 3}, {0, 2}, {4, 2}, {3, 3}};
  for (const Case& c : cases) {
    Scene own;
    std::string own_ls = own.folder().file("LS"), own_nd = own.folder().file("ND");
    LsImage expected(c.sent, {320, 320});
    for (int id = 1; id <= c.objects; ++id) {
      const double y = id / 8.0;
      own.add(line(-0.5, y, 0.5, y));
      expected.add(id, {rec(80, pixel_y(y, 320), 240, pixel_y(y, 320))});
    }
    Wireview m;
    auto setup = set_up_message(2, viewport_record({320, 320}, own.handle(), own_ls, own_nd, c.sent));
    ASSERT_EQ(m.message(setup.data(), setup.size()), 284);
    auto regen = camera_message(2, front_camera());
    m.message(regen.data(), regen.size());
    EXPECT_EQ(read_file(own_ls), expected.bytes()) << c.sent << " sent, " << c.objects << " walked";
  }
}

// The drawing hands its lines to the writing in chunks, to a thread of its
// own or not: neither may show in the files, also where an object's lines
// run over from one chunk into the next.
TEST_F(WorkFiles, TheFilesDoNotDependOnHowLinesAreHandedOver) {
  std::vector<Point3> grid;
  constexpr int kSide = 60;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      grid.push_back({-0.9 + 1.8 * c / (kSide - 1), -0.9 + 1.8 * r / (kSide - 1), 1 + 0.01 * c});
    }
  }
  scene.add(mesh(kSide, kSide, grid));  // 7 080 lines, cells filled many times
  scene.add(triangle({0, 0, -1}, {1, 0, -1}, {0, 1, -2}));  // behind the eye: no lines
  scene.add(line(-2, 0.3, 2, 0.3));  // clipped at both sides
  scene.add(mesh(kSide, kSide, grid, true));  // closed, over the first
  const ViewportRecord r = set_up({320, 320}, 4);
  auto files = [&](WriteOptions options) {
    HeadTables tables;
    std::string error;
    EXPECT_TRUE(write_work_files(r, front_camera(), database_walk(scene.handle()), tables, error, options)) << error;
    return std::pair{read_file(ls), read_file(nd)};
  };
  const auto one_piece = files({false, 1 << 20});
  ASSERT_GT(one_piece.first.size(), 8u * 14000);
  // Full heads went out during the walk.
  ASSERT_GT(one_piece.second.size(), static_cast<std::size_t>(r.BlocksOffset) + 64 * 2 * 21 * 21);
  const WriteOptions ways[] = {{true, 1}, {true, 7}, {false, 7}, {true, 4096}, {true, 1 << 14}};
  for (const WriteOptions& way : ways) {
    EXPECT_EQ(files(way), one_piece) << (way.worker ? "a writer thread" : "no thread") << ", chunks of "
                                     << way.chunk_lines;
  }
}

TEST_F(WorkFiles, ASecondRegenerationRewritesTheSameBytes) {
  scene.add(triangle({-0.5, -0.5, 2}, {0.5, -0.5, 2}, {0, 0.5, 2}));
  scene.add(line(-1, 0.25, 1, 0.25));
  set_up({333, 201}, 2);
  regenerate();
  const auto first_ls = read_file(ls), first_nd = read_file(nd);
  regenerate();
  EXPECT_EQ(read_file(ls), first_ls);
  EXPECT_EQ(read_file(nd), first_nd);
  EXPECT_GE(module.record(1)->NdHandle, 0);
  EXPECT_NE(::fcntl(module.record(1)->NdHandle, F_GETFD), -1);
  EXPECT_EQ(module.record(1)->LsHandle, -1);
}

// A camera that gives no finite view coordinates draws nothing, object by
// object, and the files stay well formed.
TEST_F(WorkFiles, ACameraWithoutFiniteViewDrawsNothing) {
  scene.add(triangle({-0.5, -0.5, 2}, {0.5, -0.5, 2}, {0, 0.5, 2}));
  scene.add(line(-1, 0.25, 1, 0.25));
  CameraRecord nan_camera = front_camera();
  nan_camera.Position = {std::nan(""), 0, 0};
  for (const CameraRecord& c : {front_camera(0), front_camera(1, std::numeric_limits<double>::infinity()), nan_camera}) {
    set_up({320, 320}, 2);
    regenerate(c);
    LsImage expected(2, screen);
    expected.add(1);
    expected.add(2);
    EXPECT_EQ(read_file(ls), expected.bytes());
  }
}

// Segments of zero length count: the object is marked drawn although no
// line record is written for it.
TEST_F(WorkFiles, AnArcOfZeroRadiusIsDrawnWithoutLines) {
  PathNode n;
  n.Flags = path_flag::FlatArc | path_flag::ArcStartCollapsed | path_flag::ArcEndCollapsed;
  n.CentreX = 0.25;
  n.CentreY = 0.25;
  n.Radius = 1;
  n.Sweep = std::numbers::pi;
  n.EndAngle = std::numbers::pi;
  scene.add({instance_type::Path, 0, 0, at_height(1), PathGeometry{{n, collapsed_node(1, 1)}}});
  set_up({320, 320}, 1);
  regenerate();
  LsImage expected(1, screen);
  expected.add_drawn_without_lines(1);
  EXPECT_EQ(read_file(ls), expected.bytes());
}

// An object record without an instance, and a handle that no longer names
// a database, walk as objects without outline and as no objects.
TEST_F(WorkFiles, MissingInstancesAndStaleHandles) {
  scene.add(line(-0.5, 0, 0.5, 0));
  std::int32_t index = 0;
  std::uint8_t record[32] = {};
  ASSERT_EQ(scene::find_database(scene.handle())->add(record_type::Object, 0, {record, 32}, index), SceneStatus::Done);
  scene.add(line(-0.5, 0.5, 0.5, 0.5));
  set_up({320, 320}, 3);
  regenerate();
  LsImage expected(3, screen);
  expected.add(1, {rec(80, 160, 240, 160)});
  expected.add(2);
  expected.add(3, {rec(80, 80, 240, 80)});
  EXPECT_EQ(read_file(ls), expected.bytes());

  auto stale = set_up_message(1, viewport_record({320, 320}, 987654, ls, nd, 2));
  ASSERT_EQ(module.message(stale.data(), stale.size()), 284);
  regenerate();
  EXPECT_EQ(read_file(ls), LsImage(2, screen).bytes());
}

// Files that cannot be written leave the slot without a cell index: picks
// find nothing and no descriptor is held.
TEST_F(WorkFiles, UnwritableFilesLeaveNothingToPick) {
  scene.add(line(-0.5, 0, 0.5, 0));
  struct Case {
    std::string ls, nd;
  } cases[] = {{ls, scene.folder().file("missing/VIEWPORT.ND1")}, {scene.folder().file("missing/LS"), nd}};
  for (const Case& c : cases) {
    auto m = set_up_message(1, viewport_record({320, 320}, scene.handle(), c.ls, c.nd, 1));
    ASSERT_EQ(module.message(m.data(), m.size()), 284);
    const std::string why = regenerate_fails();
    EXPECT_NE(why.find(scene.folder().file("missing/")), std::string::npos) << why;
    EXPECT_NE(why.find("the folder does not exist"), std::string::npos) << why;
    EXPECT_EQ(module.record(1)->NdHandle, -1);
    EXPECT_EQ(module.pick(1, 0, 0, 320, 320, false), 0);
    EXPECT_EQ(module.selection_count(), 0u);
  }
  // The one of the two that could be opened is left empty.
  EXPECT_TRUE(read_file(ls).empty());
  EXPECT_TRUE(read_file(nd).empty());
}

TEST_F(WorkFiles, APathFieldWithoutZeroByteNamesNoFile) {
  scene.add(line(-0.5, 0, 0.5, 0));
  ViewportRecord r = viewport_record({320, 320}, scene.handle(), ls, nd, 1);
  r.NdPath.fill('A');
  auto m = set_up_message(1, r);
  ASSERT_EQ(module.message(m.data(), m.size()), 284);
  EXPECT_NE(regenerate_fails().find("no names"), std::string::npos) << module.error();
  EXPECT_EQ(module.record(1)->NdHandle, -1);
  EXPECT_TRUE(read_file(ls).empty());
}

TEST_F(WorkFiles, AFullDiskFailsTheRegenerationAndSaysSo) {
  quillan::testing::SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  for (int i = 0; i < 200; ++i) scene.add(line(-0.5, i / 400.0, 0.5, i / 400.0));
  const std::string full_ls = disk.file("VIEWPORT.LS1"), full_nd = disk.file("VIEWPORT.ND1");
  auto m = set_up_message(1, viewport_record({640, 480}, scene.handle(), full_ls, full_nd, 200));
  ASSERT_EQ(module.message(m.data(), m.size()), 284);
  disk.fill();
  const std::string why = regenerate_fails();
  EXPECT_NE(why.find("the disk is full"), std::string::npos) << why;
  EXPECT_NE(why.find(disk.path()), std::string::npos) << why;
  EXPECT_EQ(module.pick(1, 0, 0, 640, 480, false), 0) << "an empty viewer picks nothing";
  EXPECT_TRUE(read_file(full_ls).empty());

  disk.free_space();
  regenerate();
  EXPECT_EQ(module.pick(1, 0, 0, 640, 480, false), 200);
}

}  // namespace
}  // namespace quillan::viewport
