// A viewer's regeneration into its two work files: the screen lines and the cell index.
#include "work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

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
    struct stat st {};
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
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(r.BlocksOffset, 0)),
                                 ViewportRecord::kNdHeaderSize);
}

// The head of the screen-line file: the count, the offset table and the
// screen's bounds; the objects follow.
std::uint64_t ls_head_size(std::size_t objects) {
  return ls_file::kTableOffset + 4 * std::uint64_t{objects} + ls_file::kRecordSize;
}

// The lines of a run of objects, as the drawing hands them to the writing.
// An object's lines may run over several chunks: each chunk holds a piece
// of it, which starts the object or goes on with it, and ends it or not.
struct LineChunk {
  struct Piece {
    std::int32_t id = 0;
    std::size_t first = 0, count = 0;  // its lines in the chunk
    bool starts = false, ends = false;
    bool drawn = false;  // when it ends: a segment passed the clip
  };
  std::vector<ScreenLine> lines;
  std::vector<Piece> pieces;
};

// Writes both files from the lines of each object in walk order: the
// screen-line records and bounds, and the cell index.
class PictureWriter final : public BlockSink {
 public:
  PictureWriter(const ViewportRecord& r, int ls, int nd)
      : record_(r),
        objects_(static_cast<std::size_t>(std::max(r.ObjectCount, 0))),
        offsets_(objects_, 0),
        ls_(ls, ls_head_size(objects_)),
        nd_(nd, nd_head_size(r)),
        closing_(ls_file::screen_bounds(r.ScreenWidth, r.ScreenHeight)) {
    grids_.reset(r.ScreenWidth, r.ScreenHeight);
  }

  void write(const LineChunk& chunk) {
    for (const LineChunk::Piece& p : chunk.pieces) {
      if (p.starts) begin(p.id);
      write_lines(std::span<const ScreenLine>(chunk.lines).subspan(p.first, p.count));
      if (p.ends) end(p.drawn);
    }
  }

  // After the last object: the closing record, the heads and both files'
  // heads. False when a write failed.
  bool finish(HeadTables& tables) {
    ls_.append(closing_);
    grids_.append_heads(*this, tables.a, tables.b);

    std::vector<std::uint8_t> ls_head(ls_head_size(objects_));
    bytes::put_i32(ls_head.data(), 0, static_cast<std::int32_t>(objects_));
    for (std::size_t i = 0; i < objects_; ++i)
      bytes::put_i32(ls_head.data(), ls_file::kTableOffset + 4 * i, offsets_[i]);
    ls_file::screen_bounds(record_.ScreenWidth, record_.ScreenHeight)
        .encode(ls_head.data() + ls_head.size() - ls_file::kRecordSize);
    ls_.finish(ls_head);

    std::vector<std::uint8_t> nd_head(nd_head_size(record_), 0);
    record_.encode_nd_header(nd_head.data());
    auto put_table = [&](std::int32_t at, const std::vector<std::int32_t>& table, std::int32_t count) {
      const std::size_t n = std::min(table.size(), static_cast<std::size_t>(std::max(count, 0)));
      for (std::size_t i = 0; i < n; ++i)
        bytes::put_i32(nd_head.data(), static_cast<std::size_t>(at) + 4 * i, table[i]);
    };
    put_table(record_.TableOffsetA, tables.a, record_.CellCountA);
    put_table(record_.TableOffsetB, tables.b, record_.CellCountB);
    nd_.finish(nd_head);
    return !ls_.failed() && !nd_.failed();
  }

  // The system's error of the first failed write: of the screen lines
  // (ls) or of the cell index.
  int error(bool& ls) const {
    ls = ls_.failed();
    return ls ? ls_.error() : nd_.error();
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
  void begin(std::int32_t id) {
    start_ = ls_.end();
    ls_.append(ls_file::object_start(id));
    x_min_ = y_min_ = 0x7FFF;
    x_max_ = y_max_ = 0;
    grids_.begin_object(id);
  }
  // Entry i is the i-th object walked; objects beyond the count are still
  // drawn (and pickable) but have no entry.
  void end(bool drawn) {
    if (drawn && walked_ < objects_ && start_ <= kMaxOffset) offsets_[walked_] = static_cast<std::int32_t>(start_);
    ++walked_;
    closing_ = {{x_min_, y_min_, x_max_, static_cast<std::uint16_t>(y_max_ | ls_file::kMarker)}};
    ls_.append(closing_);
  }
  // The object's bounds widened, the lines' records, their cells.
  void write_lines(std::span<const ScreenLine> lines) {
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
    while (!lines.empty()) {  // in pieces the buffer holds
      const std::size_t n = std::min(lines.size(), WorkFile::kBuffer / ls_file::kRecordSize);
      std::uint8_t* records = ls_.room(ls_file::kRecordSize * n);
      for (const ScreenLine& l : lines.first(n)) {
        ls_file::Record{{l.X1, l.Y1, l.X2, l.Y2}}.encode(records);
        records += ls_file::kRecordSize;
      }
      for (const ScreenLine& l : lines.first(n)) grids_.walk(l, *this);
      lines = lines.subspan(n);
    }
  }

  const ViewportRecord& record_;
  std::size_t objects_;
  std::vector<std::int32_t> offsets_;
  std::size_t walked_ = 0;
  CellGrids grids_;
  WorkFile ls_, nd_;
  ls_file::Record closing_;
  std::uint64_t start_ = 0;
  std::uint16_t x_min_ = 0x7FFF, y_min_ = 0x7FFF, x_max_ = 0, y_max_ = 0;
};

// Carries chunks from the drawing to the writing: to a writer thread of
// its own, so that the two overlap, or, when no thread can be had or none
// is wanted, to the writer at once.
class Handover {
 public:
  Handover(PictureWriter& writer, const WriteOptions& options) : writer_(writer) {
    const std::size_t chunks = options.worker ? 3 : 1;
    chunks_.resize(chunks);
    for (LineChunk& c : chunks_) {
      c.lines.reserve(options.chunk_lines);
      c.pieces.reserve(kChunkPieces);
      free_.push_back(&c);
    }
    if (options.worker) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to be had: the writing follows the drawing.
      }
    }
  }
  ~Handover() { close(); }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // An empty chunk to fill.
  LineChunk* take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty(); });
    LineChunk* c = free_.back();
    free_.pop_back();
    c->lines.clear();
    c->pieces.clear();
    return c;
  }
  // A filled chunk, to be written; it comes back empty to take().
  void send(LineChunk* c) {
    if (!worker_.joinable()) {
      writer_.write(*c);
      free_.push_back(c);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      full_.push_back(c);
    }
    changed_.notify_all();
  }
  // Waits until everything sent is written.
  void close() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  static constexpr std::size_t kChunkPieces = 1024;

 private:
  void run() {
    for (;;) {
      LineChunk* c;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || closed_; });
        if (full_.empty()) return;
        c = full_.front();
        full_.pop_front();
      }
      writer_.write(*c);
      {
        std::lock_guard lock(mutex_);
        free_.push_back(c);
      }
      changed_.notify_all();
    }
  }

  PictureWriter& writer_;
  std::vector<LineChunk> chunks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LineChunk*> free_;
  std::deque<LineChunk*> full_;
  bool closed_ = false;
  std::thread worker_;
};

// Draws the objects: outlines projected and clipped into screen lines,
// gathered into chunks for the writer.
class Drawing final : public SegmentSink {
 public:
  Drawing(const ViewportRecord& r, const CameraRecord& camera, Handover& handover, std::size_t chunk_lines)
      : view_(view_matrix(camera)),
        projector_(r.Aspect, r.ScreenWidth, r.ScreenHeight),
        handover_(handover),
        chunk_lines_(std::max<std::size_t>(chunk_lines, 1)),
        chunk_(handover.take()) {}

  void run(const ObjectWalk& walk) {
    walk([&](std::int32_t id, const SceneInstance* instance) {
      id_ = id;
      open_piece(true);
      const std::size_t drawn = instance ? draw_object(*instance, view_, *this) : 0;
      LineChunk::Piece& p = chunk_->pieces.back();
      p.count = chunk_->lines.size() - p.first;
      p.ends = true;
      p.drawn = drawn != 0;
      if (chunk_->pieces.size() == Handover::kChunkPieces) pass_on();
    });
    if (!chunk_->pieces.empty()) pass_on();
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

 private:
  bool drawn(const std::optional<ScreenLine>& l) {
    if (!l) return false;
    line(l->X1, l->Y1, l->X2, l->Y2);
    return true;
  }
  // A line of zero length is drawn, but there is nothing to write for it.
  void line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    if (x1 == x2 && y1 == y2) return;
    if (chunk_->lines.size() == chunk_lines_) {  // the object goes on in the next chunk
      LineChunk::Piece& p = chunk_->pieces.back();
      p.count = chunk_->lines.size() - p.first;
      pass_on();
      open_piece(false);
    }
    chunk_->lines.push_back({x1, y1, x2, y2});
  }
  void open_piece(bool starts) {
    LineChunk::Piece p;
    p.id = id_;
    p.first = chunk_->lines.size();
    p.starts = starts;
    chunk_->pieces.push_back(p);
  }
  void pass_on() {
    handover_.send(chunk_);
    chunk_ = handover_.take();
  }

  AffineMatrix view_;
  Projector projector_;
  Handover& handover_;
  std::size_t chunk_lines_;
  LineChunk* chunk_;
  std::int32_t id_ = 0;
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
                      HeadTables& tables, std::string& error, const WriteOptions& options) {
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
    PictureWriter writer(record, ls.get(), nd.get());
    {
      Handover handover(writer, options);
      Drawing(record, camera, handover, options.chunk_lines).run(objects);
    }
    ok = writer.finish(tables);
    bool in_ls = false;
    if (!ok) {
      const int code = writer.error(in_ls);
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
