// DXF group pairs: the streaming reader, the buffered writer and their locale-free numbers.
#include "groups.h"

#include <memory>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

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
  if (scan::plain_decimal(text, out)) return true;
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

namespace {

// The text std::to_chars gives a double that is a decimal of few digits, m
// / 10^k with m and a * 10^k below 2^50 and k at most kShortDigits, with format_real's
// ".0" where it has no point; 0 for any other double.  The smallest k whose
// nearest m reads back (m / 10^k, one correctly rounded division of exact
// doubles, is the value) gives the shortest digits there are: with m below
// 2^50 the next decimal of k digits lies many steps of the double away, and
// no decimal of fewer digits reads back, or its k would have been found
// first.  Of the fixed and the scientific form of those digits std::to_chars
// takes the shorter, the fixed one when they are as long.
constexpr int kShortDigits = 10;

size_t short_decimal(double value, char* out) {
  const double a = std::fabs(value);
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  if (a == 0) {
    std::memcpy(p, "0.0", 3);
    return static_cast<size_t>(p - out) + 3;
  }
  if (!(a >= 1e-9 && a < 0x1p50)) return 0;
  // a * 10^k lies within a step of the double of an integer for every k at
  // least that of a decimal that reads back: tried at the largest k first,
  // that tells most doubles of many digits at once.
  auto near_integer = [](double t, double& nearest) {
    nearest = (t + 0x1p52) - 0x1p52;  // to the nearest integer, ties to even
    return std::fabs(t - nearest) <= t * 0x1p-51;
  };
  int top = kShortDigits;
  while (top >= 0 && a * scan::kExactTens[top] >= 0x1p50) --top;
  double nearest = 0;
  if (top < 0 || !near_integer(a * scan::kExactTens[top], nearest)) return 0;
  int k = 0;
  uint64_t m = 0;
  for (;; ++k) {
    if (k > top) return 0;
    const double t = a * scan::kExactTens[k];
    if (near_integer(t, nearest) && nearest / scan::kExactTens[k] == a) {
      m = static_cast<uint64_t>(nearest);
      break;
    }
  }
  char digits[24];
  const int length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
  int significant = length;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  const int exponent = length - 1 - k;  // of the first digit
  const int fixed = k == 0 ? length : length > k ? length + 1 : 2 + k;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const int scientific = significant + (significant > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  if (fixed <= scientific) {
    if (k == 0) {
      std::memcpy(p, digits, static_cast<size_t>(length));
      p += length;
      std::memcpy(p, ".0", 2);
      p += 2;
    } else if (length > k) {
      std::memcpy(p, digits, static_cast<size_t>(length - k));
      p += length - k;
      *p++ = '.';
      std::memcpy(p, digits + length - k, static_cast<size_t>(k));
      p += k;
    } else {
      *p++ = '0';
      *p++ = '.';
      std::memset(p, '0', static_cast<size_t>(k - length));
      p += k - length;
      std::memcpy(p, digits, static_cast<size_t>(length));
      p += length;
    }
  } else {
    *p++ = digits[0];
    *p++ = '.';
    if (significant > 1) {
      std::memcpy(p, digits + 1, static_cast<size_t>(significant - 1));
      p += significant - 1;
    } else {
      *p++ = '0';
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, magnitude).ptr;
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t format_real(double value, char* out) noexcept {
  if (!std::isfinite(value)) value = 0.0;
  if (const size_t n = short_decimal(value, out)) return n;
  // Straight into place: most texts of many digits carry their "." already.
  auto [p, ec] = std::to_chars(out, out + 30, value);
  if (ec != std::errc{}) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  const size_t n = static_cast<size_t>(p - out);
  if (std::memchr(out, '.', n)) return n;
  // "1" becomes "1.0" and "1e+20" becomes "1.0e+20".
  const char* e = static_cast<const char*>(std::memchr(out, 'e', n));
  const size_t mantissa = e ? static_cast<size_t>(e - out) : n;
  std::memmove(out + mantissa + 2, out + mantissa, n - mantissa);
  std::memcpy(out + mantissa, ".0", 2);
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

bool GroupReader::next_careful() {
  if (pushed_) {
    pushed_ = false;
    return true;
  }
  for (;;) {
    std::string_view code_line;
    if (first_) {
      first_ = false;
      // Enough bytes to tell a binary file or a byte-order mark, however
      // few the source gives at a time.
      while (end_ - begin_ < sizeof kBinarySentinel - 1 && fill()) {
      }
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

double GroupReader::real_careful() const {
  double v = 0;
  if (!parse_real(value_, v))
    fail(TG_DXF_SYNTAX, "group " + std::to_string(code_) + " needs a real number, not \"" +
                            std::string(value_.substr(0, 40)) + "\"");
  return v;
}

int32_t GroupReader::integer_careful() const {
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

GroupWriter::~GroupWriter() {
  if (!thread_.joinable()) return;
  const int error = errno;  // a failed write's, which the caller reports
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  errno = error;
}

void GroupWriter::write_blocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
    if (pending_ == nullptr) return;
    const char* block = pending_;
    const size_t size = pending_size_;
    lock.unlock();
    errno = 0;
    const bool written = std::fwrite(block, 1, size, out_) == size;
    const int error = errno;
    lock.lock();
    if (!written && !failed_) {
      failed_ = true;
      error_ = error != 0 ? error : -1;
    }
    pending_ = nullptr;
    changed_.notify_all();
  }
}

void GroupWriter::wait_written() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  if (failed_) {
    // The caller tells the user why from errno, as after a write of its own.
    if (error_ > 0) errno = error_;
    throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
  }
}

void GroupWriter::drain() {
  if (used_ == 0) return;
  if (!thread_.joinable() && !alone_) {
    spare_.reset(new char[kSize]);
    try {
      thread_ = std::thread([this] { write_blocks(); });
    } catch (const std::system_error&) {
      alone_ = true;  // no thread to be had: every block written here
    }
  }
  if (alone_) {
    if (std::fwrite(buffer_.get(), 1, used_, out_) != used_)
      throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
    used_ = 0;
    return;
  }
  wait_written();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = buffer_.get();
    pending_size_ = used_;
  }
  changed_.notify_all();
  std::swap(buffer_, spare_);
  used_ = 0;
}

void GroupWriter::flush() {
  wait_written();
  if (used_ > 0 && std::fwrite(buffer_.get(), 1, used_, out_) != used_)
    throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
  used_ = 0;
  if (std::fflush(out_) != 0) throw Failure(TG_DXF_WRITE_ERROR, 0, "the file cannot be written");
}

// Each group code's line, right-aligned in three columns: "  0\n", "1001\n".
const std::array<GroupWriter::CodeLine, kMaxGroup + 1> GroupWriter::kCodeLines = [] {
  std::array<CodeLine, kMaxGroup + 1> lines{};
  for (int code = 0; code <= kMaxGroup; ++code) {
    CodeLine& l = lines[static_cast<size_t>(code)];
    char* p = l.text;
    if (code < 100) *p++ = ' ';
    if (code < 10) *p++ = ' ';
    p = std::to_chars(p, l.text + sizeof l.text, code).ptr;
    *p++ = '\n';
    l.size = static_cast<uint8_t>(p - l.text);
  }
  return lines;
}();

}  // namespace quillan::dxf
