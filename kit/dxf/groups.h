// Group pairs of a DXF file: the buffered writer and its number texts,
// always in the "C" form whatever the locale; the reader is dxf_groups.h.
#ifndef QUILLAN_KIT_DXF_GROUPS_H
#define QUILLAN_KIT_DXF_GROUPS_H

#include <array>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "quillan/dxf.h"
#include "quillan/dxf_groups.h"

namespace quillan::dxf {

// Shortest text that reads back as the same double, always with a ".".
// Non-finite values are written as 0.0.  Returns the length (at most 32).
size_t format_real(double value, char* out) noexcept;

// A fault of the reader or writer itself (who), neither bad input nor a
// want of memory: shown in the internal-error box, and TG_DXF_INTERNAL with
// the exception's text.
Result internal_error(const char* who, const std::exception& e);

// Writes group pairs into a buffer that goes to the stream in large blocks.
// Group codes are right-aligned in three columns; lines end in LF.  Past
// the first block, each full block goes to the stream on a thread of its
// own while the next is filled (the system's copying of a block then
// overlaps the formatting of the next); a block the stream refuses fails
// the next drain or the flush, with the stream's errno.
class GroupWriter {
 public:
  explicit GroupWriter(std::FILE* out);
  ~GroupWriter();
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;

  void text(int code, std::string_view value) {
    if (value.size() > kMaxLine) value = value.substr(0, kMaxLine);
    reserve(value.size() + 16);
    char* p = put_code(code);
    // A line end inside a value would split the pair: it becomes a blank.
    // The store's Latin-1 goes out as ANSI_1252, which has no C1 controls.
    for (char c : value) {
      const auto u = static_cast<unsigned char>(c);
      *p++ = (c == '\n' || c == '\r') ? ' ' : (u >= 0x80 && u < 0xA0) ? '?' : c;
    }
    end_line(p);
  }
  void integer(int code, int64_t value) {
    reserve(48);
    char* p = put_code(code);
    end_line(std::to_chars(p, p + 24, value).ptr);
  }
  void real(int code, double value) {
    reserve(56);
    char* p = put_code(code);
    end_line(p + format_real(value, p));
  }
  // Upper-case hexadecimal digits, as handles are written.
  void hex(int code, uint32_t value) {
    reserve(32);
    char* p = put_code(code);
    const int digits = value == 0 ? 1 : (static_cast<int>(std::bit_width(value)) + 3) / 4;
    for (int i = digits - 1; i >= 0; --i, value >>= 4) p[i] = "0123456789ABCDEF"[value & 15];
    end_line(p + digits);
  }
  // Writes what is buffered; Failure (TG_DXF_WRITE_ERROR) when the stream refuses.
  void flush();

 private:
  struct CodeLine {
    char text[8];
    uint8_t size;
  };
  static const std::array<CodeLine, kMaxGroup + 1> kCodeLines;

  // The code's line at the end of the buffer; where its value goes.
  char* put_code(int code) {
    char* p = buffer_.get() + used_;
    if (code >= 0 && code <= kMaxGroup) {
      const CodeLine& l = kCodeLines[static_cast<size_t>(code)];
      std::memcpy(p, l.text, sizeof l.text);  // reserve() leaves room for the whole
      return p + l.size;
    }
    p = std::to_chars(p, p + 8, code).ptr;
    *p++ = '\n';
    return p;
  }
  void end_line(char* p) {
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.get());
  }
  void reserve(size_t n) {
    if (kSize - used_ < n) drain();
  }
  void drain();
  // Waits until no block is in flight; throws Failure for one refused.
  void wait_written();
  void write_blocks();  // the writing thread

  static constexpr size_t kSize = 1 << 20;
  std::FILE* out_;
  std::unique_ptr<char[]> buffer_, spare_;
  size_t used_ = 0;
  // The block in flight and how its write went, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;
  size_t pending_size_ = 0;
  int error_ = 0;  // the errno of a block refused, -1 for one refused without
  bool failed_ = false;
  bool stop_ = false;
  bool alone_ = false;  // no writing thread could be started
  std::thread thread_;
};

}  // namespace quillan::dxf

#endif
