// The cell index: lines walked through both grids of cells, full heads spilled to the ND file.
#include "cell_index.h"

#include <cstdlib>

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

void CellGrids::reset(std::uint32_t width, std::uint32_t height) {
  rows_ = (static_cast<std::size_t>(height) >> 4) + 1;
  columns_ = (static_cast<std::size_t>(width) >> 4) + 1;
  for (int i = 0; i < 2; ++i) {
    Grid& g = grids_[static_cast<std::size_t>(i)];
    g.shift = i == kGridA ? 0 : 8;
    g.heads.assign(rows_ * columns_, CellBlock{});
    g.current = {};
  }
}

void CellGrids::begin_object(std::int32_t id) {
  for (Grid& g : grids_) g.current = CellEntry{id, 0, 0, 0, 0};
}

void CellGrids::add_entry(Grid& g, BlockSink& sink) {
  const CellEntry& e = g.current;
  if (e.EntryX == e.ExitX && e.EntryY == e.ExitY) return;  // the line only touches the cell
  // Checked on (row, column): a column one past the last must not wrap
  // into the next row.
  if (g.row < 0 || g.column < 0 || static_cast<std::size_t>(g.row) >= rows_ ||
      static_cast<std::size_t>(g.column) >= columns_) {
    return;
  }
  CellBlock& head = g.heads[static_cast<std::size_t>(g.row) * columns_ + static_cast<std::size_t>(g.column)];
  if (head.full()) {
    const std::int32_t at = sink.append_block(head);
    const std::int32_t link = at != 0 ? at : head.Link;
    head = CellBlock{};
    head.Link = link;
  }
  head.First = static_cast<std::uint16_t>(head.First - 1);
  head.Entries[head.First] = e;
}

void CellGrids::walk(const ScreenLine& l, BlockSink& sink) {
  const int x1 = l.X1, y1 = l.Y1, x2 = l.X2, y2 = l.Y2;
  const int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;  // no movement counts as right or down
  const std::uint8_t leave_x = sx > 0 ? 16 : 0, enter_x = sx > 0 ? 0 : 16;
  const std::uint8_t leave_y = sy > 0 ? 16 : 0, enter_y = sy > 0 ? 0 : 16;

  for (Grid& g : grids_) {
    const int px = x1 + g.shift, py = y1 + g.shift;
    g.current.EntryX = static_cast<std::uint8_t>(px & 15);
    g.current.EntryY = static_cast<std::uint8_t>(py & 15);
    g.row = py >> 4;
    g.column = px >> 4;
  }

  // After each pixel step: when a grid's cell changed, close the entry in the
  // old cell and open one in the new. Steps move at most one cell each way.
  auto step = [&](int x, int y) {
    for (Grid& g : grids_) {
      const int px = x + g.shift, py = y + g.shift;
      const std::int64_t row = py >> 4, column = px >> 4;
      if (row == g.row && column == g.column) continue;
      CellEntry& e = g.current;
      if (row == g.row) {  // horizontal
        e.ExitX = leave_x;
        e.ExitY = static_cast<std::uint8_t>(py & 15);
        add_entry(g, sink);
        e.EntryX = enter_x;
        e.EntryY = e.ExitY;
      } else if (column == g.column) {  // vertical
        e.ExitX = static_cast<std::uint8_t>(px & 15);
        e.ExitY = leave_y;
        add_entry(g, sink);
        e.EntryX = e.ExitX;
        e.EntryY = enter_y;
      } else {  // diagonal
        e.ExitX = leave_x;
        e.ExitY = leave_y;
        add_entry(g, sink);
        e.EntryX = enter_x;
        e.EntryY = enter_y;
      }
      g.row = row;
      g.column = column;
    }
  };

  // Bresenham: every step moves the major axis, the minor one when the
  // error allows.
  int x = x1, y = y1;
  auto run = [&](int& major, int major_step, int major_len, int& minor, int minor_step, int minor_len) {
    int e = minor_len - major_len;
    for (int i = 0; i < major_len; ++i) {
      major += major_step;
      if (e < 0) {
        e += minor_len;
      } else {
        e += minor_len - major_len;
        minor += minor_step;
      }
      step(x, y);
    }
  };
  const int adx = std::abs(dx), ady = std::abs(dy);
  if (adx > ady) {
    run(x, sx, adx, y, sy, ady);
  } else {
    run(y, sy, ady, x, sx, adx);
  }

  for (Grid& g : grids_) {
    g.current.ExitX = static_cast<std::uint8_t>((x2 + g.shift) & 15);
    g.current.ExitY = static_cast<std::uint8_t>((y2 + g.shift) & 15);
    add_entry(g, sink);
  }
}

void CellGrids::append_heads(BlockSink& sink, std::vector<std::int32_t>& table_a,
                             std::vector<std::int32_t>& table_b) {
  std::vector<std::int32_t>* tables[2] = {&table_a, &table_b};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::int32_t>& table = *tables[i];
    table.assign(rows_ * columns_, 0);
    const std::vector<CellBlock>& heads = grids_[i].heads;
    for (std::size_t c = 0; c < heads.size(); ++c) {
      if (!heads[c].empty()) table[c] = sink.append_block(heads[c]);
    }
  }
}

}  // namespace quillan::viewport
