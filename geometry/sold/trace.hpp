// The optional diagnostic trace of the solid copy and the face-record
// construction: off unless a path was set, and never larger than its bound.
#ifndef QUILLAN_GEOMETRY_SOLD_TRACE_HPP
#define QUILLAN_GEOMETRY_SOLD_TRACE_HPP

#include <cstdint>
#include <cstdio>

namespace quillan::sold {

// One use of the trace file; writes nothing when tracing is off or the
// file cannot be opened, and stops at the size bound.
class Trace {
 public:
  enum class Mode { fresh, append };
  explicit Trace(Mode mode);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool on() const { return file_ != nullptr; }
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  int64_t max_ = 0;
};

}  // namespace quillan::sold

#endif
