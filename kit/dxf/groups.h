// Group pairs of a DXF file: the streaming reader, the buffered writer and
// the number texts of both, always in the "C" form whatever the locale.
#ifndef QUILLAN_KIT_DXF_GROUPS_H
#define QUILLAN_KIT_DXF_GROUPS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quillan/dxf.h"

namespace quillan::dxf {

// An input or output failure; caught where a load or write returns.
class Failure : public std::runtime_error {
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
// The highest group code of release 12 (1071, a 32-bit integer of extended data).
inline constexpr int kMaxGroup = 1071;

// Number texts.  The parsers accept surrounding blanks and refuse anything
// else that is not the whole number; reals must be finite.
bool parse_real(std::string_view text, double& out) noexcept;
bool parse_int(std::string_view text, int64_t& out) noexcept;
// Shortest text that reads back as the same double, always with a ".".
// Non-finite values are written as 0.0.  Returns the length (at most 32).
size_t format_real(double value, char* out) noexcept;

// Reads group pairs from a stream, one pair of lines at a time, through a
// fixed buffer.  LF and CRLF line ends; a leading UTF-8 byte-order mark is
// skipped; a binary DXF is refused.
class GroupReader {
 public:
  explicit GroupReader(std::FILE* in);

  // The next pair; false at the end of the input between two pairs.  Throws
  // Failure for a pair cut short, a group code that is no number in 0..1071
  // and an over-long line.  A comment (999) is passed over.
  bool next();
  // The current pair is read again by the next call to next().
  void push_back() { pushed_ = true; }

  int code() const { return code_; }
  std::string_view value() const { return value_; }
  uint64_t line() const { return value_line_; }

  // The value as a number of its group's kind; Failure when it is none.
  double real() const;
  int32_t integer() const;
  // An integer that must lie in [lo, hi]; Failure (TG_DXF_LIMIT) otherwise.
  int32_t integer_in(int32_t lo, int32_t hi, const char* what) const;

  [[noreturn]] void fail(int32_t status, const std::string& message) const;

 private:
  bool read_line(std::string_view& out);
  bool fill();

  std::FILE* in_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only what was read is looked at
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  uint64_t line_ = 0;
  uint64_t value_line_ = 0;
  int code_ = -1;
  std::string_view value_;
  bool pushed_ = false;
};

// Writes group pairs into a buffer that goes to the stream in large blocks.
// Group codes are right-aligned in three columns; lines end in LF.
class GroupWriter {
 public:
  explicit GroupWriter(std::FILE* out);
  ~GroupWriter() = default;

  void text(int code, std::string_view value);
  void integer(int code, int64_t value);
  void real(int code, double value);
  void hex(int code, uint32_t value);
  // Writes what is buffered; Failure (TG_DXF_WRITE_ERROR) when the stream refuses.
  void flush();

 private:
  void put_code(int code);
  void reserve(size_t n) {
    if (kSize - used_ < n) drain();
  }
  void drain();

  static constexpr size_t kSize = 1 << 20;
  std::FILE* out_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace quillan::dxf

#endif
