// DXF group pairs: the streaming reader, the buffered writer and their locale-free numbers.
#include "groups.h"

#include <memory>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillan::dxf {

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr char kBinarySentinel[] = "AutoCAD Binary DXF";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool parse_real(std::string_view text, double& out) noexcept {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out, std::chars_format::general);
  return ec == std::errc{} && p == end && std::isfinite(out);
}

bool parse_int(std::string_view text, int64_t& out) noexcept {
  text = trim(text);
  // Group codes and most values: a few plain digits.
  if (!text.empty() && text.size() <= 9) {
    int64_t v = 0;
    bool digits = true;
    for (char c : text) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      v = v * 10 + (c - '0');
    }
    if (digits) {
      out = v;
      return true;
    }
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc{} && p == end;
}

size_t format_real(double value, char* out) noexcept {
  if (!std::isfinite(value)) value = 0.0;
  char digits[32];
  auto [p, ec] = std::to_chars(digits, digits + sizeof digits, value);
  if (ec != std::errc{}) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  const size_t n = static_cast<size_t>(p - digits);
  const char* dot = static_cast<const char*>(std::memchr(digits, '.', n));
  if (dot) {
    std::memcpy(out, digits, n);
    return n;
  }
  // "1" becomes "1.0" and "1e+20" becomes "1.0e+20".
  const char* e = static_cast<const char*>(std::memchr(digits, 'e', n));
  const size_t mantissa = e ? static_cast<size_t>(e - digits) : n;
  std::memcpy(out, digits, mantissa);
  std::memcpy(out + mantissa, ".0", 2);
  std::memcpy(out + mantissa + 2, digits + mantissa, n - mantissa);
  return n + 2;
}

Result internal_error(const char* who, const std::exception& e) {
  tg_internal_error(who, e.what());
  Result r;
  r.status = TG_DXF_INTERNAL;
  r.message = std::string("an internal error of ") + who + ": " + e.what();
  return r;
}

// ---- Reading ----------------------------------------------------------------

namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* in) : in_(in) {}
  size_t read(char* to, size_t n) override {
    const size_t got = in_ ? std::fread(to, 1, n, in_) : 0;
    if (got == 0 && in_ && std::ferror(in_)) throw Failure(TG_DXF_READ_ERROR, 0, "the file cannot be read");
    return got;
  }

 private:
  std::FILE* in_;
};

}  // namespace

GroupReader::GroupReader(std::FILE* in)
    : own_(std::make_unique<FileSource>(in)), in_(*own_), buffer_(new char[kBufferSize]) {}

GroupReader::GroupReader(ByteSource& in) : in_(in), buffer_(new char[kBufferSize]) {}

GroupReader::~GroupReader() = default;

bool GroupReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    consumed_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  size_t got = 0;
  try {
    got = in_.read(buffer_.get() + end_, kBufferSize - end_);
  } catch (const Failure& f) {
    value_line_ = line_ + 1;
    fail(f.status(), f.what());
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool GroupReader::read_line(std::string_view& out) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const size_t available = end_ - begin_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', available));
    if (nl) {
      size_t n = static_cast<size_t>(nl - start);
      if (n > kMaxLine) break;
      begin_ += n + 1;
      if (n > 0 && start[n - 1] == '\r') {
        --n;
        if (line_ == 0) crlf_ = true;
      }
      out = std::string_view(start, n);
      ++line_;
      return true;
    }
    if (available > kMaxLine) break;
    if (!fill()) {
      if (end_ == begin_) return false;
      // The last line of a file without a final line end.
      size_t n = end_ - begin_;
      start = buffer_.get() + begin_;
      begin_ = end_;
      if (start[n - 1] == '\r') --n;
      out = std::string_view(start, n);
      ++line_;
      return true;
    }
  }
  value_line_ = line_ + 1;
  fail(TG_DXF_LIMIT, "a line longer than " + std::to_string(kMaxLine) + " bytes");
}

bool GroupReader::next() {
  if (pushed_) {
    pushed_ = false;
    return true;
  }
  for (;;) {
    std::string_view code_line;
    if (first_) {
      first_ = false;
      if (end_ == begin_) fill();
      const size_t n = end_ - begin_;
      const char* p = buffer_.get() + begin_;
      if (n >= sizeof kBinarySentinel - 1 &&
          std::memcmp(p, kBinarySentinel, sizeof kBinarySentinel - 1) == 0) {
        value_line_ = 1;
        fail(TG_DXF_UNSUPPORTED, "a binary DXF file; only text DXF is read");
      }
      if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) begin_ += 3;
    }
    const uint64_t at = offset();
    if (!read_line(code_line)) return false;
    const uint64_t code_at = line_;
    int64_t code = 0;
    if (!parse_int(code_line, code) || code < 0 || code > kMaxGroup) {
      value_line_ = code_at;
      fail(TG_DXF_SYNTAX, "\"" + std::string(code_line.substr(0, 40)) + "\" is no group code");
    }
    if (!read_line(value_)) {
      value_line_ = code_at;
      fail(TG_DXF_TRUNCATED, "the file ends after a group code");
    }
    value_line_ = line_;
    pair_offset_ = at;
    code_ = static_cast<int>(code);
    if (code_ != 999) return true;
  }
}

void GroupReader::fail(int32_t status, const std::string& message) const {
  throw Failure(status, value_line_, message);
}

double GroupReader::real() const {
  double v = 0;
  if (!parse_real(value_, v))
    fail(TG_DXF_SYNTAX, "group " + std::to_string(code_) + " needs a real number, not \"" +
                            std::string(value_.substr(0, 40)) + "\"");
  return v;
}

int32_t GroupReader::integer() const {
  int64_t v = 0;
  if (!parse_int(value_, v))
    fail(TG_DXF_SYNTAX, "group " + std::to_string(code_) + " needs an integer, not \"" +
                            std::string(value_.substr(0, 40)) + "\"");
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    fail(TG_DXF_LIMIT, "group " + std::to_string(code_) + ": " + std::to_string(v) +
                           " is beyond a 32-bit integer");
  return static_cast<int32_t>(v);
}

int32_t GroupReader::integer_in(int32_t lo, int32_t hi, const char* what) const {
  const int32_t v = integer();
  if (v < lo || v > hi)
    fail(TG_DXF_LIMIT, std::string(what) + " " + std::to_string(v) + " outside " +
                           std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

// ---- Writing ----------------------------------------------------------------

GroupWriter::GroupWriter(std::FILE* out) : out_(out), buffer_(new char[kSize]) {}

void GroupWriter::drain() {
  if (used_ > 0 && std::fwrite(buffer_.get(), 1, used_, out_) != used_)
    throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
  used_ = 0;
}

void GroupWriter::flush() {
  drain();
  if (std::fflush(out_) != 0) throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
}

void GroupWriter::put_code(int code) {
  char* p = buffer_.get() + used_;
  if (code < 100) {
    *p++ = ' ';
    if (code < 10) *p++ = ' ';
  }
  auto [end, ec] = std::to_chars(p, p + 8, code);
  (void)ec;
  *end++ = '\n';
  used_ = static_cast<size_t>(end - buffer_.get());
}

void GroupWriter::text(int code, std::string_view value) {
  if (value.size() > kMaxLine) value = value.substr(0, kMaxLine);
  reserve(value.size() + 16);
  put_code(code);
  char* p = buffer_.get() + used_;
  // A line end inside a value would split the pair: it becomes a blank.
  // The store's Latin-1 goes out as ANSI_1252, which has no C1 controls.
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    *p++ = (c == '\n' || c == '\r') ? ' ' : (u >= 0x80 && u < 0xA0) ? '?' : c;
  }
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buffer_.get());
}

void GroupWriter::integer(int code, int64_t value) {
  reserve(48);
  put_code(code);
  char* p = buffer_.get() + used_;
  auto [end, ec] = std::to_chars(p, p + 24, value);
  (void)ec;
  *end++ = '\n';
  used_ = static_cast<size_t>(end - buffer_.get());
}

void GroupWriter::real(int code, double value) {
  reserve(56);
  put_code(code);
  char* p = buffer_.get() + used_;
  p += format_real(value, p);
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buffer_.get());
}

void GroupWriter::hex(int code, uint32_t value) {
  reserve(32);
  put_code(code);
  char* p = buffer_.get() + used_;
  auto [end, ec] = std::to_chars(p, p + 9, value, 16);
  (void)ec;
  for (char* c = p; c < end; ++c)
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  *end++ = '\n';
  used_ = static_cast<size_t>(end - buffer_.get());
}

}  // namespace quillan::dxf
