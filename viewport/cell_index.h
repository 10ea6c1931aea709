// The cell index of a picture: two grids of 16 x 16-pixel cells (grid B
// shifted by 8 pixels), each cell recording the objects whose lines cross
// it, with the positions where each line enters and leaves the cell. Every
// cell has a head block in memory; a full head goes to the ND file and the
// new head links back to it, so each cell is a chain from its head to 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

 public:
  static constexpr int kGridA = 0, kGridB = 1;

  // Both grids of a width x height screen: (height >> 4) + 1 rows of
  // (width >> 4) + 1 cells, all empty.
  void reset(std::uint32_t width, std::uint32_t height);
  void begin_object(std::int32_t id) { id_ = static_cast<std::uint32_t>(id); }
  // Walks a line through both grids: the cells its pixels (Bresenham) pass,
  // with where it enters and leaves each. A line of zero length touches
  // nothing.
  [[gnu::always_inline]] void walk(ScreenLine line, BlockSink& sink) {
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
    // Both ends in one cell and not the same pixel: the entry and exit
    // differ. Grid B's positions are A's shifted by 8, modulo 16.
    const std::uint32_t positions = entry_at(x1, y1) | entry_at(x2, y2) << 16;
    add<false>(grids_[0], static_cast<std::uint32_t>(y1 >> 4), static_cast<std::uint32_t>(x1 >> 4), positions, sink);
    add<false>(grids_[1], static_cast<std::uint32_t>(by1 >> 4), static_cast<std::uint32_t>(bx1 >> 4),
               positions ^ 0x08080808u, sink);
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
  // Each cell's head block as it will lie in the file, 64 bytes a cell,
  // each on a cache line of its own.
  struct Grid {
    struct Free {
      void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{CellBlock::kSize}); }
    };
    std::unique_ptr<std::uint8_t[], Free> heads;
    std::size_t cells = 0;
    std::uint8_t* head(std::size_t cell) const { return heads.get() + CellBlock::kSize * cell; }
  };
  // Stores one entry in a cell: nothing for a line that only touches the
  // cell (a check left to a caller that knows it cannot happen) or for a
  // cell outside the grid.
  template <bool kMayTouch = true>
  [[gnu::always_inline]] void add(Grid& g, std::uint32_t row, std::uint32_t column, std::uint32_t positions,
                                  BlockSink& sink) {
    if (kMayTouch && (positions & 0xFFFF) == positions >> 16) return;
    // Checked on (row, column): a column one past the last must not wrap
    // into the next row.
    if (row >= rows_ || column >= columns_) return;
    std::uint8_t* head = g.head(std::size_t{row} * columns_ + column);
    std::uint16_t first = bytes::get_u16(head, kFirstOffset);
    if (first == 0) {
      spill(head, sink);
      first = CellBlock::kEmpty;
    }
    --first;
    bytes::put_u16(head, kFirstOffset, first);
    bytes::put_u64(head, kEntriesOffset + kEntrySize * first, id_ | std::uint64_t{positions} << 32);
  }
  // Sends a full head to the file and starts it again, linked to it.
  [[gnu::noinline]] static void spill(std::uint8_t* head, BlockSink& sink);
  // An empty head: the link given, First 7, no entries.
  static void clear_block(std::uint8_t* head, std::int32_t link);
  // Where a line leaves a cell and enters the next, by the directions it
  // runs in: moving right it leaves at x 16 and enters at x 0, moving left
  // the other way round; the same for y. No movement counts as right or
  // down.
  struct Sides {
    explicit Sides(ScreenLine line);
    std::uint32_t leave_x, enter_x, leave_y, enter_y;
  };
  // The walk has entered another cell of grid g at pixel (px, py), shifted
  // into the grid: closes the entry in the old cell and opens one in the
  // new.
  void enter(Grid& g, Cursor& at, int px, int py, bool row_moves, bool column_moves, const Sides& sides,
             BlockSink& sink);
  // The walk of a line that leaves a cell in either grid: of a line
  // shorter than a cell, or of a longer one from crossing to crossing.
  [[gnu::noinline]] void walk_crossings(ScreenLine line, BlockSink& sink);
  void walk_short(ScreenLine line, BlockSink& sink);
  void walk_long(ScreenLine line, Cursor (&at)[2], BlockSink& sink);
  // Full heads of one short line, held back to be written in walk order.
  struct HeldSpill {
    std::uint32_t key;  // 2 x step + grid
    std::uint8_t* head;
    std::array<std::uint8_t, CellBlock::kSize> block;
  };
  struct HeldSpills {
    std::array<HeldSpill, 6> spills;  // at most three entries a grid
    std::size_t count = 0;
  };
  // add, holding a full head back instead of writing it.
  void add_holding(Grid& g, std::uint32_t row, std::uint32_t column, std::uint32_t positions, std::uint32_t key,
                   HeldSpills& held);

  std::uint32_t rows_ = 0, columns_ = 0;
  std::uint32_t id_ = 0;
  std::array<Grid, 2> grids_;
};

}  // namespace quillan::viewport
