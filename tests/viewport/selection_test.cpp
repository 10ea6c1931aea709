// Slot records, the selection list and rectangle picks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "module.h"
#include "viewport_testing.h"

namespace quillan::viewport {
namespace {

using namespace testing;

// The module writes its reply over the request, so callers read results from the same buffer; the
// return value is the length of the reply.
std::int32_t send(Wireview& m, std::vector<std::uint8_t>& msg) { return m.message(msg.data(), msg.size()); }

// The set-up message carries a whole record and comes back with the derived fields filled in. The
// test changes a copy of what was sent field by field, so a field the module alters unexpectedly
// also fails the comparison.
TEST(SlotRecords, SetUpCompletesTheRecord) {
  const int caller_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(caller_fd, 0);
  // For 800 x 600 pixels and cells of 16, grid A has 50 * 37 = 1850 cells and grid B one more each
  // way, 51 * 38 = 1938. At 4 bytes a cell, table B starts 7400 bytes after table A, and the
  // blocks follow 7752 bytes later: 7400 + 7752 = 15152. Moving table A by 36 moves both.
  struct Case {
    std::int32_t table_offset_a, table_offset_b, blocks;
  } cases[] = {{0, 7400, 15152}, {36, 7436, 15188}};
  for (const Case& c : cases) {
    Wireview module;
    ViewportRecord sent = viewport_record({800, 600}, 42, "/tmp/LS1", "/tmp/ND1", 17, c.table_offset_a);
    // The caller's LS descriptor has to come back unchanged, while the values put in NdHandle and
    // CellTableA belong to the module and are replaced by -1 and 0.
    sent.LsHandle = caller_fd;
    sent.NdHandle = 99;
    sent.CellTableA = 0x1234;
    auto m = set_up_message(3, sent);
    ASSERT_EQ(send(module, m), 284);
    const ViewportRecord got = ViewportRecord::decode(m.data() + kViewportRecordOffset);
    ViewportRecord expected = sent;
    expected.NdHandle = -1;
    expected.CellTableA = 0;
    expected.Aspect = 800.0 / 600.0;
    expected.CellCountA = 1850;
    expected.CellCountB = 1938;
    expected.TableOffsetB = c.table_offset_b;
    expected.BlocksOffset = c.blocks;
    EXPECT_EQ(got, expected);
    // The module keeps the same completed record for the slot as it sends back.
    EXPECT_EQ(*module.record(3), expected);
  }
  ::close(caller_fd);
}

// Refused set-ups answer 16 and leave the message as it was.
TEST(SlotRecords, RecordsThatCannotBeServedAreRefused) {
  struct Case {
    const char* what;
    std::int32_t slot;
    ViewportRecord record;
  };
  const ViewportRecord good = viewport_record({320, 200}, 1, "LS", "ND", 3);
  // Copies the good record and changes one thing in the copy, so each refusal below has a single
  // cause. The case of the tables needs 20 * 12 * 4 = 960 bytes for grid A alone, but its offset
  // leaves only 255 up to the largest 32-bit value.
  auto with = [&](auto change) {
    ViewportRecord r = good;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"slot 0", 0, good},
      {"slot 5", 5, good},
      {"slot -1", -1, good},
      {"no width", 1, with([](ViewportRecord& r) { r.ScreenWidth = 0; })},
      {"no height", 1, with([](ViewportRecord& r) { r.ScreenHeight = 0; })},
      {"width 32768", 1, with([](ViewportRecord& r) { r.ScreenWidth = 32768; })},
      {"negative object count", 1, with([](ViewportRecord& r) { r.ObjectCount = -1; })},
      {"negative table offset", 1, with([](ViewportRecord& r) { r.TableOffsetA = -4; })},
      {"tables beyond 32-bit offsets", 1, with([](ViewportRecord& r) { r.TableOffsetA = 0x7FFFFF00; })},
  };
  for (const Case& c : cases) {
    Wireview module;
    auto m = set_up_message(c.slot, c.record);
    const auto before = m;
    EXPECT_EQ(send(module, m), 16) << c.what;
    EXPECT_EQ(m, before) << c.what;
    // Slot 1 must stay unset, both when the bad record was meant for it and when the slot number
    // itself was refused.
    EXPECT_EQ(module.record(1), nullptr) << c.what;
  }
  Wireview module;
  // 32767 is the largest side accepted: 2047 and 2048 cells a side give tables of about 33.5
  // million bytes together, well within 32-bit offsets.
  auto largest = set_up_message(4, with([](ViewportRecord& r) { r.ScreenWidth = r.ScreenHeight = 32767; }));
  EXPECT_EQ(send(module, largest), 284);
}

// An unknown command gets the bare header length as its answer and the buffer stays untouched, so
// the 77 must still be there. The count at the end does overwrite its 77, with 0, which shows that
// the command was recognised.
TEST(SlotRecords, OtherCommandsAnswerSixteen) {
  Wireview module;
  for (std::int32_t command : {0, 1024, 1033, 2000, -1}) {
    auto m = short_message(command, 77);
    const auto before = m;
    EXPECT_EQ(send(module, m), 16) << command;
    EXPECT_EQ(m, before) << command;
  }
  // Only the low 16 bits select: 1029 + 65536 counts.
  auto m = short_message(1029 + 65536, 77);
  EXPECT_EQ(send(module, m), 16);
  EXPECT_EQ(bytes::get_i32(m.data(), 4), 0);
}

// A screen of 256 x 256 with lines at known pixels.
class Picks : public ::testing::Test {
 protected:
  static constexpr Screen kScreen{256, 256};

  // Objects get their ids in the order they are added, starting from 1, and the tests below name
  // them by these numbers. Changing the order changes the expected sets.
  void SetUp() override {
    scene.add(pixel_line(20, 20, 60, 20, kScreen));     // 1: top left
    scene.add(pixel_line(200, 20, 240, 20, kScreen));   // 2: top right
    scene.add(pixel_line(100, 100, 150, 150, kScreen)); // 3: middle, diagonal
    scene.add(pixel_line(120, 130, 140, 130, kScreen)); // 4: middle
    // At x 256 the line falls in grid B's last column, (256 + 8) >> 4 = 16, which exists because
    // grid B is shifted by half a cell and has one column more than the 16 that fit the width.
    scene.add(polyline({{1, -0.5}, {1, -0.75}}, false, at_height(1)));  // 5: on the right edge, x 256, y 192..224
    regenerate(1);
  }
  // A set-up alone gives nothing to pick; the camera message that follows draws the scene and
  // builds the cell index. The order matters, since a set-up drops the index the slot had.
  void regenerate(std::int32_t slot) {
    auto m = set_up_message(slot, viewport_record(kScreen, scene.handle(), scene.folder().file("LS"),
                                                  scene.folder().file("ND"), 5));
    ASSERT_EQ(send(module, m), 284);
    auto c = camera_message(slot, front_camera());
    send(module, c);
  }
  // The field at offset 4 holds the slot on the way in and the number of objects added or removed
  // on the way out. Corners travel as 16-bit values, so 32767 is the farthest a test can reach.
  std::int32_t rectangle(std::int32_t command, int x1, int y1, int x2, int y2, std::int32_t slot = 1) {
    auto m = short_message(command, slot, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                           static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
    EXPECT_EQ(send(module, m), 16);
    return bytes::get_i32(m.data(), 4);
  }
  std::int32_t add(int x1, int y1, int x2, int y2) { return rectangle(command::SelectionAdd, x1, y1, x2, y2); }
  std::int32_t remove(int x1, int y1, int x2, int y2) { return rectangle(command::SelectionRemove, x1, y1, x2, y2); }
  // Asks for 1000 bytes, room for 250 ids. The ids start after the 16-byte header, so the reply
  // length less 16 must equal the byte count reported at offset 4.
  std::vector<std::int32_t> list() {
    auto m = short_message(command::SelectionList, 1000);
    const std::int32_t length = send(module, m);
    std::vector<std::int32_t> ids;
    for (std::int32_t off = 16; off < length; off += 4) ids.push_back(bytes::get_i32(m.data(), off));
    EXPECT_EQ(bytes::get_i32(m.data(), 4), length - 16);
    return ids;
  }
  std::int32_t count() {
    auto m = short_message(command::SelectionCount);
    EXPECT_EQ(send(module, m), 16);
    return bytes::get_i32(m.data(), 4);
  }
  void clear() {
    auto m = short_message(command::SelectionClear);
    EXPECT_EQ(send(module, m), 16);
  }

  // Declared before the module, so it is destroyed after it: the module's slots refer to this
  // scene's handle and to files in its folder.
  Scene scene;
  Wireview module;
};

// The first corner must lie on the screen, whose right and bottom edges count as inside (256 is
// accepted, 257 is not). The second corner may lie far outside, but a second corner before the
// first selects nothing. A rectangle of one pixel is valid and finds what its cells hold.
TEST_F(Picks, RectanglesSelectTheObjectsThroughTheirCells) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::set<std::int32_t> ids;
  } cases[] = {
      {"around the top left line", 10, 10, 70, 30, {1}},
      {"the whole screen", 0, 0, 256, 256, {1, 2, 3, 4, 5}},
      {"far beyond the screen", 0, 0, 32767, 32767, {1, 2, 3, 4, 5}},
      {"one pixel on a line", 40, 20, 40, 20, {1}},
      {"one pixel two cells from a line", 100, 20, 100, 20, {}},
      {"the middle", 110, 110, 140, 140, {3, 4}},
      {"first corner on the right edge", 256, 180, 300, 230, {5}},
      {"first corner beyond the right edge", 257, 180, 300, 230, {}},
      {"first corner left of the screen", -1, 0, 256, 256, {}},
      {"first corner above the screen", 0, -1, 256, 256, {}},
      {"first corner below the screen", 0, 257, 256, 300, {}},
      {"second corner before the first", 60, 20, 20, 20, {}},
  };
  for (const Case& c : cases) {
    clear();
    // The reply counts only newly selected objects, so it equals the size of the whole selection
    // just because the list was cleared first.
    EXPECT_EQ(add(c.x1, c.y1, c.x2, c.y2), static_cast<std::int32_t>(c.ids.size())) << c.what;
    const std::vector<std::int32_t> got = list();
    EXPECT_EQ(std::set<std::int32_t>(got.begin(), got.end()), c.ids) << c.what;
    EXPECT_EQ(got.size(), c.ids.size()) << c.what;  // each id once
  }
}

// The replies count changes, not hits: adding what is already selected, or removing what is not,
// gives 0.
TEST_F(Picks, AddingTwiceAndRemoving) {
  EXPECT_EQ(add(110, 110, 140, 140), 2);  // the diagonal crosses many sampled cells: counted once
  EXPECT_EQ(add(110, 110, 140, 140), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(remove(10, 10, 70, 30), 0);  // not selected
  EXPECT_EQ(remove(110, 110, 140, 140), 2);
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(list().empty());

  EXPECT_EQ(add(10, 10, 70, 30), 1);
  EXPECT_EQ(add(190, 10, 250, 30), 1);
  EXPECT_EQ(add(110, 110, 140, 140), 2);
  EXPECT_EQ(remove(190, 10, 250, 30), 1);  // later ids move down
  // Ids from separate picks keep their order, so 1 stays first after 2 is taken out. The order of
  // 3 and 4, which came from one pick, is not fixed here, hence the comparison as a set.
  const std::vector<std::int32_t> ids = list();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(std::set<std::int32_t>(ids.begin() + 1, ids.end()), (std::set<std::int32_t>{3, 4}));
}

// The capacity is in bytes and is cut down to whole ids: 13 holds three ids, so 12 bytes are
// listed and the reply is 16 + 12 = 28 long. Negative capacities, down to the lowest 32-bit value,
// count as 0; a large one yields just the five ids there are.
TEST_F(Picks, ClearCountAndList) {
  EXPECT_EQ(add(0, 0, 256, 256), 5);
  const std::vector<std::int32_t> all = list();
  struct Case {
    std::int32_t capacity;
    std::int32_t reply, bytes;
  } cases[] = {{0, 16, 0}, {12, 28, 12}, {13, 28, 12}, {-4, 16, 0}, {1000, 36, 20}, {-2147483647 - 1, 16, 0}};
  for (const Case& c : cases) {
    auto m = short_message(command::SelectionList, c.capacity);
    EXPECT_EQ(send(module, m), c.reply) << c.capacity;
    EXPECT_EQ(bytes::get_i32(m.data(), 4), c.bytes) << c.capacity;
    for (std::int32_t i = 0; i < c.bytes / 4; ++i) EXPECT_EQ(bytes::get_i32(m.data(), 16 + 4 * i), all[i]);
    EXPECT_EQ(bytes::get_i32(m.data(), 16 + c.bytes), 0) << "nothing beyond the capacity";
  }
  // The room in the buffer bounds the list whatever the capacity says.
  std::vector<std::uint8_t> small(16 + 8, 0);
  // The buffer has room for two ids after its header, so the reply is 16 + 8 = 24 although the
  // message claims a capacity of 1000.
  bytes::put_i32(small.data(), 0, command::SelectionList);
  bytes::put_i32(small.data(), 4, 1000);
  EXPECT_EQ(module.message(small.data(), small.size()), 24);

  EXPECT_EQ(count(), 5);
  clear();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(add(10, 10, 70, 30), 1);  // the list starts again from place 1
  EXPECT_EQ(list(), std::vector<std::int32_t>{1});
}

// Slots that cannot be picked in answer 0 hits.
TEST_F(Picks, SlotsWithoutACellIndex) {
  auto m = set_up_message(2, viewport_record(kScreen, scene.handle(), scene.folder().file("LS2"),
                                             scene.folder().file("ND2"), 5));
  ASSERT_EQ(send(module, m), 284);
  EXPECT_EQ(rectangle(command::SelectionAdd, 0, 0, 256, 256, 2), 0);  // set up, never regenerated
  EXPECT_EQ(rectangle(command::SelectionAdd, 0, 0, 256, 256, 3), 0);  // never set up
  EXPECT_EQ(rectangle(command::SelectionAdd, 0, 0, 256, 256, 5), 0);  // no such slot
  EXPECT_EQ(rectangle(command::SelectionAdd, 0, 0, 256, 256, -7), 0);
  // Slot 1 could be picked in until now; letting it go drops its cell index, and a pick then
  // answers like one in a slot that was not set up.
  auto release = short_message(command::ViewportRelease, 1);
  EXPECT_EQ(send(module, release), 16);
  EXPECT_EQ(add(0, 0, 256, 256), 0);  // released
  EXPECT_EQ(count(), 0);
}

// All 251 lines cover the same pixels, so every cell they cross holds a chain with all of them.
// The pick meets 251 first and works down to 2, which fills the list at 250 ids; object 1 finds no
// room. The full list is 250 * 4 = 1000 bytes, hence the reply of 1016.
TEST(SelectionList, HoldsAtMostTwoHundredFifty) {
  Scene scene;
  for (int i = 0; i < 251; ++i) scene.add(pixel_line(20, 20, 40, 20, {256, 256}));
  Wireview module;
  auto m = set_up_message(1, viewport_record({256, 256}, scene.handle(), scene.folder().file("LS"),
                                             scene.folder().file("ND"), 251));
  ASSERT_EQ(send(module, m), 284);
  auto c = camera_message(1, front_camera());
  send(module, c);
  auto pick = short_message(command::SelectionAdd, 1, 0, 0, 256, 256);
  send(module, pick);
  EXPECT_EQ(bytes::get_i32(pick.data(), 4), 250);
  EXPECT_EQ(module.selection_count(), 250u);
  pick = short_message(command::SelectionAdd, 1, 0, 0, 256, 256);
  send(module, pick);
  EXPECT_EQ(bytes::get_i32(pick.data(), 4), 0);  // the 251st is neither added nor counted
  auto list = short_message(command::SelectionList, 1000);
  EXPECT_EQ(send(module, list), 1016);
  std::set<std::int32_t> ids;
  for (int i = 0; i < 250; ++i) ids.insert(bytes::get_i32(list.data(), 16 + 4 * i));
  EXPECT_EQ(ids.size(), 250u);
  EXPECT_EQ(ids.count(1), 0u);  // chains hold the newest first: the first object came last
  pick = short_message(command::SelectionRemove, 1, 0, 0, 256, 256);
  send(module, pick);
  EXPECT_EQ(bytes::get_i32(pick.data(), 4), 250);
  EXPECT_EQ(module.selection_count(), 0u);
}

// On a screen 40 pixels wide, grid B's column 3 does not exist: a sample
// there must not read the first cell of the next row, where a line lies.
TEST(SelectionList, SamplesOutsideTheGridFindNothing) {
  // Grid B has 3 columns and 3 rows here. Pixel x 40 gives column (40 + 8) >> 4 = 3, and without a
  // column check index 0 * 3 + 3 would be row 1, column 0, exactly where the line at y 10 lies.
  // Pixel y 40 gives row 3, whose index 9 is past the end of the table.
  const Screen s{40, 40};
  Scene scene;
  scene.add(pixel_line(0, 10, 5, 10, s));
  Wireview module;
  auto m = set_up_message(1, viewport_record(s, scene.handle(), scene.folder().file("LS"), scene.folder().file("ND"), 1));
  ASSERT_EQ(send(module, m), 284);
  auto c = camera_message(1, front_camera());
  send(module, c);
  EXPECT_EQ(module.pick(1, 40, 0, 40, 0, false), 0);
  EXPECT_EQ(module.pick(1, 0, 40, 0, 40, false), 0);
  EXPECT_EQ(module.pick(1, 0, 0, 32767, 32767, false), 1);

  // Narrower and lower than one cell: the blocks start after the header.
  const Screen tiny{10, 6};
  // With 10 x 6 pixels grid A has no cells and grid B has one, so the tables take 4 bytes and
  // BlocksOffset is 4. That offset falls inside the file's header, so the blocks must start later
  // than the record says for the pick to find the line.
  Scene small;
  small.add(pixel_line(1, 1, 8, 5, tiny));
  auto t = set_up_message(2, viewport_record(tiny, small.handle(), small.folder().file("LS"), small.folder().file("ND"), 1));
  ASSERT_EQ(send(module, t), 284);
  EXPECT_EQ(ViewportRecord::decode(t.data() + kViewportRecordOffset).BlocksOffset, 4);
  auto tc = camera_message(2, front_camera());
  send(module, tc);
  // The selection belongs to the module and not to a slot: id 1 was added through slot 1 and is
  // removed through slot 2, although the two slots show different scenes.
  EXPECT_EQ(module.pick(2, 0, 0, 10, 6, true), 1);  // removes object 1, selected above
  EXPECT_EQ(module.selection_count(), 0u);
}

// More cells than 16-bit sizes can count: 241 x 136 per grid.
TEST(SelectionList, AFourKScreen) {
  // Grid B has 241 * 136 = 32776 cells, just more than a signed 16-bit number holds. The second
  // line reaches the last of them, row 135 and column 240, at index 135 * 241 + 240 = 32775.
  const Screen s{3840, 2160};
  Scene scene;
  scene.add(pixel_line(100, 100, 200, 120, s));
  scene.add(pixel_line(3800, 2150, 3839, 2158, s));
  Wireview module;
  auto m = set_up_message(1, viewport_record(s, scene.handle(), scene.folder().file("LS"), scene.folder().file("ND"), 2));
  ASSERT_EQ(send(module, m), 284);
  const ViewportRecord r = ViewportRecord::decode(m.data() + kViewportRecordOffset);
  EXPECT_EQ(r.CellCountA, 240 * 135);
  EXPECT_EQ(r.CellCountB, 241 * 136);
  auto c = camera_message(1, front_camera());
  send(module, c);
  EXPECT_EQ(module.tables(1)->b.size(), 241u * 136u);
  EXPECT_EQ(module.pick(1, 3820, 2150, 3840, 2160, false), 1);
  EXPECT_EQ(module.pick(1, 0, 0, 3840, 2160, false), 1);  // the other one
  EXPECT_EQ(module.selection_count(), 2u);
  EXPECT_EQ(module.pick(1, 3820, 2150, 3840, 2160, true), 1);
  // Room for two ids, so the count of 1 comes from the selection and not from the size of the
  // buffer.
  std::uint8_t ids[8] = {};
  ASSERT_EQ(module.copy_selection(ids, sizeof ids), 1u);
  EXPECT_EQ(bytes::get_i32(ids, 0), 1);
}

// Two descriptors meet in a slot: LsHandle, which the caller opened and must get back open, and
// NdHandle, which the module opens in a regeneration and closes on release or on the next set-up.
// F_GETFD answers -1 for a closed descriptor, which makes it a probe that changes nothing.
TEST_F(Picks, TheModuleClosesOnlyItsOwnFiles) {
  const int caller_fd = ::open(scene.folder().file("LS3").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(caller_fd, 0);
  ViewportRecord r = viewport_record(kScreen, scene.handle(), scene.folder().file("LS3"), scene.folder().file("ND3"), 5);
  r.LsHandle = caller_fd;
  auto m = set_up_message(3, r);
  ASSERT_EQ(send(module, m), 284);
  auto release = short_message(command::ViewportRelease, 3);
  send(module, release);
  EXPECT_NE(::fcntl(caller_fd, F_GETFD), -1);  // set up and released without a regeneration

  m = set_up_message(3, r);
  send(module, m);
  auto c = camera_message(3, front_camera());
  send(module, c);
  // Read from the module's record, since the message sent at set-up still carries the value from
  // before the regeneration.
  const std::int32_t nd_fd = module.record(3)->NdHandle;
  ASSERT_GE(nd_fd, 0);
  ASSERT_NE(nd_fd, caller_fd);
  m = set_up_message(3, r);  // set up again: the old cell index is let go first
  send(module, m);
  // This has to be checked before the next regeneration: opening the file again may hand out the
  // same number, and the old descriptor would then seem to be still open.
  EXPECT_EQ(::fcntl(nd_fd, F_GETFD), -1);
  send(module, c);
  const std::int32_t nd_again = module.record(3)->NdHandle;
  send(module, release);
  EXPECT_EQ(::fcntl(nd_again, F_GETFD), -1);
  // Release keeps the record readable and only marks that no cell index is open.
  EXPECT_EQ(module.record(3)->NdHandle, -1);
  EXPECT_NE(::fcntl(caller_fd, F_GETFD), -1);
  ::close(caller_fd);
}

// The chain walk trusts the file only so far: links that do not point
// backwards end it, and so does a short read.
TEST_F(Picks, DamagedChainsEndTheWalk) {
  const std::string nd = scene.folder().file("ND");
  const HeadTables* tables = module.tables(1);
  ASSERT_NE(tables, nullptr);
  // Both head tables in memory use grid B's row length, 17 here, also for grid A. Pixel (40, 20)
  // is row 1, column 2 in grid A, index 19, and row 1, column 3 in the shifted grid B, index 20.
  const std::size_t cols = (kScreen.width >> 4) + 1;
  // The heads of the cells of pixel (40, 20) in both grids: object 1's.
  const std::int32_t heads[2] = {tables->a[(20 >> 4) * cols + (40 >> 4)], tables->b[(28 >> 4) * cols + (48 >> 4)]};
  // A head of 0 means an empty cell. The second check fixes the order of the two blocks in the
  // file, on which the cut at the end of this test relies.
  ASSERT_GT(heads[0], 0);
  ASSERT_GT(heads[1], heads[0]);
  // A second descriptor on the same file: the head tables stay in memory, but a pick reads the
  // blocks from the file, so it sees what is written here without a regeneration.
  const int fd = ::open(nd.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Writes Link and First of both heads; link gives the link from the head's offset.
  auto set_link = [&](std::int32_t (*link)(std::int32_t), std::uint16_t first) {
    // Both grids have to be damaged alike, because a pick samples both and an intact block in one
    // of them would still find object 1.
    for (std::int32_t head : heads) {
      std::uint8_t b[6];
      bytes::put_i32(b, 0, link(head));
      bytes::put_u16(b, 4, first);
      ASSERT_EQ(::pwrite(fd, b, sizeof b, head), 6);
    }
  };
  // With First at 6 the block's one entry, the last, is still read before the link is followed, so
  // a bad link costs only the rest of the chain and the hit stays 1. A link to itself would
  // otherwise loop without end. Offset 8 does point backwards, but lies before the blocks, which
  // start at 1024 + 1156 = 2180. A First of 300 leaves no entry to read, so nothing is found.
  struct Case {
    const char* what;
    std::int32_t (*link)(std::int32_t);
    std::uint16_t first;
    std::int32_t hits;
  } cases[] = {
      {"a link to itself", [](std::int32_t head) { return head; }, 6, 1},
      {"a link forwards", [](std::int32_t head) { return head + 64; }, 6, 1},
      {"a link into the tables", [](std::int32_t) { return 8; }, 6, 1},
      {"a negative link", [](std::int32_t) { return -64; }, 6, 1},
      {"First beyond the entries", [](std::int32_t) { return 0; }, 300, 0},
  };
  for (const Case& c : cases) {
    set_link(c.link, c.first);
    clear();
    EXPECT_EQ(add(40, 20, 40, 20), c.hits) << c.what;
  }
  // Puts back a sound link and First, so that the 0 hits that follow come from the short file
  // alone.
  set_link([](std::int32_t) { return 0; }, 6);
  // Ten bytes of grid A's block remain, not enough for a whole one, and grid B's block, which lies
  // further on, is gone completely.
  ASSERT_EQ(::ftruncate(fd, heads[0] + 10), 0);  // both blocks cut short
  clear();
  EXPECT_EQ(add(40, 20, 40, 20), 0);
  ::close(fd);
}

}  // namespace
}  // namespace quillan::viewport
