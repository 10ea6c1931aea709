// The optional trace file of the solid copy and the face records, bounded in size.
#include "trace.hpp"

#include <cstdarg>
#include <new>
#include <string>

#include "quillan/primitives.h"

namespace {

constexpr int64_t kDefaultMax = int64_t{1} << 20;

struct Setting {
  std::string path;  // empty: off
  int64_t max_bytes = kDefaultMax;
};

Setting& setting() {
  static Setting s;
  return s;
}

}  // namespace

namespace quillan::sold {

Trace::Trace(Mode mode) {
  const Setting& s = setting();
  if (s.path.empty()) return;
  file_ = std::fopen(s.path.c_str(), mode == Mode::fresh ? "w" : "a");
  if (!file_) return;
  std::fseek(file_, 0, SEEK_END);
  size_ = std::ftell(file_);
  max_ = s.max_bytes;
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

void Trace::line(const char* format, ...) {
  if (!file_) return;
  char text[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0 || n >= static_cast<int>(sizeof text)) return;
  if (size_ + n > max_) {  // full: the rest of this use writes nothing
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  std::fwrite(text, 1, static_cast<size_t>(n), file_);
  size_ += n;
}

}  // namespace quillan::sold

extern "C" int32_t tg_set_solid_trace(const char* path, int64_t max_bytes) noexcept {
  try {
    Setting& s = setting();
    s.path = path ? path : "";
    s.max_bytes = max_bytes > 0 ? max_bytes : kDefaultMax;
    return 0;
  } catch (const std::bad_alloc&) {
    setting().path.clear();
    return 1;
  }
}
