// The cell index of a picture: two grids of 16 x 16-pixel cells (grid B
// shifted by 8 pixels), each cell recording the objects whose lines cross
// it, with the positions where each line enters and leaves the cell. Every
// cell has a head block in memory; a full head goes to the ND file and the
// new head links back to it, so each cell is a chain from its head to 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "projection.h"
#include "quillan/byte_codec.h"

namespace quillan::viewport {

struct CellEntry {
  std::int32_t ObjectId = 0;
  std::uint8_t EntryX = 0, EntryY = 0, ExitX = 0, ExitY = 0;  // 0..16 from the cell's top-left corner
  bool operator==(const CellEntry&) const = default;
};

// 64 bytes in the ND file: i32 Link, u16 First, u16 0, seven entries of
// i32 ObjectId and u8 EntryX, EntryY, ExitX, ExitY. Entries fill from 6 down.
struct CellBlock {
  static constexpr std::size_t kSize = 64;
  static constexpr std::uint16_t kEmpty = 7;
  std::int32_t Link = 0;  // ND offset of the block written before this one, 0 none
  std::uint16_t First = kEmpty;
  std::array<CellEntry, 7> Entries{};

  bool full() const { return First == 0; }
  bool empty() const { return First >= kEmpty; }
  void encode(std::uint8_t* d) const;
  static CellBlock decode(const std::uint8_t* d);
  bool operator==(const CellBlock&) const = default;
};

// Where full blocks go: the offset the block was written at, 0 when it
// could not be written (its entries are then dropped).
class BlockSink {
 public:
  virtual std::int32_t append_block(const CellBlock& block) = 0;
  // The block as its 64 bytes in the file.
  virtual std::int32_t append_block_bytes(const std::uint8_t* block) { return append_block(CellBlock::decode(block)); }

 protected:
  ~BlockSink() = default;
};

class CellGrids {
  static constexpr int kShiftB = 8;  // grid B's lattice lies 8 pixels up and left of A's
  static constexpr std::size_t kFirstOffset = 4, kEntriesOffset = 8, kEntrySize = 8;
  // Lines of up to this many steps are walked pixel by pixel; longer ones
  // from crossing to crossing.
  static constexpr int kShortLine = 48;

 public:
  static constexpr int kGridA = 0, kGridB = 1;

  // Both grids of a width x height screen: (height >> 4) + 1 rows of
  // (width >> 4) + 1 cells, all empty.
  void reset(std::uint32_t width, std::uint32_t height);
  void begin_object(std::int32_t id) { id_ = static_cast<std::uint32_t>(id); }
  // Walks a line through both grids: the cells its pixels (Bresenham) pass,
  // with where it enters and leaves each. A line of zero length touches
  // nothing.
  void walk(ScreenLine line, BlockSink& sink) {
    const int x1 = line.X1, y1 = line.Y1, x2 = line.X2, y2 = line.Y2;
    if (x1 == x2 && y1 == y2) return;
    // x and y only grow or only shrink along the line: a line that ends in
    // the cell it starts in never leaves it. (For v, w >= 0, v >> 4 equals
    // w >> 4 when v ^ w < 16.) Most lines of an outline are that short.
    const int bx1 = x1 + kShiftB, by1 = y1 + kShiftB, bx2 = x2 + kShiftB, by2 = y2 + kShiftB;
    if ((((x1 ^ x2) | (y1 ^ y2)) | ((bx1 ^ bx2) | (by1 ^ by2))) >= 16) {
      walk_crossings(line, sink);
      return;
    }
    add(grids_[0], static_cast<std::uint32_t>(y1 >> 4), static_cast<std::uint32_t>(x1 >> 4),
        entry_at(x1, y1) | entry_at(x2, y2) << 16, sink);
    add(grids_[1], static_cast<std::uint32_t>(by1 >> 4), static_cast<std::uint32_t>(bx1 >> 4),
        entry_at(bx1, by1) | entry_at(bx2, by2) << 16, sink);
  }
  // Appends every head that holds an entry, grid A then grid B, row by row,
  // and records its offset in the grid's head table (rows x columns, row
  // major; empty cells 0).
  void append_heads(BlockSink& sink, std::vector<std::int32_t>& table_a, std::vector<std::int32_t>& table_b);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  CellBlock head(int grid, std::size_t row, std::size_t column) const;

 private:
  // Entry and exit positions in a cell, packed as they lie in an entry:
  // EntryX, EntryY, ExitX, ExitY from the low byte up.
  static std::uint32_t entry_at(int x, int y) { return static_cast<std::uint32_t>((x & 15) | (y & 15) << 8); }
  // The grid's current cell during a walk, and where the line entered it.
  struct Cursor {
    std::uint32_t row, column;
    std::uint32_t entry;  // EntryX | EntryY << 8
  };
  struct Grid {
    // Each cell's head block as it will lie in the file, 64 bytes a cell;
    // First is kept beside it, in first, until the block is written.
    std::vector<std::uint8_t> heads;
    std::vector<std::uint8_t> first;
  };
  // Stores one entry in a cell: nothing for a line that only touches the
  // cell or a cell outside the grid.
  [[gnu::always_inline]] void add(Grid& g, std::uint32_t row, std::uint32_t column, std::uint32_t positions,
                                  BlockSink& sink) {
    if ((positions & 0xFFFF) == positions >> 16) return;
    // Checked on (row, column): a column one past the last must not wrap
    // into the next row.
    if (row >= rows_ || column >= columns_) return;
    const std::size_t cell = std::size_t{row} * columns_ + column;
    std::uint8_t first = g.first[cell];
    if (first == 0) {
      spill(g, cell, sink);
      first = CellBlock::kEmpty;
    }
    --first;
    g.first[cell] = first;
    bytes::put_u64(g.heads.data(), CellBlock::kSize * cell + kEntriesOffset + kEntrySize * first,
                   id_ | std::uint64_t{positions} << 32);
  }
  // Sends a full head to the file and starts it again, linked to it.
  [[gnu::noinline]] static void spill(Grid& g, std::size_t cell, BlockSink& sink);
  // The walk of a line that leaves a cell in either grid.
  [[gnu::noinline]] void walk_crossings(ScreenLine line, BlockSink& sink);

  std::uint32_t rows_ = 0, columns_ = 0;
  std::uint32_t id_ = 0;
  std::array<Grid, 2> grids_;
};

}  // namespace quillan::viewport
