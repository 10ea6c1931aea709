// A viewer's regeneration into its two work files: the screen lines and the cell index.
#include "work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

#include "cell_index.h"
#include "outlines.h"
#include "projection.h"
#include "quillan/platform/files.h"
#include "quillan/scene_db.h"
#include "view_math.h"

namespace quillan::viewport {

namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor; false when the close reports an error (a write
  // that did not reach the file).
  bool reset() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes a work file over what it held: the body streams from its offset
// through a buffer, and the head in front of it, known only at the end,
// goes last in one write; the file is then cut to its new length. Nothing
// is cut first, so a file written again keeps its pages and blocks instead
// of giving them back and taking them again. Any failed write sticks.
class WorkFile {
 public:
  WorkFile(int fd, std::uint64_t body_from) : fd_(fd), buffer_(kBuffer), buffer_start_(body_from), end_(body_from) {
    struct stat st{};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) old_size_ = static_cast<std::uint64_t>(st.st_size);
  }

  std::uint64_t end() const { return end_; }
  bool failed() const { return failed_; }
  // The system's error of the first failed write.
  int error() const { return error_; }

  // Room for n more bytes of the body (n at most the buffer's size).
  std::uint8_t* room(std::size_t n) {
    if (used_ + n > kBuffer) flush();
    std::uint8_t* p = buffer_.data() + used_;
    used_ += n;
    end_ += n;
    return p;
  }
  void append(const ls_file::Record& r) { r.encode(room(ls_file::kRecordSize)); }

  // The head goes in front of the body, which must start where it ends.
  void finish(const std::vector<std::uint8_t>& head) {
    flush();
    write_raw(0, head.data(), head.size());
    if (!failed_ && old_size_ > end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0) fail(errno);
  }

 static constexpr std::size_t kBuffer = 1 << 18;

 private:
  void flush() {
    write_raw(buffer_start_, buffer_.data(), used_);
    buffer_start_ += used_;
    used_ = 0;
  }
  void write_raw(std::uint64_t off, const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !failed_) {
      const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        fail(w < 0 ? errno : ENOSPC);  // a write of nothing: no room
        break;
      }
      p += w;
      off += static_cast<std::uint64_t>(w);
      n -= static_cast<std::size_t>(w);
    }
  }
  void fail(int error) {
    failed_ = true;
    error_ = error;
  }

  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t buffer_start_, end_;
  std::uint64_t old_size_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Holds a loaded instance until it is unloaded, once.
class LoadedInstance {
 public:
  LoadedInstance(std::int32_t db, std::int32_t id) : db_(db), id_(id) { DBLoadInstance_(db_, id_, &instance_); }
  ~LoadedInstance() { DBUnloadInstance_(db_, id_, &instance_); }
  LoadedInstance(const LoadedInstance&) = delete;
  LoadedInstance& operator=(const LoadedInstance&) = delete;
  const SceneInstance* get() const { return instance_; }

 private:
  std::int32_t db_, id_;
  SceneInstance* instance_ = nullptr;
};

// The head of the cell-index file: its header, zeros, and the head tables
// at their offsets (table A cut to CellCountA entries); the blocks follow.
std::uint64_t nd_head_size(const ViewportRecord& r) {
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(r.BlocksOffset, 0)), ViewportRecord::kNdHeaderSize);
}

// The head of the screen-line file: the count, the offset table and the
// screen's bounds; the objects follow.
std::uint64_t ls_head_size(std::size_t objects) { return ls_file::kTableOffset + 4 * std::uint64_t{objects} + ls_file::kRecordSize; }

class Regeneration final : public SegmentSink, public BlockSink {
 public:
  Regeneration(const ViewportRecord& r, const CameraRecord& camera, int ls, int nd)
      : record_(r),
        view_(view_matrix(camera)),
        projector_(r.Aspect, r.ScreenWidth, r.ScreenHeight),
        objects_(static_cast<std::size_t>(std::max(r.ObjectCount, 0))),
        ls_(ls, ls_head_size(objects_)),
        nd_(nd, nd_head_size(r)) {
    grids_.reset(r.ScreenWidth, r.ScreenHeight);
  }

  // The system's error of the first failed write: of the screen lines
  // (ls) or of the cell index.
  int error(bool& ls) const {
    ls = ls_.failed();
    return ls ? ls_.error() : nd_.error();
  }

  bool run(const ObjectWalk& walk, HeadTables& tables) {
    const ls_file::Record screen = ls_file::screen_bounds(record_.ScreenWidth, record_.ScreenHeight);
    // Entry i is the i-th object walked; objects beyond the count are still
    // drawn (and pickable) but have no entry.
    std::vector<std::int32_t> offsets(objects_, 0);
    std::size_t walked = 0;
    ls_file::Record closing = screen;
    walk([&](std::int32_t id, const SceneInstance* instance) {
      const std::uint64_t start = ls_.end();
      ls_.append(ls_file::object_start(id));
      x_min_ = y_min_ = 0x7FFF;
      x_max_ = y_max_ = 0;
      grids_.begin_object(id);
      const std::size_t drawn = instance ? draw_object(*instance, view_, *this) : 0;
      write_lines();
      if (drawn != 0 && walked < objects_ && start <= kMaxOffset) offsets[walked] = static_cast<std::int32_t>(start);
      ++walked;
      closing = {{x_min_, y_min_, x_max_, static_cast<std::uint16_t>(y_max_ | ls_file::kMarker)}};
      ls_.append(closing);
    });
    ls_.append(closing);
    grids_.append_heads(*this, tables.a, tables.b);

    std::vector<std::uint8_t> ls_head(ls_head_size(objects_));
    bytes::put_i32(ls_head.data(), 0, static_cast<std::int32_t>(objects_));
    for (std::size_t i = 0; i < objects_; ++i) bytes::put_i32(ls_head.data(), ls_file::kTableOffset + 4 * i, offsets[i]);
    screen.encode(ls_head.data() + ls_head.size() - ls_file::kRecordSize);
    ls_.finish(ls_head);

    std::vector<std::uint8_t> nd_head(nd_head_size(record_), 0);
    record_.encode_nd_header(nd_head.data());
    auto put_table = [&](std::int32_t at, const std::vector<std::int32_t>& table, std::int32_t count) {
      const std::size_t n = std::min(table.size(), static_cast<std::size_t>(std::max(count, 0)));
      for (std::size_t i = 0; i < n; ++i) bytes::put_i32(nd_head.data(), static_cast<std::size_t>(at) + 4 * i, table[i]);
    };
    put_table(record_.TableOffsetA, tables.a, record_.CellCountA);
    put_table(record_.TableOffsetB, tables.b, record_.CellCountB);
    nd_.finish(nd_head);
    return !ls_.failed() && !nd_.failed();
  }

  bool segment(const Point3& a, const Point3& b) override { return drawn(projector_.project(a, b)); }
  const Projector* projector() const override { return &projector_; }
  bool projected_segment(const ViewPoint& a, const ViewPoint& b) override {
    if ((a.code | b.code) == 0) {  // inside the view: the pixels are known
      line(a.x, a.y, b.x, b.y);
      return true;
    }
    return drawn(projector_.project(a, b));
  }

  std::int32_t append_block(const CellBlock& block) override {
    std::uint8_t b[CellBlock::kSize];
    block.encode(b);
    return append_block_bytes(b);
  }
  std::int32_t append_block_bytes(const std::uint8_t* block) override {
    const std::uint64_t at = nd_.end();
    if (at + CellBlock::kSize > kMaxOffset) return 0;  // beyond what a link can name
    std::memcpy(nd_.room(CellBlock::kSize), block, CellBlock::kSize);
    return static_cast<std::int32_t>(at);
  }

 private:
  bool drawn(const std::optional<ScreenLine>& l) {
    if (!l) return false;
    line(l->X1, l->Y1, l->X2, l->Y2);
    return true;
  }
  // A line of zero length is drawn, but there is nothing to write for it.
  // Lines are gathered and written a batch at a time, in the order drawn.
  void line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    if (x1 == x2 && y1 == y2) return;
    lines_[gathered_++] = {x1, y1, x2, y2};
    if (gathered_ == kBatch) write_lines();
  }
  // The gathered lines: the object's bounds widened, their records, their
  // cells.
  void write_lines() {
    const std::span<const ScreenLine> lines(lines_.data(), gathered_);
    gathered_ = 0;
    unsigned x_min = x_min_, y_min = y_min_, x_max = x_max_, y_max = y_max_;
    for (const ScreenLine& l : lines) {
      const unsigned x1 = l.X1, x2 = l.X2, y1 = l.Y1, y2 = l.Y2;
      x_min = std::min(x_min, x1 < x2 ? x1 : x2);
      x_max = std::max(x_max, x1 < x2 ? x2 : x1);
      y_min = std::min(y_min, y1 < y2 ? y1 : y2);
      y_max = std::max(y_max, y1 < y2 ? y2 : y1);
    }
    x_min_ = static_cast<std::uint16_t>(x_min);
    y_min_ = static_cast<std::uint16_t>(y_min);
    x_max_ = static_cast<std::uint16_t>(x_max);
    y_max_ = static_cast<std::uint16_t>(y_max);
    std::uint8_t* records = ls_.room(ls_file::kRecordSize * lines.size());
    for (const ScreenLine& l : lines) {
      ls_file::Record{{l.X1, l.Y1, l.X2, l.Y2}}.encode(records);
      records += ls_file::kRecordSize;
    }
    for (const ScreenLine& l : lines) grids_.walk(l, *this);
  }

  static constexpr std::size_t kBatch = 4096;
  static_assert(kBatch * ls_file::kRecordSize <= WorkFile::kBuffer);

  const ViewportRecord& record_;
  AffineMatrix view_;
  Projector projector_;
  std::size_t objects_;
  CellGrids grids_;
  WorkFile ls_, nd_;
  std::uint16_t x_min_ = 0x7FFF, y_min_ = 0x7FFF, x_max_ = 0, y_max_ = 0;
  std::array<ScreenLine, kBatch> lines_;
  std::size_t gathered_ = 0;
};

int open_work_file(const std::optional<std::string>& path) {
  if (!path || path->empty()) return -1;
  int fd;
  do {
    fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kWorkFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string work_file_failure(const std::string& path, int error) {
  return "The viewer's picture cannot be made: " + path + " cannot be written: " + platform::files::describe(error) +
         ". " + (error == ENOSPC || error == EDQUOT ? "Free some space and show the viewer again."
                                                     : "Check the folder and show the viewer again.");
}

ObjectWalk database_walk(std::int32_t database) {
  return [database](const ObjectVisitor& draw) {
    std::int32_t id = 0;
    for (DBGotoFirst_(database, record_type::Object, &id); id != 0; DBGotoNext_(database, record_type::Object, &id)) {
      LoadedInstance instance(database, id);
      draw(id, instance.get());
    }
  };
}

bool write_work_files(const ViewportRecord& record, const CameraRecord& camera, const ObjectWalk& objects,
                      HeadTables& tables, std::string& error) {
  const std::size_t cells = ((record.ScreenHeight >> 4) + std::size_t{1}) * ((record.ScreenWidth >> 4) + std::size_t{1});
  const std::string ls_path = record.ls_path().value_or(""), nd_path = record.nd_path().value_or("");
  UniqueFd ls(open_work_file(record.ls_path()));
  const int ls_error = errno;
  UniqueFd nd(open_work_file(record.nd_path()));
  const int nd_error = errno;
  bool ok = ls.get() >= 0 && nd.get() >= 0;
  if (ls_path.empty() || nd_path.empty()) {
    error = "The viewer's picture cannot be made: its work files have no names.";
  } else if (ls.get() < 0) {
    error = work_file_failure(ls_path, ls_error);
  } else if (nd.get() < 0) {
    error = work_file_failure(nd_path, nd_error);
  }
  if (ok) {
    Regeneration regeneration(record, camera, ls.get(), nd.get());
    ok = regeneration.run(objects, tables);
    bool in_ls = false;
    if (!ok) {
      const int code = regeneration.error(in_ls);
      error = work_file_failure(in_ls ? ls_path : nd_path, code);
    }
  }
  if (!ok) {
    // Whatever was written is unusable: leave empty files, which the
    // redraw and the picks read as nothing.
    if (ls.get() >= 0) (void)::ftruncate(ls.get(), 0);
    if (nd.get() >= 0) (void)::ftruncate(nd.get(), 0);
  }
  const bool ls_closed = ls.reset();
  const int ls_code = errno;
  const bool nd_closed = nd.reset();
  const int nd_code = errno;
  if (ok && !(ls_closed && nd_closed)) {
    ok = false;
    error = ls_closed ? work_file_failure(nd_path, nd_code) : work_file_failure(ls_path, ls_code);
  }
  if (!ok) {
    tables.a.assign(cells, 0);
    tables.b.assign(cells, 0);
    return false;
  }
  return true;
}

}  // namespace quillan::viewport
