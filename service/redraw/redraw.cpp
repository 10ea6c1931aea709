// RedrawOne: one object of a viewer drawn from its screen-line file.
#include "quillan/redraw.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "quillan/platform/gdi.h"
#include "quillan/viewport_record.h"

namespace quillan::redraw {

namespace {

// Up to n bytes at off; the count read (short at the end of the file), -1
// on an error.
ssize_t read_at(int fd, std::uint8_t* p, std::size_t n, std::int64_t off) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(off + static_cast<std::int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Line records are read in pieces of this many.
constexpr std::size_t kChunkRecords = 512;

void draw_object(platform::gdi::Hdc dc, int fd, std::int32_t index) {
  std::uint8_t head[4];
  if (read_at(fd, head, 4, 0) != 4) return;
  const std::int32_t count = bytes::get_i32(head, 0);
  if (index < 1 || index > count) return;
  const std::int64_t entry = static_cast<std::int64_t>(ls_file::kTableOffset) + 4 * (std::int64_t{index} - 1);
  if (read_at(fd, head, 4, entry) != 4) return;
  const std::int32_t start = bytes::get_i32(head, 0);
  // An object starts after the table and the screen bounds.
  if (start < entry + 4) return;

  std::uint8_t chunk[kChunkRecords * ls_file::kRecordSize];
  if (read_at(fd, chunk, ls_file::kRecordSize, start) != static_cast<ssize_t>(ls_file::kRecordSize)) return;
  if (!ls_file::is_object_start(ls_file::Record::decode(chunk))) return;

  // The lines up to the first marked record (the object's bounds).
  std::int64_t off = std::int64_t{start} + static_cast<std::int64_t>(ls_file::kRecordSize);
  for (;;) {
    const ssize_t got = read_at(fd, chunk, sizeof chunk, off);
    if (got <= 0) return;
    const std::size_t records = static_cast<std::size_t>(got) / ls_file::kRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
      const ls_file::Record r = ls_file::Record::decode(chunk + i * ls_file::kRecordSize);
      if (r.marked()) return;
      platform::gdi::moveTo(dc, r.W[0], r.W[1]);
      platform::gdi::lineTo(dc, r.W[2], r.W[3]);
    }
    if (records < kChunkRecords) return;  // a short read ends the object too
    off += static_cast<std::int64_t>(sizeof chunk);
  }
}

}  // namespace

}  // namespace quillan::redraw

extern "C" std::int32_t RedrawOne(std::int32_t dc, const std::uint8_t* record, std::int32_t index) {
  if (record == nullptr) return 0;
  const std::int32_t fd = quillan::bytes::get_i32(record, 0);
  if (fd < 0) return 0;
  try {
    quillan::redraw::draw_object(dc, fd, index);
  } catch (...) {
  }
  return 0;
}
