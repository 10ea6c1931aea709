// The group pairs of a DXF text file as the kit's reader sees them: one rule
// for lines (LF or CR LF, at most kMaxLine bytes, a leading UTF-8 byte-order
// mark skipped, binary DXF refused), for group codes (0..kMaxGroup, blanks
// around them allowed, 999 comments passed over) and for numbers (the whole
// value, in the "C" form whatever the locale).  Whoever else reads DXF lines
// (the header repair before an import) reads them through this, so that it
// takes exactly the files the reader takes.
#ifndef QUILLAN_DXF_GROUPS_H
#define QUILLAN_DXF_GROUPS_H

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <quillan/dxf.h>

namespace quillan::dxf {

// An input or output failure with its tg_dxf_status and the file's line.
class QUILLAN_API Failure : public std::runtime_error {
 public:
  Failure(int32_t status, uint64_t line, const std::string& message)
      : std::runtime_error(message), status_(status), line_(line) {}
  int32_t status() const { return status_; }
  uint64_t line() const { return line_; }

 private:
  int32_t status_;
  uint64_t line_;
};

// The longest line read; a longer one is refused rather than buffered.
inline constexpr size_t kMaxLine = 64 * 1024;
// The highest group code (1071, a 32-bit integer of extended data).
inline constexpr int kMaxGroup = 1071;

// Number texts.  Blanks around the number are allowed, a leading "+" too;
// anything else that is not the whole number is refused; reals must be
// finite.
QUILLAN_API bool parse_real(std::string_view text, double& out) noexcept;
QUILLAN_API bool parse_int(std::string_view text, int64_t& out) noexcept;

// The common forms of lines and numbers, read in one pass inline; whatever
// they do not take goes the careful way (dxf_groups.cpp).
namespace scan {

inline bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Word tricks over eight bytes whose first is the lowest.
inline constexpr bool kWords = std::endian::native == std::endian::little;
inline uint64_t word_at(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The number of eight ASCII digits in a word, the first the highest.
inline uint64_t eight_digits_value(uint64_t v) {
  v -= 0x3030303030303030u;
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// The first line end in [p, end), or none: a word at a time over a short
// line, the library's search over a long one.
inline const char* line_end(const char* p, const char* end) {
  if constexpr (kWords) {
    for (int i = 0; i < 4 && end - p >= 8; ++i, p += 8) {
      const uint64_t x = word_at(p) ^ 0x0A0A0A0A0A0A0A0Au;
      const uint64_t found = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
      if (found) return p + (std::countr_zero(found) >> 3);
    }
  }
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
}

// The run of digits at p (to end) onto m, m * 10 + digit for each; where
// the run ends.  Most runs are short ("0.0", "64"): two digits one by one,
// then eight at a time while the run has eight more, then the rest.
[[gnu::always_inline]] inline const char* digits_onto(const char* p, const char* end, uint64_t& m) {
  for (int i = 0; i < 2; ++i) {
    if (p == end || !digit(*p)) return p;
    m = m * 10 + static_cast<unsigned>(*p++ - '0');
  }
  if constexpr (kWords) {
    while (end - p >= 8) {
      const uint64_t v = word_at(p);
      if (((v & 0xF0F0F0F0F0F0F0F0u) | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) !=
          0x3333333333333333u)
        break;
      m = m * 100000000u + eight_digits_value(v);
      p += 8;
    }
  }
  while (p < end && digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  return p;
}

// Powers of ten a double holds exactly.
inline constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double nearest m / 10^q (ties to even) for m of 2^53 up to 10^19 and
// q of 0..18, by exact integer division: the quotient m * 2^s / 10^q of 54
// to 64 bits, rounded to 53 with the remainder as the sticky bit.
inline double exact_quotient(uint64_t m, int q) {
  const auto tens = static_cast<uint64_t>(kExactTens[q]);
  const int shift = std::max(0, 55 - static_cast<int>(std::bit_width(m)) + static_cast<int>(std::bit_width(tens)));
  const unsigned __int128 n = static_cast<unsigned __int128>(m) << shift;
  const auto quotient = static_cast<uint64_t>(n / tens);  // below 2^56 when shifted, else at most m
  const bool sticky = n % tens != 0;
  const int excess = static_cast<int>(std::bit_width(quotient)) - 53;  // 2 to 11
  uint64_t mantissa = quotient >> excess;
  const uint64_t rest = quotient & ((uint64_t{1} << excess) - 1);
  const uint64_t half = uint64_t{1} << (excess - 1);
  int exponent = excess - shift;  // the value is mantissa * 2^exponent
  if (rest > half || (rest == half && (sticky || (mantissa & 1)))) {
    if (++mantissa == (uint64_t{1} << 53)) {
      mantissa >>= 1;
      ++exponent;
    }
  }
  const uint64_t bits = (static_cast<uint64_t>(exponent + 52 + 1023) << 52) | (mantissa & ((uint64_t{1} << 52) - 1));
  return std::bit_cast<double>(bits);
}

// A plain decimal ("-12.375", "7"; no exponent) of at most 19 digits: its
// digits as an integer m and their count q after the point give the double
// std::from_chars gives, m / 10^q correctly rounded.  Up to 2^53, m and 10^q
// are exact doubles and one division rounds it; beyond, exact_quotient.
// False for anything else.
[[gnu::always_inline]] inline bool plain_decimal(std::string_view text, double& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t m = 0;
  const char* start = p;
  p = digits_onto(p, end, m);
  const ptrdiff_t whole = p - start;
  ptrdiff_t fraction = 0;
  if (p < end && *p == '.') {
    const char* f = ++p;
    p = digits_onto(p, end, m);
    fraction = p - f;
    if (fraction == 0) return false;
  }
  if (p != end || whole == 0 || whole + fraction > 19) return false;
  const double v = m <= (uint64_t{1} << 53) ? static_cast<double>(m) / kExactTens[fraction]
                                            : exact_quotient(m, static_cast<int>(fraction));
  out = negative ? -v : v;
  return true;
}

// An integer of one to nine digits, perhaps negative, and nothing else.
inline bool plain_integer(std::string_view text, int32_t& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || end - p > 9) return false;
  int32_t v = 0;
  for (; p < end; ++p) {
    if (!digit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace scan

// Where a GroupReader's bytes come from: read() gives up to n bytes and how
// many it gave, 0 at the end; it throws Failure (TG_DXF_READ_ERROR) when the
// input cannot be read.
class QUILLAN_API ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t read(char* to, size_t n) = 0;
};

// Reads group pairs, one pair of lines at a time, through a buffer of its own.
class QUILLAN_API GroupReader {
 public:
  // From the stream's current position.
  explicit GroupReader(std::FILE* in);
  explicit GroupReader(ByteSource& in);
  ~GroupReader();
  GroupReader(const GroupReader&) = delete;
  GroupReader& operator=(const GroupReader&) = delete;

  // The next pair; false at the end of the input between two pairs.  Throws
  // Failure for a pair cut short, a group code that is no number in
  // 0..kMaxGroup, an over-long line and a binary file.
  [[gnu::always_inline]] bool next() {
    if (!pushed_ && !first_) {
      for (;;) {
        const int got = next_in_buffer();
        if (got > 0) return true;
        if (got < 0) break;
      }
    }
    return next_careful();
  }
  // The current pair is read again by the next call to next().
  void push_back() { pushed_ = true; }

  int code() const { return code_; }
  // The value line without its line end.
  std::string_view value() const { return value_; }
  // The line of the file the value is on, counted from 1.
  uint64_t line() const { return value_line_; }
  // Where the current pair's code line starts, in bytes from the start.
  uint64_t pair_offset() const { return pair_offset_; }
  // The bytes read so far: the offset of the next line.
  uint64_t offset() const { return consumed_ + begin_; }
  // Whether the file's first line ends in CR LF.
  bool crlf() const { return crlf_; }

  // The value as a number of its group's kind; Failure when it is none.
  double real() const {
    double v;
    return scan::plain_decimal(value_, v) ? v : real_careful();
  }
  int32_t integer() const {
    int32_t v;
    return scan::plain_integer(value_, v) ? v : integer_careful();
  }
  // An integer that must lie in [lo, hi]; Failure (TG_DXF_LIMIT) otherwise.
  int32_t integer_in(int32_t lo, int32_t hi, const char* what) const;

  [[noreturn]] void fail(int32_t status, const std::string& message) const;

 private:
  int next_in_buffer();
  bool next_careful();
  double real_careful() const;
  int32_t integer_careful() const;
  bool read_line(std::string_view& out);
  bool fill();

  std::unique_ptr<ByteSource> own_;
  ByteSource& in_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only what was read is looked at
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;  // bytes that were in the buffer before begin_ was 0
  bool eof_ = false;
  bool first_ = true;
  bool crlf_ = false;
  uint64_t line_ = 0;
  uint64_t value_line_ = 0;
  uint64_t pair_offset_ = 0;
  int code_ = -1;
  std::string_view value_;
  bool pushed_ = false;
};

// The pair at the buffer's start read in one pass when it is there whole
// and plain (a code of digits between blanks, lines of at most kMaxLine):
// 1 for a pair, 0 for a comment read over, -1 for anything else, which the
// careful path reads (or refuses) from the same place.
[[gnu::always_inline]] inline int GroupReader::next_in_buffer() {
  const char* const base = buffer_.get();
  const char* p = base + begin_;
  const char* const end = base + end_;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  int code = 0;
  const char* value = nullptr;
  // Most writers right-align codes in three columns: "  0", " 10", "100".
  if (end - p >= 4 && p[3] == '\n' && scan::digit(p[2])) {
    code = p[2] - '0';
    if (scan::digit(p[1])) {
      code += 10 * (p[1] - '0');
      if (scan::digit(p[0]))
        code += 100 * (p[0] - '0');
      else if (p[0] != ' ')
        return -1;
    } else if (p[1] != ' ' || p[0] != ' ') {
      return -1;
    }
    value = p + 4;
  } else {
    while (p < end && blank(*p)) ++p;
    const char* digits = p;
    while (p < end && scan::digit(*p) && p - digits < 4) code = code * 10 + (*p++ - '0');
    if (p == digits || code > kMaxGroup) return -1;
    while (p < end && blank(*p)) ++p;
    if (p == end || *p != '\n') return -1;
    value = p + 1;
  }
  const char* nl = scan::line_end(value, end);
  if (nl == nullptr) return -1;
  size_t n = static_cast<size_t>(nl - value);
  if (n > kMaxLine) return -1;
  if (n > 0 && value[n - 1] == '\r') --n;
  pair_offset_ = consumed_ + begin_;
  begin_ = static_cast<size_t>(nl - base) + 1;
  line_ += 2;
  value_line_ = line_;
  value_ = std::string_view(value, n);
  code_ = code;
  return code == 999 ? 0 : 1;
}

}  // namespace quillan::dxf

#endif
