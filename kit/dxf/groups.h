// Group pairs of a DXF file: the buffered writer and its number texts,
// always in the "C" form whatever the locale; the reader is dxf_groups.h.
#ifndef QUILLAN_KIT_DXF_GROUPS_H
#define QUILLAN_KIT_DXF_GROUPS_H

#include <cstdint>
#include <cstdio>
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
