// The byte codec: little-endian numbers, exact doubles, Latin-1 text, padded and path fields.
#include <gtest/gtest.h>

#include <vector>

#include "quillan/byte_codec.h"

using namespace quillan::bytes;

namespace {

// Lets byte lists be written as plain ints. The iterator constructor converts each one, where a
// braced list of bytes would reject int variables as narrowing.
std::vector<std::uint8_t> hex(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(ByteCodec, NumbersAreLittleEndianAtUnalignedOffsets) {
  // The 0xAA filling shows stray writes: the four numbers cover bytes 1 to 18, so bytes 0 and 19
  // must keep it.
  std::vector<std::uint8_t> b(32, 0xAA);
  put_i16(b.data(), 1, -2);
  put_i32(b.data(), 3, 0x12345678);
  put_f64(b.data(), 7, 1.0);
  put_u32(b.data(), 15, 0xFFFFFFFEu);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 20),
            hex({0xAA, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 0xAA}));
  EXPECT_EQ(get_i16(b.data(), 1), -2);
  EXPECT_EQ(get_i32(b.data(), 3), 0x12345678);
  EXPECT_EQ(get_f64(b.data(), 7), 1.0);
  // The unsigned value 0xFFFFFFFE has the same four bytes as -2 read as signed.
  EXPECT_EQ(get_i32(b.data(), 15), -2);
}

TEST(ByteCodec, DoublesKeepEveryBit) {
  for (double v : {-0.0, 1e-310, 123456.789, -1.7e200}) {
    std::uint8_t b[11] = {};
    put_f64(b, 3, v);
    const double back = get_f64(b, 3);
    // Compares bytes because == would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(&back, &v, 8), 0) << v;
  }
}

// Whatever has no Latin-1 byte becomes a single question mark, however many bytes it took. A
// broken lead byte does not swallow the character after it.
TEST(ByteCodec, Utf8ToLatin1) {
  struct Case {
    const char* utf8;
    std::string latin1;
  } cases[] = {
      {"Lamp 1", "Lamp 1"},
      {"caf\xC3\xA9", "caf\xE9"},          // é is in Latin-1
      {"\xC3\xBF", "\xFF"},
      {"1 \xE2\x82\xAC", "1 ?"},            // the euro sign is not
      {"\xF0\x9F\x98\x80!", "?!"},          // nor anything beyond the BMP
      {"a\xC3", "a?"},                      // a cut sequence
      {"\xA9z", "?z"},                      // a stray continuation byte
      {"\xC3(", "?("},                      // a lead without its continuation
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_latin1(c.utf8), c.latin1) << c.utf8;
}

// Includes byte 0, so neither conversion may stop at a zero as C string code would.
TEST(ByteCodec, EveryLatin1ByteSurvivesTheProgramText) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(all)), all);
}

TEST(ByteCodec, TextFieldsArePaddedAndCut) {
  std::uint8_t b[10];
  std::memset(b, 'x', sizeof b);
  // Five UTF-8 bytes become four in Latin-1, so four blanks fill the field of eight. The x on
  // either side must survive.
  put_utf8_text(b, 1, 8, "caf\xC3\xA9");
  EXPECT_EQ(get_text(b, 0, 10), std::string("xcaf\xE9    x"));
  EXPECT_EQ(get_utf8_text(b, 1, 8), "caf\xC3\xA9    ");  // padding kept
  // Cut to eight characters, with no terminating zero written.
  put_text(b, 1, 8, "0123456789");
  EXPECT_EQ(get_text(b, 0, 10), "x01234567x");
}

// The field is 96 bytes long, here bytes 2 to 97: up to 95 for the path and one for its zero.
TEST(ByteCodec, PathFieldsHoldAtMost95Bytes) {
  const std::string p95(95, 'p');
  std::vector<std::uint8_t> b(100, 0xAA);
  ASSERT_TRUE(put_path(b.data(), 2, p95));
  EXPECT_EQ(b[2 + 95], 0);                        // the zero byte is still there
  EXPECT_EQ(b[2 + 96], 0xAA);                     // and nothing past the field
  EXPECT_EQ(get_path(b.data(), 2), p95);

  ASSERT_TRUE(put_path(b.data(), 2, "/a/b"));
  // The zero ends the path and blanks fill the rest of the field.
  EXPECT_EQ(get_text(b.data(), 2, 8), std::string("/a/b\0   ", 8));
  EXPECT_EQ(b[2 + 95], ' ');

  const std::vector<std::uint8_t> before = b;
  const std::string p96(96, 'p');
  EXPECT_FALSE(put_path(b.data(), 2, p96));
  EXPECT_EQ(b, before) << "a refused path writes nothing";
  EXPECT_NE(path_error(p96).find("95"), std::string::npos);
  EXPECT_TRUE(path_error(p95).empty());
  // A zero inside the path is refused, since reading would end there and return only "a".
  EXPECT_FALSE(put_path(b.data(), 2, std::string("a\0b", 3)));

  std::memset(b.data(), 'q', b.size());
  EXPECT_FALSE(get_path(b.data(), 2).has_value()) << "a field without its zero byte is no path";
}

}  // namespace
