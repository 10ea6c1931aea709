// DXF header repair: the header scan, the entities' extents and the all-or-nothing rewrite.
#include "dxf_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string_view>
#include <vector>

#include "quillan/dxf_groups.h"

namespace quillan::shell {

namespace {

namespace fs = std::filesystem;
namespace dxf = quillan::dxf;

// Gives a DXF file a new header when its drawing extents are absent or all zero. A scan reads
// group pairs until it meets usable extents or the first section to keep, whose offset it notes. A
// second pass from the start collects the coordinate range of the entities. The new header and the
// bytes from the noted offset on then go to a temporary file, which is renamed over the source.
// Offsets count from where the stream stands when a reader is made, so it must stand at byte 0 for
// them to be file offsets.
constexpr std::size_t kChunk = 64 * 1024;
// The extents pass reports progress once at least this many bytes have been read since its last
// report.
constexpr std::uint64_t kStepBytes = 64 * 1024;

// The stream's bytes for the kit's group reader, from where the stream stands.
class StreamSource : public dxf::ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  std::size_t read(char* to, std::size_t n) override {
    // The read that meets the end leaves the stream in a failed state, so the call after it lands
    // here and returns 0 for the end.
    if (!in_) return 0;
    in_.read(to, static_cast<std::streamsize>(n));
    // A short read at the end sets the eof and fail bits but not the bad bit, so it does not throw
    // and its bytes still count.
    if (in_.bad()) throw dxf::Failure(TG_DXF_READ_ERROR, 0, "the file cannot be read");
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

// Group pairs as the DXF reader reads them, with offsets counted from the
// stream's position at the start.
class PairReader {
 public:
  explicit PairReader(std::istream& in)
      : base_(static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0))), source_(in), groups_(source_) {}

  // The next pair; false at the end. Throws dxf::Failure where the reader would.
  bool next() { return groups_.next(); }
  void pushBack() { groups_.push_back(); }
  bool is(int code, std::string_view value) const { return groups_.code() == code && groups_.value() == value; }
  int code() const { return groups_.code(); }
  std::string_view value() const { return groups_.value(); }
  // The value as the reader takes a real, or Failure.
  double real() const { return groups_.real(); }
  // Where the current pair starts, and the next byte to read.
  std::uint64_t start() const { return base_ + groups_.pair_offset(); }
  std::uint64_t position() const { return base_ + groups_.offset(); }
  bool firstLineCrLf() const { return groups_.crlf(); }

 private:
  // Members are initialised in this order: the stream's position is taken before the group reader
  // can consume anything, and the source exists before the reader built on it.
  std::uint64_t base_;
  StreamSource source_;
  dxf::GroupReader groups_;
};

// One header extent: its x, y, z (a missing axis reads as 0).
struct HeaderExtent {
  std::array<double, 3> value{};
  bool seen = false;
  bool allZero() const { return value[0] == 0 && value[1] == 0 && value[2] == 0; }
};

// Collects the coordinates after a variable's name, up to the next variable (code 9) or record
// (code 0).
void readHeaderExtent(PairReader& r, HeaderExtent& e) {
  e.seen = true;
  while (r.next()) {
    if (r.code() == 9 || r.code() == 0) {
      // The caller must see this pair again: it may be $EXTMAX following $EXTMIN, or the ENDSEC.
      r.pushBack();
      return;
    }
    if (r.code() == 10 || r.code() == 20 || r.code() == 30) {
      // Codes 10, 20 and 30 become indexes 0, 1 and 2, for example 20 / 10 - 1 = 1 for y.
      e.value[static_cast<std::size_t>(r.code() / 10 - 1)] = r.real();
    }
  }
}

// Returns as soon as both extents are seen, in either order, without reading on to ENDSEC; the
// caller's loop then passes over the rest of the header.
void scanHeaderSection(PairReader& r, DxfHeaderScan& scan) {
  HeaderExtent min, max;
  while (r.next()) {
    if (r.is(0, "ENDSEC")) {
      scan.headerEnded = true;
      return;
    }
    // A header cut short by the next section ends there.
    if (r.is(0, "SECTION") || r.is(0, "EOF")) {
      r.pushBack();
      scan.headerEnded = true;
      return;
    }
    if (r.is(9, "$EXTMIN")) readHeaderExtent(r, min);
    else if (r.is(9, "$EXTMAX")) readHeaderExtent(r, max);
    if (min.seen && max.seen) {
      // Both must be zero to count as unusable: a minimum of 0, 0, 0 with a maximum of 10, 5, 0 is
      // a valid drawing.
      if (min.allZero() && max.allZero()) scan.extentsZero = true;
      else scan.extentsPresent = true;
      return;
    }
  }
}

bool keptSection(std::string_view name) { return name == "TABLES" || name == "BLOCKS" || name == "ENTITIES"; }

// Reads pairs up to the opening of the named section; false when there is none.
bool findSection(PairReader& r, std::string_view name) {
  while (r.next()) {
    if (!r.is(0, "SECTION")) continue;
    if (!r.next()) return false;
    if (r.is(2, name)) return true;
    // The pair may itself be another "0 SECTION", so the loop has to look at it again.
    r.pushBack();
  }
  return false;
}

// std::to_chars writes the shortest text that reads back as the same value, whatever the locale. A
// whole number gets a decimal part: 12 becomes "12.0", while 0.5 and 1e+20 stay as they are.
std::string numberText(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string s = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// What the import will say of the same file, for the same reason.
std::string unreadable(const std::string& path, const std::string& why, std::uint64_t line) {
  std::string text = "The DXF file " + path + " cannot be read: " + why;
  if (line != 0) text += " (line " + std::to_string(line) + ")";
  return text + ".";
}

void fail(DxfRepairOutcome& outcome, std::string why) {
  outcome.result = DxfRepairResult::Failed;
  outcome.error = std::move(why);
}

}  // namespace

DxfHeaderScan ScanDxfHeader(std::istream& in) {
  DxfHeaderScan scan;
  // An empty stream keeps the default state, Empty.
  if (in.peek() == std::char_traits<char>::eof()) return scan;
  PairReader r(in);
  bool kept = false;
  try {
    while (!kept && r.next()) {
      if (!r.is(0, "SECTION")) continue;
      // Taken before the name pair is read, because the copy has to begin with the "0" line that
      // opens the section.
      const std::uint64_t start = r.start();
      if (!r.next()) break;
      if (r.code() != 2) {
        r.pushBack();
        continue;
      }
      const std::string_view name = r.value();
      if (name == "HEADER" && !scan.headerFound) {
        scan.headerFound = true;
        scanHeaderSection(r, scan);
        // Usable extents settle the matter, so no section to keep is looked for and copyFrom stays
        // 0.
        if (scan.extentsPresent) break;
      } else if (keptSection(name)) {
        scan.copyFrom = start;
        // The scan ends here, so a HEADER that comes after this section is not found and the file
        // counts as needing repair.
        kept = true;
      }
    }
  } catch (const dxf::Failure& f) {
    scan.state = DxfHeaderState::Unreadable;
    scan.error = f.what();
    scan.errorLine = f.line();
    return scan;
  }
  scan.lineEnd = r.firstLineCrLf() ? "\r\n" : "\n";
  if (scan.headerFound && scan.extentsPresent) scan.state = DxfHeaderState::Intact;
  else scan.state = kept ? DxfHeaderState::NeedsRepair : DxfHeaderState::NoSections;
  return scan;
}

// Without an ENTITIES section the extents stay 0. When a failure is thrown, End has not been
// called; that is left to the caller.
DxfExtents ComputeDxfExtents(std::istream& in, DxfRepairProgress* progress, std::uint64_t total) {
  DxfExtents e;
  if (progress) progress->Begin("Building Header Information...", total);
  PairReader r(in);
  std::uint64_t stepped = 0;
  if (findSection(r, "ENTITIES")) {
    while (r.next()) {
      if (r.is(0, "ENDSEC") || r.is(0, "EOF")) break;
      const int code = r.code();
      if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23) || (code >= 30 && code <= 33)) {
        const double v = r.real();
        // Integer division drops the last digit: 10 to 13 give axis 0, 20 to 23 axis 1 and 30 to
        // 33 axis 2.
        const std::size_t axis = static_cast<std::size_t>(code / 10 - 1);
        // The first value sets both ends; starting from 0 would stretch a drawing that spans 5 to
        // 9 down to 0.
        if (!e.counted[axis]) {
          e.min[axis] = e.max[axis] = v;
          e.counted[axis] = true;
        } else {
          e.min[axis] = std::min(e.min[axis], v);
          e.max[axis] = std::max(e.max[axis], v);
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
      // Axes 0, 1 and 2 are written under codes 10, 20 and 30, the ones readHeaderExtent looks
      // for.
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
  if (scan.state == DxfHeaderState::Unreadable) {
    outcome.result = DxfRepairResult::Unreadable;
    outcome.error = unreadable(path, scan.error, scan.errorLine);
    return outcome;
  }

  // The scan may have run to the end of the stream, and seekg does nothing while the fail bit is
  // set, so the state is cleared first.
  in.clear();
  in.seekg(0);
  DxfExtents extents;
  try {
    extents = ComputeDxfExtents(in, progress, size);
  } catch (const dxf::Failure& f) {
    // The exception skipped the End of the extents pass, so the progress is closed here.
    if (progress) progress->End();
    outcome.result = DxfRepairResult::Unreadable;
    outcome.error = unreadable(path, f.what(), f.line());
    return outcome;
  }

  const fs::path source(path);
  fs::path temp = source.parent_path() / kDxfRepairFileName;
  // A source that is itself called tmp_hdr.dxf gets "tmp_hdr.dxf~" as its temporary file;
  // otherwise opening that file would truncate the source before it is copied.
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
  // Counts offsets in the source, not bytes written, so that the steps match the total given to
  // Begin.
  std::uint64_t position = scan.copyFrom;
  while (in && out) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize n = in.gcount();
    // The last, partly filled block also sets the fail bit; its bytes are written before the loop
    // condition ends the copy.
    if (n <= 0) break;
    out.write(buffer.data(), n);
    position += static_cast<std::uint64_t>(n);
    if (progress) progress->Step(position);
  }
  if (progress) progress->End();
  // The loop also stops on a read or write error, so only reaching the end of the source shows
  // that everything was read.
  const bool readAll = in.eof() && !in.bad();
  // Closing flushes what is still buffered; a failure there shows in the check of out below.
  out.close();
  bool synced = false;
  // The data must reach the disk before the rename, or a crash could leave the source's name on
  // incomplete contents.
  if (int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
    synced = ::fsync(fd) == 0;
    ::close(fd);
  }
  if (!readAll || !out || !synced) {
    fs::remove(temp, ec);
    fail(outcome, "The new file " + temp.string() + " could not be written completely.");
    return outcome;
  }
  // The new file takes over the source's permissions. The rename sets ec anew, so only its own
  // failure stops the repair.
  fs::permissions(temp, fs::status(source, ec).permissions(), ec);
  fs::rename(temp, source, ec);
  if (ec) {
    // A separate error code keeps the rename's reason in ec for the message.
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail(outcome, "The file " + path + " could not be replaced: " + ec.message() + ".");
    return outcome;
  }
  outcome.result = DxfRepairResult::Repaired;
  return outcome;
}

}  // namespace quillan::shell
