// The group pairs of a DXF text file as the kit's reader sees them: one rule
// for lines (LF or CR LF, at most kMaxLine bytes, a leading UTF-8 byte-order
// mark skipped, binary DXF refused), for group codes (0..kMaxGroup, blanks
// around them allowed, 999 comments passed over) and for numbers (the whole
// value, in the "C" form whatever the locale).  Whoever else reads DXF lines
// (the header repair before an import) reads them through this, so that it
// takes exactly the files the reader takes.
#ifndef QUILLAN_DXF_GROUPS_H
#define QUILLAN_DXF_GROUPS_H

#include <cstdint>
#include <cstdio>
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
  bool next();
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
  double real() const;
  int32_t integer() const;
  // An integer that must lie in [lo, hi]; Failure (TG_DXF_LIMIT) otherwise.
  int32_t integer_in(int32_t lo, int32_t hi, const char* what) const;

  [[noreturn]] void fail(int32_t status, const std::string& message) const;

 private:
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

}  // namespace quillan::dxf

#endif
