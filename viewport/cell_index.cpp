// The cell index: lines walked through both grids of cells, full heads spilled to the ND file.
#include "cell_index.h"

#include <algorithm>
#include <array>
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

void CellGrids::clear_block(std::uint8_t* b, std::int32_t link) {
  std::memset(b, 0, CellBlock::kSize);
  bytes::put_i32(b, 0, link);
  bytes::put_u16(b, kFirstOffset, CellBlock::kEmpty);
}

void CellGrids::reset(std::uint32_t width, std::uint32_t height) {
  rows_ = (height >> 4) + 1;
  columns_ = (width >> 4) + 1;
  const std::size_t cells = std::size_t{rows_} * columns_;
  for (Grid& g : grids_) {
    if (g.cells != cells) {
      g.heads.reset(new (std::align_val_t{CellBlock::kSize}) std::uint8_t[cells * CellBlock::kSize]);
      g.cells = cells;
    }
    for (std::size_t c = 0; c < cells; ++c) clear_block(g.head(c), 0);
  }
  id_ = 0;
}

CellBlock CellGrids::head(int grid, std::size_t row, std::size_t column) const {
  return CellBlock::decode(grids_[static_cast<std::size_t>(grid)].head(row * columns_ + column));
}

void CellGrids::spill(std::uint8_t* head, BlockSink& sink) {
  const std::int32_t written = sink.append_block_bytes(head);
  clear_block(head, written != 0 ? written : bytes::get_i32(head, 0));
}

// The walk steps the major axis pixel by pixel (Bresenham): after i steps
// the minor axis has moved floor(i x minor / major) pixels. After each step
// each grid whose cell changed closes its entry in the old cell and opens
// one in the new, grid A before grid B, and full heads go to the file in
// that order. A grid's cell changes only where a coordinate crosses a
// multiple of 16, so the walk goes from crossing to crossing.
void CellGrids::walk_crossings(ScreenLine l, BlockSink& sink) {
  const int x1 = l.X1, y1 = l.Y1, x2 = l.X2, y2 = l.Y2;
  if (std::max(std::abs(x2 - x1), std::abs(y2 - y1)) < 16) {
    walk_short(l, sink);
    return;
  }
  const int bx1 = x1 + kShiftB, by1 = y1 + kShiftB, bx2 = x2 + kShiftB, by2 = y2 + kShiftB;
  Cursor at[2] = {
      {static_cast<std::uint32_t>(y1 >> 4), static_cast<std::uint32_t>(x1 >> 4), entry_at(x1, y1)},
      {static_cast<std::uint32_t>(by1 >> 4), static_cast<std::uint32_t>(bx1 >> 4), entry_at(bx1, by1)},
  };
  walk_long(l, at, sink);
  add(grids_[0], at[0].row, at[0].column, at[0].entry | entry_at(x2, y2) << 16, sink);
  add(grids_[1], at[1].row, at[1].column, at[1].entry | entry_at(bx2, by2) << 16, sink);
}

// A line shorter than a cell crosses at most one column and one row border
// of each grid, at steps known in closed form. The grids are walked one
// after the other; each cell takes at most one entry of the line, so a head
// fills at most once, and the full heads are held back and written at the
// end in the order a walk step by step would write them (by step, grid A
// before grid B), each new head then linked to where its old one went.
void CellGrids::walk_short(ScreenLine l, BlockSink& sink) {
  const Sides sides(l);
  const int dx = l.X2 - l.X1, dy = l.Y2 - l.Y1;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const bool x_major = adx > ady;
  const int major = x_major ? adx : ady, minor = x_major ? ady : adx;
  // The step (major axis) or the move (minor axis) at which a coordinate v
  // running by s enters the next cell.
  auto first_crossing = [](int v, int s) { return s > 0 ? 16 - (v & 15) : (v & 15) + 1; };
  // The step of the minor axis' n-th move, and the minor axis' moves after
  // i steps.
  auto step_of_move = [&](int n) { return (n * major + minor - 1) / minor; };
  auto moves_after = [&](int i) { return i * minor / major; };

  HeldSpills held;
  for (std::size_t k = 0; k < 2; ++k) {
    const int shift = k == 0 ? 0 : kShiftB;
    const int px1 = l.X1 + shift, py1 = l.Y1 + shift, px2 = l.X2 + shift, py2 = l.Y2 + shift;
    Grid& g = grids_[k];
    auto key = [&](int step) { return static_cast<std::uint32_t>(2 * step) + static_cast<std::uint32_t>(k); };
    std::uint32_t row = static_cast<std::uint32_t>(py1 >> 4), column = static_cast<std::uint32_t>(px1 >> 4);
    std::uint32_t entry = entry_at(px1, py1);
    const bool x_crosses = (px1 ^ px2) >= 16, y_crosses = (py1 ^ py2) >= 16;
    constexpr int kNone = 1 << 20;
    int at_x = kNone, at_y = kNone;  // the steps of the crossings
    if (x_crosses) {
      const int c = first_crossing(px1, sx);
      at_x = x_major ? c : step_of_move(c);
    }
    if (y_crosses) {
      const int c = first_crossing(py1, sy);
      at_y = x_major ? step_of_move(c) : c;
    }
    auto horizontal = [&] {
      const auto y = static_cast<std::uint32_t>((py1 + sy * (x_major ? moves_after(at_x) : at_x)) & 15);
      add_holding(g, row, column, entry | (sides.leave_x | y << 8) << 16, key(at_x), held);
      entry = sides.enter_x | y << 8;
      column = static_cast<std::uint32_t>(px2 >> 4);
    };
    auto vertical = [&] {
      const auto x = static_cast<std::uint32_t>((px1 + sx * (x_major ? at_y : moves_after(at_y))) & 15);
      add_holding(g, row, column, entry | (x | sides.leave_y << 8) << 16, key(at_y), held);
      entry = x | sides.enter_y << 8;
      row = static_cast<std::uint32_t>(py2 >> 4);
    };
    if (at_x == at_y) {
      if (x_crosses) {  // diagonal
        add_holding(g, row, column, entry | (sides.leave_x | sides.leave_y << 8) << 16, key(at_x), held);
        entry = sides.enter_x | sides.enter_y << 8;
        row = static_cast<std::uint32_t>(py2 >> 4);
        column = static_cast<std::uint32_t>(px2 >> 4);
      }
    } else if (at_x < at_y) {
      horizontal();
      if (y_crosses) vertical();
    } else {
      vertical();
      if (x_crosses) horizontal();
    }
    add_holding(g, row, column, entry | entry_at(px2, py2) << 16, key(major + 1), held);
  }
  for (std::size_t i = 1; i < held.count; ++i) {  // by key; rarely more than one
    for (std::size_t j = i; j > 0 && held.spills[j].key < held.spills[j - 1].key; --j) {
      std::swap(held.spills[j], held.spills[j - 1]);
    }
  }
  for (std::size_t i = 0; i < held.count; ++i) {
    const HeldSpill& h = held.spills[i];
    const std::int32_t written = sink.append_block_bytes(h.block.data());
    bytes::put_i32(h.head, 0, written != 0 ? written : bytes::get_i32(h.block.data(), 0));
  }
}

void CellGrids::add_holding(Grid& g, std::uint32_t row, std::uint32_t column, std::uint32_t positions,
                            std::uint32_t key, HeldSpills& held) {
  if ((positions & 0xFFFF) == positions >> 16) return;
  if (row >= rows_ || column >= columns_) return;
  std::uint8_t* head = g.head(std::size_t{row} * columns_ + column);
  std::uint16_t first = bytes::get_u16(head, kFirstOffset);
  if (first == 0) {
    HeldSpill& h = held.spills[held.count++];
    h.key = key;
    h.head = head;
    std::memcpy(h.block.data(), head, CellBlock::kSize);
    clear_block(head, 0);  // linked once the full one is written
    first = CellBlock::kEmpty;
  }
  --first;
  bytes::put_u16(head, kFirstOffset, first);
  bytes::put_u64(head, kEntriesOffset + kEntrySize * first, id_ | std::uint64_t{positions} << 32);
}

CellGrids::Sides::Sides(ScreenLine l)
    : leave_x(l.X2 < l.X1 ? 0 : 16),
      enter_x(l.X2 < l.X1 ? 16 : 0),
      leave_y(l.Y2 < l.Y1 ? 0 : 16),
      enter_y(l.Y2 < l.Y1 ? 16 : 0) {}

inline void CellGrids::enter(Grid& g, Cursor& a, int px, int py, bool row_moves, bool column_moves, const Sides& sides,
                             BlockSink& sink) {
  std::uint32_t exit, entry;
  if (!row_moves) {  // horizontal
    const auto y = static_cast<std::uint32_t>(py & 15);
    exit = sides.leave_x | y << 8;
    entry = sides.enter_x | y << 8;
  } else if (!column_moves) {  // vertical
    const auto x = static_cast<std::uint32_t>(px & 15);
    exit = x | sides.leave_y << 8;
    entry = x | sides.enter_y << 8;
  } else {  // diagonal
    exit = sides.leave_x | sides.leave_y << 8;
    entry = sides.enter_x | sides.enter_y << 8;
  }
  add(g, a.row, a.column, a.entry | exit << 16, sink);
  a.entry = entry;
  a.row = static_cast<std::uint32_t>(py >> 4);
  a.column = static_cast<std::uint32_t>(px >> 4);
}

void CellGrids::walk_long(ScreenLine l, Cursor (&at)[2], BlockSink& sink) {
  const Sides sides(l);
  const int x1 = l.X1, y1 = l.Y1;
  const int sx = l.X2 < x1 ? -1 : 1, sy = l.Y2 < y1 ? -1 : 1;
  const int adx = std::abs(l.X2 - x1), ady = std::abs(l.Y2 - y1);
  const bool x_major = adx > ady;
  const std::int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
  const int major_step = x_major ? sx : sy, minor_step = x_major ? sy : sx;
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  // The first step (or minor move) that crosses into the next cell from
  // coordinate v moving by s.
  auto first_crossing = [](int v, int s) -> std::int64_t { return s > 0 ? 16 - (v & 15) : (v & 15) + 1; };
  // The step at which the minor axis makes its k-th move.
  auto step_of_move = [&](std::int64_t k) { return k <= minor ? (k * major + minor - 1) / minor : kNever; };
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
    enter(grids_[k], at[k], x_major ? u : v, x_major ? v : u, x_major ? minor_moves : major_moves,
          x_major ? major_moves : minor_moves, sides, sink);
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

void CellGrids::append_heads(BlockSink& sink, std::vector<std::int32_t>& table_a,
                             std::vector<std::int32_t>& table_b) {
  std::vector<std::int32_t>* tables[2] = {&table_a, &table_b};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::int32_t>& table = *tables[i];
    Grid& g = grids_[i];
    table.assign(g.cells, 0);
    for (std::size_t c = 0; c < g.cells; ++c) {
      const std::uint8_t* head = g.head(c);
      if (bytes::get_u16(head, kFirstOffset) < CellBlock::kEmpty) table[c] = sink.append_block_bytes(head);
    }
  }
}

}  // namespace quillan::viewport
