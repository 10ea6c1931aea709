// The reader: line ends and locales, the merge into a store with defaults,
// handles, layers used but not defined, every POLYLINE form, extended data,
// what it skips, and the flat file-handle interface.
#include <clocale>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "dxf_text.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Returns the match itself, still owned by the area, or null when no entity has the type, so a
// caller that cannot be sure must test for null before using it.
entity* first_entity(data_area* area, int32_t type) {
  entity* found = nullptr;
  for_each_item(area->entities, [&](void* d, int32_t) {
    auto* e = static_cast<entity*>(d);
    // The walk goes on to the end of the list after a match; testing found first keeps the
    // earliest one instead of the last.
    if (!found && e->entity_type == type) found = e;
  });
  return found;
}

// A drawing with reals that have many digits, a polyface and control points.
void small_drawing(data_area* a) {
  // One third, a tiny negative, 1e20 and a 17-digit number each lose something if they are written
  // with too few digits or a fixed number of decimals.
  tg_update_entity_list(a, TG_ADD, make_line(0.1, 1.0 / 3, -2.5e-7, 1e20, 12345.678901234567, 0));
  arc_ent* arc = tg_create_arc_ent();
  tg_set_arc_ent(1.5, 2.25, 0, 0.75, 10.5, 350.125, arc);
  tg_update_entity_list(a, TG_ADD, entity_of(TG_ARC, arc));
  tg_update_entity_list(a, TG_ADD, make_polyface());
  // The polyline's own flags are 0 though its vertices carry 32: a curve as the store holds it,
  // with its control points kept beside the vertices.
  entity* curve = make_polyline(0, {make_vertex(0, 0, 0.5, 32), make_vertex(1, 1, 1.5, 32)});
  add_control_points(curve, TG_DT_BSPLINE_CURVE, 4);
  tg_update_entity_list(a, TG_ADD, curve);
}

// Makes a German locale (decimal comma) in a folder of the test's own;
// false when the system cannot build one.
bool comma_locale(const TempDir& dir) {
  // The quotes keep a folder name with spaces in one piece. The output is thrown away, so the exit
  // status alone tells whether the locale was made.
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // This changes the locale of the whole process, not just of this test, so the caller has to set
  // "C" again and clear LOCPATH when it is done.
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Expects bare line feeds: "0\nLINE\n" becomes "0\r\nLINE\r\n", while a text that already had CRLF
// would get a second carriage return.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// The drawing is written once before the locale changes and once after, and both line-end forms
// are loaded while the comma locale is in force. A number printed or parsed through the C locale
// would show up either as different text or as a changed field.
TEST(Reader, LineEndsAndLocaleDoNotChangeWhatIsReadOrWritten) {
  Store a;
  small_drawing(a.area);
  // Must be taken before comma_locale runs, since it is the plain "C" text that the later output
  // is held against.
  const std::string lf = dxf_text(*a.area);
  TempDir dir;
  const bool comma = comma_locale(dir);
  char buf[16];
  // Printed now but checked only after the locale is reset: "0,5" proves that the lines between
  // really ran with a decimal comma.
  std::snprintf(buf, sizeof buf, "%.1f", 0.5);
  const std::string in_locale = dxf_text(*a.area);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"LF", lf}, {"CRLF", crlf(lf)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store b;
    ASSERT_TRUE(load_text(c.text, *b.area));
    EXPECT_EQ(joined(list_differences(a.area->entities, b.area->entities, "entity")), "");
  }
  // The reset comes before the skip below because GTEST_SKIP leaves the test at once, and later
  // tests in the process would inherit the comma.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  // Without the locale the loads above have still been checked, in the "C" locale; only the two
  // comparisons that need a comma are skipped.
  if (!comma) GTEST_SKIP() << "no decimal-comma locale can be made here (localedef)";
  EXPECT_STREQ(buf, "0,5");  // the locale was in force
  EXPECT_EQ(in_locale, lf);
}

TEST(Reader, MergesIntoAStoreWithDefaultsAndReleasesWhatTheTablesRefuse) {
  Store a;
  // Both stores get the default line types, so the file repeats names that the second store
  // already has. That is what puts the refusal of duplicates to the test.
  tg_create_default_line_types(a.area);
  tg_set_layer_color(static_cast<layer_tbl*>(tg_find_table_entry(a.area, TG_LAYER, "0")), 5);
  add_layer(a.area, "WALLS", 3);
  ltype_tbl* mine = tg_create_ltype_tbl("MINE");
  tg_update_ltype_table(a.area, TG_ADD, mine);
  tg_update_entity_list(a.area, TG_ADD, make_line(0, 0, 0, 1, 1, 1, "WALLS"));
  const std::string text = dxf_text(*a.area);

  Store b;
  tg_create_default_line_types(b.area);
  // Counted before the load, so the test does not depend on how many default line types there are.
  const int32_t ltypes = ll_get_list_count(b.area->ltype);
  ASSERT_TRUE(load_text(text, *b.area));
  EXPECT_EQ(ll_get_list_count(b.area->ltype), ltypes + 1);  // only MINE is new
  EXPECT_NE(tg_find_table_entry(b.area, TG_LTYPE, "MINE"), nullptr);
  EXPECT_EQ(ll_get_list_count(b.area->layer), 3);  // "0", "TGUCSICON", "WALLS"
  // The layer the store had takes the file's colour.
  EXPECT_EQ(tg_get_layer_color(static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "0"))), 5);
  EXPECT_EQ(ll_get_list_count(b.area->view), 8);
  EXPECT_EQ(ll_get_list_count(b.area->dimstyle), 1);
  EXPECT_EQ(ll_get_list_count(b.area->style), 1);
  // A second load of the same file adds its entities again, nothing else.
  ASSERT_TRUE(load_text(text, *b.area));
  EXPECT_EQ(ll_get_list_count(b.area->ltype), ltypes + 1);
  EXPECT_EQ(ll_get_list_count(b.area->layer), 3);
  // One line from each of the two loads: entities have no name to be matched by, so they pile up
  // where table entries do not.
  EXPECT_EQ(ll_get_list_count(b.area->entities), 2);
}

TEST(Reader, EveryEntityTakesAFreshHandleAndTheFileSeedNeverLowersTheStoreSeed) {
  // The expected seed is the larger of the file's usable seed and the store's seed plus one for
  // each of the two lines. With FFFF and 15 that is max(65535, 17) = 65535; with 1 and 500 it is
  // max(1, 502) = 502.
  struct Case {
    const char* seed;   // the file's $HANDSEED
    uint32_t store;     // the store's seed before the load
    uint32_t expected;  // after it: the adds move the store's seed past its own
  } cases[] = {
      {"FFFF", 15, 0xFFFF},       // raises the seed
      {"1", 500, 500 + 2},        // never lowers it
      {"FFFFFFF0", 15, 15 + 2},   // would soon wrap round: not taken
      {"not hex", 15, 15 + 2},    // not a handle: not taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    // Both lines claim handle 10, which is 16 in decimal. Keeping it would give two equal handles,
    // and in the case that starts at 500 one below the store's seed.
    const std::string text =
        file_of(section("HEADER", g(9, "$HANDSEED") + g(5, c.seed)) +
                section("ENTITIES", g(0, "LINE") + g(5, "10") + g(8, "0") + g(0, "LINE") + g(5, "10") + g(8, "0")));
    Store b;
    b.area->hdr->handseed = c.store;
    ASSERT_TRUE(load_text(text, *b.area));
    std::set<uint32_t> handles;
    for_each_item(b.area->entities, [&](void* d, int32_t) {
      const uint32_t h = static_cast<entity*>(d)->handle;
      EXPECT_GE(h, c.store);
      handles.insert(h);
    });
    EXPECT_EQ(handles.size(), 2u);  // the file's handles repeat; the store's do not
    EXPECT_EQ(b.area->hdr->handseed, c.expected);
  }
}

// Loading the file twice gives four lines whose x1 run 1, 2, 1, 2, so the first and third differ
// only by handle. A delete that compared geometry could not tell them apart.
TEST(Reader, DeletingByTypeAndHandleFindsTheLoadedEntityItself) {
  Store b;
  const std::string text = entities_file(line("0", 1) + line("0", 2));
  ASSERT_TRUE(load_text(text, *b.area));
  ASSERT_TRUE(load_text(text, *b.area));
  entity* first = static_cast<entity*>(b.area->entities->first->data);
  // The key carries just a type and a handle and is not put in the list. The delete removes the
  // entity it matches, not the key, so the test purges the key itself.
  entity* key = tg_create_entity();
  key->entity_type = TG_LINE;
  key->handle = first->handle;
  EXPECT_EQ(tg_update_entity_list(b.area, TG_DELETE, key), 3);
  tg_purge_entity(key);
  // The other three are still there, each once.
  EXPECT_EQ(ll_get_list_count(b.area->entities), 3);
  // x1 is now 2 because the head of the list went. Had its twin in third place been removed, the
  // count would also be 3 but this would read 1.
  EXPECT_EQ(static_cast<line_ent*>(static_cast<entity*>(b.area->entities->first->data)->geometry)->x1, 2.0);
}

TEST(Reader, LayersUsedButNotDefinedAreAddedOnlyOnce) {
  const std::string text = file_of(
      section("HEADER", g(9, "$CLAYER") + g(8, "CURRENT")) +
      section("TABLES", table("LAYER", g(0, "LAYER") + g(2, "DEFINED") + g(70, "0") + g(62, "-4") + g(6, "DASHED"))) +
      section("BLOCKS", block("B", line("MEMBER"), "BLOCKLAYER")) +
      section("ENTITIES", line("DEFINED") + line("USED") + line("USED") +
                              g(0, "POLYLINE") + g(8, "0") + g(66, "1") + g(70, "8") + g(0, "VERTEX") +
                              g(8, "VLAYER") + g(10, "0") + g(70, "32") + g(0, "SEQEND") +
                              line("0") + line(std::string(40, 'L'))));
  Store b;
  ASSERT_TRUE(load_text(text, *b.area));
  std::vector<std::string> names;
  // A vector keeps both order and repeats; a set would hide a second "USED".
  for_each_item(b.area->layer, [&](void* d, int32_t) { names.emplace_back(static_cast<layer_tbl*>(d)->name); });
  // The order is part of the check: the store's own two layers, then the table's, then those found
  // by use. CURRENT follows DEFINED although the header comes first in the file, so a layer that
  // is only named waits until the table has been read. The 40-letter name is stored as 29 letters
  // and "~1", 31 characters in all.
  EXPECT_EQ(names, (std::vector<std::string>{"0", "TGUCSICON", "DEFINED", "CURRENT", "BLOCKLAYER",
                                             "MEMBER", "USED", "VLAYER", std::string(29, 'L') + "~1"}));
  const auto* defined = static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "DEFINED"));
  EXPECT_EQ(defined->color, 4);
  // The file's group 70 is 0, so both bits of 0x81 come from the minus sign of -4; the colour
  // itself is kept as 4.
  EXPECT_EQ(defined->status, 0x81);  // a negative colour: off
  EXPECT_STREQ(defined->ltype, "DASHED");
  const auto* used = static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "USED"));
  // A layer known only by its use has no record to take values from, so it gets colour 7, status 0
  // and a continuous line.
  EXPECT_EQ(used->color, 7);
  EXPECT_EQ(used->status, 0);
  EXPECT_STREQ(used->ltype, "CONTINUOUS");
}

TEST(Reader, ALayersExactColourComesFromItsOwnExtendedDataOnly) {
  // Each record has colour number 94, so the cases differ only in the extended data passed as the
  // tail.
  auto layer = [](const std::string& name, const std::string& tail) {
    return g(0, "LAYER") + g(2, name) + g(70, "0") + g(62, "94") + g(6, "CONTINUOUS") + tail;
  };
  const std::string ours = g(1001, "QUILLAN");
  // Worked example: 837709 is 0x0CC84D, so red is 0x0C, green 0xC8 and blue 0x4D. The kit's
  // packing puts red lowest, which gives 0x4DC80C. The range ends at 16777215, or 0xFFFFFF; one
  // more, or -1, gives a warning and no entry.
  struct Case {
    const char* why;
    std::string entries;
    std::map<std::string, int32_t> rgb;  // packed R + 256 G + 65536 B
    bool warned;
  } cases[] = {
      {"a file of another program", layer("A", ""), {}, false},
      {"0xRRGGBB turned into the kit's packing", layer("A", ours + g(1071, "837709")), {{"A", 0x4DC80C}}, false},
      {"black and white are colours too", layer("A", ours + g(1071, "0")) + layer("B", ours + g(1071, "16777215")),
       {{"A", 0}, {"B", 0xFFFFFF}}, false},
      {"another application's 1071", layer("A", g(1001, "OTHER") + g(1071, "837709")), {}, false},
      {"ours after another application's", layer("A", g(1001, "OTHER") + g(1071, "5") + ours + g(1071, "255")),
       {{"A", 0xFF0000}}, false},
      {"out of range: the number stands", layer("A", ours + g(1071, "16777216")) + layer("B", ours + g(1071, "-1")),
       {}, true},
      {"a later entry of the name without it wins", layer("A", ours + g(1071, "255")) + layer("A", ""), {}, false},
      {"the long name's stored form is the key", layer(std::string(40, 'N'), ours + g(1071, "65280")),
       {{std::string(29, 'N') + "~1", 0x00FF00}}, false},
  };
  for (const Case& c : cases) {
    Store b;
    const dxf::Result r = load_text(file_of(section("TABLES", table("LAYER", c.entries))), *b.area);
    ASSERT_TRUE(r) << c.why << ": " << r.message;
    // The whole map is compared, so an entry too many fails as well. In the case with a later "A"
    // that has no exact colour, the value from the earlier record has to be gone.
    EXPECT_EQ(r.layer_rgb, c.rgb) << c.why;
    EXPECT_EQ(r.warning.find("layer colour") != std::string::npos, c.warned) << c.why << ": " << r.warning;
    const auto* a = static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "A"));
    // The long-name case has no layer "A", so the lookup gives null there and the number is not
    // checked.
    if (a) {
      // The exact colour travels in the result alone; the layer in the store keeps the number 94
      // even when an exact colour was read.
      EXPECT_EQ(a->color, 94) << c.why << ": the number is the file's";
    }
  }
}

TEST(Reader, EveryPolylineForm) {
  struct Case {
    const char* what;
    std::string groups;          // the POLYLINE's own groups after its layer
    std::string vertices;
    std::string xdata;
    int32_t flags;               // in the store
    // Usually one item for each VERTEX, face records included, so the polyface has 3 + 1 = 4. The
    // compact case has 1, since its three vertices are packed into a single item.
    int32_t vertex_items;        // items of the vertex list
    int32_t m, n;
  } cases[] = {
      {"2-D", g(70, "0"), vertex(0, 0, 0, 0) + vertex(1, 0, 0, 0), "", 0, 2, 0, 0},
      {"closed 2-D", g(70, "1"), vertex(0, 0, 0, 0) + vertex(1, 0, 0, 0) + vertex(1, 1, 0, 0), "", 1, 3, 0, 0},
      {"3-D", g(70, "8"), vertex(0, 0, 1, 32) + vertex(1, 0, 2, 32), "", 8, 2, 0, 0},
      {"2 x 3 polygon mesh", g(70, "16") + g(71, "2") + g(72, "3"),
       vertex(0, 0, 0, 64) + vertex(1, 0, 0, 64) + vertex(2, 0, 0, 64) + vertex(0, 1, 0, 64) +
           vertex(1, 1, 0, 64) + vertex(2, 1, 0, 64),
       "", 16, 6, 2, 3},
      {"polyface: the store counts its list", g(70, "64") + g(71, "3") + g(72, "1"),
       vertex(0, 0, 0, 192) + vertex(1, 0, 0, 192) + vertex(0, 1, 0, 192) + vertex(0, 0, 0, 128, 1, 2, -3),
       "", 64, 4, 0, 0},
      {"a curve written as 3-D: the store's flags back", g(70, "8"), vertex(0, 0, 1, 32) + vertex(1, 0, 2, 32),
       g(1001, "QUILLAN") + g(1000, "FLAGS") + g(1071, "0"), 0, 2, 0, 0},
      {"compact vertices", g(70, "1"), vertex(0, 0, 1, 0) + vertex(1, 0, 2, 0) + vertex(1, 1, 3, 0),
       g(1001, "QUILLAN") + g(1000, "FLAGS") + g(1071, "257"), 257, 1, 0, 0},
      {"flags that would make a plain polyline a polyface are not taken", g(70, "0"),
       vertex(0, 0, 0, 0) + vertex(1, 0, 0, 0), g(1001, "QUILLAN") + g(1000, "FLAGS") + g(1071, "64"), 0, 2, 0, 0},
      {"the file's 256 is no compact form", g(70, "264"), vertex(0, 0, 0, 32), "", 8, 1, 0, 0},
      {"another application's flags are not ours", g(70, "8"), vertex(0, 0, 0, 32),
       g(1001, "OTHER") + g(1000, "FLAGS") + g(1071, "0"), 8, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The extended data must stand before the vertices: a group belongs to the record it follows,
    // so after them it would belong to the last VERTEX and not to the POLYLINE.
    const std::string text = entities_file(g(0, "POLYLINE") + g(8, "0") + g(66, "1") + g(10, "0") + g(20, "0") +
                                           g(30, "0") + c.groups + c.xdata + c.vertices + g(0, "SEQEND"));
    Store b;
    const dxf::Result r = load_text(text, *b.area);
    ASSERT_TRUE(r) << r.message;
    entity* e = first_entity(b.area, TG_POLYLINE);
    ASSERT_NE(e, nullptr);
    const auto* p = static_cast<polyline_ent*>(e->geometry);
    // Flags from the program's own extended data replace the file's: 257 is 256 for compact plus 1
    // for closed. A 256 in group 70 itself is dropped, so 264 becomes 8, and a 64 in extended data
    // cannot turn a plain polyline into a polyface.
    EXPECT_EQ(p->flags, c.flags);
    EXPECT_EQ(ll_get_list_count(p->vertices), c.vertex_items);
    EXPECT_EQ(p->m_count, c.m);
    EXPECT_EQ(p->n_count, c.n);
    EXPECT_EQ(p->vertices_follow, 1);
    if (c.flags & TG_PLINE_COMPACT) {
      const auto* pv = static_cast<pvertex_ent*>(p->vertices->first->data);
      // An assert rather than an expect, because the next line reads the third point and would run
      // past a shorter array.
      ASSERT_EQ(pv->count, 3);
      EXPECT_EQ(pv->points[2].z, 3.0);
    }
  }
}

// Neither the POLYLINE nor the INSERT has its SEQEND, so each has to be closed by the record that
// follows it: the INSERT ends the vertices and the LINE ends the attributes.
TEST(Reader, SequencesEndAtTheNextEntityWhenSeqendIsMissing) {
  const std::string text = entities_file(
      g(0, "POLYLINE") + g(8, "0") + g(66, "1") + g(70, "8") + vertex(0, 0, 0, 32) + vertex(1, 1, 1, 32) +
      g(0, "INSERT") + g(8, "0") + g(66, "1") + g(2, "X") + g(0, "ATTRIB") + g(8, "0") + g(1, "v") + g(2, "TAG") +
      line());
  Store b;
  ASSERT_TRUE(load_text(text, *b.area));
  // Three entities mean that the record which ends a sequence is then read as an entity itself and
  // not swallowed.
  ASSERT_EQ(ll_get_list_count(b.area->entities), 3);
  EXPECT_EQ(ll_get_list_count(static_cast<polyline_ent*>(first_entity(b.area, TG_POLYLINE)->geometry)->vertices), 2);
  const auto* ins = static_cast<insert_ent*>(first_entity(b.area, TG_INSERT)->geometry);
  ASSERT_EQ(ll_get_list_count(ins->attribs), 1);
  EXPECT_EQ(ins->attribs_follow, 1);
  EXPECT_STREQ(static_cast<attrib_ent*>(static_cast<entity*>(ins->attribs->first->data)->geometry)->tag, "TAG");
}

TEST(Reader, ControlPointsAreRebuiltFromTheirOwnExtendedDataOnly) {
  // Two points, of which only the first is followed by a 1071 with its sequence number. The second
  // has to be numbered by its place in the list, counted from 0.
  const std::string points = g(1010, "1.5") + g(1020, "2.5") + g(1030, "3.5") + g(1071, "7") + g(1010, "4") +
                             g(1020, "5") + g(1030, "6");
  const std::string text = entities_file(
      line() + g(1001, "OTHER") + g(1070, "86") + points +             // another application's: passed over
      g(1001, "QUILLAN") + g(1070, "86") + points +                    // seq 7, then its place 1
      g(1070, "99") + points +                                         // a list of no known kind: passed over
      g(1070, "30") + g(1010, "9") + g(1020, "9") + g(1030, "9"));
  Store b;
  ASSERT_TRUE(load_text(text, *b.area));
  std::vector<std::string> got;
  // The item's datatype is the number that group 1070 gave at the head of its list, here 86 or 30.
  for_each_item(first_entity(b.area, TG_LINE)->extdata, [&](void* d, int32_t dt) {
    const auto* p = static_cast<poly_3d*>(d);
    got.push_back(std::to_string(dt) + ":" + std::to_string(p->seq) + " " + std::to_string(p->x) + " " +
                  std::to_string(p->y) + " " + std::to_string(p->z));
  });
  // The place starts again at 0 with each list, so the lone point under 30 gets 0. The points
  // under the other application's name and those under 99 leave no trace, not even in the
  // numbering.
  EXPECT_EQ(got, (std::vector<std::string>{"86:7 1.500000 2.500000 3.500000", "86:1 4.000000 5.000000 6.000000",
                                           "30:0 9.000000 9.000000 9.000000"}));
}

// HATCH stands once in a block and twice in ENTITIES, the last time right before the section ends.
// SEQEND and VERTEX occur outside a sequence, where nothing can own them. Classes, block records
// and objects are passed over without being counted, as they are not entities.
TEST(Reader, SkipsWhatItDoesNotKeepAndCountsTheEntitiesItLeavesOut) {
  const std::string text =
      g(999, "a comment") +
      file_of(section("CLASSES", g(0, "CLASS") + g(1, "X")) +
              section("TABLES", table("BLOCK_RECORD", g(0, "BLOCK_RECORD") + g(2, "*Model_Space")) +
                                    table("LAYER", g(0, "LAYER") + g(5, "2A") + g(100, "AcDbSymbolTableRecord") +
                                                       g(2, "R13") + g(70, "0") + g(62, "2") + g(370, "-3"))) +
              section("BLOCKS", block("B", g(0, "HATCH") + g(8, "0") + g(10, "0") + line())) +
              section("ENTITIES", g(0, "HATCH") + g(8, "0") + g(2, "SOLID") + g(0, "SEQEND") + g(0, "VERTEX") +
                                      g(8, "0") + g(0, "ACAD_PROXY_ENTITY") + g(90, "498") + g(999, "between groups") +
                                      line("R13") + g(100, "AcDbLine") + g(0, "HATCH")) +
              section("OBJECTS", g(0, "DICTIONARY") + g(5, "C")));
  Store b;
  const dxf::Result r = load_text(text, *b.area);
  ASSERT_TRUE(r) << r.message << " line " << r.line;
  EXPECT_EQ(ll_get_list_count(b.area->entities), 1);
  EXPECT_EQ(ll_get_list_count(tg_find_block(b.area, "B")->entities), 1);
  // The groups the reader has no use for (5, 100 and 370) stand among the layer's own and must not
  // stop its name and colour from being read.
  EXPECT_EQ(tg_get_layer_color(static_cast<layer_tbl*>(tg_find_table_entry(b.area, TG_LAYER, "R13"))), 2);
  // The map is sorted by kind, which is why the warning names the kinds in alphabetical order
  // whatever their order in the file; its total is 1 + 3 + 1 + 1 = 6.
  EXPECT_EQ(r.skipped, (std::map<std::string, uint64_t>{{"ACAD_PROXY_ENTITY", 1}, {"HATCH", 3}, {"SEQEND", 1},
                                                         {"VERTEX", 1}}));
  EXPECT_EQ(r.warning,
            "6 entities were left out, of kinds the drawing cannot hold: 1 ACAD_PROXY_ENTITY, 3 HATCH, 1 SEQEND, "
            "1 VERTEX.");
  // A file read whole says nothing.
  Store c;
  const dxf::Result whole = load_text(entities_file(line()), *c.area);
  EXPECT_TRUE(whole.skipped.empty());
  EXPECT_EQ(whole.warning, "");
}

TEST(Reader, FlatInterfaceOpensLoadsReportsAndCloses) {
  TempDir dir;
  const std::string good = dir.file("good.dxf"), bad = dir.file("bad.dxf");
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before anything opens it for reading.
  std::ofstream(good) << entities_file(line());
  std::ofstream(bad) << entities_file(line() + g(0, "LINE") + g(10, "one"));
  EXPECT_EQ(tg_dxf_open(dir.file("missing.dxf").c_str(), 0), 0);
  // The file exists, so this 0 comes from the second argument: a mode other than 0 is refused.
  EXPECT_EQ(tg_dxf_open(good.c_str(), 1), 0);
  const int32_t f = tg_dxf_open(good.c_str(), 0);
  ASSERT_NE(f, 0);
  Store b;
  EXPECT_EQ(tg_dxfi_load_dxf_file(f, b.area), TG_DXF_OK);
  EXPECT_EQ(tg_dxfi_load_dxf_file(f, b.area), TG_DXF_OK);  // from the start again
  // Two loads through one handle add the single line twice, which shows that the second one did
  // not begin at the end of the file.
  EXPECT_EQ(ll_get_list_count(b.area->entities), 2);
  EXPECT_EQ(tg_dxfi_load_dxf_file(f, nullptr), TG_DXF_BAD_ARGUMENT);
  EXPECT_EQ(tg_dxf_close(f), 0);
  EXPECT_EQ(tg_dxf_close(f), 1);
  EXPECT_EQ(tg_dxfi_load_dxf_file(f, b.area), TG_DXF_BAD_ARGUMENT);

  const int32_t h = tg_dxf_open(bad.c_str(), 0);
  ASSERT_NE(h, 0);
  // The number of the closed file is not given out again at once, so an old copy of f cannot reach
  // the newly opened file.
  EXPECT_NE(h, f);
  EXPECT_EQ(tg_dxfi_load_dxf_file(h, b.area), TG_DXF_SYNTAX);
  char message[200];
  EXPECT_EQ(tg_dxf_get_error(h, message, sizeof message), 24);  // the line of "one"
  EXPECT_NE(std::string(message).find("real number"), std::string::npos) << message;
  char small[6];
  tg_dxf_get_error(h, small, sizeof small);
  // Six bytes hold five characters and the closing zero, so a long message is cut to fit and still
  // ends properly.
  EXPECT_EQ(std::strlen(small), 5u);
  EXPECT_STREQ(tg_dxf_status_text(TG_DXF_SYNTAX), "the file is not DXF as it should be");
  EXPECT_EQ(tg_dxf_close(h), 0);
  // The bad file has a good line before its faulty one, yet the count is still 2: a load that
  // fails adds none of what it had already read.
  EXPECT_EQ(ll_get_list_count(b.area->entities), 2);

  // A load that leaves entities out says which, for the program to show once.
  const std::string hatched = dir.file("hatched.dxf");
  std::ofstream(hatched) << entities_file(line() + g(0, "HATCH") + g(8, "0") + g(0, "HATCH") + g(8, "0"));
  const int32_t w = tg_dxf_open(hatched.c_str(), 0);
  ASSERT_NE(w, 0);
  char said[200];
  // Leaving entities out is not an error. The status stays OK, and the caller learns of it only by
  // asking for the warning, whose return value is the number left out.
  EXPECT_EQ(tg_dxfi_load_dxf_file(w, b.area), TG_DXF_OK);
  EXPECT_EQ(tg_dxf_get_warning(w, said, sizeof said), 2);
  EXPECT_STREQ(said, "2 entities were left out, of kinds the drawing cannot hold: 2 HATCH.");
  EXPECT_EQ(tg_dxf_close(w), 0);
  // The buffer still holds the earlier warning, so the empty text below shows that a call on a
  // closed handle clears it and does not leave old words to be shown.
  EXPECT_EQ(tg_dxf_get_warning(w, said, sizeof said), 0);
  EXPECT_STREQ(said, "");
}
