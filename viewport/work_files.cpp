// A viewer's regeneration into its two work files: the screen lines and the cell index.
#include "work_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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

// Appends through a buffer and writes at absolute offsets, so nothing
// depends on the file position. Any failed write sticks.
class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd), buffer_(kBuffer) {}

  std::uint64_t end() const { return end_; }
  bool failed() const { return failed_; }
  // The system's error of the first failed write.
  int error() const { return error_; }

  void append(const std::uint8_t* p, std::size_t n) {
    if (used_ + n > kBuffer) flush();
    if (used_ == 0) buffer_start_ = end_;
    if (n > kBuffer) {
      write_raw(end_, p, n);
    } else {
      std::memcpy(buffer_.data() + used_, p, n);
      used_ += n;
    }
    end_ += n;
  }
  void append(const ls_file::Record& r) {
    std::uint8_t b[ls_file::kRecordSize];
    r.encode(b);
    append(b, sizeof b);
  }
  void append_zeros(std::uint64_t n) {
    static const std::uint8_t zeros[4096] = {};
    while (n > 0) {
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof zeros));
      append(zeros, k);
      n -= k;
    }
  }
  void write_at(std::uint64_t off, const std::uint8_t* p, std::size_t n) {
    flush();
    write_raw(off, p, n);
    end_ = std::max(end_, off + n);
  }
  // i32 values from off, little-endian.
  void write_i32s_at(std::uint64_t off, const std::int32_t* v, std::size_t n) {
    std::uint8_t chunk[4096];
    while (n > 0) {
      const std::size_t k = std::min(n, sizeof chunk / 4);
      for (std::size_t i = 0; i < k; ++i) bytes::put_i32(chunk, 4 * i, v[i]);
      write_at(off, chunk, 4 * k);
      off += 4 * k;
      v += k;
      n -= k;
    }
  }
  void flush() {
    if (used_ != 0) write_raw(buffer_start_, buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;

  void write_raw(std::uint64_t off, const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !failed_) {
      const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed_ = true;
        error_ = w < 0 ? errno : ENOSPC;  // a write of nothing: no room
        break;
      }
      p += w;
      off += static_cast<std::uint64_t>(w);
      n -= static_cast<std::size_t>(w);
    }
  }

  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t end_ = 0;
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

class Regeneration final : public SegmentSink, public BlockSink {
 public:
  Regeneration(const ViewportRecord& r, const CameraRecord& camera, int ls, int nd)
      : record_(r),
        view_(view_matrix(camera)),
        projector_(r.Aspect, r.ScreenWidth, r.ScreenHeight),
        ls_(ls),
        nd_(nd) {
    grids_.reset(r.ScreenWidth, r.ScreenHeight);
  }

  // The system's error of the first failed write: of the screen lines
  // (ls) or of the cell index.
  int error(bool& ls) const {
    ls = ls_.failed();
    return ls ? ls_.error() : nd_.error();
  }

  bool run(HeadTables& tables) {
    const auto n = static_cast<std::size_t>(std::max(record_.ObjectCount, 0));
    const ls_file::Record screen = ls_file::screen_bounds(record_.ScreenWidth, record_.ScreenHeight);

    std::uint8_t header[ViewportRecord::kNdHeaderSize];
    record_.encode_nd_header(header);
    nd_.append_zeros(static_cast<std::uint64_t>(std::max(record_.BlocksOffset, 0)));
    nd_.write_at(0, header, sizeof header);

    std::uint8_t count[4];
    bytes::put_i32(count, 0, static_cast<std::int32_t>(n));
    ls_.append(count, sizeof count);
    ls_.append_zeros(4 * std::uint64_t{n});
    ls_.append(screen);

    // Entry i is the i-th object walked; objects beyond the count are still
    // drawn (and pickable) but have no entry.
    std::vector<std::int32_t> offsets(n, 0);
    std::size_t walked = 0;
    const ls_file::Record* closing = &screen;
    ls_file::Record bounds;
    const std::int32_t db = record_.Database;
    std::int32_t id = 0;
    for (DBGotoFirst_(db, record_type::Object, &id); id != 0; DBGotoNext_(db, record_type::Object, &id)) {
      LoadedInstance instance(db, id);
      const std::uint64_t start = ls_.end();
      ls_.append(ls_file::object_start(id));
      x_min_ = y_min_ = 0x7FFF;
      x_max_ = y_max_ = 0;
      grids_.begin_object(id);
      const std::size_t drawn = instance.get() ? draw_object(*instance.get(), view_, *this) : 0;
      if (drawn != 0 && walked < n && start <= kMaxOffset) offsets[walked] = static_cast<std::int32_t>(start);
      ++walked;
      bounds = {{x_min_, y_min_, x_max_, static_cast<std::uint16_t>(y_max_ | ls_file::kMarker)}};
      ls_.append(bounds);
      closing = &bounds;
    }
    ls_.write_i32s_at(ls_file::kTableOffset, offsets.data(), offsets.size());

    grids_.append_heads(*this, tables.a, tables.b);
    nd_.write_i32s_at(static_cast<std::uint64_t>(record_.TableOffsetA), tables.a.data(),
                      std::min(tables.a.size(), static_cast<std::size_t>(record_.CellCountA)));
    nd_.write_i32s_at(static_cast<std::uint64_t>(record_.TableOffsetB), tables.b.data(),
                      std::min(tables.b.size(), static_cast<std::size_t>(record_.CellCountB)));

    ls_.append(*closing);
    ls_.flush();
    nd_.flush();
    return !ls_.failed() && !nd_.failed();
  }

  bool segment(const Point3& a, const Point3& b) override {
    const std::optional<ScreenLine> line = projector_.project(a, b);
    if (!line) return false;
    if (line->X1 == line->X2 && line->Y1 == line->Y2) return true;  // drawn, but nothing to write
    x_min_ = std::min({x_min_, line->X1, line->X2});
    x_max_ = std::max({x_max_, line->X1, line->X2});
    y_min_ = std::min({y_min_, line->Y1, line->Y2});
    y_max_ = std::max({y_max_, line->Y1, line->Y2});
    ls_.append(ls_file::Record{{line->X1, line->Y1, line->X2, line->Y2}});
    grids_.walk(*line, *this);
    return true;
  }

  std::int32_t append_block(const CellBlock& block) override {
    const std::uint64_t at = nd_.end();
    if (at + CellBlock::kSize > kMaxOffset) return 0;  // beyond what a link can name
    std::uint8_t b[CellBlock::kSize];
    block.encode(b);
    nd_.append(b, sizeof b);
    return static_cast<std::int32_t>(at);
  }

 private:
  const ViewportRecord& record_;
  AffineMatrix view_;
  Projector projector_;
  CellGrids grids_;
  FileWriter ls_, nd_;
  std::uint16_t x_min_ = 0x7FFF, y_min_ = 0x7FFF, x_max_ = 0, y_max_ = 0;
};

int open_work_file(const std::optional<std::string>& path) {
  if (!path || path->empty()) return -1;
  int fd;
  do {
    fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kWorkFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string work_file_failure(const std::string& path, int error) {
  return "The viewer's picture cannot be made: " + path + " cannot be written: " + platform::files::describe(error) +
         ". " + (error == ENOSPC || error == EDQUOT ? "Free some space and show the viewer again."
                                                     : "Check the folder and show the viewer again.");
}

bool write_work_files(const ViewportRecord& record, const CameraRecord& camera, HeadTables& tables, std::string& error) {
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
    ok = regeneration.run(tables);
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
