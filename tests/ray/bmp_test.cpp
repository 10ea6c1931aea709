// BMP output: the header, rows bottom up with padding, black rows, and writing the file.
#include "quillan/ray/bmp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "temp_folder.h"

namespace {

using quillan::ray::encodeBmp24;
using quillan::ray::writeBmp24;

// Reads four bytes, lowest first. The top byte is widened before its shift: as a promoted int, a
// byte of 128 or more shifted by 24 would run into the sign bit.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(Bmp, HeaderRowsBottomUpAndPadding) {
  // 3 x 2: rows of 9 bytes padded to 12; the top row is stored last.
  const std::vector<std::uint8_t> bgr{1, 2, 3, 4, 5, 6, 7, 8, 9,  // top row
                                      10, 11, 12, 13, 14, 15, 16, 17, 18};
  const auto b = encodeBmp24(3, 2, bgr.data(), 2);
  // 54 header bytes (14 + 40) and two stored rows of 12.
  ASSERT_EQ(b.size(), 54u + 24u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(b, 2), b.size());
  EXPECT_EQ(u32(b, 10), 54u);
  EXPECT_EQ(u32(b, 14), 40u);
  EXPECT_EQ(u32(b, 18), 3u);
  EXPECT_EQ(u32(b, 22), 2u);
  EXPECT_EQ(u16(b, 26), 1);
  EXPECT_EQ(u16(b, 28), 24);
  EXPECT_EQ(u32(b, 30), 0u);
  EXPECT_EQ(u32(b, 34), 24u);
  const std::vector<std::uint8_t> pixels(b.begin() + 54, b.end());
  const std::vector<std::uint8_t> expected{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
                                           1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};
  EXPECT_EQ(pixels, expected);
}

TEST(Bmp, RowsNotYetRenderedAreBlack) {
  // Four pixels make 12 bytes a row, which needs no padding, so every byte after the header
  // belongs to a pixel: 3 x 12 = 36.
  const std::vector<std::uint8_t> bgr(4 * 3 * 3, 200);
  const auto b = encodeBmp24(4, 3, bgr.data(), 1);
  ASSERT_EQ(b.size(), 54u + 36u);
  // Bottom two stored rows (the image's rows 2 and 1) are black, the last is the top row.
  for (std::size_t i = 54; i < 54 + 24; ++i) EXPECT_EQ(b[i], 0) << i;
  for (std::size_t i = 54 + 24; i < b.size(); ++i) EXPECT_EQ(b[i], 200) << i;
  EXPECT_TRUE(encodeBmp24(0, 3, bgr.data(), 1).empty());
}

TEST(Bmp, WritesTheBytesOrFailsCleanly) {
  // Five pixels make 15 bytes, padded to 16, so the comparison with the file covers padding too.
  const std::vector<std::uint8_t> bgr(5 * 2 * 3, 77);
  const quillan::testing::TempFolder folder;
  const std::filesystem::path dir = folder.path();
  const auto path = dir / "out.bmp";
  std::string error;
  ASSERT_TRUE(writeBmp24(path, 5, 2, bgr.data(), 2, error)) << error;
  std::ifstream in(path, std::ios::binary);
  // The second, empty initializer is the end-of-stream iterator. Binary mode matters, as text mode
  // could translate bytes that look like line ends.
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(file, encodeBmp24(5, 2, bgr.data(), 2));

  // The parent folder is never created, so the file cannot be opened. The reason must be given and
  // nothing may appear at that path.
  const auto missing = dir / "no such folder" / "out.bmp";
  EXPECT_FALSE(writeBmp24(missing, 5, 2, bgr.data(), 2, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
