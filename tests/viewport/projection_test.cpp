// View transform, projection and clipping, and the cell index of lines.
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "cell_index.h"
#include "projection.h"
#include "view_math.h"
#include "viewport_testing.h"

namespace quillan::viewport {
namespace {

using namespace testing;

// The offset from the eye is (4, 1, 0): 1 along Right, 0 along Up and 4 along Direction. The
// magnification doubles the sideways part, giving (2, 0, 4), and dividing by the depth projects it
// to 2 / 4 = 0.5.
TEST(ViewTransform, CameraFrameAndScale) {
  CameraRecord c;
  c.Position = {1, 2, 3};
  c.Right = {0, 1, 0};
  c.Up = {0, 0, 1};
  c.Direction = {1, 0, 0};
  c.Magnification = 2;
  c.FocalFactor = 1;
  const AffineMatrix v = view_matrix(c);
  // One unit along Right and four along Direction from the eye.
  const Point3 p = transformed({1 + 4, 2 + 1, 3}, v);
  EXPECT_EQ(p, (Point3{2, 0, 4}));
  EXPECT_EQ(Projector(1.0, 100, 100).project(p, p)->X1, pixel_x(0.5, 1.0, 100));
  // The offset is now (0, -3, 5): -3 along Right, 5 along Up and no depth. x and y are again
  // doubled to -6 and 10, so the focal factor does not change them.
  c.FocalFactor = 2;
  EXPECT_EQ(transformed({1, 2 - 3, 3 + 5}, view_matrix(c)), (Point3{-6, 10, 0}));
}

// Scaling first gives (2, 2, 2), and the shift then makes it (3, 1, 2). The other order would give
// (4, 0, 2), so the two results tell the orders apart. Both matrices rely on AffineMatrix starting
// as the identity.
TEST(ViewTransform, MultiplyAppliesTheFirstThenTheSecond) {
  AffineMatrix scale, shift;
  scale.m[0] = scale.m[4] = scale.m[8] = 2;
  shift.m[9] = 1;
  shift.m[10] = -1;
  AffineMatrix out;
  matrix_multiply(out, scale, shift);
  EXPECT_EQ(transformed({1, 1, 1}, out), (Point3{3, 1, 2}));
  // The output may be one of the inputs. The shift now comes first: (1, 1, 1) goes to (2, 0, 1)
  // and is doubled to (4, 0, 2).
  matrix_multiply(shift, shift, scale);  // into one of its inputs
  EXPECT_EQ(transformed({1, 1, 1}, shift), (Point3{4, 0, 2}));
  Point3 p{1, 2, 3};
  // The point may be transformed in place too: (1, 2, 3) is shifted to (2, 1, 3) and doubled to
  // (4, 2, 6).
  transform_point(p, p, shift);
  EXPECT_EQ(p, (Point3{4, 2, 6}));
}

TEST(Projection, ClippedScreenLines) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The view centre falls on pixel (400, 300) and y grows downwards on the screen: a projected y
  // of 0.25 lands at 300 - 0.25 * 300 = 225. Projected x reaches the right edge at the aspect
  // ratio, 4/3.
  const double aspect = 800.0 / 600.0;
  struct Case {
    const char* what;
    Point3 a, b;
    std::optional<ScreenLine> line;
  } cases[] = {
      {"cut at the right edge", {0, 0, 1}, {10, 0, 1}, ScreenLine{400, 300, 800, 300}},
      {"both ends behind the eye", {0, 0, -1}, {1, 1, -2}, std::nullopt},
      {"wholly left of the view", {-5, 0, 1}, {-3, 0.5, 1}, std::nullopt},
      {"wholly above the view", {0, 2, 1}, {0.5, 3, 1}, std::nullopt},
      {"across the view", {-10, 0.25, 1}, {10, 0.25, 1}, ScreenLine{0, 225, 800, 225}},
      {"across the view, upwards", {0, -10, 1}, {0, 10, 1}, ScreenLine{400, 600, 400, 0}},
      {"from behind the eye into view", {0, 0, -1}, {0.5, 0, 1},
       // Projected (0, 0, -1) to (0.5, 0, 1), cut where z passes 0.
       ScreenLine{pixel_x(0.25, aspect, 600), 300, pixel_x(0.5, aspect, 600), 300}},
      {"on the eye plane, kept undivided", {0.5, 0.5, 0}, {0.5, -0.5, 0},
       ScreenLine{pixel_x(0.5, aspect, 600), 150, pixel_x(0.5, aspect, 600), 450}},
      {"a point", {0.1, 0.1, 1}, {0.1, 0.1, 1},
       ScreenLine{pixel_x(0.1, aspect, 600), pixel_y(0.1, 600), pixel_x(0.1, aspect, 600), pixel_y(0.1, 600)}},
      {"infinite", {0, 0, 1}, {inf, 0, 1}, std::nullopt},
      {"not a number", {nan, 0, 1}, {0, 0, 1}, std::nullopt},
      {"beyond the double range once divided", {1e306, 0, 1e-3}, {0, 0, 1}, std::nullopt},
  };
  const Projector projector(aspect, 800, 600);
  // Comparing the optionals covers both outcomes, a line that should have been dropped and one
  // with wrong pixels. In the last case 1e306 / 1e-3 exceeds the double range, so the line is
  // dropped although its other end is in view.
  for (const Case& c : cases) EXPECT_EQ(projector.project(c.a, c.b), c.line) << c.what;
}

// ---- Cell index ------------------------------------------------------------------------

class Blocks final : public BlockSink {
 public:
  // Stands in for the file: blocks get the offsets 1000, 1064, 1128 and so on. None of them is 0,
  // the link value of a block with nothing before it.
  std::int32_t append_block(const CellBlock& b) override {
    written.push_back(b);
    return static_cast<std::int32_t>(1000 + 64 * (written.size() - 1));
  }
  std::vector<CellBlock> written;
};

// Entries of each grid's non-empty head blocks, by (grid, row, column).
std::map<std::tuple<int, std::size_t, std::size_t>, std::vector<CellEntry>> heads(const CellGrids& g) {
  std::map<std::tuple<int, std::size_t, std::size_t>, std::vector<CellEntry>> out;
  for (int grid = 0; grid < 2; ++grid) {
    for (std::size_t r = 0; r < g.rows(); ++r) {
      for (std::size_t c = 0; c < g.columns(); ++c) {
        const CellBlock& b = g.head(grid, r, c);
        // Entries fill a block from index 6 downwards and First is the lowest one in use, so this
        // reads the newest first. An empty head has First 7 and adds no key, which lets the map
        // comparison also catch entries in cells that should be empty.
        for (std::size_t i = b.First; i < 7; ++i) out[{grid, r, c}].push_back(b.Entries[i]);
      }
    }
  }
  return out;
}

// Cells are 16 pixels wide, and grid B adds 8 to both coordinates. An entry holds the id, then the
// entry and exit positions within the cell, where 16 is the far border. The line from x = 0 to 40
// crosses A's cells 0 and 1 fully and ends at 40 - 32 = 8 in cell 2. In B it runs from 8 to 48,
// and 48 is position 0 of cell 3, an entry of no length that is not stored.
TEST(CellIndex, EntriesOfLines) {
  using Key = std::tuple<int, std::size_t, std::size_t>;
  using Cells = std::map<Key, std::vector<CellEntry>>;
  constexpr int A = 0, B = 1;
  struct Case {
    const char* what;
    Screen screen;
    ScreenLine line;
    Cells cells;
  } cases[] = {
      {"horizontal line", {320, 320}, {0, 5, 40, 5},
       {{Key{A, 0, 0}, {{7, 0, 5, 16, 5}}}, {Key{A, 0, 1}, {{7, 0, 5, 16, 5}}}, {Key{A, 0, 2}, {{7, 0, 5, 8, 5}}},
        {Key{B, 0, 0}, {{7, 8, 13, 16, 13}}}, {Key{B, 0, 1}, {{7, 0, 13, 16, 13}}},
        {Key{B, 0, 2}, {{7, 0, 13, 16, 13}}}}},  // and nothing in B's cell 3, which the end only touches
      {"leftwards", {320, 320}, {20, 5, 10, 5},
       {{Key{A, 0, 1}, {{7, 4, 5, 0, 5}}}, {Key{A, 0, 0}, {{7, 16, 5, 10, 5}}},
        {Key{B, 0, 1}, {{7, 12, 13, 2, 13}}}}},
      {"one pixel", {320, 320}, {3, 3, 4, 3}, {{Key{A, 0, 0}, {{7, 3, 3, 4, 3}}}, {Key{B, 0, 0}, {{7, 11, 11, 12, 11}}}}},
      {"zero length", {320, 320}, {3, 3, 3, 3}, {}},
      {"vertical, upwards", {320, 320}, {2, 20, 2, 12},
       {{Key{A, 1, 0}, {{7, 2, 4, 2, 0}}}, {Key{A, 0, 0}, {{7, 2, 16, 2, 12}}}, {Key{B, 1, 0}, {{7, 10, 12, 10, 4}}}}},
      {"diagonal through a corner", {320, 320}, {14, 14, 18, 18},
       {{Key{A, 0, 0}, {{7, 14, 14, 16, 16}}}, {Key{A, 1, 1}, {{7, 0, 0, 2, 2}}}, {Key{B, 1, 1}, {{7, 6, 6, 10, 10}}}}},
      // Width and height 40: grid B's pixels from 48 on lie past its last
      // column and row. Nothing is stored for them, and nothing wraps into
      // the next row's first cell.
      {"along the right edge, width 16k + 8", {40, 40}, {40, 2, 40, 12}, {{Key{A, 0, 2}, {{7, 8, 2, 8, 12}}}}},
      {"along the bottom edge, height 16k + 8", {40, 40}, {2, 40, 12, 40}, {{Key{A, 2, 0}, {{7, 2, 8, 12, 8}}}}},
      {"narrower than a cell", {10, 40}, {2, 4, 9, 4}, {{Key{A, 0, 0}, {{7, 2, 4, 9, 4}}}, {Key{B, 0, 0}, {{7, 10, 12, 16, 12}}}}},
  };
  for (const Case& c : cases) {
    CellGrids grids;
    grids.reset(c.screen.width, c.screen.height);
    // The id set here is the one that walk() puts into its entries, so it has to come first.
    grids.begin_object(7);
    Blocks sink;
    grids.walk(c.line, sink);
    EXPECT_EQ(heads(grids), c.cells) << c.what;
    EXPECT_TRUE(sink.written.empty()) << c.what;
  }
}

// The eighth entry of a cell sends the full head to the file; the new head
// links back to it, so the chain holds the newest ids first.
TEST(CellIndex, AFullHeadGoesToTheFileAndIsLinked) {
  CellGrids grids;
  grids.reset(320, 320);
  Blocks sink;
  // Each line stays inside the first cell of both grids, so every id adds one entry to each. The
  // eighth and fifteenth find the head full and send it off, leaving 15 - 2 * 7 = 1 entry in the
  // new head.
  for (std::int32_t id = 1; id <= 15; ++id) {
    grids.begin_object(id);
    grids.walk({2, 2, 6, 2}, sink);
  }
  // Grid A and grid B each filled two blocks of seven.
  ASSERT_EQ(sink.written.size(), 4u);
  const CellBlock& head = grids.head(CellGrids::kGridA, 0, 0);
  EXPECT_EQ(head.First, 6);
  EXPECT_EQ(head.Entries[6].ObjectId, 15);
  const CellBlock& second = sink.written[2];  // A's second block (the blocks alternate A, B)
  EXPECT_EQ(head.Link, 1000 + 64 * 2);
  EXPECT_EQ(second.First, 0);
  EXPECT_EQ(second.Entries[6].ObjectId, 8);
  EXPECT_EQ(second.Entries[0].ObjectId, 14);
  EXPECT_EQ(second.Link, 1000);
  EXPECT_EQ(sink.written[0].Link, 0);
  EXPECT_EQ(sink.written[0].Entries[0].ObjectId, 7);

  std::vector<std::int32_t> a, b;
  // The two heads in use are written as the fifth and sixth blocks, at 1256 and 1320. The tables
  // hold one offset per cell, 320 / 16 + 1 = 21 each way, and 0 for the empty cells.
  grids.append_heads(sink, a, b);
  EXPECT_EQ(a.size(), 21u * 21u);
  EXPECT_EQ(a[0], 1000 + 64 * 4);
  EXPECT_EQ(b[0], 1000 + 64 * 5);
  EXPECT_EQ(std::count(a.begin(), a.end(), 0) + std::count(b.begin(), b.end(), 0), 2 * 21 * 21 - 2);
}

// The walk pixel by pixel, as the cell index is defined: after every
// Bresenham step each grid whose cell changed closes its entry in the old
// cell and opens one in the new, grid A before grid B.
class PixelWalk {
 public:
  // The extra row and column take coordinates equal to the height or width, which the screen lines
  // may reach.
  PixelWalk(std::uint32_t w, std::uint32_t h) : rows_((h >> 4) + 1), cols_((w >> 4) + 1) {
    for (auto& g : heads_) g.assign(rows_ * cols_, CellBlock{});
  }
  void walk(std::int32_t id, ScreenLine l, std::vector<CellBlock>& written) {
    const int dx = l.X2 - l.X1, dy = l.Y2 - l.Y1;
    if (dx == 0 && dy == 0) return;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    struct Cur {
      CellEntry e;
      int row, col;
    } cur[2];
    for (int g = 0; g < 2; ++g) {
      const int px = l.X1 + 8 * g, py = l.Y1 + 8 * g;
      // The low four bits of a shifted coordinate are the position in the cell, the rest is the
      // cell's number.
      cur[g] = {{id, static_cast<std::uint8_t>(px & 15), static_cast<std::uint8_t>(py & 15), 0, 0}, py >> 4, px >> 4};
    }
    auto add = [&](int g) {
      const CellEntry& e = cur[g].e;
      // Entries without length are dropped, as are cells beyond the grid, which B's shift can
      // reach. Without the column check the index would run on into the next row's first cell.
      if ((e.EntryX == e.ExitX && e.EntryY == e.ExitY) || cur[g].row >= static_cast<int>(rows_) ||
          cur[g].col >= static_cast<int>(cols_)) {
        return;
      }
      CellBlock& head = heads_[g][static_cast<std::size_t>(cur[g].row) * cols_ + static_cast<std::size_t>(cur[g].col)];
      // A full head is written before the new entry goes in, and the empty one replacing it links
      // to that block's offset. The offsets must follow the same rule as Blocks for the links to
      // compare equal.
      if (head.First == 0) {
        written.push_back(head);
        head = CellBlock{};
        head.Link = static_cast<std::int32_t>(1000 + 64 * (written.size() - 1));
      }
      head.Entries[--head.First] = e;
    };
    auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    int x = l.X1, y = l.Y1;
    const int adx = std::abs(dx), ady = std::abs(dy);
    const bool xm = adx > ady;
    const int major = xm ? adx : ady, minor = xm ? ady : adx;
    // For dx = 4 and dy = 2 the error runs -2, 0, -2, 0, so y moves on the second and fourth
    // steps. At 45 degrees it stays 0 and both coordinates move each time.
    int err = minor - major;
    for (int i = 0; i < major; ++i) {
      const bool side = err >= 0;
      err += side ? minor - major : minor;
      (xm ? x : y) += xm ? sx : sy;
      if (side) (xm ? y : x) += xm ? sy : sx;
      for (int g = 0; g < 2; ++g) {
        const int px = x + 8 * g, py = y + 8 * g, row = py >> 4, col = px >> 4;
        Cur& c = cur[g];
        if (row == c.row && col == c.col) continue;
        // The side crossed gives 16 or 0 by direction, and the other coordinate comes from the new
        // pixel. When row and column change together, the line leaves through the corner. Going
        // left from x = 20 to 10, it leaves cell 1 at 0 and enters cell 0 at 16.
        const std::uint8_t ex = row == c.row ? u8(sx > 0 ? 16 : 0) : col == c.col ? u8(px & 15) : u8(sx > 0 ? 16 : 0);
        const std::uint8_t ey = row == c.row ? u8(py & 15) : u8(sy > 0 ? 16 : 0);
        c.e.ExitX = ex;
        c.e.ExitY = ey;
        // The entry must be stored before its entry position is overwritten for the new cell.
        add(g);
        c.e.EntryX = col == c.col ? ex : u8(sx > 0 ? 0 : 16);
        c.e.EntryY = row == c.row ? ey : u8(sy > 0 ? 0 : 16);
        c.row = row;
        c.col = col;
      }
    }
    // The cells that hold the end pixel are still open after the last step. If the line only just
    // reached a cell's near border, entry and exit coincide and add() drops it.
    for (int g = 0; g < 2; ++g) {
      cur[g].e.ExitX = u8((l.X2 + 8 * g) & 15);
      cur[g].e.ExitY = u8((l.Y2 + 8 * g) & 15);
      add(g);
    }
  }
  const CellBlock& head(int g, std::size_t r, std::size_t c) const { return heads_[g][r * cols_ + c]; }

 private:
  std::size_t rows_, cols_;
  std::vector<CellBlock> heads_[2];
};

// Lines of every slope and length, on screens wider and narrower than a
// cell and of sizes 16k + 8: the same heads and the same blocks, written
// in the same order, as the walk pixel by pixel.
TEST(CellIndex, TheWalkMeetsTheCellsOfEveryPixel) {
  const Screen screens[] = {{40, 40}, {10, 40}, {333, 201}, {1920, 1080}};
  // The fixed seed makes a failing line come up again on the next run.
  std::mt19937 random(23);
  for (const Screen& s : screens) {
    CellGrids grids;
    grids.reset(s.width, s.height);
    PixelWalk reference(s.width, s.height);
    Blocks sink;
    std::vector<CellBlock> expected;
    // The limit is included, so lines also start on the right and bottom edges themselves.
    auto at = [&](std::uint32_t limit) {
      return std::uniform_int_distribution<int>(0, static_cast<int>(limit))(random);
    };
    for (std::int32_t id = 1; id <= 3000; ++id) {
      ScreenLine l{static_cast<std::uint16_t>(at(s.width)), static_cast<std::uint16_t>(at(s.height)), 0, 0};
      const int reach = id % 3 == 0 ? 2000 : 40;  // mostly short lines, as outlines give
      auto near = [&](int from, std::uint32_t limit) {
        return static_cast<std::uint16_t>(
            std::clamp(from + std::uniform_int_distribution<int>(-reach, reach)(random), 0, static_cast<int>(limit)));
      };
      l.X2 = near(l.X1, s.width);
      l.Y2 = id % 7 == 0 ? l.Y1 : near(l.Y1, s.height);  // some horizontal
      if (id % 11 == 0) l.X2 = l.X1;  // some vertical
      if (id % 13 == 0) {  // some at 45 degrees
        // Half of the smaller remaining distance keeps the diagonal on the screen in both
        // directions.
        const int d = std::min<int>(s.width - l.X1, s.height - l.Y1) / 2;
        l.X2 = static_cast<std::uint16_t>(l.X1 + d);
        l.Y2 = static_cast<std::uint16_t>(l.Y1 + d);
      }
      grids.begin_object(id);
      grids.walk(l, sink);
      reference.walk(id, l, expected);
      // Checking the count after each line stops at the first one that fills a block too early or
      // too late, and prints it.
      ASSERT_EQ(sink.written.size(), expected.size()) << l.X1 << "," << l.Y1 << " " << l.X2 << "," << l.Y2;
    }
    EXPECT_EQ(sink.written, expected) << s.width << " x " << s.height;
    // Makes sure the comparison above had enough full blocks to mean something.
    ASSERT_GT(expected.size(), 10u);
    // Blocks that never filled up are not among the written ones, so the heads are compared cell
    // by cell.
    for (int g = 0; g < 2; ++g) {
      for (std::size_t r = 0; r < grids.rows(); ++r) {
        for (std::size_t c = 0; c < grids.columns(); ++c) {
          ASSERT_EQ(grids.head(g, r, c), reference.head(g, r, c)) << s.width << " x " << s.height << " grid " << g;
        }
      }
    }
  }
}

// The link takes four bytes, low byte first, then comes First and three zero bytes, which encode()
// has to write since the buffer starts uninitialised. Seven entries of eight bytes follow from
// byte 8, 64 bytes in all, so entry 5 starts at 8 + 5 * 8 = 48.
TEST(CellIndex, BlockBytes) {
  CellBlock b;
  b.Link = 0x01020304;
  b.First = 5;
  b.Entries[5] = {0x0A0B0C0D, 1, 2, 3, 16};
  b.Entries[6] = {-2, 16, 0, 4, 5};
  std::uint8_t d[64];
  b.encode(d);
  const std::vector<std::uint8_t> expected_start = {4, 3, 2, 1, 5, 0, 0, 0};
  EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), d));
  const std::vector<std::uint8_t> entry5 = {0x0D, 0x0C, 0x0B, 0x0A, 1, 2, 3, 16};
  EXPECT_TRUE(std::equal(entry5.begin(), entry5.end(), d + 8 + 40));
  // The round trip also covers the negative id, the position 16, which does not fit in four bits,
  // and the unused entries, which must come back equal.
  EXPECT_EQ(CellBlock::decode(d), b);
}

}  // namespace
}  // namespace quillan::viewport
