// The viewport module: four viewer slots, set-up and regeneration, picks and the selection.
#include "module.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "cell_index.h"
#include "quillan/scene_message.h"

namespace quillan::viewport {

namespace {

using bytes::get_i16;
using bytes::get_i32;
using bytes::put_i32;

constexpr std::int32_t kReplyLength = 16;
constexpr std::int32_t kFailed = -1;
// The count sets the size of the screen-line file's offset table.
constexpr std::int32_t kMaxObjectCount = 1 << 24;

// Something non-zero for the record's table fields; the tables themselves
// never leave the module.
std::uint32_t table_token(int slot, int grid) { return 0x57560000u | static_cast<std::uint32_t>(slot) << 4 | static_cast<std::uint32_t>(grid + 1); }

// A negative value stands for no open descriptor and is ignored, so callers can pass a handle that
// was never opened.
void close_fd(std::int32_t fd) {
  if (fd >= 0) ::close(fd);
}

// Reads exactly n bytes at off; false on a short read or an error.
bool read_at(int fd, std::uint8_t* p, std::size_t n, std::int64_t off) {
  // pread may deliver fewer bytes than asked, so pointer, offset and remaining count advance
  // together until n reaches 0. End of file returns 0 and must count as failure, or the loop would
  // never end.
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    off += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Sample positions along one axis: every 8 pixels from first, and always
// last itself; none when last < first.
template <class F>
void sample_axis(int first, int last, F&& visit) {
  // From 3 to 20 this visits 3, 11, 19 and 20. At last it steps to v + 1 to leave the loop; the
  // clamp alone would hold v there for ever.
  for (int v = first; v <= last; v = v == last ? v + 1 : std::min(v + 8, last)) {
    if (!visit(v)) break;
  }
}

}  // namespace

Wireview::~Wireview() {
  for (Slot& s : slots_) {
    if (s.owns_nd) close_fd(s.record.NdHandle);
  }
}

Wireview::Slot* Wireview::slot(int n) { return n >= 1 && n <= kSlots ? &slots_[static_cast<std::size_t>(n - 1)] : nullptr; }
const Wireview::Slot* Wireview::slot(int n) const {
  return n >= 1 && n <= kSlots ? &slots_[static_cast<std::size_t>(n - 1)] : nullptr;
}

const ViewportRecord* Wireview::record(int n) const {
  const Slot* s = slot(n);
  return s && s->set_up ? &s->record : nullptr;
}

const HeadTables* Wireview::tables(int n) const {
  const Slot* s = slot(n);
  return s && s->has_tables ? &s->tables : nullptr;
}

// Requests and replies share bytes: a count stored at byte 4 overwrites the slot or capacity that
// came in there, so each case reads its inputs before writing. A null or too short message returns
// 0 untouched.
std::int32_t Wireview::message(std::uint8_t* m, std::size_t length) {
  if (m == nullptr || length < kReplyLength) return 0;
  // Only the low 16 bits of the command select the case.
  const std::uint16_t which = viewport_case(get_i32(m, 0));
  switch (which) {
    case viewport_case(command::ViewportSetUp):
      if (length < kViewportSetUpSize) return kReplyLength;
      return set_up(get_i32(m, 4), m + kViewportRecordOffset) ? static_cast<std::int32_t>(kViewportSetUpSize)
                                                               : kReplyLength;
    case viewport_case(command::ViewportRelease):
      release(get_i32(m, 4));
      return kReplyLength;
    case viewport_case(command::ViewportRegenerate):  // the slot travels in the header's Kind field
      // The length test must come first, because decoding reads past the 16 bytes checked above. A
      // shorter message gets the ordinary reply and nothing is regenerated.
      if (length >= kCameraMessageSize && !regenerate(get_i32(m, 16), CameraRecord::decode(m + kHeaderSize))) {
        put_i32(m, kStatusOffset, status_code(SceneStatus::FileError));
        return kFailed;
      }
      return kReplyLength;
    case viewport_case(command::SelectionClear):
      clear_selection();
      return kReplyLength;
    case viewport_case(command::SelectionCount):
      put_i32(m, 4, static_cast<std::int32_t>(count_));
      return kReplyLength;
    case viewport_case(command::SelectionList): {
      const std::int64_t room = static_cast<std::int64_t>(length - kSelectionIdsOffset);
      // The requested capacity is cut to the room left in the buffer. With 10 bytes asked for and
      // enough ids selected, 2 are copied, 8 is stored at byte 4 and the result is 24.
      const std::size_t n = copy_selection(m + kSelectionIdsOffset, std::min<std::int64_t>(get_i32(m, 4), room));
      put_i32(m, 4, static_cast<std::int32_t>(4 * n));
      return static_cast<std::int32_t>(kSelectionIdsOffset + 4 * n);
    }
    case viewport_case(command::SelectionAdd):
    case viewport_case(command::SelectionRemove): {
      const std::int32_t hits =
          pick(get_i32(m, 4), get_i16(m, 8), get_i16(m, 10), get_i16(m, 12), get_i16(m, 14),
               which == viewport_case(command::SelectionRemove));
      put_i32(m, 4, hits);
      return kReplyLength;
    }
    default: return kReplyLength;
  }
}

bool Wireview::set_up(int n, std::uint8_t* bytes_in) {
  Slot* s = slot(n);
  if (s == nullptr || bytes_in == nullptr) return false;
  // This runs before the record is checked, so a refused set-up also costs the slot its open file
  // and tables.
  release(n);  // a slot set up again gives back what it held
  ViewportRecord r = ViewportRecord::decode(bytes_in);
  const std::uint32_t w = r.ScreenWidth, h = r.ScreenHeight;
  // Grid A counts whole 16-pixel cells, grid B one more along each axis. For 800 x 600 that is 50
  // * 37 = 1850 and 51 * 38 = 1938 cells, so at 4 bytes each B starts 7400 bytes after A and the
  // blocks 15152 after A.
  const std::int64_t count_a = static_cast<std::int64_t>(w >> 4) * (h >> 4);
  const std::int64_t count_b = static_cast<std::int64_t>((w >> 4) + 1) * ((h >> 4) + 1);
  const std::int64_t offset_b = std::int64_t{r.TableOffsetA} + 4 * count_a;
  const std::int64_t blocks = offset_b + 4 * count_b;
  // The sizes above are 64-bit, so oversized sides cannot overflow before they are refused here,
  // and the casts to 32 bits below lose nothing.
  if (w == 0 || h == 0 || w > ls_file::kMaxScreenSide || h > ls_file::kMaxScreenSide || r.ObjectCount < 0 ||
      r.ObjectCount > kMaxObjectCount || r.TableOffsetA < 0 || blocks > std::numeric_limits<std::int32_t>::max()) {
    s->set_up = false;
    error_ = "The viewer cannot be set up: its screen of " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels or its " + std::to_string(r.ObjectCount) + " objects are more than a viewer holds.";
    return false;
  }
  // Whatever handle value the caller sent is dropped, not closed; only regenerate puts a
  // descriptor here.
  r.NdHandle = -1;
  r.CellTableA = r.CellTableB = 0;
  r.Aspect = static_cast<double>(w) / static_cast<double>(h);
  r.CellCountA = static_cast<std::int32_t>(count_a);
  r.CellCountB = static_cast<std::int32_t>(count_b);
  r.TableOffsetB = static_cast<std::int32_t>(offset_b);
  r.BlocksOffset = static_cast<std::int32_t>(blocks);
  r.encode(bytes_in);
  s->record = r;
  s->set_up = true;
  return true;
}

// A released slot keeps set_up, so it can be regenerated without a new record; until then pick
// returns 0 for it. Clearing owns_nd makes a second release harmless.
void Wireview::release(int n) {
  Slot* s = slot(n);
  if (s == nullptr) return;
  // Only descriptors the module opened: LsHandle may be the caller's own.
  if (s->owns_nd) close_fd(s->record.NdHandle);
  if (s->owns_nd || s->set_up) s->record.NdHandle = -1;
  s->owns_nd = false;
  s->tables = HeadTables{};
  s->has_tables = false;
  s->record.CellTableA = s->record.CellTableB = 0;
}

bool Wireview::regenerate(int n, const CameraRecord& camera) {
  Slot* s = slot(n);
  if (s == nullptr || !s->set_up) {
    error_ = "Viewer " + std::to_string(n) + " is not set up, so its picture cannot be made.";
    return false;
  }
  ViewportRecord& r = s->record;
  // The old descriptor is closed and ownership cleared before the files are rewritten, so each
  // failure below leaves owns_nd false. pick relies on that, since has_tables is set even when
  // writing fails.
  if (s->owns_nd) close_fd(r.NdHandle);
  r.NdHandle = -1;
  s->owns_nd = false;
  s->has_tables = true;
  r.CellTableA = table_token(n, 0);
  r.CellTableB = table_token(n, 1);
  const bool written = write_work_files(r, camera, database_walk(r.Database), s->tables, error_);
  // The handle is forgotten, not closed, whether or not writing succeeded, so a later regeneration
  // from the same set-up starts with -1 here.
  r.LsHandle = -1;
  if (!written) return false;
  const std::optional<std::string> nd = r.nd_path();
  int fd;
  do {
    fd = ::open(nd->c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = "The viewer's picture cannot be made: " + *nd + " cannot be read back: " + std::strerror(errno) + ".";
    return false;
  }
  // Ownership is recorded only once the open has succeeded; from here release, the destructor or
  // the next regenerate closes the descriptor.
  r.NdHandle = fd;
  s->owns_nd = true;
  return true;
}

std::size_t Wireview::copy_selection(std::uint8_t* destination, std::int64_t capacity_bytes) const {
  // A negative capacity must stop here, as the cast to an unsigned size below would turn it into a
  // huge one.
  if (capacity_bytes <= 0) return 0;
  const std::size_t n = std::min(count_, static_cast<std::size_t>(capacity_bytes / 4));
  for (std::size_t i = 0; i < n; ++i) put_i32(destination, 4 * i, ids_[i]);
  return n;
}

// The search keeps each id in the list at most once. Adding a present id, adding to a full list or
// removing an absent id changes nothing and returns false, so it is not counted as a hit.
bool Wireview::apply(std::int32_t id, bool remove) {
  std::int32_t* end = ids_.data() + count_;
  std::int32_t* at = std::find(ids_.data(), end, id);
  if (!remove) {
    if (at != end || count_ >= kSelectionCapacity) return false;
    ids_[count_++] = id;
    return true;
  }
  if (at == end) return false;
  // Later ids move down one place, which keeps their order: removing 7 from 5, 7, 9 leaves 5, 9
  // and a zeroed third place.
  std::copy(at + 1, end, at);
  ids_[--count_] = 0;
  return true;
}

// A chain runs from its head back through Link to 0. The file is trusted
// no further than this: links point backwards, to blocks at or after
// BlocksOffset, and a short read ends the walk.
std::int32_t Wireview::walk_chain(const Slot& s, std::int32_t head, bool remove) {
  const std::int64_t blocks_from = s.record.BlocksOffset;
  std::int64_t below = std::numeric_limits<std::int64_t>::max();
  std::int32_t hits = 0;
  for (std::int64_t off = head; off != 0;) {
    // Each offset must be smaller than the one before, so a damaged file whose links form a loop
    // still ends the walk. Hits gathered before the break are kept.
    if (off < blocks_from || off >= below) break;
    std::uint8_t b[CellBlock::kSize];
    if (!read_at(s.record.NdHandle, b, sizeof b, off)) break;
    const CellBlock block = CellBlock::decode(b);
    // First comes from the file, so it is capped before it serves as the starting index; entries
    // from there to the end of the block are used.
    for (std::size_t i = std::min<std::size_t>(block.First, CellBlock::kEmpty); i < block.Entries.size(); ++i) {
      if (apply(block.Entries[i].ObjectId, remove)) ++hits;
    }
    below = off;
    off = block.Link;
  }
  return hits;
}

std::int32_t Wireview::pick(int n, int x1, int y1, int x2, int y2, bool remove) {
  const Slot* found = slot(n);
  if (found == nullptr || !found->set_up || !found->has_tables || !found->owns_nd) return 0;
  const Slot& s = *found;
  const auto w = static_cast<int>(s.record.ScreenWidth), h = static_cast<int>(s.record.ScreenHeight);
  // Only the first corner is tested against the screen. A second corner before the first yields no
  // samples, and one far outside is cut off by x_end and y_end.
  if (x1 < 0 || y1 < 0 || x1 > w || y1 > h) return 0;
  const std::size_t rows = (static_cast<std::size_t>(h) >> 4) + 1, cols = (static_cast<std::size_t>(w) >> 4) + 1;
  if (s.tables.a.size() != rows * cols || s.tables.b.size() != rows * cols) return 0;
  // A chain walked once is walked for good: walking it again changes nothing.
  std::vector<std::uint8_t> walked(2 * rows * cols, 0);
  std::int32_t hits = 0;
  auto sample = [&](const std::vector<std::int32_t>& table, std::size_t grid, int x, int y) {
    // On an 800-pixel-wide screen with 51 columns, the point 100, 40 falls in row 2, column 6,
    // which is cell 2 * 51 + 6 = 108.
    const auto row = static_cast<std::size_t>(y >> 4), col = static_cast<std::size_t>(x >> 4);
    if (row >= rows || col >= cols) return;  // outside the grid: no cell, no wrap into the next row
    const std::size_t cell = row * cols + col;
    if (table[cell] == 0 || walked[grid * rows * cols + cell]) return;
    walked[grid * rows * cols + cell] = 1;
    hits += walk_chain(s, table[cell], remove);
  };
  const int x_end = static_cast<int>(16 * cols), y_end = static_cast<int>(16 * rows);
  sample_axis(y1, y2, [&](int y) {
    if (y >= y_end) return false;  // every further row lies below both grids
    sample_axis(x1, x2, [&](int x) {
      if (x >= x_end) return false;
      sample(s.tables.a, 0, x, y);
      // Grid B lies half a cell up and left of grid A: its column 6 covers pixels 88 to 103, where
      // A's covers 96 to 111. Steps of 8 pixels cannot jump over a 16-pixel cell of either grid.
      sample(s.tables.b, 1, x + 8, y + 8);
      return true;
    });
    return true;
  });
  return hits;
}

// The instance is built on the first call and destroyed at normal exit, when its destructor closes
// the descriptors still owned.
Wireview& module_instance() {
  static Wireview instance;
  return instance;
}

}  // namespace quillan::viewport
