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

 protected:
  ~BlockSink() = default;
};

class CellGrids {
 public:
  static constexpr int kGridA = 0, kGridB = 1;

  // Both grids of a width x height screen: (height >> 4) + 1 rows of
  // (width >> 4) + 1 cells, all empty.
  void reset(std::uint32_t width, std::uint32_t height);
  void begin_object(std::int32_t id);
  // Walks a line pixel by pixel through both grids. A line of zero length
  // touches nothing.
  void walk(const ScreenLine& line, BlockSink& sink);
  // Appends every head that holds an entry, grid A then grid B, row by row,
  // and records its offset in the grid's head table (rows x columns, row
  // major; empty cells 0).
  void append_heads(BlockSink& sink, std::vector<std::int32_t>& table_a, std::vector<std::int32_t>& table_b);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  const CellBlock& head(int grid, std::size_t row, std::size_t column) const {
    return grids_[static_cast<std::size_t>(grid)].heads[row * columns_ + column];
  }

 private:
  struct Grid {
    int shift = 0;  // 0 for A, 8 for B
    std::vector<CellBlock> heads;
    CellEntry current;
    std::int64_t row = 0, column = 0;  // the current cell; may lie outside the grid
  };
  void add_entry(Grid& g, BlockSink& sink);

  std::size_t rows_ = 0, columns_ = 0;
  std::array<Grid, 2> grids_;
};

}  // namespace quillan::viewport
