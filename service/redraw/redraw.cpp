// RedrawOne: one object of a viewer drawn from its screen-line file.
#include "quillan/redraw.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>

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

enum class Outcome { Drawn, Damaged, Unreadable };

// Reads n bytes at off: Drawn when all came, Damaged when the file ends
// first, Unreadable on an error.
Outcome read_exactly(int fd, std::uint8_t* p, std::size_t n, std::int64_t off) {
  const ssize_t got = read_at(fd, p, n, off);
  if (got < 0) return Outcome::Unreadable;
  return static_cast<std::size_t>(got) == n ? Outcome::Drawn : Outcome::Damaged;
}

Outcome draw_object(platform::gdi::Hdc dc, int fd, std::int32_t index) {
  std::uint8_t head[4];
  if (Outcome o = read_exactly(fd, head, 4, 0); o != Outcome::Drawn) return o;
  const std::int32_t count = bytes::get_i32(head, 0);
  if (count < 0) return Outcome::Damaged;
  if (index < 1 || index > count) return Outcome::Drawn;  // no such object: nothing to draw
  const std::int64_t entry = static_cast<std::int64_t>(ls_file::kTableOffset) + 4 * (std::int64_t{index} - 1);
  if (Outcome o = read_exactly(fd, head, 4, entry); o != Outcome::Drawn) return o;
  const std::int32_t start = bytes::get_i32(head, 0);
  if (start == 0) return Outcome::Drawn;  // the object drew no line
  // An object starts after the table and the screen bounds.
  if (start < entry + 4) return Outcome::Damaged;

  std::uint8_t chunk[kChunkRecords * ls_file::kRecordSize];
  if (Outcome o = read_exactly(fd, chunk, ls_file::kRecordSize, start); o != Outcome::Drawn) return o;
  if (!ls_file::is_object_start(ls_file::Record::decode(chunk))) return Outcome::Damaged;

  // The lines up to the first marked record (the object's bounds); a file
  // that ends before it is damaged, but what was whole is drawn.
  std::int64_t off = std::int64_t{start} + static_cast<std::int64_t>(ls_file::kRecordSize);
  for (;;) {
    const ssize_t got = read_at(fd, chunk, sizeof chunk, off);
    if (got < 0) return Outcome::Unreadable;
    const std::size_t records = static_cast<std::size_t>(got) / ls_file::kRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
      const ls_file::Record r = ls_file::Record::decode(chunk + i * ls_file::kRecordSize);
      if (r.marked()) return Outcome::Drawn;
      platform::gdi::moveTo(dc, r.W[0], r.W[1]);
      platform::gdi::lineTo(dc, r.W[2], r.W[3]);
    }
    if (records < kChunkRecords) return Outcome::Damaged;
    off += static_cast<std::int64_t>(sizeof chunk);
  }
}

thread_local std::string last_error;

std::int32_t failed(const char* why) {
  try {
    last_error = why;
  } catch (const std::bad_alloc&) {
    last_error.clear();  // no room for the text: the result says it failed
  }
  return -1;
}

}  // namespace

}  // namespace quillan::redraw

extern "C" std::int32_t RedrawOne(std::int32_t dc, const std::uint8_t* record, std::int32_t index) {
  using quillan::redraw::failed;
  using quillan::redraw::Outcome;
  if (record == nullptr) return failed("No viewer record was given to draw from.");
  const std::int32_t fd = quillan::bytes::get_i32(record, 0);
  if (fd < 0) return failed("The viewer has no picture to draw: show it again to make one.");
  // No exception crosses this entry: each becomes a failure and a text.
  try {
    switch (quillan::redraw::draw_object(dc, fd, index)) {
      case Outcome::Drawn: return 0;
      case Outcome::Damaged:
        return failed("The viewer's picture file is damaged (cut short or overwritten): show the viewer again to make it anew.");
      case Outcome::Unreadable: {
        const int code = errno;
        return failed(("The viewer's picture file cannot be read: " + std::string(std::strerror(code)) + ".").c_str());
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return failed("Out of memory while drawing the viewer.");
  } catch (const std::exception& e) {
    return failed(("The viewer could not be drawn because of an internal error: " + std::string(e.what())).c_str());
  } catch (...) {
    return failed("The viewer could not be drawn because of an internal error.");
  }
}

extern "C" const char* RedrawLastError() { return quillan::redraw::last_error.c_str(); }
