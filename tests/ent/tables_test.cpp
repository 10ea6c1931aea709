// Table entries and their maintenance: creators, layers, viewports, the
// standard line types, add / modify / delete, and the release of tables.
#include <cmath>
#include <functional>
#include <string>

#include "ent_testing.h"
#include "quillan/ent_fields.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Names in list order, so that one comparison checks content, count and position.
std::vector<std::string> layer_names(const data_area* a) {
  std::vector<std::string> out;
  for (void* e : items(a->layer)) out.push_back(static_cast<layer_tbl*>(e)->name);
  return out;
}

// Makes a layer that is not in any table yet. The caller owns it until an add accepts it; a layer
// that was refused or used only as a search key must be purged by the caller.
layer_tbl* layer(const char* name, int32_t color = 7) {
  layer_tbl* l = tg_create_layer_tbl(name);
  l->color = color;
  return l;
}

}  // namespace

TEST(TableEntries, CreatorsNameAndFillTheirEntries) {
  // The creators return different types, so each row hides them behind void*. The function in name
  // must cast back to the very type that make created. The expected text shows what a null name
  // becomes: empty for a layer, "CONTINUOUS" for a line type, "STANDARD" for a style and "NONAME"
  // for the others tried here.
  const struct {
    const char* what;
    std::function<void*()> make;
    std::function<std::string(void*)> name;
    std::string expected;
  } cases[] = {
      {"layer", [] { return (void*)tg_create_layer_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<layer_tbl*>(e)->name); }, ""},
      {"ltype", [] { return (void*)tg_create_ltype_tbl(nullptr); },
       [](void* e) {
         // Name and description are joined with a slash to check both through the single string of
         // a row: a given name that is not the default gets the description "Unknown".
         auto* l = static_cast<ltype_tbl*>(e);
         return std::string(l->name) + "/" + l->description;
       },
       "CONTINUOUS/Solid Line"},
      {"ltype named", [] { return (void*)tg_create_ltype_tbl("DASHED"); },
       [](void* e) {
         auto* l = static_cast<ltype_tbl*>(e);
         return std::string(l->name) + "/" + l->description;
       },
       "DASHED/Unknown"},
      {"style", [] { return (void*)tg_create_style_tbl("NONAME"); },
       [](void* e) { return std::string(static_cast<style_tbl*>(e)->name); }, "STANDARD"},
      {"style null", [] { return (void*)tg_create_style_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<style_tbl*>(e)->name); }, "STANDARD"},
      {"view null", [] { return (void*)tg_create_view_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<view_tbl*>(e)->name); }, "NONAME"},
      {"ucs null", [] { return (void*)tg_create_ucs_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<ucs_tbl*>(e)->name); }, "NONAME"},
      {"vport null", [] { return (void*)tg_create_vport_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<vport_tbl*>(e)->name); }, "NONAME"},
      {"dimstyle", [] { return (void*)tg_create_dimstyle_tbl("DIM1"); },
       [](void* e) { return std::string(static_cast<dimstyle_tbl*>(e)->name); }, "DIM1"},
      {"appid null", [] { return (void*)tg_create_appid_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<appid_tbl*>(e)->name); }, "NONAME"},
      {"block_tbl", [] { return (void*)tg_create_block_tbl("B"); },
       [](void* e) { return std::string(static_cast<block_tbl*>(e)->name); }, "B"},
      {"material", [] { return (void*)tg_create_material_tbl(); },
       [](void* e) { return std::string(static_cast<material_tbl*>(e)->name); }, "NONAME"},
      {"mlstyle", [] { return (void*)tg_create_mlstyle_tbl(nullptr); },
       [](void* e) { return std::string(static_cast<mlstyle_tbl*>(e)->name); }, "NONAME"},
  };
  for (const auto& c : cases) {
    void* e = c.make();
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(c.name(e), c.expected) << c.what;
    // Frees the entry alone, without the purge function of its type. For a viewport that is enough
    // only because a new one has no frozen_layers list yet.
    kern_free(e);
  }
  // "NONAME" is treated like a null name here and becomes "STANDARD", as the table above shows, so
  // these are the values of the standard style.
  style_tbl* st = tg_create_style_tbl("NONAME");
  EXPECT_EQ(st->width, 1.0);
  EXPECT_EQ(st->last_height, 0.2);
  EXPECT_STREQ(st->font, "txt");
  tg_purge_style_tbl(st);
  ltype_tbl* lt = tg_create_ltype_tbl("X");
  EXPECT_EQ(lt->flags, 64);
  EXPECT_EQ(lt->alignment, 65);
  tg_purge_ltype_tbl(lt);
  layer_tbl* la = tg_create_layer_tbl("L");
  EXPECT_STREQ(la->ltype, "CONTINUOUS");
  tg_purge_layer_tbl(la);
  material_tbl* m = tg_create_material_tbl();
  EXPECT_EQ(m->id, -1);
  EXPECT_EQ(m->scale, 1.0f);
  EXPECT_EQ(m->enabled, 1);
  tg_purge_material_tbl(m);
  mlstyle_tbl* ml = tg_create_mlstyle_tbl("M");
  EXPECT_EQ(ml->start_angle, 90.0);
  EXPECT_EQ(ml->fill_color, 9008);
  // Looks at the sixteenth element to show that the defaults are filled in far beyond the first
  // ones.
  EXPECT_EQ(ml->element[15].color, 256);
  tg_purge_mlstyle_tbl(ml);
}

TEST(TableEntries, DimensionStyleDefaults) {
  dimstyle_tbl* d = tg_create_dimstyle_tbl(nullptr);
  EXPECT_STREQ(d->name, "NONAME");
  // Parallel to expected_reals by position alone, 17 values in each. A member inserted here needs
  // its value at the same place there and a new loop bound; the message prints only the index. The
  // integers below work the same way with 18.
  const double reals[] = {d->dimscale, d->dimasz, d->dimexo, d->dimdli, d->dimexe, d->dimrnd,
                          d->dimdle,   d->dimtp,  d->dimtm,  d->dimtxt, d->dimcen, d->dimtsz,
                          d->dimaltf,  d->dimlfac, d->dimtvp, d->dimtfac, d->dimgap};
  const double expected_reals[] = {1.0, 0.18, 0.0625, 0.38, 0.18, 0, 0,   0,   0,
                                   0.18, 0.09, 0,     25.4, 1.0,  0, 1.0, 0.09};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(reals[i], expected_reals[i]) << i;
  const int32_t ints[] = {d->dimtol, d->dimlim,  d->dimtih,  d->dimtoh,  d->dimse1, d->dimse2,
                          d->dimtad, d->dimzin,  d->dimalt,  d->dimaltd, d->dimunit, d->dimdec,
                          d->dimtdec, d->dimaltu, d->dimaltz, d->dimalttd, d->dimtolj, d->dimfit};
  const int32_t expected_ints[] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 2, 2, 4, 4, 2, 0, 2, 1, 3};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(ints[i], expected_ints[i]) << i;
  // Spoils one value first, which shows that the init function resets an entry already in use and
  // does not rely on fresh memory.
  d->dimasz = 5;
  tg_init_dimstyle_tbl(d);
  EXPECT_EQ(d->dimasz, 0.18);
  // Null is accepted and ignored.
  tg_init_dimstyle_tbl(nullptr);
  tg_purge_dimstyle_tbl(d);
}

TEST(TableEntries, NewViewportReadsBackItsDefaults) {
  vport_tbl* v = tg_create_vport_tbl("V");
  EXPECT_EQ(v->center[0], 6.0);
  EXPECT_EQ(v->center[1], 4.5);
  EXPECT_EQ(v->height, 9.0);
  // The default is the rounded literal, compared exactly, and not the quotient 12.0 / 9.0 that the
  // store's paper viewport carries.
  EXPECT_EQ(v->aspect, 1.333333);
  EXPECT_EQ(v->lower_left[0], 0.0);
  EXPECT_EQ(v->upper_right[0], 1.0);
  EXPECT_EQ(v->upper_right[1], 1.0);
  EXPECT_EQ(v->snap_spacing[0], 1.0);
  EXPECT_EQ(v->grid_spacing[0], 0.0);
  EXPECT_EQ(v->direction[2], 1.0);
  EXPECT_EQ(v->lens, 1000000.0);
  EXPECT_EQ(v->extra_width, 1.0);
  EXPECT_EQ(v->circle_zoom, 100);
  EXPECT_EQ(v->ucs_icon, 1);
  EXPECT_EQ(v->active, 0);
  EXPECT_EQ(v->draw.world_max[0], 12.0);
  // No list exists until someone needs one. Whoever adds frozen layers has to create the list
  // first, as the viewport maker further down does.
  EXPECT_EQ(v->frozen_layers, nullptr);
  tg_purge_vport_tbl(v);
}

TEST(TableEntries, LayerSetAndGet) {
  layer_tbl* l = tg_create_layer_tbl("L");
  // Empty texts are replaced, not stored: the name becomes "0" and the line type "CONTINUOUS".
  tg_set_layer_tbl("", 128, 3, "", l);
  EXPECT_STREQ(l->name, "0");
  EXPECT_STREQ(l->ltype, "CONTINUOUS");
  tg_set_layer_tbl(nullptr, 0, 3, nullptr, l);
  EXPECT_STREQ(l->name, "0");
  // The longest name that fits: 31 characters and the terminating zero fill the 32 bytes that the
  // buffers below provide.
  const std::string name31(31, 'Q');
  tg_set_layer_tbl(name31.c_str(), 129, 5, "DASHED", l);
  char name[32], ltype[32];
  int32_t status = 0, color = 0;
  tg_get_layer_tbl(name, &status, &color, ltype, l);
  EXPECT_EQ(name, name31);
  EXPECT_STREQ(ltype, "DASHED");
  EXPECT_EQ(status, 129);
  EXPECT_EQ(tg_get_layer_status(l), 129);
  // The setter returns the color it replaces, 5 from the call above, so a caller can restore it
  // later.
  EXPECT_EQ(tg_set_layer_color(l, 9), 5);
  EXPECT_EQ(tg_get_layer_color(l), 9);
  EXPECT_EQ(tg_get_layer_color(nullptr), 0);
  // Without a layer to fill the call does nothing.
  tg_set_layer_tbl("X", 0, 0, "Y", nullptr);
  tg_purge_layer_tbl(l);
}

TEST(LineTypes, StandardSetIsAddedOnceAndKeepsTheExistingContinuous) {
  Store s;
  // Remembered to prove later that the entry itself stayed, not merely an entry of the same name.
  void* continuous = s.area->ltype->first->data;
  const uint32_t seed = s.hdr().handseed;
  // The result is the number of line types, not of those added: CONTINUOUS was there already, so
  // 23 are new and the seed moves by 23.
  EXPECT_EQ(tg_create_default_line_types(s.area), 24);
  EXPECT_EQ(ll_get_list_count(s.area->ltype), 24);
  EXPECT_EQ(s.area->ltype->first->data, continuous);
  EXPECT_EQ(s.hdr().handseed, seed + 23);
  // The second call finds each name present. It still returns 24, but adds nothing and uses up no
  // handles.
  EXPECT_EQ(tg_create_default_line_types(s.area), 24);
  EXPECT_EQ(ll_get_list_count(s.area->ltype), 24);
  EXPECT_EQ(s.hdr().handseed, seed + 23);
  const struct {
    const char* name;
    int32_t dashes;
    double total;
    const char* description;
  } cases[] = {{"BORDER", 6, 1.75, "Border"},   {"DOT", 2, 0.25, "Dot"},
               {"HIDDEN2", 2, 0.1875, "Hidden 2"}, {"PHANTOMX2", 6, 5.0, "Phantom X2"},
               {"BYBLOCK", 0, 0, "Line defined by block"}};
  for (const auto& c : cases) {
    auto* lt = static_cast<ltype_tbl*>(tg_find_table_entry(s.area, TG_LTYPE, c.name));
    ASSERT_NE(lt, nullptr) << c.name;
    EXPECT_EQ(lt->dash_count, c.dashes) << c.name;
    EXPECT_DOUBLE_EQ(lt->total_length, c.total) << c.name;
    EXPECT_STREQ(lt->description, c.description);
    EXPECT_EQ(lt->flags, 64);
  }
  // Dash lengths are signed: 0 stands for the dot itself and a negative value for a gap. The total
  // counts magnitudes, so for DOT it is 0 + 0.25 = 0.25, the value in the row above.
  auto* dot = static_cast<ltype_tbl*>(tg_find_table_entry(s.area, TG_LTYPE, "DOT"));
  EXPECT_EQ(dot->dash[0].length, 0.0);
  EXPECT_EQ(dot->dash[1].length, -0.25);
  EXPECT_EQ(tg_create_default_line_types(nullptr), 0);
}

TEST(TableUpdate, AddRefusesEmptyAndPresentNamesAndComparesExactly) {
  Store s;
  // A successful add returns the new number of entries, so with two default layers the first one
  // gives 3; 0 means refused. Case and trailing blanks count, which makes "grid_line" and
  // "GRID_LINE " names of their own beside "GRID_LINE".
  const struct {
    const char* name;
    int32_t result;
  } cases[] = {{"GRID_LINE", 3}, {"GRID_LINE", 0}, {"grid_line", 4}, {"", 0}, {"GRID_LINE ", 5}};
  for (const auto& c : cases) {
    layer_tbl* l = layer(c.name);
    // Read again before each add: an accepted layer takes exactly one handle, a refused one must
    // not use any.
    const uint32_t seed = s.hdr().handseed;
    const int32_t result = tg_update_layer_table(s.area, TG_ADD, l);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(s.hdr().handseed, seed + (result ? 1 : 0)) << c.name;
    // A refused layer still belongs to the caller. An accepted one belongs to the table, and
    // purging it here would release it twice.
    if (result == 0) tg_purge_layer_tbl(l);
  }
  EXPECT_EQ(layer_names(s.area), (std::vector<std::string>{"0", "TGUCSICON", "GRID_LINE",
                                                           "grid_line", "GRID_LINE "}));
  auto* added = static_cast<layer_tbl*>(s.area->layer->last->data);
  // The three accepted layers took the handles 15, 16 and 17, counting on from the seed of a new
  // store.
  EXPECT_EQ(added->id, 17);
  // An add leaves the list's current item on the new entry.
  EXPECT_EQ(s.area->layer->current, s.area->layer->last);
}

TEST(TableUpdate, PlaceholderNamesAreReplacedWhereTheTableTakesThem) {
  Store s;
  // Line types and views swap the placeholder for an automatic name, written into the caller's
  // entry. Layers and viewports keep "NONAME" as an ordinary name. The results are the counts
  // after the add, for instance 9 for the eight default views and this one.
  ltype_tbl* lt = tg_create_ltype_tbl("NONAME");
  EXPECT_EQ(tg_update_ltype_table(s.area, TG_ADD, lt), 2);
  EXPECT_STREQ(lt->name, "tgLTYPE0");
  layer_tbl* la = tg_create_layer_tbl("NONAME");
  EXPECT_EQ(tg_update_layer_table(s.area, TG_ADD, la), 3);
  EXPECT_STREQ(la->name, "NONAME");
  view_tbl* v = tg_create_view_tbl(nullptr);
  EXPECT_EQ(tg_update_view_table(s.area, TG_ADD, v), 9);
  EXPECT_STREQ(v->name, "tgVIEW0");
  vport_tbl* vp = tg_create_vport_tbl(nullptr);
  EXPECT_EQ(tg_update_vport_table(s.area, TG_ADD, vp), 3);
  EXPECT_STREQ(vp->name, "NONAME");
}

// An automatic name that a table already holds (one read from a file, say)
// is passed over: a table keeps one entry per name.
TEST(TableUpdate, AutomaticNamesSkipNamesAlreadyInTheTable) {
  Store s;
  // Leaves a hole at 2, so the names given below have to step over taken ones both at the start
  // and in the middle.
  for (const char* taken : {"tgLTYPE0", "tgLTYPE1", "tgLTYPE3"})
    tg_update_ltype_table(s.area, TG_ADD, tg_create_ltype_tbl(taken));
  std::vector<std::string> given;
  for (int i = 0; i < 3; ++i) {
    ltype_tbl* lt = tg_create_ltype_tbl("NONAME");
    // The name is read just below, so a refused add must stop the test first.
    ASSERT_GT(tg_update_ltype_table(s.area, TG_ADD, lt), 0);
    given.push_back(lt->name);
  }
  // The counter runs on past taken names: 0 and 1 are skipped and 2 is given, then 3 is skipped
  // and 4 is given, then 5.
  EXPECT_EQ(given, (std::vector<std::string>{"tgLTYPE2", "tgLTYPE4", "tgLTYPE5"}));
  // CONTINUOUS, the three names taken beforehand and the three automatic ones.
  EXPECT_EQ(ll_get_list_count(s.area->ltype), 7);
}

TEST(TableUpdate, DeleteByNameOrForApplicationsById) {
  Store s;
  tg_update_layer_table(s.area, TG_ADD, layer("DRAWAREA"));
  // Serves as a search key only; it never enters the table, so it can be renamed and used again,
  // and it is purged at the end.
  layer_tbl* key = layer("NOT_THERE");
  // A name that is not found leaves the count as it is, so 3 means that nothing was deleted. An
  // empty name is refused with 0 instead. To learn whether an entry went away, compare the count
  // with the one before.
  EXPECT_EQ(tg_update_layer_table(s.area, TG_DELETE, key), 3);
  tg_strcpy(key->name, 32, "");
  EXPECT_EQ(tg_update_layer_table(s.area, TG_DELETE, key), 0);
  tg_strcpy(key->name, 32, "DRAWAREA");
  EXPECT_EQ(tg_update_layer_table(s.area, TG_DELETE, key), 2);
  EXPECT_EQ(layer_names(s.area), (std::vector<std::string>{"0", "TGUCSICON"}));
  // After the delete the current item is the first one, so it does not point to the released
  // entry.
  EXPECT_EQ(s.area->layer->current, s.area->layer->first);
  tg_purge_layer_tbl(key);

  appid_tbl* app = tg_create_appid_tbl("ACAD");
  ASSERT_EQ(tg_update_appid_table(s.area, TG_ADD, app), 1);
  appid_tbl* by_id = tg_create_appid_tbl("OTHER");
  // The names differ on purpose, "OTHER" against "ACAD": the shared id alone must lead to the
  // entry.
  by_id->id = app->id;
  EXPECT_EQ(tg_update_appid_table(s.area, TG_DELETE, by_id), 0);  // count after the delete
  EXPECT_EQ(ll_get_list_count(s.area->appid), 0);
  tg_strcpy(by_id->name, 32, "");
  // The delete above released the first application, so app has to be made anew. It gets a new
  // handle, which by_id must take over before it can find the entry.
  app = tg_create_appid_tbl("ACAD");
  tg_update_appid_table(s.area, TG_ADD, app);
  by_id->id = app->id;
  EXPECT_EQ(tg_update_appid_table(s.area, TG_DELETE, by_id), 0);  // found by id, name or not
  EXPECT_EQ(ll_get_list_count(s.area->appid), 0);
  tg_purge_appid_tbl(by_id);
}

TEST(TableUpdate, ModifyLayersAndViewportsOnly) {
  Store s;
  // The name selects the stored layer "0"; the remaining members are the new values.
  layer_tbl* given = layer("0", 4);
  tg_strcpy(given->ltype, 32, "");
  given->status = 129;
  // Modify copies values into the stored entry and returns the table's count. The given layer
  // stays with the caller and is not altered, not even where its empty line type ends up as
  // "CONTINUOUS" in the stored one.
  EXPECT_EQ(tg_update_layer_table(s.area, TG_MODIFY, given), 2);
  auto* stored = static_cast<layer_tbl*>(s.area->layer->first->data);
  EXPECT_EQ(stored->color, 4);
  EXPECT_EQ(stored->status, 129);
  EXPECT_STREQ(stored->ltype, "CONTINUOUS");
  EXPECT_STREQ(given->ltype, "");
  EXPECT_EQ(s.area->layer->current, s.area->layer->first);
  tg_strcpy(given->name, 32, "MISSING");
  // Unlike a delete, a modify that finds no entry returns 0 and not the count.
  EXPECT_EQ(tg_update_layer_table(s.area, TG_MODIFY, given), 0);
  tg_purge_layer_tbl(given);

  vport_tbl* vp = tg_create_vport_tbl("0");
  vp->height = 9.0;
  vp->aspect = 1.333333;
  vp->active = 1;
  vp->flags = 5;
  vp->snap_spacing[0] = 0.5;
  EXPECT_EQ(tg_update_vport_table(s.area, TG_MODIFY, vp), 2);
  auto* v0 = static_cast<vport_tbl*>(s.area->vport->first->data);
  // The center is derived, not copied: half of height times aspect gives 9 * 1.333333 / 2 =
  // 5.9999985 across and 9 / 2 = 4.5 up. The given viewport still has the default 6.0 for the
  // first value, so a plain copy would fail here.
  EXPECT_DOUBLE_EQ(v0->center[0], 9.0 * 1.333333 / 2);
  EXPECT_EQ(v0->center[1], 4.5);
  EXPECT_EQ(v0->active, 1);
  // Not every member is taken over: the given flags, 5, are ignored, while the active mark and the
  // snap spacing are copied.
  EXPECT_EQ(v0->flags, 0);
  EXPECT_EQ(v0->snap_spacing[0], 0.5);
  // The stored viewport keeps its own handle, so references to it by handle stay valid.
  EXPECT_EQ(v0->id, 0);
  tg_purge_vport_tbl(vp);

  style_tbl* st = tg_create_style_tbl("STANDARD");
  // Styles have no modify, so the result is 0 although "STANDARD" exists. An unknown operation, a
  // missing area and a missing entry give 0 as well, and the style stays with the caller
  // throughout.
  EXPECT_EQ(tg_update_style_table(s.area, TG_MODIFY, st), 0);
  EXPECT_EQ(tg_update_style_table(s.area, 7, st), 0);
  EXPECT_EQ(tg_update_style_table(nullptr, TG_ADD, st), 0);
  EXPECT_EQ(tg_update_style_table(s.area, TG_ADD, nullptr), 0);
  tg_purge_style_tbl(st);
}

// Every table kind: made, added, found, deleted, and one left for the
// store's release (with a viewport's frozen layers); the three lists without
// update operations are filled directly.
TEST(TableUpdate, EveryTableKindIsAddedFoundDeletedAndReleased) {
  Store s;
  using Make = std::function<void*(const char*)>;
  using Update = std::function<int32_t(data_area*, int32_t, void*)>;
  // The makers and update functions have a different type for each table; the wrappers bring them
  // to one signature so that a single loop can drive them. The casts are unchecked: code, maker
  // and update function of a row must name the same table.
  const struct {
    int32_t code;
    Make make;
    Update update;
  } kinds[] = {
      {TG_APPID, [](const char* n) { return (void*)tg_create_appid_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_appid_table(a, h, (appid_tbl*)e); }},
      {TG_DIMSTYLE, [](const char* n) { return (void*)tg_create_dimstyle_tbl(n); },
       [](data_area* a, int32_t h, void* e) {
         return tg_update_dimstyle_table(a, h, (dimstyle_tbl*)e);
       }},
      {TG_STYLE, [](const char* n) { return (void*)tg_create_style_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_style_table(a, h, (style_tbl*)e); }},
      {TG_LTYPE, [](const char* n) { return (void*)tg_create_ltype_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_ltype_table(a, h, (ltype_tbl*)e); }},
      {TG_LAYER, [](const char* n) { return (void*)tg_create_layer_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_layer_table(a, h, (layer_tbl*)e); }},
      {TG_VIEW, [](const char* n) { return (void*)tg_create_view_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_view_table(a, h, (view_tbl*)e); }},
      {TG_UCS, [](const char* n) { return (void*)tg_create_ucs_tbl(n); },
       [](data_area* a, int32_t h, void* e) { return tg_update_ucs_table(a, h, (ucs_tbl*)e); }},
      {TG_VPORT,
       [](const char* n) {
         // The ownership is nested: the viewport holds the list and the list holds the name array,
         // so releasing the viewport must reach all three. Both the delete and the release of the
         // store go through this. "FROZEN" needs 7 of the 8 bytes.
         vport_tbl* v = tg_create_vport_tbl(n);
         v->frozen_layers = ll_create_list();
         char* name = tg_create_char_array(8);
         std::strcpy(name, "FROZEN");
         ll_add_list_item(v->frozen_layers, LL_LAST, name, TG_DT_CHAR_ARRAY);
         return (void*)v;
       },
       [](data_area* a, int32_t h, void* e) { return tg_update_vport_table(a, h, (vport_tbl*)e); }},
  };
  for (const auto& k : kinds) {
    // Adds the table's code to failure messages, as the lines below are the same for all kinds.
    SCOPED_TRACE(k.code);
    list_hdr* list = tg_get_data_list(s.area, k.code);
    // The default entries differ from table to table, so results are compared with this count
    // rather than with fixed numbers.
    const int32_t before = ll_get_list_count(list);
    void* e = k.make("ENTRY");
    ASSERT_EQ(k.update(s.area, TG_ADD, e), before + 1);
    EXPECT_EQ(tg_find_table_entry(s.area, k.code, "ENTRY"), e);
    // The item must carry the code of its table, since the tag is what tells a later walk which
    // type the void* holds.
    EXPECT_EQ(datatypes(list).back(), k.code);
    // A second entry of the same name, not e itself: the delete releases the stored entry, and e
    // must not be used after it.
    void* key = k.make("ENTRY");
    // Applications are matched by id, so the name alone would not find the entry.
    if (k.code == TG_APPID) static_cast<appid_tbl*>(key)->id = static_cast<appid_tbl*>(e)->id;
    EXPECT_EQ(k.update(s.area, TG_DELETE, key), before);
    EXPECT_EQ(tg_find_table_entry(s.area, k.code, "ENTRY"), nullptr);
    EXPECT_EQ(k.update(s.area, TG_DELETE, key), before);  // the key itself stays the caller's
    // The key becomes the table's entry itself. From here on the store owns it and releases it,
    // which is why the loop purges nothing.
    ASSERT_EQ(k.update(s.area, TG_ADD, key), before + 1);
  }
  ll_add_list_item(s.area->mlstyle, LL_LAST, tg_create_mlstyle_tbl("M"), TG_MLSTYLE);
  ll_add_list_item(s.area->material, LL_LAST, tg_create_material_tbl(), TG_MATERIAL);
  ll_add_list_item(s.area->block_table, LL_LAST, tg_create_block_tbl("B"), TG_BLOCK_TBL);
}

TEST(TableUpdate, PurgeOfAMixedListReleasesEveryEntry) {
  list_hdr* list = ll_create_list();
  vport_tbl* v = tg_create_vport_tbl("V");
  v->frozen_layers = ll_create_list();
  ll_add_list_item(v->frozen_layers, LL_LAST, tg_create_char_array(4), TG_DT_CHAR_ARRAY);
  // Four types share one list, so the release has to choose by the tag of each item; a single type
  // for the whole list would miss the viewport's nested one.
  ll_add_list_item(list, LL_LAST, v, TG_VPORT);
  ll_add_list_item(list, LL_LAST, tg_create_layer_tbl("L"), TG_LAYER);
  ll_add_list_item(list, LL_LAST, tg_create_mlstyle_tbl("M"), TG_MLSTYLE);
  ll_add_list_item(list, LL_LAST, tg_create_material_tbl(), TG_MATERIAL);
  // The list is handed over with its entries and is not used again afterwards. The result is 0,
  // the same as for a null list.
  EXPECT_EQ(tg_purge_tables(list), 0);
  EXPECT_EQ(tg_purge_tables(nullptr), 0);
}

// The table searches follow entries entered around the store as a walk from
// the first item would.
TEST(TableUpdate, SearchesFollowEntriesEnteredAroundTheStore) {
  Store s;
  layer_tbl* direct = layer("DIRECT");
  // Goes straight into the list, past the update function, which is the case the name search has
  // to notice.
  ll_add_list_item(s.area->layer, LL_LAST, direct, TG_LAYER);
  layer_tbl* dup = layer("DIRECT");
  // The duplicate check must see the entry added by hand; otherwise the table would now hold two
  // layers called "DIRECT".
  EXPECT_EQ(tg_update_layer_table(s.area, TG_ADD, dup), 0);
  tg_purge_layer_tbl(dup);
  EXPECT_EQ(tg_find_table_entry(s.area, TG_LAYER, "DIRECT"), direct);
  // Two entries of one name, entered by hand: deleting finds the first, then
  // the second.
  layer_tbl* twin = layer("DIRECT");
  ll_add_list_item(s.area->layer, LL_LAST, twin, TG_LAYER);
  layer_tbl* key = layer("DIRECT");
  // Four layers are in the table: the two defaults, direct and twin. The first delete leaves 3 and
  // releases direct, so only the pointer to twin may be used from here on.
  EXPECT_EQ(tg_update_layer_table(s.area, TG_DELETE, key), 3);
  // With the first of the two gone, the search must move on to the second and not report the name
  // as missing.
  EXPECT_EQ(tg_find_table_entry(s.area, TG_LAYER, "DIRECT"), twin);
  EXPECT_EQ(tg_update_layer_table(s.area, TG_DELETE, key), 2);
  EXPECT_EQ(tg_find_table_entry(s.area, TG_LAYER, "DIRECT"), nullptr);
  tg_purge_layer_tbl(key);
}
