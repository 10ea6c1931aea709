// Group pairs of a DXF file: the buffered writer and its number texts,
// always in the "C" form whatever the locale; the reader is dxf_groups.h.
#ifndef QUILLAN_KIT_DXF_GROUPS_H
#define QUILLAN_KIT_DXF_GROUPS_H

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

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
// Group codes are right-aligned in three columns; lines end in LF.
class GroupWriter {
 public:
  explicit GroupWriter(std::FILE* out);
  ~GroupWriter() = default;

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

  static constexpr size_t kSize = 1 << 20;
  std::FILE* out_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace quillan::dxf

#endif
