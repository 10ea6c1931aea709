// The writer's release-12 rules: reals with a point, mapped colours, active
// viewports only, no block records, layers chosen by the caller, unique
// handles, and a failed write that leaves the old file alone.
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "small_disk.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// Tells by the group code alone whether a value is a real. The ranges hold coordinates, lengths,
// angles and scale factors, plus their extended data forms: 40 is a real, while 62, a colour, is
// an integer.
bool real_group(int code) {
  return (code >= 10 && code <= 59) || (code >= 140 && code <= 147) || (code >= 210 && code <= 239) ||
         (code >= 1010 && code <= 1059);
}

// The groups of the first object "0 <kind>" whose group 2 (or, without name,
// the first) matches.
Pairs object(const Pairs& all, const std::string& kind, const std::string& name = "") {
  // Collects the pairs after the opening group 0 up to the next group 0, so a polyline comes
  // without its vertices, while the HEADER section comes whole because its variables open with
  // group 9. If nothing matches the result is empty, and value then answers "(none)" for any code.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].first != 0 || all[i].second != kind) continue;
    Pairs groups;
    for (size_t j = i + 1; j < all.size() && all[j].first != 0; ++j) groups.push_back(all[j]);
    bool named = name.empty();
    for (const auto& p : groups) named = named || (p.first == 2 && p.second == name);
    if (named) return groups;
  }
  return {};
}

// The first pair with the code wins. "(none)" keeps a group that is absent apart from one that is
// there with an empty value.
std::string value(const Pairs& groups, int code) {
  for (const auto& p : groups)
    if (p.first == code) return p.second;
  return "(none)";
}

int count(const Pairs& all, int code, const std::string& v) {
  int n = 0;
  for (const auto& p : all) n += p.first == code && p.second == v;
  return n;
}

}  // namespace

TEST(Writer, RealsAlwaysCarryAPointAndReadBackExactly) {
  // Values whose shortest form may have no point (1e20, 1e300), a negative zero, the smallest
  // double above zero (5e-324) and a third, which needs all its digits. Doubling the largest gives
  // 2e300, still finite.
  const double values[] = {1.0, 0.0, -0.0, 1e20, -2.5, 0.1, 1.0 / 3, 123456789012.0, 1e-300, 5e-324, 1e300};
  Store s;
  for (double v : values) tg_update_entity_list(s.area, TG_ADD, make_line(v, -v, v * 2, 0, 0, 0));
  const Pairs all = pairs_of(dxf_text(*s.area));
  size_t reals = 0;
  for (const auto& [code, text] : all) {
    if (!real_group(code)) continue;
    ++reals;
    EXPECT_NE(text.find('.'), std::string::npos) << code << " " << text;
  }
  // Makes sure the loop really saw reals: 11 lines with three start coordinates each make 33, and
  // the end points and header add more.
  EXPECT_GT(reals, 3 * std::size(values));
  Store b;
  ASSERT_TRUE(load_text(dxf_text(*s.area), *b.area));
  EXPECT_EQ(joined(list_differences(s.area->entities, b.area->entities, "entity")), "");
}

TEST(Writer, SystemColoursBecomeIndexColoursEverywhere) {
  // Indexed by the distance from TG_SYSCOLOR_FIRST, so the order must follow the constants and
  // there must be an entry for each colour up to TG_SYSCOLOR_LAST. The first becomes 252 and the
  // last 0.
  const int32_t expected[] = {252, 14, 94, 54, 174, 214, 134, 253, 0};
  for (int32_t c = TG_SYSCOLOR_FIRST; c <= TG_SYSCOLOR_LAST; ++c) {
    SCOPED_TRACE(c);
    const std::string want = std::to_string(expected[c - TG_SYSCOLOR_FIRST]);
    // A new store for each colour, so that no layer SYS or line from an earlier pass is found
    // first.
    Store s;
    add_layer(s.area, "SYS", c);
    entity* e = make_line(0, 0, 0, 1, 1, 1);
    e->color = c;
    tg_update_entity_list(s.area, TG_ADD, e);
    s.area->hdr->cecolor = c;
    s.area->hdr->dimstyle.dimclrt = c;
    // The first entry of a new store's dimension style table is STANDARD, the one looked up below.
    // Its dimclre is written as group 177.
    static_cast<dimstyle_tbl*>(s.area->dimstyle->first->data)->dimclre = c;
    const Pairs all = pairs_of(dxf_text(*s.area));
    EXPECT_EQ(value(object(all, "LAYER", "SYS"), 62), want);
    // 0 is BYBLOCK, written as it is; BYLAYER (256) would be left out.
    EXPECT_EQ(value(object(all, "LINE"), 62), want);
    EXPECT_EQ(value(object(all, "DIMSTYLE", "STANDARD"), 177), want);
    const Pairs header = object(all, "SECTION", "HEADER");
    for (const char* var : {"$CECOLOR", "$DIMCLRT"}) {
      // A header variable is a group 9 with its name followed by its value, so the value is the
      // next pair.
      for (size_t i = 0; i + 1 < header.size(); ++i)
        if (header[i].first == 9 && header[i].second == var) {
          EXPECT_EQ(header[i + 1].second, want) << var;
        }
    }
  }
}

TEST(Writer, TablesAndBlocksFollowReleaseTwelve) {
  Store s;
  // 0x81 has both the off bit 128 and the frozen bit 1. The file is expected to keep off, as
  // colour -30, and to drop frozen, so group 70 is 0.
  add_layer(s.area, "OFF", 30, 0x81);
  add_layer(s.area, "NEW", 31, 128);  // the editor's fresh layer: off, not frozen
  ltype_tbl* plain = tg_create_ltype_tbl("PLAIN");
  plain->description[0] = '\0';
  tg_update_ltype_table(s.area, TG_ADD, plain);
  vport_tbl* active = tg_create_vport_tbl("MAIN");
  // The name and the lens differ from what is expected in the file, so the checks show that
  // "*ACTIVE" and 50.0 are put in by the writer and not copied from the store.
  active->active = 1;
  active->lens = 35.0;
  tg_update_vport_table(s.area, TG_ADD, active);
  block_ent* bare = add_block(s.area, "BARE", {make_line(0, 0, 0, 1, 1, 1)});
  block_ent* full = add_block(s.area, "FULL", {});
  tg_strcpy(full->name2, TG_NAME_LEN, "FULL SECOND");
  // Only FULL gets a second name and a path. BARE keeps none, so the pair shows both the written
  // and the left-out form of groups 3 and 1.
  tg_strcpy(full->xref, 128, "/drawings/part.dxf");
  (void)bare;
  const std::string text = dxf_text(*s.area);
  const Pairs all = pairs_of(text);

  // Viewports: only the active one, as "*ACTIVE", with lens 50 and fast zoom 0.
  EXPECT_EQ(count(all, 0, "VPORT"), 1);
  const Pairs vp = object(all, "VPORT");
  EXPECT_EQ(value(vp, 2), "*ACTIVE");
  EXPECT_EQ(value(vp, 42), "50.0");
  EXPECT_EQ(value(vp, 73), "0");
  EXPECT_EQ(text.find("BLOCK_RECORD"), std::string::npos);
  struct Group {
    const char* why;
    const char* kind;
    const char* name;
    int code;
    const char* value;
  } groups[] = {
      {"a layer is never frozen", "LAYER", "OFF", 70, "0"},
      {"off is a negative colour", "LAYER", "OFF", 62, "-30"},
      {"the editor's fresh layer is off", "LAYER", "NEW", 62, "-31"},
      {"an on layer keeps its colour", "LAYER", "0", 62, "0"},
      {"an empty description is one blank", "LTYPE", "PLAIN", 3, " "},
      {"a dimension style's handle is 105", "DIMSTYLE", "STANDARD", 5, "(none)"},
      {"the application of the extended data is registered", "APPID", "QUILLAN", 70, "0"},
      {"no group 1 for an empty path", "BLOCK", "BARE", 1, "(none)"},
      {"no group 3 for an empty second name", "BLOCK", "BARE", 3, "(none)"},
      {"group 3 when there is a second name", "BLOCK", "FULL", 3, "FULL SECOND"},
      {"group 1 when there is a path", "BLOCK", "FULL", 1, "/drawings/part.dxf"},
  };
  // Each row looks up one object by kind and name and compares one of its groups. "(none)" as the
  // wanted value means the group must not be written.
  for (const Group& g : groups) EXPECT_EQ(value(object(all, g.kind, g.name), g.code), g.value) << g.why;
  EXPECT_NE(value(object(all, "DIMSTYLE", "STANDARD"), 105), "(none)");
  // value gives the first group 1 in the header, which is the version.
  EXPECT_EQ(value(object(all, "SECTION", "HEADER"), 1), "AC1009");
}

TEST(Writer, OnlyTheLayersTheCallerNamesAreWritten) {
  Store s;
  add_layer(s.area, "KEEP", 1);
  add_layer(s.area, "DROP", 2);
  TempDir dir;
  const layer_tbl* keep[] = {static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, "KEEP"))};
  struct Case {
    const layer_tbl* const* layers;
    int32_t count;
    std::vector<std::string> written;
  } cases[] = {{keep, 1, {"KEEP"}}, {nullptr, 0, {"0", "TGUCSICON", "KEEP", "DROP"}}};
  for (const Case& c : cases) {
    // Both cases use the same path, so the second write also replaces an existing file.
    const std::string path = dir.file("layers.dxf");
    ASSERT_EQ(tg_dxfo_write_data_area(s.area, c.layers, c.count, 12, path.c_str()), TG_DXF_OK);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const Pairs all = pairs_of(text.str());
    std::vector<std::string> names;
    // A layer entry opens with group 0, its handle follows and then its name, hence i + 2. The
    // table's own heading has LAYER in group 2 and so is not taken for an entry.
    for (size_t i = 0; i + 1 < all.size(); ++i)
      if (all[i] == std::pair<int, std::string>{0, "LAYER"} && all[i + 2].first == 2) names.push_back(all[i + 2].second);
    EXPECT_EQ(names, c.written);
  }
}

TEST(Writer, TheDrawingContextGivesStoreReleaseAndLayers) {
  Store s;
  add_layer(s.area, "USER", 1);
  add_layer(s.area, "GRID_LINE", 2);
  tg_update_entity_list(s.area, TG_ADD, make_line(0, 0, 0, 1, 1, 1, "USER"));
  scrn_glb* ctx = tg_create_scrn_glb();
  ASSERT_NE(ctx, nullptr);
  ctx->area = s.area;
  // The slots are apart from each other and in the reverse of table order, so neither a gap nor
  // the slot number may affect what is written. GRID_LINE has no slot and must be missing from the
  // file.
  ctx->layers[7] = static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, "USER"));
  ctx->layers[9] = static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, "0"));
  TempDir dir;
  struct Case {
    const char* what;
    int32_t release;
    int32_t result;
  } cases[] = {{"release 0", 0, 0}, {"release 12", 12, 0}, {"release -12", -12, 0}, {"release 13", 13, 1},
               {"release 14", 14, 1}, {"release -13", -13, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(std::string(c.what) + ".dxf");
    ctx->dxf_release = c.release;
    ASSERT_EQ(tg_output_dxf_file(ctx, path.c_str()), c.result);
    if (c.result != 0) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const Pairs all = pairs_of(text.str());
    EXPECT_EQ(count(all, 0, "LAYER"), 2);  // the assigned ones, in table order
    EXPECT_EQ(value(object(all, "LAYER"), 2), "0");
    EXPECT_NE(object(all, "LAYER", "USER"), Pairs{});
    EXPECT_EQ(count(all, 0, "LINE"), 1);
  }
  // Without a context the call fails with a message of its own, and the warning is empty: a
  // warning belongs to a write that succeeded.
  EXPECT_EQ(tg_output_dxf_file(nullptr, dir.file("x.dxf").c_str()), 1);
  EXPECT_STREQ(tg_dxf_write_error(), "no drawing was given to write");
  EXPECT_STREQ(tg_dxf_write_warning(), "");
  // A write that succeeds says what release 12 could not carry, "" for nothing.
  ctx->dxf_release = 12;
  EXPECT_EQ(tg_output_dxf_file(ctx, dir.file("y.dxf").c_str()), 0);
  EXPECT_STREQ(tg_dxf_write_warning(), "");
  // An entity without a release 12 form does not fail the write. The result stays 0, the error is
  // empty again, and the loss is told in the warning alone.
  tg_update_entity_list(s.area, TG_ADD, entity_of(TG_RAY, tg_create_ray_ent()));
  EXPECT_EQ(tg_output_dxf_file(ctx, dir.file("y.dxf").c_str()), 0);
  EXPECT_STREQ(tg_dxf_write_error(), "");
  EXPECT_STREQ(tg_dxf_write_warning(), "1 entity was left out, having no form in release 12: 1 RAY.");
  // A context without a store fails in the same way as no context at all.
  ctx->area = nullptr;
  EXPECT_EQ(tg_output_dxf_file(ctx, dir.file("x.dxf").c_str()), 1);
  tg_purge_scrn_glb(ctx);
}

TEST(Writer, HandlesAreUniqueNotZeroAndBelowTheSeed) {
  Store s;
  entity* a = make_line(0, 0, 0, 1, 1, 1);
  entity* b = make_line(0, 0, 0, 2, 2, 2);
  tg_update_entity_list(s.area, TG_ADD, a);
  // A store that repeats a handle: the entity goes in by the list itself, as
  // the store's own add never repeats one.
  b->handle = a->handle;
  ll_add_list_item(s.area->entities, LL_LAST, b, TG_LINE);
  tg_update_entity_list(s.area, TG_ADD, make_polyface());
  tg_update_entity_list(s.area, TG_ADD, make_insert("B", 0, 0, 0, {make_attrib("T", "v")}));
  add_block(s.area, "B", {make_line(0, 0, 0, 1, 0, 0), make_line(0, 0, 0, 0, 1, 0)});
  const Pairs all = pairs_of(dxf_text(*s.area));
  std::set<uint32_t> handles;
  size_t n = 0;
  uint32_t seed = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    // The seed is a group 5 as well. The ++i steps over its value, so it is kept for the last
    // check and not counted among the objects' handles.
    if (all[i] == std::pair<int, std::string>{9, "$HANDSEED"}) {
      seed = tg_hex2uint(all[++i].second.c_str());
      continue;
    }
    if (all[i].first != 5 && all[i].first != 105) continue;
    ++n;
    // The handles are compared as numbers, so two spellings of one value count as a repeat. A
    // repeat leaves the set smaller than n.
    handles.insert(tg_hex2uint(all[i].second.c_str()));
  }
  EXPECT_EQ(handles.size(), n);
  EXPECT_EQ(handles.count(0), 0u);
  EXPECT_GT(n, 30u);
  // The set is ordered, so its last element is the highest handle; the seed must lie above it to
  // be free for the next object.
  EXPECT_GT(seed, *handles.rbegin());
  // The store's own handle stays where it is unique (the first LINE of the
  // entities; the block's come before them).
  const Pairs entities(std::find(all.begin(), all.end(), std::pair<int, std::string>{2, "ENTITIES"}), all.end());
  EXPECT_EQ(value(object(entities, "LINE"), 5), [&] {
    // Eight hexadecimal digits hold any 32-bit handle, and the ninth place is for the terminator.
    char h[9];
    tg_numhex(a->handle, h);
    return std::string(h);
  }());
}

TEST(Writer, WhatReleaseTwelveCannotHoldIsLeftOut) {
  Store s;
  entity* ellipse = entity_of(TG_ELLIPSE, tg_create_ellipse_ent());
  tg_update_entity_list(s.area, TG_ADD, ellipse);
  tg_update_entity_list(s.area, TG_ADD, make_vertex(1, 1, 1, 32));  // a vertex outside any polyline
  tg_update_entity_list(s.area, TG_ADD, entity_of(TG_LINE, nullptr));
  entity* old = make_line(1, 2, 3, 4, 5, 6);
  // The type is changed on a finished line. It must still be written, as a plain LINE, and is
  // therefore the one entity expected in the file.
  old->entity_type = TG_3DLINE;
  tg_update_entity_list(s.area, TG_ADD, old);
  const Pairs all = pairs_of(dxf_text(*s.area));
  std::vector<std::string> kinds;
  bool in = false;
  for (const auto& p : all) {
    // Collecting starts after the section's own opening, so the list holds its entities and then
    // the ENDSEC and EOF that close the file.
    if (p == std::pair<int, std::string>{2, "ENTITIES"}) in = true;
    if (in && p.first == 0) kinds.push_back(p.second);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"LINE", "ENDSEC", "EOF"}));
  // Nothing goes in silence: the ellipse (of no size), the stray vertex and
  // the line without geometry are counted.
  dxf::Result r;
  dxf_text(*s.area, r);
  // The map is sorted by kind, and the warning lists the kinds in that same order. The LINE
  // counted here is the one without geometry, not the converted one.
  EXPECT_EQ(r.skipped, (std::map<std::string, uint64_t>{{"ELLIPSE", 1}, {"LINE", 1}, {"VERTEX", 1}}));
  EXPECT_EQ(r.warning, "3 entities were left out, having no form in release 12: 1 ELLIPSE, 1 LINE, 1 VERTEX.");
}

TEST(Writer, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  Store s;
  tg_update_entity_list(s.area, TG_ADD, make_line(0, 0, 0, 1, 1, 1));
  TempDir dir;
  const std::string path = dir.file("kept.dxf");
  // The stream is a temporary, so the file is closed and on disk by the end of the statement.
  std::ofstream(path) << "old contents";
  struct Case {
    const char* what;
    std::string path;
    int32_t release;
    int32_t status;
    std::string reason;  // what the flat writer's error says
  } cases[] = {
      {"release 13", path, 13, TG_DXF_UNSUPPORTED, "only release 12 is written"},
      {"release -14", path, -14, TG_DXF_UNSUPPORTED, "only release 12 is written"},
      {"a folder that is not there", dir.file("none/x.dxf"), 12, TG_DXF_WRITE_ERROR,
       "cannot write " + dir.file("none/x.dxf") + ": the folder does not exist"},
      {"a folder as the file", dir.path(), 12, TG_DXF_WRITE_ERROR, "cannot write " + dir.path() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tg_dxfo_write_data_area(s.area, nullptr, 0, c.release, c.path.c_str()), c.status);
    // rfind from position 0 returns 0 only if the message begins with the reason. A prefix is
    // enough because the last case leaves the system's own wording open.
    EXPECT_EQ(std::string(tg_dxf_write_error()).rfind(c.reason, 0), 0u) << tg_dxf_write_error();
  }
  std::ifstream in(path);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "old contents");
  // One entry in the folder means that no temporary file was left beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // The same path with a release that is accepted now replaces the old contents and clears the
  // error of the failed attempts.
  EXPECT_EQ(tg_dxfo_write_data_area(s.area, nullptr, 0, -12, path.c_str()), TG_DXF_OK);
  EXPECT_STREQ(tg_dxf_write_error(), "");
  Store b;
  EXPECT_TRUE(dxf::load_file(path.c_str(), *b.area));
  EXPECT_EQ(ll_get_list_count(b.area->entities), 1);
}

// A drawing of many blocks' worth of text on a disk that fills up partway:
// the write fails saying which file and why, the old file stays as it was,
// nothing is left beside it; with room again the same drawing is written
// whole.
TEST(Writer, ADiskThatFillsPartwayFailsTheWriteAndKeepsTheOldFile) {
  SmallDisk disk(8u << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no disk can be mounted here";
  Store s;
  std::vector<entity*> vertices;
  // Thirds and sevenths mostly need many digits, which makes the text long without needing more
  // vertices.
  for (int i = 0; i < 60000; ++i) vertices.push_back(make_vertex(i / 3.0, i / 7.0, i * 0.3, TG_VERTEX_3D));
  tg_update_entity_list(s.area, TG_ADD, make_polyline(TG_PLINE_3D, vertices));  // some 5 MB of text
  const std::string path = disk.file("kept.dxf");
  std::ofstream(path) << "old contents";
  {
    // Room for the first block, not for the whole.
    std::ofstream(disk.file(".filler"), std::ios::binary) << std::string((8u << 20) - (3u << 19), 'x');
  }
  EXPECT_EQ(tg_dxfo_write_data_area(s.area, nullptr, 0, 12, path.c_str()), TG_DXF_WRITE_ERROR);
  // The whole message is compared here, as both the path and the reason must be told.
  EXPECT_EQ(std::string(tg_dxf_write_error()), "cannot write " + path + ": the disk is full");
  std::ifstream in(path);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2);  // and the filler
  // With the filler's room back the 8 MiB disk holds the whole text, so the same call on the same
  // store must now succeed.
  disk.free_space();
  ASSERT_EQ(tg_dxfo_write_data_area(s.area, nullptr, 0, 12, path.c_str()), TG_DXF_OK) << tg_dxf_write_error();
  Store b;
  ASSERT_TRUE(dxf::load_file(path.c_str(), *b.area));
  ASSERT_EQ(ll_get_list_count(b.area->entities), 1);
  const auto* read = static_cast<const entity*>(b.area->entities->first->data);
  // One entity alone could still be a shortened polyline; the vertex count shows that the file was
  // written to its end.
  EXPECT_EQ(ll_get_list_count(static_cast<const polyline_ent*>(read->geometry)->vertices), 60000);
}
