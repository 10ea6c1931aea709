// RedrawOne against a recording device context.
#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "module.h"
#include "quillan/platform/gdi.h"
#include "quillan/redraw.h"
#include "viewport_testing.h"

namespace quillan {
namespace {

namespace gdi = platform::gdi;
using namespace viewport::testing;

// Checks RedrawOne by feeding it a screen-line file through an open descriptor and comparing the
// device context's recorded operations with a worked-out list. LsFile puts bytes on disk and
// encodes a ViewportRecord carrying the descriptor; Canvas supplies the context and hands back
// what was drawn. Expected lines go through drawn(), which has Canvas's pen and origin built in,
// so the two must change together. Files come from three_objects(), from damaged copies of it, or
// from the viewport module itself.
constexpr std::uint32_t kBlue = gdi::rgb(0, 0, 255);

// A device context with a blue pen and a viewport origin, recording.
class Canvas {
 public:
  Canvas() {
    dc_ = gdi::createImageDc(400, 300);
    pen_ = gdi::createPen(gdi::kSolid, 0, kBlue);
    gdi::selectPen(dc_, pen_);
    gdi::setViewportOrigin(dc_, 5, -3);
    // Recording starts after the pen and origin are set, so a test begins with an empty list.
    gdi::setRecording(dc_, true);
  }
  // The context goes first because the pen is still selected into it.
  ~Canvas() {
    gdi::releaseDc(dc_);
    gdi::deletePen(pen_);
  }
  gdi::Hdc dc() const { return dc_; }
  std::vector<gdi::DrawOp> ops() const { return gdi::recordedOps(dc_); }
  // Turning recording on again is relied on to empty the list; without that, object 2 in the first
  // test would still show object 1's two lines.
  void restart() { gdi::setRecording(dc_, true); }

 private:
  gdi::Hdc dc_ = 0;
  gdi::Hpen pen_ = 0;
};

// Expected operation in device coordinates: the origin (5, -3) is added to both ends, so drawn(10,
// 20, 30, 40) runs from (15, 17) to (35, 37).
gdi::DrawOp drawn(int x1, int y1, int x2, int y2) {
  return {gdi::DrawOp::Line, {x1 + 5, y1 - 3}, {x2 + 5, y2 - 3}, kBlue, 0, gdi::kSolid, gdi::kCopyPen};
}

// A screen-line file of its own, open for reading, and the caller's record
// that carries its descriptor.
class LsFile {
 public:
  explicit LsFile(const std::vector<std::uint8_t>& bytes) {
    write_file(path_, bytes);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    record_.LsHandle = fd_;
    record_.NdHandle = -1;
    record_.encode(bytes_);
  }
  ~LsFile() { ::close(fd_); }
  const std::uint8_t* record() const { return bytes_; }
  int fd() const { return fd_; }

 private:
  TempFolder dir_;
  // Declared after dir_ because its initializer uses it; members are initialized in declaration
  // order.
  std::string path_ = dir_.file("VIEWPORT.LS1");
  int fd_ = -1;
  ViewportRecord record_;
  // The encoded form is what RedrawOne receives. It is filled once, in the constructor, so a later
  // change to record_ would not reach it.
  std::uint8_t bytes_[ViewportRecord::kSize] = {};
};

// Three objects: two lines, none, one line.
std::vector<std::uint8_t> three_objects() {
  LsImage image(3, {320, 200});
  image.add(1, {rec(10, 20, 30, 40), rec(30, 40, 320, 200)});
  image.add(2);
  image.add(3, {rec(0, 0, 0, 200)});
  return image.bytes();
}

// An object without lines and an index outside 1 to 3 give the same answer: result 0 and nothing
// drawn. The extreme int32 values catch index arithmetic that overflows.
TEST(RedrawOne, DrawsTheLinesOfTheObjectAsked) {
  const LsFile file(three_objects());
  struct Case {
    std::int32_t index;
    std::vector<gdi::DrawOp> ops;
  } cases[] = {
      {1, {drawn(10, 20, 30, 40), drawn(30, 40, 320, 200)}},
      {2, {}},
      {3, {drawn(0, 0, 0, 200)}},
      {0, {}},
      {4, {}},
      {-1, {}},
      {std::numeric_limits<std::int32_t>::max(), {}},
      {std::numeric_limits<std::int32_t>::min(), {}},
  };
  Canvas canvas;
  for (const Case& c : cases) {
    canvas.restart();
    EXPECT_EQ(RedrawOne(canvas.dc(), file.record(), c.index), 0);
    EXPECT_EQ(canvas.ops(), c.ops) << "object " << c.index;
  }
  canvas.restart();
  RedrawOne(canvas.dc(), file.record(), 1);
  EXPECT_EQ(gdi::pixel(canvas.dc(), 10 + 5, 20 - 3), kBlue);  // drawn, not only recorded
}

TEST(RedrawOne, DamagedFilesDrawWhatIsWholeAndSaySo) {
  const std::vector<std::uint8_t> good = three_objects();
  // The count fills bytes 0 to 3 and the table follows, so object 1's entry sits at byte 4 and
  // gives the offset where its data starts.
  const std::size_t first = static_cast<std::size_t>(bytes::get_i32(good.data(), 4));
  // Changes a fresh copy, so one case's damage does not carry into the next.
  auto with = [&](auto change) {
    std::vector<std::uint8_t> b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<gdi::DrawOp> ops;
    // A result of -1 does not mean an empty drawing: lines read before the damage stay drawn.
    // Object 1 is an 8-byte header followed by 8-byte lines, so a cut at first + 8 + 8 + 5 leaves
    // one whole line, and first + 24 leaves both but nothing to mark their end.
    std::int32_t result;
  } cases[] = {
      {"empty", {}, {}, -1},
      {"negative count", with([](auto& b) { bytes::put_i32(b.data(), 0, -3); }), {}, -1},
      {"count beyond the table (its first entry whole)", with([](auto& b) { bytes::put_i32(b.data(), 0, 1000); }),
       {drawn(10, 20, 30, 40), drawn(30, 40, 320, 200)}, 0},
      {"entry into the table", with([](auto& b) { bytes::put_i32(b.data(), 4, 4); }), {}, -1},
      {"entry past the end", with([&](auto& b) { bytes::put_i32(b.data(), 4, static_cast<std::int32_t>(good.size())); }), {}, -1},
      {"entry on a line record", with([&](auto& b) { bytes::put_i32(b.data(), 4, static_cast<std::int32_t>(first + 8)); }), {}, -1},
      {"cut inside the second line", std::vector<std::uint8_t>(good.begin(), good.begin() + first + 8 + 8 + 5),
       {drawn(10, 20, 30, 40)}, -1},
      {"cut after the lines", std::vector<std::uint8_t>(good.begin(), good.begin() + first + 24),
       {drawn(10, 20, 30, 40), drawn(30, 40, 320, 200)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LsFile file(c.file);
    Canvas canvas;
    EXPECT_EQ(RedrawOne(canvas.dc(), file.record(), 1), c.result);
    EXPECT_EQ(canvas.ops(), c.ops);
    // The error text is checked for failures alone; the oversized count still succeeds for object
    // 1.
    if (c.result != 0) {
      EXPECT_NE(std::string(RedrawLastError()).find("damaged"), std::string::npos) << RedrawLastError();
    }
  }
}

TEST(RedrawOne, NoFileDrawsNothingAndSaysWhy) {
  Canvas canvas;
  ViewportRecord r;
  std::uint8_t b[ViewportRecord::kSize];
  const struct {
    std::int32_t fd;
    const char* why;
  } cases[] = {{-1, "no picture"}, {1000000, "cannot be read"}};  // none, and a descriptor that is not open
  for (const auto& c : cases) {
    r.LsHandle = c.fd;
    r.encode(b);
    EXPECT_EQ(RedrawOne(canvas.dc(), b, 1), -1);
    EXPECT_NE(std::string(RedrawLastError()).find(c.why), std::string::npos) << RedrawLastError();
  }
  EXPECT_EQ(RedrawOne(canvas.dc(), nullptr, 1), -1);
  // The canvas is never restarted here, so this covers all three failing calls.
  EXPECT_TRUE(canvas.ops().empty());
}

TEST(RedrawOne, AnObjectOfManyLines) {
  std::vector<ls_file::Record> lines;
  for (std::uint16_t i = 0; i < 1500; ++i) lines.push_back(rec(i % 300, 1, i % 300, 2));
  LsImage image(1, {320, 200});
  image.add(1, lines);
  const LsFile file(image.bytes());
  Canvas canvas;
  RedrawOne(canvas.dc(), file.record(), 1);
  const std::vector<gdi::DrawOp> ops = canvas.ops();
  // Must stop the test on a mismatch, since the next check indexes element 1499.
  ASSERT_EQ(ops.size(), 1500u);
  EXPECT_EQ(ops[1499], drawn(1499 % 300, 1, 1499 % 300, 2));
}

// The caller's file position and record stay as they were.
TEST(RedrawOne, LeavesTheFileAndTheRecordAlone) {
  const LsFile file(three_objects());
  // The record holds this same descriptor, so a read that moved the shared position would show as
  // something other than 13.
  ASSERT_EQ(::lseek(file.fd(), 13, SEEK_SET), 13);
  std::vector<std::uint8_t> before(file.record(), file.record() + ViewportRecord::kSize);
  Canvas canvas;
  RedrawOne(canvas.dc(), file.record(), 1);
  RedrawOne(canvas.dc(), file.record(), 3);
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 13);
  EXPECT_EQ(std::vector<std::uint8_t>(file.record(), file.record() + ViewportRecord::kSize), before);
}

// What the viewport module writes, the redraw draws.
TEST(RedrawOne, DrawsWhatARegenerationWrote) {
  Scene scene;
  scene.add(triangle({-0.5, -0.5, 2}, {0.5, -0.5, 2}, {0, 0.5, 2}));
  scene.add(line(-0.75, 0.75, 0.75, 0.75));
  viewport::Wireview module;
  const std::string ls = scene.folder().file("LS");
  auto m = set_up_message(1, viewport_record({320, 200}, scene.handle(), ls, scene.folder().file("ND"), 2));
  ASSERT_EQ(module.message(m.data(), m.size()), 284);
  auto c = camera_message(1, front_camera());
  module.message(c.data(), c.size());

  // Read only after the camera message, so the file holds the picture made for that camera.
  const std::vector<std::uint8_t> written = read_file(ls);
  const LsFile file(written);
  for (std::int32_t index : {1, 2}) {
    std::vector<gdi::DrawOp> expected;
    // Entry number index lies at byte 4 * index, after the count; the added 8 skips the object's
    // header.
    std::size_t off = static_cast<std::size_t>(bytes::get_i32(written.data(), 4 * index)) + 8;
    // Decodes the lines independently of RedrawOne, stepping 8 bytes at a time until a marked
    // record ends the object.
    for (ls_file::Record r = ls_file::Record::decode(&written[off]); !r.marked();
         r = ls_file::Record::decode(&written[off += 8])) {
      expected.push_back(drawn(r.W[0], r.W[1], r.W[2], r.W[3]));
    }
    Canvas canvas;
    RedrawOne(canvas.dc(), file.record(), index);
    EXPECT_EQ(canvas.ops(), expected) << "object " << index;
    // Guards against an empty match: the triangle must give three lines and the single line one.
    EXPECT_EQ(expected.size(), index == 1 ? 3u : 1u);
  }
}

}  // namespace
}  // namespace quillan
