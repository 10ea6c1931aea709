// The data area: a new drawing's contents, its release, handles, names.
#include <cmath>
#include <cstddef>
#include <string>

#include "ent_testing.h"
#include "paper_frame.h"
#include "quillan/ent_fields.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// One row of expected content: names and ids are parallel, so names[i] belongs to ids[i], both in
// list order. The test builds the same two vectors from the real list and compares them whole,
// which checks count and order at once.
struct TableGolden {
  int32_t code;
  std::vector<std::string> names;
  std::vector<int32_t> ids;
};

// The lists hand out entries as void*, so the code alone decides the cast; it must be the code of
// the table the entry came from. An unlisted code gives "?", which matches no golden name and so
// shows up as a failed comparison.
std::string entry_name(int32_t code, void* entry) {
  switch (code) {
    case TG_VPORT: return static_cast<vport_tbl*>(entry)->name;
    case TG_LTYPE: return static_cast<ltype_tbl*>(entry)->name;
    case TG_LAYER: return static_cast<layer_tbl*>(entry)->name;
    case TG_STYLE: return static_cast<style_tbl*>(entry)->name;
    case TG_VIEW: return static_cast<view_tbl*>(entry)->name;
    case TG_DIMSTYLE: return static_cast<dimstyle_tbl*>(entry)->name;
    default: return "?";
  }
}

// Counterpart of entry_name for the handle. The fallback is -1 because 0 is a real id here, that
// of the first viewport.
int32_t entry_id(int32_t code, void* entry) {
  switch (code) {
    case TG_VPORT: return static_cast<vport_tbl*>(entry)->id;
    case TG_LTYPE: return static_cast<ltype_tbl*>(entry)->id;
    case TG_LAYER: return static_cast<layer_tbl*>(entry)->id;
    case TG_STYLE: return static_cast<style_tbl*>(entry)->id;
    case TG_VIEW: return static_cast<view_tbl*>(entry)->id;
    case TG_DIMSTYLE: return static_cast<dimstyle_tbl*>(entry)->id;
    default: return -1;
  }
}

}  // namespace

// The ids run across the tables, not within one: viewport "0" has 0 and the paper viewport 14,
// with the other tables' entries between them. A change to the order in which the defaults are
// created therefore shifts ids in several rows, even where the names stay in place.
TEST(Store, NewStoreHoldsTheDefaultEntriesInOrderWithHandlesZeroToFourteen) {
  Store s;
  const TableGolden golden[] = {
      {TG_VPORT, {"0", "tgBasePaperVP"}, {0, 14}},
      {TG_STYLE, {"STANDARD"}, {1}},
      {TG_LAYER, {"0", "TGUCSICON"}, {2, 5}},
      {TG_LTYPE, {"CONTINUOUS"}, {3}},
      {TG_DIMSTYLE, {"STANDARD"}, {4}},
      {TG_VIEW,
       {"tgTopView", "tgBottomView", "tgBackView", "tgFrontView", "tgRightSideView",
        "tgLeftSideView", "tgRightFrontView", "tgLeftFrontView"},
       {6, 7, 8, 9, 10, 11, 12, 13}},
  };
  for (const TableGolden& g : golden) {
    list_hdr* list = tg_get_data_list(s.area, g.code);
    // A missing list has to end the test here, since the walk and the comparisons below need it.
    ASSERT_NE(list, nullptr) << g.code;
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    for_each_item(list, [&](void* e, int32_t dt) {
      // The type tag stored with the item must equal the table's code, because entry_name and
      // entry_id cast the entry on the strength of that code.
      EXPECT_EQ(dt, g.code);
      names.push_back(entry_name(g.code, e));
      ids.push_back(entry_id(g.code, e));
    });
    EXPECT_EQ(names, g.names) << "table " << g.code;
    EXPECT_EQ(ids, g.ids) << "table " << g.code;
  }
  // These lists must exist although they are empty: a new drawing has the container ready before
  // its first entry arrives.
  for (int32_t code : {TG_APPID, TG_UCS, TG_MLSTYLE, TG_MATERIAL, TG_BLOCKS, TG_ENTITIES}) {
    ASSERT_NE(tg_get_data_list(s.area, code), nullptr) << code;
    EXPECT_EQ(ll_get_list_count(tg_get_data_list(s.area, code)), 0) << code;
  }
  EXPECT_EQ(ll_get_list_count(s.area->block_table), 0);
  EXPECT_EQ(ll_get_list_count(s.area->undo), 0);
  // The seed is the next handle to give out. The default entries use 0 to 14, so it stands at 15.
  EXPECT_EQ(s.hdr().handseed, 15u);
}

TEST(Store, StandardViewsAndPaperViewportCarryTheirValues) {
  Store s;
  // One direction per view, in the list order of the previous test: top, bottom, back, front,
  // right, left, then the two slanted views. The index i moves with the list, so reordering the
  // default views means reordering this array too.
  const pnt_3d directions[] = {{0, 0, 1},  {0, 0, -1}, {0, 1, 0},  {0, -1, 0},
                               {1, 0, 0},  {-1, 0, 0}, {1, -1, 1}, {-1, -1, 1}};
  int i = 0;
  for (void* e : items(s.area->view)) {
    const auto* v = static_cast<view_tbl*>(e);
    EXPECT_EQ(v->height, 9.0);
    EXPECT_EQ(v->width, 12.0);
    EXPECT_EQ(v->center.x, 6.0);
    EXPECT_EQ(v->center.y, 4.5);
    EXPECT_EQ(v->lens, 1000000.0);
    EXPECT_EQ(v->direction.x, directions[i].x) << v->name;
    EXPECT_EQ(v->direction.y, directions[i].y) << v->name;
    EXPECT_EQ(v->direction.z, directions[i].z) << v->name;
    ++i;
  }
  // Without this count an empty view list would skip the loop and pass.
  EXPECT_EQ(i, 8);
  // The paper viewport is the second and last of the two default viewports, hence the access
  // through the list's last item.
  auto* paper = static_cast<vport_tbl*>(s.area->vport->last->data);
  EXPECT_STREQ(paper->name, "tgBasePaperVP");
  EXPECT_EQ(paper->upper_right[0], 12.0);
  EXPECT_EQ(paper->upper_right[1], 9.0);
  // Center and target lie in the middle of the 12 by 9 sheet: 12 / 2 = 6 and 9 / 2 = 4.5.
  EXPECT_EQ(paper->center[0], 6.0);
  EXPECT_EQ(paper->target[1], 4.5);
  EXPECT_EQ(paper->direction[2], 1.0);
  EXPECT_EQ(paper->height, 9.0);
  // The aspect is a quotient, so it is compared with a tolerance of a few units in the last place;
  // the literal values around it are compared exactly.
  EXPECT_DOUBLE_EQ(paper->aspect, 12.0 / 9.0);
  EXPECT_EQ(paper->extra_width, 12.0);
  EXPECT_EQ(paper->extra_height, 9.0);
  EXPECT_EQ(paper->extra_center[0], 6.0);
  EXPECT_EQ(paper->view_mode, 1);
  EXPECT_EQ(paper->active, 0);
}

// The header's initial values, read through the record's own fields; the
// field table must name the same field for each variable.
TEST(Store, HeaderStartsWithTheDrawingDefaults) {
  Store s;
  const header& h = s.hdr();
  // Ties a variable's name to both the value and the place of a header member. Integers are
  // widened to double, which is exact for 32-bit values, so one table can hold both sorts.
  struct Row {
    const char* var;
    double actual;
    double expected;
    size_t offset;
  };
// The member is named once and used for both the value and the offset, so the two cannot drift
// apart. For an array the first element is named, as in extmax[0], because its offset is also the
// offset of the whole field.
#define ROW(var, member, expected) {var, static_cast<double>(h.member), expected, offsetof(header, member)}
  const Row rows[] = {
      ROW("$ATTMODE", attmode, 1), ROW("$ATTREQ", attreq, 1), ROW("$BLIPMODE", blipmode, 1),
      ROW("$CECOLOR", cecolor, 256), ROW("$COORDS", coords, 1), ROW("$DIMASO", dimaso, 1),
      ROW("$DIMSHO", dimsho, 1), ROW("$DRAGMODE", dragmode, 2), ROW("$EXTMAX", extmax[0], -1e20),
      ROW("$EXTMIN", extmin[0], 1e20), ROW("$FILLMODE", fillmode, 1),
      ROW("$HANDLING", handling, 1), ROW("$LIMMAX", limmax[0], 12.0),
      ROW("$LTSCALE", ltscale, 1.0), ROW("$LUNITS", lunits, 2), ROW("$LUPREC", luprec, 4),
      ROW("$MAXACTVP", maxactvp, 16), ROW("$MIRRTEXT", mirrtext, 1), ROW("$PDSIZE", pdsize, 1.0),
      ROW("$PEXTMAX", pextmax[0], -1e20), ROW("$PEXTMIN", pextmin[0], 1e20),
      ROW("$PLIMMAX", plimmax[0], 12.0), ROW("$PSLTSCALE", psltscale, 1),
      ROW("$PUCSXDIR", pucsxdir[0], 1.0), ROW("$REGENMODE", regenmode, 1),
      ROW("$SHADEDGE", shadedge, 1), ROW("$SHADEDIF", shadedif, 70),
      ROW("$SKETCHINC", sketchinc, 0.1), ROW("$SPLINESEGS", splinesegs, 8),
      ROW("$SPLINETYPE", splinetype, 6), ROW("$SURFTAB1", surftab1, 6), ROW("$SURFV", surfv, 6),
      ROW("$TEXTSIZE", textsize, 0.2), ROW("$TILEMODE", tilemode, 1),
      ROW("$TRACEWID", tracewid, 0.05), ROW("$UCSXDIR", ucsxdir[0], 1.0),
      ROW("$USRTIMER", usrtimer, 1), ROW("$WORLDVIEW", worldview, 1),
      ROW("$DIMSCALE", dimstyle.dimscale, 1.0), ROW("$DIMASZ", dimstyle.dimasz, 0.18),
      ROW("$DIMEXO", dimstyle.dimexo, 0.0625), ROW("$DIMDLI", dimstyle.dimdli, 0.38),
      ROW("$DIMTXT", dimstyle.dimtxt, 0.18), ROW("$DIMCEN", dimstyle.dimcen, 0.09),
      ROW("$DIMALTF", dimstyle.dimaltf, 25.4), ROW("$DIMGAP", dimstyle.dimgap, 0.09),
      ROW("$DIMTIH", dimstyle.dimtih, 1), ROW("$DIMTOH", dimstyle.dimtoh, 1),
      ROW("$DIMALTD", dimstyle.dimaltd, 2), ROW("$DIMCLRT", dimstyle.dimclrt, 0),
  };
#undef ROW
  for (const Row& r : rows) {
    EXPECT_EQ(r.actual, r.expected) << r.var;
    const fields::Field* f = fields::header_variable(r.var);
    // Stops before f is read below if the field table does not know the variable.
    ASSERT_NE(f, nullptr) << r.var;
    EXPECT_EQ(f->offset, r.offset) << r.var;
  }
  // Second components are checked apart from the rows: the offset of limmax[1] lies past the start
  // of the field and would not equal the one in the field table. The strings further down cannot
  // be cast to double either.
  EXPECT_EQ(h.limmax[1], 9.0);
  EXPECT_EQ(h.pucsydir[1], 1.0);
  EXPECT_EQ(h.handseed, 15u);
  EXPECT_EQ(h.undo_size, 10);
  EXPECT_EQ(h.undo_flag, 0);
  EXPECT_STREQ(h.celtype, "BYLAYER");
  EXPECT_STREQ(h.clayer, "0");
  EXPECT_STREQ(h.menu, "acad");
  EXPECT_STREQ(h.textstyle, "STANDARD");
  EXPECT_STREQ(h.dimtxsty, "STANDARD");
  EXPECT_STREQ(h.dimstyle.name, "NONAME");
  EXPECT_STREQ(h.res07, "STANDARD");
  EXPECT_EQ(h.res26[1], 0.5);
  EXPECT_EQ(h.res26[7], 0.1);
  // The minimum starts far above the maximum, an inverted box that contains no point. The extents
  // in the rows above start the same way, with 1e20 as minimum and -1e20 as maximum.
  EXPECT_EQ(h.res21.xmin, 1.7e200);
  EXPECT_EQ(h.res21.zmax, -1.7e200);
  EXPECT_EQ(fields::header_variable("$DIMSTYLE")->group, 2);
  EXPECT_EQ(fields::header_variable("$DIMPOST")->group, 1);
  EXPECT_EQ(fields::header_variable("$HANDSEED")->kind, fields::Kind::Handle);
  EXPECT_EQ(fields::header_variable("$DIMUNIT"), nullptr);  // a table field, no header variable
}

TEST(Store, DataListsByCode) {
  Store s;
  // Pointer identity is compared, not content: the function must hand out the store's own list, so
  // that changes made through it reach the drawing.
  EXPECT_EQ(tg_get_data_list(s.area, TG_LAYER), s.area->layer);
  EXPECT_EQ(tg_get_data_list(s.area, TG_BLOCKS), s.area->blocks);
  EXPECT_EQ(tg_get_data_list(s.area, TG_ENTITIES), s.area->entities);
  EXPECT_EQ(tg_get_data_list(s.area, TG_MATERIAL), s.area->material);
  // Codes without a list give null rather than some default list, and so does a missing data area
  // below. Callers have to test the result.
  for (int32_t code : {9, 15, 26, 0, -1}) EXPECT_EQ(tg_get_data_list(s.area, code), nullptr) << code;
  EXPECT_EQ(tg_get_data_list(nullptr, TG_LAYER), nullptr);
}

TEST(Store, CurrentValuesAndTheirNeutralResults) {
  Store s;
  // The initial text proves that the calls really write to the buffer.
  char buffer[32] = "untouched";
  // The result is the length of the copied name: 1 for "0" and 7 for "BYLAYER". That leaves 0 free
  // to report that nothing was copied, as the null cases below show.
  EXPECT_EQ(tg_get_sys_layer(s.area, buffer), 1);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(tg_get_sys_ltype(s.area, buffer), 7);
  EXPECT_STREQ(buffer, "BYLAYER");
  EXPECT_EQ(tg_get_sys_color(s.area), 256);
  EXPECT_EQ(tg_get_sys_undosize(s.area), 10);
  EXPECT_EQ(tg_get_sys_undoflag(s.area), 0);
  // The neutral result differs by function: -1 for the color, 0 for the others.
  EXPECT_EQ(tg_get_sys_color(nullptr), -1);
  EXPECT_EQ(tg_get_sys_layer(nullptr, buffer), 0);
  EXPECT_EQ(tg_get_sys_layer(s.area, nullptr), 0);
  EXPECT_EQ(tg_get_sys_undosize(nullptr), 0);
  EXPECT_EQ(tg_get_next_handle(nullptr), 0u);
}

TEST(Store, HandlesCountOnFromTheSeed) {
  Store s;
  // Starting from 0 shows that the seed itself is handed out first and advanced afterwards: four
  // calls give 0, 1, 2, 3 and leave the seed at 4.
  s.hdr().handseed = 0;
  for (uint32_t expected = 0; expected < 4; ++expected)
    EXPECT_EQ(tg_get_next_handle(s.area), expected);
  EXPECT_EQ(s.hdr().handseed, 4u);
}

TEST(Store, AutomaticNamesCountPerKind) {
  Store s;
  char name[32];
  const struct {
    int32_t code;
    const char* first;
  } kinds[] = {{TG_VPORT, "tgVPORT0"},     {TG_LTYPE, "tgLTYPE0"},   {TG_LAYER, "tgLAYER0"},
               {TG_STYLE, "tgSTYLE0"},     {TG_VIEW, "tgVIEW0"},     {TG_UCS, "tgUCS0"},
               {TG_FILL, "tgFILL0"},       {TG_APPID, "tgAPPID0"},   {TG_DIMSTYLE, "tgDIMSTYLE0"},
               {TG_MLSTYLE, "tgMLSTYLE0"}, {TG_MATERIAL, "tgMATERIAL0"}};
  // Each kind must start at 0 although others were named before it. With one shared counter the
  // second kind would already get the number 1.
  for (const auto& k : kinds) {
    tg_get_next_name(s.area, k.code, name);
    EXPECT_STREQ(name, k.first);
  }
  // A second request for the same kind moves on to 1, even though no layer called "tgLAYER0" was
  // ever added: asking for a name is enough to use it up.
  tg_get_next_name(s.area, TG_LAYER, name);
  EXPECT_STREQ(name, "tgLAYER1");
  // A code without a counter writes an empty name and counts nothing.
  const header before = s.hdr();
  for (int32_t code : {0, 10, 15, 25, 1000, -5}) {
    // Refilled on each round, so an empty result can only come from the call and not from the
    // round before.
    std::strcpy(name, "stale");
    tg_get_next_name(s.area, code, name);
    EXPECT_STREQ(name, "") << code;
  }
  EXPECT_EQ(std::memcmp(before.name_counter, s.hdr().name_counter, sizeof before.name_counter), 0);
}

TEST(Store, HexadecimalHandleTexts) {
  // At most eight digits are read, so "123456789" gives 0x12345678. One bad character makes the
  // whole text 0: "1G" is not read as 1, and the leading blank in " 1" is not skipped. Since "0"
  // gives 0 as well, the value alone does not tell a bad text from a zero handle.
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"1A", 26},         {"ff", 255},       {"123456789", 0x12345678u},
               {"1G", 0},          {"", 0},           {nullptr, 0},
               {"FFFFFFFF", 0xFFFFFFFFu}, {"0", 0},   {" 1", 0}};
  // Streaming a null char pointer is undefined, hence the substitute text in the message.
  for (const auto& c : cases) EXPECT_EQ(tg_hex2uint(c.text), c.value) << (c.text ? c.text : "null");
  // Eight hexadecimal digits for a 32-bit value plus the terminating zero.
  char buffer[9];
  for (uint32_t n : {0u, 26u, 255u, 0x12345678u, 0xFFFFFFFFu}) {
    tg_numhex(n, buffer);
    EXPECT_EQ(tg_hex2uint(buffer), n) << buffer;
  }
  tg_numhex(26, buffer);
  EXPECT_STREQ(buffer, "1A");
  EXPECT_EQ(tg_hexnum('a'), 10);
  EXPECT_EQ(tg_hexnum('F'), 15);
  EXPECT_EQ(tg_hexnum('g'), -1);
}

// Any allocation of the creation that fails leaves nothing behind (the leak
// checker watches): early ones give none after the box, later ones a store
// without the entry that could not be added.
TEST(Store, CreationRollsBackWhereverMemoryRunsOut) {
  // A run without faults gives the number of allocations to try. It counts the release as well, so
  // total is an upper bound for the creation.
  const uint64_t total = count_allocations([] { tg_purge_data_area(tg_create_data_area()); });
  ASSERT_GT(total, 60u);
  int refused = 0;
  for (uint64_t nth = 1; nth <= total; ++nth) {
    MemerrRecorder boxes;
    data_area* area;
    {
      // The fault lives only in this inner block. It has to be gone before the checks and the
      // release below, which may allocate themselves.
      AllocationFault fault(static_cast<int64_t>(nth));
      area = tg_create_data_area();
    }
    if (area == nullptr) {
      ++refused;
      ASSERT_FALSE(boxes.texts().empty());
      // Lower levels may report the same failure first, so just the last box is compared: it must
      // come from the creation itself.
      EXPECT_EQ(boxes.texts().back(), "Memory Error: tg_create_data_area") << nth;
    } else {
      // An area that is returned at all has at least its header, and it can be released like a
      // complete one.
      EXPECT_NE(area->hdr, nullptr);
      tg_purge_data_area(area);
    }
  }
  // Both outcomes must occur: many early failures refuse the area, while at least one later value
  // of nth still yields a store.
  EXPECT_GT(refused, 50);
  EXPECT_LT(refused, static_cast<int>(total));
}

TEST(Store, UndoListIsEmptiedAndStaysUsable) {
  Store s;
  // The line belongs to the undo list from here on; clearing the list has to release it, as
  // nothing else holds it.
  ll_add_list_item(s.area->undo, LL_LAST, make_line(0, 0, 1, 1), TG_LINE);
  EXPECT_EQ(tg_clear_undo_list(s.area), 0);
  EXPECT_EQ(ll_get_list_count(s.area->undo), 0);
  // The first pointer must be reset along with the count, or the next add or walk would reach a
  // released item.
  EXPECT_EQ(s.area->undo->first, nullptr);
  EXPECT_EQ(tg_clear_undo_list(nullptr), 0);
}

// The paper viewport's sheet: a degenerate limit rectangle takes the default
// sheet rather than an aspect ratio divided by zero.
TEST(Store, PaperFrameFallsBackForLimitsWithoutArea) {
  // The last two rows name the same rectangle by opposite corners. From 2,1 to 6,4 the width is 6
  // - 2 = 4, the height 4 - 1 = 3 and the center (2 + 6) / 2 = 4 and (1 + 4) / 2 = 2.5. One side
  // of length zero is enough for the 12 by 9 default.
  const struct {
    double min[2], max[2];
    double w, h, cx, cy;
  } cases[] = {
      {{0, 0}, {12, 9}, 12, 9, 6, 4.5},
      {{0, 0}, {0, 0}, 12, 9, 6, 4.5},
      {{0, 0}, {10, 0}, 12, 9, 6, 4.5},
      {{0, 0}, {0, 10}, 12, 9, 6, 4.5},
      {{2, 1}, {6, 4}, 4, 3, 4, 2.5},
      {{6, 4}, {2, 1}, 4, 3, 4, 2.5},
  };
  for (const auto& c : cases) {
    const ent::PaperFrame f = ent::paper_frame(c.min, c.max);
    EXPECT_EQ(f.width, c.w);
    EXPECT_EQ(f.height, c.h);
    EXPECT_EQ(f.cx, c.cx);
    EXPECT_EQ(f.cy, c.cy);
    EXPECT_TRUE(std::isfinite(f.aspect));
    EXPECT_DOUBLE_EQ(f.aspect, c.w / c.h);
  }
}

// Every layout lists its record's fields in order, without overlaps, and
// leaves no more than alignment padding unlisted.
TEST(Store, FieldTablesCoverTheirRecords) {
  using fields::Kind;
  // Bytes a field takes up in its record. Numbers have a fixed size times the count, nested
  // records their own width times the count; for the remaining kinds the width already is the full
  // size.
  auto extent = [](const fields::Field& f) -> size_t {
    switch (f.kind) {
      case Kind::Double: return 8u * f.count;
      case Kind::Int32:
      case Kind::UInt32:
      case Kind::Handle:
      case Kind::Float: return 4u * f.count;
      case Kind::Records: return size_t{f.width} * f.count;
      default: return f.width;
    }
  };
  std::vector<const fields::Layout*> layouts = {&fields::header_layout, &fields::entity_layout,
                                                &fields::block_layout, &fields::ltype_dash_layout,
                                                &fields::vport_draw_layout, &fields::mlvert_layout,
                                                &fields::mlvert_element_layout,
                                                &fields::mlstyle_element_layout};
  // The loop variable must be a reference: its address is kept in the vector, and the address of a
  // copy would dangle after the round.
  for (const auto& l : fields::geometry_layouts) layouts.push_back(&l);
  for (const auto& l : fields::table_layouts) layouts.push_back(&l);
  for (const fields::Layout* l : layouts) {
    // First byte not yet covered by a field; it moves forward with each one.
    size_t end = 0;
    for (const fields::Field& f : l->fields) {
      EXPECT_GE(f.offset, end) << l->name << " " << (f.name ? f.name : "(reserved)");
      // Up to seven bytes may be skipped, the most that 8-byte alignment needs: a 4-byte field
      // ending at 4 and a double at 8 leave 4. The subtraction is unsigned, so an overlap wraps to
      // a huge value and fails here too.
      EXPECT_LT(f.offset - end, 8u) << l->name << " gap before " << (f.name ? f.name : "(reserved)");
      end = f.offset + extent(f);
    }
    EXPECT_LE(end, l->size) << l->name;
    // The same limit applies to the tail, so a member appended to a record without a table row is
    // noticed once it adds eight bytes or more.
    EXPECT_LT(l->size - end, 8u) << l->name << " ends unlisted";
  }
}

// The index check of the test builds finds what the index cannot see: a key
// written over in place, reported after the next change as an internal error.
TEST(StoreIndex, TheCheckFindsKeysWrittenOverInPlace) {
  Store s;
  // Kept in a variable because its handle is changed later. It is added second, which makes it
  // item 1 in the messages, counted from 0.
  entity* b = make_line(0, 0, 0, 1);
  for (entity* e : {make_line(0, 0, 1, 0), b}) tg_update_entity_list(s.area, TG_ADD, e);
  EXPECT_EQ(ent::store_index_fault(*s.area), "");

  const uint32_t kept = b->handle;
  // Written straight into the entity, past the update functions, so the index still knows the old
  // handle.
  b->handle = 99;
  EXPECT_EQ(ent::store_index_fault(*s.area), "entities: handle 99 of item 1 of the list is not indexed there");
  // An ordinary, unrelated add is enough to bring the stale key to light. The report goes to the
  // recorder, with "Internal Error" in front of the text.
  tg_update_entity_list(s.area, TG_ADD, make_line(1, 1, 2, 2));
  EXPECT_EQ(s.index_faults.texts(),
            std::vector<std::string>{"Internal Error: the store's index: handle 99 of item 1 of the list is not indexed there"});
  // Putting the old handle back makes list and index agree again without rebuilding anything, and
  // the fault provoked on purpose is dropped from the recorder.
  b->handle = kept;
  s.index_faults.clear();

  auto* layer = static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, "0"));
  ASSERT_NE(layer, nullptr);
  // The name "0" has a single character, so this one write turns the whole key into "Z". The same
  // must be noticed for table names as for entity handles.
  layer->name[0] = 'Z';
  EXPECT_NE(ent::store_index_fault(*s.area).find("name \"Z\""), std::string::npos) << ent::store_index_fault(*s.area);
  layer->name[0] = '0';
  EXPECT_EQ(ent::store_index_fault(*s.area), "");
}
