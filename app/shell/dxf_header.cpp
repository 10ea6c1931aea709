// DXF header repair: the header scan, the entities' extents and the all-or-nothing rewrite.
#include "dxf_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

namespace quillan::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;
// DXF lines are short; a longer one is kept only this far (the rest is
// skipped, not stored), so a file without line ends cannot fill memory.
constexpr std::size_t kMaxKeptLine = 4096;
constexpr std::uint64_t kStepBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The number a text starts with; with whole set, the whole (trimmed) text
// must be the number. Only finite numbers count.
std::optional<double> numberOf(std::string_view text, bool whole) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  if (whole && end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Lines of a stream with the offset each starts at.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in), buffer_(kChunk) { base_ = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0)); }

  bool next(std::string& line, std::uint64_t& start) {
    if (at_ == have_ && !fill()) return false;
    start = base_ + at_;
    line.clear();
    for (;;) {
      const char* from = buffer_.data() + at_;
      const char* to = buffer_.data() + have_;
      const char* newline = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
      const char* stop = newline ? newline : to;
      const std::size_t room = kMaxKeptLine > line.size() ? kMaxKeptLine - line.size() : 0;
      line.append(from, std::min(room, static_cast<std::size_t>(stop - from)));
      if (newline) {
        at_ = static_cast<std::size_t>(newline - buffer_.data()) + 1;
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.pop_back();
        if (lines_++ == 0) firstLineCrLf_ = crlf;
        return true;
      }
      at_ = have_;
      if (!fill()) {
        ++lines_;
        return true;
      }
    }
  }
  // The offset of the next byte to read.
  std::uint64_t position() const { return base_ + at_; }
  bool firstLineCrLf() const { return firstLineCrLf_; }

 private:
  bool fill() {
    base_ += have_;
    at_ = have_ = 0;
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    have_ = static_cast<std::size_t>(in_.gcount());
    return have_ > 0;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, have_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t lines_ = 0;
  bool firstLineCrLf_ = false;
};

struct Pair {
  std::optional<int> code;  // none when the code line is not a whole number
  std::string value;
  std::uint64_t start = 0;  // offset of the code line
  bool is(int c, std::string_view v) const { return code == c && trim(value) == v; }
};

// Group-code/value pairs, with one pair of look-ahead.
class PairReader {
 public:
  explicit PairReader(std::istream& in) : lines_(in) {}

  bool next(Pair& p) {
    if (pending_) {
      p = std::move(*pending_);
      pending_.reset();
      return true;
    }
    std::string code;
    std::uint64_t valueStart = 0;
    if (!lines_.next(code, p.start) || !lines_.next(p.value, valueStart)) return false;
    const std::string_view c = trim(code);
    int v = 0;
    auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
    p.code = (ec == std::errc() && end == c.data() + c.size() && !c.empty()) ? std::optional<int>(v) : std::nullopt;
    return true;
  }
  void pushBack(Pair p) { pending_ = std::move(p); }
  std::uint64_t position() const { return lines_.position(); }
  bool firstLineCrLf() const { return lines_.firstLineCrLf(); }

 private:
  LineReader lines_;
  std::optional<Pair> pending_;
};

// One header extent: its x, y, z (a missing axis reads as 0).
struct HeaderExtent {
  std::array<double, 3> value{};
  bool seen = false;
  bool allZero() const { return value[0] == 0 && value[1] == 0 && value[2] == 0; }
};

void readHeaderExtent(PairReader& r, HeaderExtent& e) {
  e.seen = true;
  Pair p;
  while (r.next(p)) {
    if (p.code == 9 || p.code == 0) {
      r.pushBack(std::move(p));
      return;
    }
    if (p.code == 10 || p.code == 20 || p.code == 30) {
      e.value[static_cast<std::size_t>(*p.code / 10 - 1)] = numberOf(p.value, false).value_or(0);
    }
  }
}

void scanHeaderSection(PairReader& r, DxfHeaderScan& scan) {
  HeaderExtent min, max;
  Pair p;
  while (r.next(p)) {
    if (p.is(0, "ENDSEC")) {
      scan.headerEnded = true;
      return;
    }
    // A header cut short by the next section ends there.
    if (p.code == 0 && (trim(p.value) == "SECTION" || trim(p.value) == "EOF")) {
      r.pushBack(std::move(p));
      scan.headerEnded = true;
      return;
    }
    if (p.is(9, "$EXTMIN")) readHeaderExtent(r, min);
    else if (p.is(9, "$EXTMAX")) readHeaderExtent(r, max);
    if (min.seen && max.seen) {
      if (min.allZero() && max.allZero()) scan.extentsZero = true;
      else scan.extentsPresent = true;
      return;
    }
  }
}

bool keptSection(std::string_view name) { return name == "TABLES" || name == "BLOCKS" || name == "ENTITIES"; }

// Reads pairs up to the opening of the named section; false when there is none.
bool findSection(PairReader& r, std::string_view name) {
  Pair p, q;
  while (r.next(p)) {
    if (!p.is(0, "SECTION")) continue;
    if (!r.next(q)) return false;
    if (q.is(2, name)) return true;
    r.pushBack(std::move(q));
  }
  return false;
}

std::string numberText(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string s = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void fail(DxfRepairOutcome& outcome, std::string why) {
  outcome.result = DxfRepairResult::Failed;
  outcome.error = std::move(why);
}

}  // namespace

DxfHeaderScan ScanDxfHeader(std::istream& in) {
  DxfHeaderScan scan;
  if (in.peek() == std::char_traits<char>::eof()) return scan;
  PairReader r(in);
  bool kept = false;
  Pair p, q;
  while (!kept && r.next(p)) {
    if (!p.is(0, "SECTION")) continue;
    if (!r.next(q)) break;
    if (q.code != 2) {
      r.pushBack(std::move(q));
      continue;
    }
    const std::string_view name = trim(q.value);
    if (name == "HEADER" && !scan.headerFound) {
      scan.headerFound = true;
      scanHeaderSection(r, scan);
      if (scan.extentsPresent) break;
    } else if (keptSection(name)) {
      scan.copyFrom = p.start;
      kept = true;
    }
  }
  scan.lineEnd = r.firstLineCrLf() ? "\r\n" : "\n";
  if (scan.headerFound && scan.extentsPresent) scan.state = DxfHeaderState::Intact;
  else scan.state = kept ? DxfHeaderState::NeedsRepair : DxfHeaderState::NoSections;
  return scan;
}

DxfExtents ComputeDxfExtents(std::istream& in, DxfRepairProgress* progress, std::uint64_t total) {
  DxfExtents e;
  if (progress) progress->Begin("Building Header Information...", total);
  PairReader r(in);
  std::uint64_t stepped = 0;
  if (findSection(r, "ENTITIES")) {
    Pair p;
    while (r.next(p)) {
      if (p.is(0, "ENDSEC") || p.is(0, "EOF")) break;
      if (p.code && ((*p.code >= 10 && *p.code <= 13) || (*p.code >= 20 && *p.code <= 23) || (*p.code >= 30 && *p.code <= 33))) {
        if (std::optional<double> v = numberOf(p.value, true)) {
          const std::size_t axis = static_cast<std::size_t>(*p.code / 10 - 1);
          if (!e.counted[axis]) {
            e.min[axis] = e.max[axis] = *v;
            e.counted[axis] = true;
          } else {
            e.min[axis] = std::min(e.min[axis], *v);
            e.max[axis] = std::max(e.max[axis], *v);
          }
        }
      }
      if (progress && r.position() - stepped >= kStepBytes) progress->Step(stepped = r.position());
    }
  }
  // The rest of the file needs no reading: the pass is complete.
  if (progress) {
    progress->Step(std::max(total, r.position()));
    progress->End();
  }
  return e;
}

std::string DxfHeaderText(const DxfExtents& extents, const std::string& lineEnd) {
  std::string out;
  auto line = [&](const std::string& s) { out += s + lineEnd; };
  for (const char* s : {"0", "SECTION", "2", "HEADER"}) line(s);
  for (int which = 0; which < 2; ++which) {
    line("9");
    line(which == 0 ? "$EXTMIN" : "$EXTMAX");
    const std::array<double, 3>& v = which == 0 ? extents.min : extents.max;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      line(std::to_string(10 * (axis + 1)));
      line(numberText(v[axis]));
    }
  }
  line("0");
  line("ENDSEC");
  return out;
}

DxfRepairOutcome RepairDxfFile(const std::string& path, DxfRepairProgress* progress) {
  DxfRepairOutcome outcome;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    fail(outcome, "The file " + path + " cannot be read.");
    return outcome;
  }
  if (size == 0) {
    outcome.result = DxfRepairResult::Empty;
    return outcome;
  }
  const DxfHeaderScan scan = ScanDxfHeader(in);
  if (scan.state == DxfHeaderState::Intact || scan.state == DxfHeaderState::Empty) {
    outcome.result = scan.state == DxfHeaderState::Intact ? DxfRepairResult::Intact : DxfRepairResult::Empty;
    return outcome;
  }
  if (scan.state == DxfHeaderState::NoSections) {
    outcome.result = DxfRepairResult::NoSections;
    return outcome;
  }

  in.clear();
  in.seekg(0);
  const DxfExtents extents = ComputeDxfExtents(in, progress, size);

  const fs::path source(path);
  fs::path temp = source.parent_path() / kDxfRepairFileName;
  if (temp.filename() == source.filename()) temp += "~";
  in.clear();
  in.seekg(static_cast<std::streamoff>(scan.copyFrom));
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out || !in) {
    fail(outcome, "The new file " + temp.string() + " cannot be written.");
    fs::remove(temp, ec);
    return outcome;
  }
  if (progress) progress->Begin("Writing New Header Information...", size);
  out << DxfHeaderText(extents, scan.lineEnd);
  std::vector<char> buffer(kChunk);
  std::uint64_t position = scan.copyFrom;
  while (in && out) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    out.write(buffer.data(), n);
    position += static_cast<std::uint64_t>(n);
    if (progress) progress->Step(position);
  }
  if (progress) progress->End();
  const bool readAll = in.eof() && !in.bad();
  out.close();
  bool synced = false;
  if (int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
    synced = ::fsync(fd) == 0;
    ::close(fd);
  }
  if (!readAll || !out || !synced) {
    fs::remove(temp, ec);
    fail(outcome, "The new file " + temp.string() + " could not be written completely.");
    return outcome;
  }
  fs::permissions(temp, fs::status(source, ec).permissions(), ec);
  fs::rename(temp, source, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail(outcome, "The file " + path + " could not be replaced: " + ec.message() + ".");
    return outcome;
  }
  outcome.result = DxfRepairResult::Repaired;
  return outcome;
}

}  // namespace quillan::shell
