// The cell index: lines walked through both grids of cells, full heads spilled to the ND file.
#include "cell_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "quillan/byte_codec.h"

namespace quillan::viewport {

void CellBlock::encode(std::uint8_t* d) const {
  bytes::put_i32(d, 0, Link);
  bytes::put_u16(d, 4, First);
  bytes::put_u16(d, 6, 0);
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    std::uint8_t* e = d + 8 + 8 * i;
    bytes::put_i32(e, 0, Entries[i].ObjectId);
    e[4] = Entries[i].EntryX;
    e[5] = Entries[i].EntryY;
    e[6] = Entries[i].ExitX;
    e[7] = Entries[i].ExitY;
  }
}

CellBlock CellBlock::decode(const std::uint8_t* d) {
  CellBlock b;
  b.Link = bytes::get_i32(d, 0);
  b.First = bytes::get_u16(d, 4);
  for (std::size_t i = 0; i < b.Entries.size(); ++i) {
    const std::uint8_t* e = d + 8 + 8 * i;
    b.Entries[i] = {bytes::get_i32(e, 0), e[4], e[5], e[6], e[7]};
  }
  return b;
}

namespace {

// An empty head: no link, no entries.
void clear_block(std::uint8_t* b, std::int32_t link) {
  std::memset(b, 0, CellBlock::kSize);
  bytes::put_i32(b, 0, link);
}

}  // namespace

void CellGrids::reset(std::uint32_t width, std::uint32_t height) {
  rows_ = (height >> 4) + 1;
  columns_ = (width >> 4) + 1;
  const std::size_t cells = std::size_t{rows_} * columns_;
  for (Grid& g : grids_) {
    g.heads.assign(cells * CellBlock::kSize, 0);
    g.first.assign(cells, CellBlock::kEmpty);
  }
  id_ = 0;
}

CellBlock CellGrids::head(int grid, std::size_t row, std::size_t column) const {
  const Grid& g = grids_[static_cast<std::size_t>(grid)];
  const std::size_t cell = row * columns_ + column;
  CellBlock b = CellBlock::decode(g.heads.data() + CellBlock::kSize * cell);
  b.First = g.first[cell];
  return b;
}

void CellGrids::spill(Grid& g, std::size_t cell, BlockSink& sink) {
  std::uint8_t* head = g.heads.data() + CellBlock::kSize * cell;
  bytes::put_u16(head, kFirstOffset, 0);
  const std::int32_t written = sink.append_block_bytes(head);
  clear_block(head, written != 0 ? written : bytes::get_i32(head, 0));
}

// The walk steps the major axis pixel by pixel (Bresenham): after i steps
// the minor axis has moved floor(i x minor / major) pixels. After each step
// each grid whose cell changed closes its entry in the old cell and opens
// one in the new, grid A before grid B, so that full heads go to the file
// in that order. A short line is walked pixel by pixel; a long one goes
// from crossing to crossing, since a grid's cell changes only where a
// coordinate crosses a multiple of 16.
void CellGrids::walk_crossings(ScreenLine l, BlockSink& sink) {
  const int x1 = l.X1, y1 = l.Y1, x2 = l.X2, y2 = l.Y2;
  const int bx1 = x1 + kShiftB, by1 = y1 + kShiftB, bx2 = x2 + kShiftB, by2 = y2 + kShiftB;
  Cursor at[2] = {
      {static_cast<std::uint32_t>(y1 >> 4), static_cast<std::uint32_t>(x1 >> 4), entry_at(x1, y1)},
      {static_cast<std::uint32_t>(by1 >> 4), static_cast<std::uint32_t>(bx1 >> 4), entry_at(bx1, by1)},
  };
  const int dx = x2 - x1, dy = y2 - y1;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;  // no movement counts as right or down
  const std::uint32_t leave_x = sx > 0 ? 16 : 0, enter_x = sx > 0 ? 0 : 16;
  const std::uint32_t leave_y = sy > 0 ? 16 : 0, enter_y = sy > 0 ? 0 : 16;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const bool x_major = adx > ady;
  const int major = x_major ? adx : ady, minor = x_major ? ady : adx;

  // The walk has entered another cell of grid k at pixel (px, py), shifted
  // into the grid: close the entry in the old cell and open one in the new.
  auto enter = [&](std::size_t k, int px, int py, bool row_moves, bool column_moves) {
    Cursor& a = at[k];
    std::uint32_t exit, entry;
    if (!row_moves) {  // horizontal
      const auto y = static_cast<std::uint32_t>(py & 15);
      exit = leave_x | y << 8;
      entry = enter_x | y << 8;
    } else if (!column_moves) {  // vertical
      const auto x = static_cast<std::uint32_t>(px & 15);
      exit = x | leave_y << 8;
      entry = x | enter_y << 8;
    } else {  // diagonal
      exit = leave_x | leave_y << 8;
      entry = enter_x | enter_y << 8;
    }
    add(grids_[k], a.row, a.column, a.entry | exit << 16, sink);
    a.entry = entry;
    a.row = static_cast<std::uint32_t>(py >> 4);
    a.column = static_cast<std::uint32_t>(px >> 4);
  };

  if (major <= kShortLine) {
    int x = x1, y = y1, e = minor - major;
    int& u = x_major ? x : y;
    int& v = x_major ? y : x;
    const int u_step = x_major ? sx : sy, v_step = x_major ? sy : sx;
    for (int i = 0; i < major; ++i) {
      u += u_step;
      if (e < 0) {
        e += minor;
      } else {
        e += minor - major;
        v += v_step;
      }
      for (std::size_t k = 0; k < 2; ++k) {
        const int px = x + (k == 0 ? 0 : kShiftB), py = y + (k == 0 ? 0 : kShiftB);
        const bool row_moves = static_cast<std::uint32_t>(py >> 4) != at[k].row;
        const bool column_moves = static_cast<std::uint32_t>(px >> 4) != at[k].column;
        if (row_moves || column_moves) enter(k, px, py, row_moves, column_moves);
      }
    }
  } else {
    const int major_step = x_major ? sx : sy, minor_step = x_major ? sy : sx;
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // The first step (or minor move) that crosses into the next cell from
    // coordinate v moving by s.
    auto first_crossing = [](int v, int s) -> std::int64_t { return s > 0 ? 16 - (v & 15) : (v & 15) + 1; };
    // The step at which the minor axis makes its k-th move.
    auto step_of_move = [&](std::int64_t k) {
      return k <= minor ? (k * major + minor - 1) / minor : kNever;
    };
    struct Crossings {
      int major_from = 0, minor_from = 0;  // the start, shifted into the grid
      std::int64_t major_at = kNever, minor_move = 0, minor_at = kNever;
      std::int64_t next() const { return std::min(major_at, minor_at); }
    };
    Crossings c[2];
    for (std::size_t k = 0; k < 2; ++k) {
      const int shift = k == 0 ? 0 : kShiftB;
      c[k].major_from = (x_major ? x1 : y1) + shift;
      c[k].minor_from = (x_major ? y1 : x1) + shift;
      c[k].major_at = first_crossing(c[k].major_from, major_step);
      c[k].minor_move = first_crossing(c[k].minor_from, minor_step);
      c[k].minor_at = step_of_move(c[k].minor_move);
    }
    auto cross = [&](std::size_t k, std::int64_t i) {
      Crossings& ck = c[k];
      const bool major_moves = ck.major_at == i, minor_moves = ck.minor_at == i;
      const auto u = static_cast<int>(ck.major_from + major_step * i);
      const auto v = static_cast<int>(ck.minor_from + minor_step * (i * minor / major));
      enter(k, x_major ? u : v, x_major ? v : u, x_major ? minor_moves : major_moves,
            x_major ? major_moves : minor_moves);
      if (major_moves) ck.major_at += 16;
      if (minor_moves) {
        ck.minor_move += 16;
        ck.minor_at = step_of_move(ck.minor_move);
      }
    };
    for (;;) {
      const std::int64_t i = std::min(c[0].next(), c[1].next());
      if (i > major) break;
      if (c[0].next() == i) cross(0, i);
      if (c[1].next() == i) cross(1, i);
    }
  }
  add(grids_[0], at[0].row, at[0].column, at[0].entry | entry_at(x2, y2) << 16, sink);
  add(grids_[1], at[1].row, at[1].column, at[1].entry | entry_at(bx2, by2) << 16, sink);
}

void CellGrids::append_heads(BlockSink& sink, std::vector<std::int32_t>& table_a,
                             std::vector<std::int32_t>& table_b) {
  std::vector<std::int32_t>* tables[2] = {&table_a, &table_b};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::int32_t>& table = *tables[i];
    Grid& g = grids_[i];
    table.assign(g.first.size(), 0);
    for (std::size_t c = 0; c < table.size(); ++c) {
      if (g.first[c] >= CellBlock::kEmpty) continue;
      std::uint8_t* head = g.heads.data() + CellBlock::kSize * c;
      bytes::put_u16(head, kFirstOffset, g.first[c]);
      table[c] = sink.append_block_bytes(head);
    }
  }
}

}  // namespace quillan::viewport
