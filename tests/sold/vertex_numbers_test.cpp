// The three corner numberings and the conversions between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "quillan/vertex_numbers.hpp"

namespace {

using quillan::MeshRecordCorner;
using quillan::PolyfaceCorner;
using quillan::SolidCorner;

// A zero-based index i becomes i + 1, negated when the edge is hidden: 4 hidden gives -5. Index 0
// could not carry a sign, hence the shift. The last case is the largest index for which i + 1
// still fits.
TEST(VertexNumbers, SolidCornersBecomeSignedOneBasedNumbersAndBack) {
  const struct {
    SolidCorner solid;
    int32_t number;
  } cases[] = {{{0, false}, 1}, {{0, true}, -1}, {{4, true}, -5}, {{4, false}, 5},
               {{std::numeric_limits<int32_t>::max() - 1, true}, -std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    EXPECT_EQ(quillan::to_polyface(c.solid), PolyfaceCorner{c.number});
    EXPECT_EQ(quillan::to_solid(PolyfaceCorner{c.number}), c.solid);
    // Read back from a polyface mesh, the number is kept with its flag.
    const MeshRecordCorner record = quillan::to_mesh_record(PolyfaceCorner{c.number});
    EXPECT_EQ(record.number, c.number);
    EXPECT_EQ(record.hidden, c.solid.hidden);
    EXPECT_EQ(quillan::to_solid(record), c.solid);
    EXPECT_EQ(quillan::to_polyface(record), PolyfaceCorner{c.number});
  }
}

TEST(VertexNumbers, NumbersWithoutACounterpartAreRefused) {
  EXPECT_EQ(quillan::to_polyface(SolidCorner{-1, false}), std::nullopt);
  // The shift by one would overflow here.
  EXPECT_EQ(quillan::to_polyface(SolidCorner{std::numeric_limits<int32_t>::max(), false}), std::nullopt);
  EXPECT_EQ(quillan::to_solid(PolyfaceCorner{0}), std::nullopt) << "0 is the missing fourth corner";
  // The smallest int32_t has no positive counterpart, so its magnitude cannot be formed.
  EXPECT_EQ(quillan::to_solid(PolyfaceCorner{std::numeric_limits<int32_t>::min()}), std::nullopt);
  // Zero passes between the two one-based forms, but it names no solid vertex.
  EXPECT_EQ(quillan::to_polyface(MeshRecordCorner{0, false}), PolyfaceCorner{0});
  EXPECT_EQ(quillan::to_solid(MeshRecordCorner{0, false}), std::nullopt);
}

// The magnitude comes from the number and the sign from the flag alone, so a negative number
// without the flag turns positive.
TEST(VertexNumbers, TheFlagOfAMeshRecordDecidesTheSign) {
  EXPECT_EQ(quillan::to_polyface(MeshRecordCorner{3, true}), PolyfaceCorner{-3});
  EXPECT_EQ(quillan::to_polyface(MeshRecordCorner{-3, false}), PolyfaceCorner{3});
}

TEST(VertexNumbers, AFaceOfABuilderSolidAsAFaceVertexCarriesIt) {
  // Zero initialisation leaves the edges not set below visible.
  polyface_3d triangle{};
  triangle.nverts = 3;
  triangle.index[0] = 0;
  triangle.index[1] = 1;
  triangle.index[2] = 4;
  triangle.edge[2] = 1;
  const auto corners = quillan::polyface_corners(triangle);
  // The result is optional and must hold a value before the corners are read.
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0].number, 1);
  EXPECT_EQ((*corners)[1].number, 2);
  EXPECT_EQ((*corners)[2].number, -5);
  EXPECT_EQ((*corners)[3].number, 0) << "a triangle's fourth corner";
  polyface_3d broken = triangle;
  broken.index[1] = -3;
  EXPECT_FALSE(quillan::polyface_corners(broken));
  // Start again from the good face, so that only the corner count is wrong.
  broken = triangle;
  broken.nverts = 5;
  EXPECT_FALSE(quillan::polyface_corners(broken));
}

}  // namespace
