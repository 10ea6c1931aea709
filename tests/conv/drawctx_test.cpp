// The drawing context: its initial values, the assigned-layer services and
// the release of everything it owns.
#include <algorithm>
#include <string>
#include <vector>

#include "ent_testing.h"
#include "quillan/drawctx.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Owns one drawing context for the length of a test: created as the member is initialised, purged
// when the test ends. Copying is deleted because two copies would purge the same record. A test
// that purges early must set rec to null, since the destructor runs regardless and a null purge
// does nothing but return 0.
struct Context {
  scrn_glb* rec = tg_create_scrn_glb();
  Context() { EXPECT_NE(rec, nullptr); }
  ~Context() { tg_purge_scrn_glb(rec); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// Reads every value straight after creation, before a service has touched the record, so a failure
// here points at the creation itself.
TEST(DrawContext, StartsWithItsInitialValues) {
  Context c;
  const scrn_glb& r = *c.rec;
  EXPECT_EQ(r.dc, 0u);
  EXPECT_EQ(r.palette, 0u);
  EXPECT_EQ(r.area, nullptr);
  EXPECT_EQ(r.dxf_release, 0);
  const std::string path(r.font_path);
  // The path text takes the first 25 characters and the rest of the field is blanks. The size
  // check then shows that the terminating zero sits in the last byte, TG_SCRN_PATH_LEN - 1
  // characters in.
  EXPECT_EQ(path.substr(0, 25), "\\DIDUV60\\TGFONT\\DIDUV.INI");
  EXPECT_EQ(path.find_first_not_of(' ', 25), std::string::npos);
  EXPECT_EQ(path.size(), TG_SCRN_PATH_LEN - 1u);
  for (layer_tbl* slot : r.layers) EXPECT_EQ(slot, nullptr);
  ASSERT_NE(r.work, nullptr);
  // ASSERT rather than EXPECT, so a work area that was not cleared stops at the first bad word
  // instead of reporting each one.
  for (int i = 0; i < TG_SCRN_WORK_WORDS; ++i) ASSERT_EQ(r.work[i], 0) << i;
  EXPECT_EQ(r.view_size.x, 12.0);
  EXPECT_EQ(r.view_size.y, 9.0);
  // The extents start inside out, minimum at 1e20 and maximum at -1e20, so the first point
  // compared with them replaces both.
  EXPECT_EQ(r.extents.xmin, 1e20);
  EXPECT_EQ(r.extents.zmax, -1e20);
  for (int32_t w : r.slots) EXPECT_EQ(w, -1);
  EXPECT_EQ(std::string(r.name), std::string(TG_NAME_LEN - 1, ' '));
  EXPECT_EQ(r.entities1.count + r.mlverts.count + r.entities2.count, 0);
}

// Fails the first allocation and then the second. Both times creation must return null and leave
// the memory error recorder empty; reporting is up to the caller.
TEST(DrawContext, CreationFailsQuietly) {
  for (int64_t nth : {1, 2}) {
    MemerrRecorder boxes;
    scrn_glb* rec;
    {
      // The inner block ends the life of the fault object before the checks run, so it covers the
      // creation call alone.
      AllocationFault fault(nth);
      rec = tg_create_scrn_glb();
    }
    EXPECT_EQ(rec, nullptr) << nth;
    EXPECT_TRUE(boxes.texts().empty()) << nth;
  }
}

// A named switch returns 0 when no slot matches, but TG_ALL_LAYERS returns 1 even with every slot
// empty: the whole set counts as found.
TEST(DrawContext, EmptySlotsFindAndSwitchNothingButTheWholeSet) {
  Context c;
  EXPECT_EQ(tg_get_layer(c.rec, 0, "0"), nullptr);
  EXPECT_EQ(tg_set_layer_off(c.rec, "0"), 0);
  EXPECT_EQ(tg_set_layer_on(c.rec, "0"), 0);
  EXPECT_EQ(tg_set_layer_off(c.rec, TG_ALL_LAYERS), 1);
  EXPECT_EQ(tg_set_layer_on(c.rec, TG_ALL_LAYERS), 1);
  // Mode 1 without a store bound finds nothing rather than reading through none.
  EXPECT_EQ(tg_get_layer(c.rec, 1, "0"), nullptr);
}

// Off sets the bits 0x81 and on clears them, leaving other bits alone. WALLS goes 0x02, 0x83, 0x02
// and DOORS goes 0x81, then 0.
TEST(DrawContext, SwitchesAssignedLayersByNameOrAll) {
  Context c;
  layer_tbl* walls = tg_create_layer_tbl("WALLS");
  layer_tbl* doors = tg_create_layer_tbl("DOORS");
  walls->status = 2;  // frozen in new viewports: kept by both switches
  // The slots are scattered with gaps between them, so a search has to step over empty ones
  // instead of stopping at the first.
  c.rec->layers[5] = walls;
  c.rec->layers[200] = doors;
  EXPECT_EQ(tg_get_layer(c.rec, 0, "DOORS"), doors);
  // Names are compared with regard to case.
  EXPECT_EQ(tg_get_layer(c.rec, 0, "doors"), nullptr);

  EXPECT_EQ(tg_set_layer_off(c.rec, TG_ALL_LAYERS), 1);
  EXPECT_EQ(walls->status, 0x83);
  EXPECT_EQ(doors->status, 0x81);
  EXPECT_EQ(tg_set_layer_on(c.rec, "WALLS"), 1);
  EXPECT_EQ(walls->status, 0x02);
  EXPECT_EQ(doors->status, 0x81);
  // An unknown name returns 0 and must leave the assigned layers as they were.
  EXPECT_EQ(tg_set_layer_on(c.rec, "ROOF"), 0);
  EXPECT_EQ(doors->status, 0x81);
  EXPECT_EQ(tg_set_layer_on(c.rec, TG_ALL_LAYERS), 1);
  EXPECT_EQ(doors->status, 0);
  // The slots do not own their entries.
  tg_purge_scrn_glb(c.rec);
  // Keeps the Context destructor from purging the record a second time.
  c.rec = nullptr;
  // Reads the entry after the purge; had the purge freed it, the sanitizer build would stop here.
  EXPECT_EQ(walls->status, 0x02);
  kern_free(walls);
  kern_free(doors);
}

// Mode 0 looks at the assigned slots alone. Mode 1 tries them first and then the layer table of
// the bound store.
TEST(DrawContext, ModeOneFallsBackToTheStoresLayerTable) {
  Context c;
  Store store;
  c.rec->area = store.area;
  // Puts the list's cursor on the last entry and remembers its data. The search walks the same
  // list, and callers may be in the middle of their own walk, so the cursor must be found where it
  // was.
  ll_set_list_currpntr(store.area->layer, LL_LAST);
  const void* current = ll_get_list_data(store.area->layer);
  layer_tbl* icon = tg_get_layer(c.rec, 1, "TGUCSICON");
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->name, "TGUCSICON");
  EXPECT_EQ(ll_get_list_data(store.area->layer), current);
  EXPECT_EQ(tg_get_layer(c.rec, 0, "TGUCSICON"), nullptr);
  EXPECT_EQ(tg_get_layer(c.rec, 1, "NOSUCH"), nullptr);
  // An assigned entry of the same name wins over the table.
  layer_tbl* own = tg_create_layer_tbl("TGUCSICON");
  c.rec->layers[0] = own;
  EXPECT_EQ(tg_get_layer(c.rec, 1, "TGUCSICON"), own);
  // The slot still holds this pointer when the context is purged, which works only because the
  // purge does not follow its layer slots.
  kern_free(own);
}

// A fake drawing layer that records what it is asked to do.
struct FakeLayer {
  std::vector<std::string> calls;
  // The table carries this object's own address as its first member, and each callback casts it
  // back. A copied or moved FakeLayer would therefore log into the old object, so tests keep it in
  // place as a local.
  tg_palette_ops ops{this,
                     [](void* self, uint32_t window) -> uint32_t {
                       static_cast<FakeLayer*>(self)->log("get_dc", window, 0);
                       // A made-up handle; the borrowed case below expects to see it again in the
                       // select and release calls.
                       return 77;
                     },
                     [](void* self, uint32_t window, uint32_t dc) {
                       static_cast<FakeLayer*>(self)->log("release_dc", window, dc);
                     },
                     [](void* self, uint32_t dc, uint32_t palette) -> uint32_t {
                       static_cast<FakeLayer*>(self)->log("select", dc, palette);
                       return 0;
                     },
                     [](void* self, uint32_t palette) {
                       static_cast<FakeLayer*>(self)->log("delete", palette, 0);
                     }};
  void log(const char* what, uint32_t a, uint32_t b) {
    // Every entry has two numbers; calls with a single argument log 0 as the second, as in "delete
    // 9 0".
    calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

TEST(DrawContext, ReleasesThePaletteThroughItsDrawingLayerOnce) {
  struct Case {
    const char* name;
    uint32_t dc, palette, previous;
    bool buffer;
    std::vector<std::string> calls;
  };
  // With a palette and a previous one, the previous is selected back before the delete. If dc is
  // 0, a context is borrowed from the window for that and released before the delete. With no
  // previous palette only the delete remains, and with no palette the layer is not called at all.
  const std::vector<Case> cases = {
      {"no palette", 5, 0, 0, false, {}},
      {"buffer only", 5, 0, 0, true, {}},
      {"own device context", 5, 9, 8, true, {"select 5 8", "delete 9 0"}},
      {"borrowed device context", 0, 9, 8, false,
       {"get_dc 3 0", "select 77 8", "release_dc 3 77", "delete 9 0"}},
      {"nothing selected before", 5, 9, 0, false, {"delete 9 0"}},
  };
  for (const Case& k : cases) {
    FakeLayer layer;
    scrn_glb* rec = tg_create_scrn_glb();
    ASSERT_NE(rec, nullptr);
    rec->window = 3;
    rec->dc = k.dc;
    rec->palette = k.palette;
    rec->previous_palette = k.previous;
    rec->palette_ops = &layer.ops;
    if (k.buffer) rec->palette_buffer = kern_alloc(1024);
    EXPECT_EQ(tg_purge_logpalette(rec), 0);
    EXPECT_EQ(layer.calls, k.calls) << k.name;
    EXPECT_EQ(rec->palette_buffer, nullptr);
    // The full purge meets a record whose palette is already gone, so the log must not grow. This
    // needs the first purge to clear what it released.
    EXPECT_EQ(tg_purge_scrn_glb(rec), 0);
    EXPECT_EQ(layer.calls, k.calls) << k.name << ": released twice";
  }
  EXPECT_EQ(tg_purge_scrn_glb(nullptr), 0);
}

// Shape items of kinds 0-6, 8, 9, 11, 13 and 14 are the list's own records;
// the others (10, 12, 15, and kinds the drawing library does not list) are
// held elsewhere and only let go.  The sanitizer build catches a record
// released twice or never.
TEST(DrawContext, ShapeListsReleaseTheKindsTheyOwn) {
  const std::vector<int32_t> owned = {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 14};
  // Runs one step past both ends of the listed kinds, so -1 and 16 also show that an unknown kind
  // is let go and not freed.
  for (int32_t kind = -1; kind <= 16; ++kind) {
    const bool held_elsewhere = std::find(owned.begin(), owned.end(), kind) == owned.end();
    list_hdr* list = ll_create_list();
    void* records[3] = {kern_alloc(16), kern_alloc(16), kern_alloc(16)};
    for (void* r : records) ll_add_list_item(list, LL_LAST, r, kind);
    EXPECT_EQ(tg_purge_shape(kind, list), 0);
    EXPECT_EQ(list->count, 0) << kind;
    EXPECT_EQ(list->first, nullptr) << kind;
    // Only records the purge let go may be freed here; the owned kinds are already gone.
    if (held_elsewhere)
      for (void* r : records) kern_free(r);
    // The shape purge empties the list but leaves its header, which is freed here.
    ll_purge_list(list);
  }
}

// A context holding something in every owned slot goes with all of it.
TEST(DrawContext, PurgeReleasesEverythingItOwns) {
  FakeLayer layer;
  scrn_glb* rec = tg_create_scrn_glb();
  ASSERT_NE(rec, nullptr);
  Store store;
  rec->area = store.area;
  rec->palette = 4;
  rec->palette_ops = &layer.ops;
  rec->palette_buffer = kern_alloc(64);
  rec->names1[0] = tg_create_char_array(8);
  // Index 259 here and index 0 above make the purge look beyond the first slot of its arrays.
  rec->names2[259] = tg_create_char_array(8);
  rec->shapes1[0] = ll_create_list();
  ll_add_list_item(rec->shapes1[0], LL_LAST, kern_alloc(8), 1);
  rec->shapes2[259] = ll_create_list();
  ll_add_list_item(rec->shapes2[259], LL_LAST, kern_alloc(8), 3);
  insert_ent* insert = tg_create_insert_ent();
  list_hdr* attribs = ll_create_list();
  ll_add_list_item(attribs, LL_LAST, make_attrib("TAG", "value"), TG_ATTRIB);
  tg_set_insert_ent(1, 1, 1, "BLOCK", nullptr, 1, 1, 1, 0, 0, 0, attribs, insert);
  // The insert now holds the attribute items. Resetting the header first lets the list purge free
  // the header alone and not the items.
  ll_purge_list(ll_init_list_hdr(attribs));
  rec->drag = make_entity(TG_INSERT, insert);
  ll_add_list_item(&rec->entities1, LL_LAST, make_line(0, 0, 1, 1), TG_LINE);
  ll_add_list_item(&rec->entities2, LL_LAST, make_line(0, 0, 2, 2), TG_LINE);
  ll_add_list_item(&rec->mlverts, LL_LAST, tg_create_mlvert(), TG_DT_MLVERT);
  layer_tbl* assigned = static_cast<layer_tbl*>(store.area->layer->first->data);
  rec->layers[0] = assigned;
  // The store is still alive at this point, so the checks after it can tell whether the purge
  // reached into it.
  EXPECT_EQ(tg_purge_scrn_glb(rec), 0);
  // No previous palette was set, so nothing is selected back and the log holds the delete alone.
  EXPECT_EQ(layer.calls, std::vector<std::string>{"delete 4 0"});
  // Neither the store nor its layer entries belonged to the context.
  EXPECT_EQ(store.area->layer->first->data, assigned);
  EXPECT_GT(ll_get_list_count(store.area->layer), 0);
}

}  // namespace
