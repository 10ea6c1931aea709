// The reader's numbers and pairs: a real is the double std::from_chars
// gives, bit for bit, by whichever path it is read; the pairs of a file are
// the same however its bytes arrive (all at once, or a few at a time, so
// that every pair is also read the careful way at a buffer's end).
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "quillan/dxf_groups.h"

using namespace quillan;

namespace {

// What std::from_chars makes of a whole text (blanks and a leading "+"
// aside, as DXF has them), or nothing.
bool reference_real(std::string_view t, double& out) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc{} && p == t.data() + t.size() && std::isfinite(out);
}

std::string compared(const std::string& text, bool taken, double got) {
  double want = 0;
  const bool w = reference_real(text, want);
  if (w != taken) return text + ": " + (w ? "refused" : "taken") + "\n";
  if (w && std::bit_cast<uint64_t>(want) != std::bit_cast<uint64_t>(got)) {
    char b[120];
    std::snprintf(b, sizeof b, ": %.17g, not %.17g\n", got, want);
    return text + b;
  }
  return "";
}

// The text by itself, and as the value of a pair inside a file, where the
// reader may look at the bytes after it (here digits, to tempt it).
std::string mismatch(const std::string& text) {
  double got = 0;
  const bool parsed = dxf::parse_real(text, got);
  std::string bad = compared(text, parsed, got);
  struct Whole : dxf::ByteSource {
    std::string text;
    size_t at = 0;
    size_t read(char* to, size_t n) override {
      n = std::min(n, text.size() - at);
      std::memcpy(to, text.data() + at, n);
      at += n;
      return n;
    }
  } in;
  in.text = " 10\n" + text + "\n 20\n12345678901234567\n";
  dxf::GroupReader groups(in);
  if (!groups.next() || groups.value() != text) return bad + text + ": not read as one value\n";
  bool taken = true;
  try {
    got = groups.real();
  } catch (const dxf::Failure&) {
    taken = false;
  }
  return bad + compared(text, taken, got);
}

std::string digits(std::mt19937_64& rng, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
  return d;
}

// A ByteSource that hands out at most `step` bytes a read.
struct Trickle : dxf::ByteSource {
  std::string text;
  size_t step, at = 0;
  Trickle(std::string t, size_t s) : text(std::move(t)), step(s) {}
  size_t read(char* to, size_t n) override {
    n = std::min({n, step, text.size() - at});
    std::memcpy(to, text.data() + at, n);
    at += n;
    return n;
  }
};

// Every pair of the text, or the error that ends it.
std::string pairs_read(const std::string& text, size_t step) {
  Trickle in(text, step);
  dxf::GroupReader groups(in);
  std::string out;
  try {
    while (groups.next())
      out += std::to_string(groups.code()) + "|" + std::string(groups.value()) + "|" + std::to_string(groups.line()) +
             "|" + std::to_string(groups.pair_offset()) + "|" + std::to_string(groups.offset()) + "\n";
  } catch (const dxf::Failure& f) {
    out += "failure " + std::to_string(f.status()) + " at " + std::to_string(f.line()) + ": " + f.what() + "\n";
  }
  return out + (groups.crlf() ? "crlf" : "lf");
}

}  // namespace

TEST(Numbers, RealsAreWhatFromCharsGivesBitForBit) {
  // Each edge of the direct paths: 2^53 and the integers around it, ties
  // between two doubles (to even), 19 and 20 digits, signed zero, and forms
  // that only std::from_chars reads.
  const char* cases[] = {
      "0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "0.5", "1.25", "-12.375", "123456789012.0",
      "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995", "-9007199254740993",
      "4503599627370496.5", "4503599627370497.5", "18014398509481986", "18014398509481990", "90071992547409930",
      "9007199254740993.0", "0.30000000000000004", "0.1000000000000000055511151231257827", "1234567890123456789",
      "9999999999999999999", "99999999999999999999", "0.0000000000000000001", "1e5", "1E-300", "-2.5e-7",
      "5e-324", "1.7976931348623157e308", "  7.5", "7.5\t", "+3.25", "1.", ".5", "-.5", "1e999", "nan", "inf",
      "", "-", ".", "1.2.3", "1,5", "0x1p3", "--1", "12a"};
  std::string bad;
  for (const char* c : cases) bad += mismatch(c);
  // Random decimals of 1 to 19 digits, the point anywhere, and the halfway
  // points between neighbouring doubles from 2^52 to 2^56 and beside them.
  std::mt19937_64 rng(20231226);
  for (int i = 0; i < 200000; ++i) {
    const int n = 1 + static_cast<int>(rng() % 19);
    const std::string d = digits(rng, n);
    const size_t point = 1 + rng() % static_cast<uint64_t>(n);
    bad += mismatch((rng() % 2 ? "-" : "") + d.substr(0, point) + (point < d.size() ? "." + d.substr(point) : ""));
  }
  for (int bits = 52; bits < 56; ++bits) {
    for (int i = 0; i < 2000; ++i) {
      const uint64_t base = (uint64_t{1} << bits) + (rng() % (uint64_t{1} << bits));
      const uint64_t spacing = uint64_t{1} << (bits - 52);
      const uint64_t below = base - base % spacing;
      // Twice the halfway point, so that spacing 1 gives an exact ".5".
      const uint64_t twice = 2 * below + spacing;
      for (int64_t off : {-1, 0, 1}) {
        const uint64_t t = twice + static_cast<uint64_t>(off);
        bad += mismatch(std::to_string(t / 2) + (t % 2 ? ".5" : ""));
      }
    }
  }
  EXPECT_EQ(bad, "");
}

TEST(Numbers, IntegersAreReadTheSameWhicheverPathTakesThem) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"0", true, 0},       {"-0", true, 0},         {"7", true, 7},
               {"-192", true, -192}, {"999999999", true, 999999999}, {"2147483647", true, 2147483647},
               {"-2147483648", true, INT32_MIN}, {"   64", true, 64}, {"+5", true, 5},
               {"007", true, 7},     {"1 2", false, 0},       {"", false, 0},
               {"-", false, 0},      {"12x", false, 0},       {"2147483648", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Trickle in(std::string("70\n") + c.text + "\n", 1 << 20);
    dxf::GroupReader groups(in);
    ASSERT_TRUE(groups.next());
    if (c.ok) {
      EXPECT_EQ(groups.integer(), c.value);
    } else {
      EXPECT_THROW(groups.integer(), dxf::Failure);
    }
  }
}

TEST(Numbers, PairsAreTheSameHoweverTheBytesArrive) {
  const std::string plain = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nWALLS\n 10\n1.5\n 20\n-2\n999\na comment\n"
                            "1001\nQUILLAN\n1071\n7\n  0\nENDSEC\n  0\nEOF\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"as this writer writes", plain},
      {"CR LF", "  0\r\nSECTION\r\n 10\r\n1.5\r\n  0\r\nEOF\r\n"},
      {"codes left-aligned, padded, tabbed, zero-led", "0\nSECTION\n10 \n1\n\t20\n2\n0030\n3\n 1071 \n4\n0\nEOF\n"},
      {"empty values and a last line without its end", "  1\n\n  0\nEOF"},
      {"a byte-order mark", "\xEF\xBB\xBF  0\nSECTION\n  0\nEOF\n"},
      {"a code that is no number", "  0\nSECTION\n+1\nx\n  1x\ny\n"},
      {"a code beyond the highest", "  0\nSECTION\n2000\nx\n"},
      {"a pair cut after its code", "  0\nSECTION\n  1\n"},
      {"an over-long value", "  1\n" + std::string(dxf::kMaxLine + 1, 'x') + "\n"},
      {"a value of the longest length", "  1\n" + std::string(dxf::kMaxLine, 'x') + "\n  0\nEOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = pairs_read(c.text, 1 << 20);
    for (size_t step : {1, 2, 3, 5, 7, 64})
      EXPECT_EQ(pairs_read(c.text, step), whole) << "bytes " << step << " at a time";
  }
  EXPECT_EQ(pairs_read(cases[0].text, 1 << 20),
            "0|SECTION|2|0|12\n2|ENTITIES|4|12|25\n0|LINE|6|25|34\n8|WALLS|8|34|44\n10|1.5|10|44|52\n"
            "20|-2|12|52|59\n1001|QUILLAN|16|73|86\n1071|7|18|86|93\n0|ENDSEC|20|93|104\n0|EOF|22|104|112\nlf");
}

// Every real the writer writes is the shortest text that reads back, as
// std::to_chars gives it, with a "." where that has none; whichever path
// writes it (decimals of few digits have one of their own).
TEST(Numbers, RealsAreWrittenAsToCharsWritesThem) {
  auto reference = [](double v) {
    if (!std::isfinite(v)) return std::string("0.0");
    char d[40];
    const std::string t(d, std::to_chars(d, d + sizeof d, v).ptr);
    if (t.find('.') != std::string::npos) return t;
    const size_t e = t.find('e');
    return e == std::string::npos ? t + ".0" : t.substr(0, e) + ".0" + t.substr(e);
  };
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.25, 100.0, 1e6, 1e15, 1e16, 1e20, 1e-4,
                                1e-3, 1e-5, 1.5e-5, 1e-9, 9.99e-10, 0x1p50, 0x1p50 - 1, 0x1p49 + 1, 123456789012.0,
                                1.0 / 3, 2.0 / 3, 5e-324, 1.7976931348623157e308,
                                std::numeric_limits<double>::infinity(), std::nan("")};
  std::mt19937_64 rng(7);
  for (int e = -12; e <= 22; ++e)
    for (double m : {1.0, 1.5, 123.0, 9.999}) values.push_back(m * std::pow(10.0, e));
  for (int i = 0; i < 30000; ++i) {
    // Decimals of few digits, as drawn; and doubles of every kind.
    const double m = static_cast<double>(rng() >> (rng() % 64));
    values.push_back((rng() % 2 ? -1 : 1) * m / std::pow(10.0, static_cast<double>(rng() % 14)));
    values.push_back(std::bit_cast<double>(rng()));
    values.push_back(static_cast<double>(rng() % 100000) * 1.25 + static_cast<double>(rng() % 7) / 3.0);
  }
  // As the points of one polyline of compact vertices, written as VERTEX
  // entities: groups 10, 20, 30, the values in the order given.
  while (values.size() % 3) values.push_back(0.25);
  quillan::testing::Store s;
  entity* e = quillan::testing::entity_of(TG_POLYLINE, tg_create_polyline_ent());
  auto* pl = static_cast<polyline_ent*>(e->geometry);
  pl->flags = TG_PLINE_COMPACT | TG_PLINE_3D;
  pl->vertices_follow = 1;
  pl->vertices = ll_create_list();
  pvertex_ent* pv = tg_create_pvertex_ent(static_cast<int32_t>(values.size() / 3));
  for (size_t i = 0; i < values.size(); i += 3) pv->points[i / 3] = {values[i], values[i + 1], values[i + 2]};
  ll_add_list_item(pl->vertices, LL_LAST, pv, TG_DT_VERTEX);
  ASSERT_GT(tg_update_entity_list(s.area, TG_ADD, e), 0);
  std::vector<std::string> written;
  bool in_vertex = false;
  for (const auto& [code, text] : quillan::testing::pairs_of(quillan::testing::dxf_text(*s.area))) {
    if (code == 0) in_vertex = text == "VERTEX";
    if (in_vertex && (code == 10 || code == 20 || code == 30)) written.push_back(text);
  }
  ASSERT_EQ(written.size(), values.size());
  std::string bad;
  int wrong = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (written[i] != reference(values[i]) && ++wrong <= 10) bad += written[i] + ", not " + reference(values[i]) + "\n";
  EXPECT_EQ(bad, "") << wrong << " wrong";
}
