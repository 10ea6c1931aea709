// Entities: the header, the entity list, extended data, release and copy,
// and one sweep over every entity kind.
#include <cstring>
#include <functional>

#include "ent_testing.h"
#include "quillan/solid.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

char* text(const char* s) {
  // The length leaves out the terminator that strcpy writes too, so this relies on the creator
  // making room for it.
  char* t = tg_create_char_array(static_cast<int32_t>(std::strlen(s)));
  std::strcpy(t, s);
  return t;
}

void add(list_hdr* list, void* data, int32_t datatype) {
  // A failed ASSERT returns from this helper only, not from the test that called it, and it needs
  // a function returning void.
  ASSERT_EQ(ll_add_list_item(list, LL_LAST, data, datatype), 1);
}

// An extended-data list with one item of every kind it may hold.
list_hdr* full_extended_data() {
  // The order matters to the tests: the solid, three points, a real, an integer and a text make
  // seven items, and the copy is expected to keep exactly the last three.
  list_hdr* list = ll_create_list();
  solid* s = tg_create_solid();
  list_hdr* faces = ll_create_list();
  list_hdr* points = ll_create_list();
  append_poly_3d(points, 0, 0, 0, 0);
  append_poly_3d(points, 1, 1, 0, 0);
  append_poly_3d(points, 2, 0, 1, 0);
  polyface_3d* face = tg_create_polyface_3d();
  // The face names its corners by the numbers 0, 1 and 2 given to the three points above.
  const int32_t index[3] = {0, 1, 2}, edge[3] = {0, 0, 0};
  const vector_3d normal{0, 1, 0, 0, 1};
  tg_set_polyface_3d(1, 3, index, edge, &normal, face);
  ll_add_list_item(faces, LL_LAST, face, TG_DT_POLYFACE_3D);
  tg_set_solid(TG_SOLID_BOOLEAN, 1, 3, 0, 0, 0, 1, 1, 0, faces, points, nullptr, s);
  // The caller's headers go; the items are the solid's now.
  ll_purge_list(ll_init_list_hdr(faces));
  ll_purge_list(ll_init_list_hdr(points));
  add(list, s, TG_DT_SOLID);
  // All three datatypes carry the same poly_3d record, so only the datatype of the item tells them
  // apart when the list is released or copied.
  for (int32_t dt : {TG_DT_BEZIER_SURF, TG_DT_POLY_3D, TG_DT_CATROM_CURVE}) {
    poly_3d* p = tg_create_poly_3d();
    tg_set_poly_3d(1, 2, 3, 7, p);
    add(list, p, dt);
  }
  rnumber* r = tg_create_rnumber();
  r->value = 2.5;
  add(list, r, TG_DT_RNUMBER);
  inumber* n = tg_create_inumber();
  n->value = 42;
  add(list, n, TG_DT_INUMBER);
  // The text stays last because the copy test reads it through the last item of the list.
  add(list, text("note"), TG_DT_CHAR_ARRAY);
  return list;
}

list_hdr* vertex_list(int count) {
  list_hdr* list = ll_create_list();
  for (int i = 0; i < count; ++i) {
    vertex_ent* v = tg_create_vertex_ent();
    // The points (0, 0), (1, 1), (2, 4) and so on differ from each other.
    v->point = {double(i), double(i * i), 0};
    v->flags = TG_VERTEX_3D;
    // The item is listed as TG_DT_VERTEX, while its data is a whole entity of type TG_VERTEX and
    // not a bare vertex record.
    add(list, make_entity(TG_VERTEX, v), TG_DT_VERTEX);
  }
  return list;
}

// One row per entity kind: how to make a geometry record with everything it
// can own, and whether the entity copy handles the kind.
struct Kind {
  // Stored in the entity and used as the datatype by which its geometry is released, so it must
  // fit the record that make returns.
  int32_t type;
  // Called several times per kind. Each call must give a new record, since its owner releases it.
  std::function<void*()> make;
  // Whether tg_copy_ent gives a copy. TG_3DLINE is false though it uses the same record as
  // TG_LINE, so the type decides and not the record. A kind that gains a copy needs its flag
  // changed here, or the sweep fails.
  bool copied;
};

const std::vector<Kind>& kinds() {
  // Built on the first call and shared by the tests. It holds functions rather than records, so
  // nothing in it has to be released.
  static const std::vector<Kind> all = {
      {TG_POINT, [] { return (void*)tg_create_pnt_ent(); }, true},
      {TG_LINE, [] { return (void*)tg_create_line_ent(); }, true},
      {TG_CIRCLE, [] { return (void*)tg_create_circle_ent(); }, true},
      {TG_ARC, [] { return (void*)tg_create_arc_ent(); }, true},
      {TG_TRACE, [] { return (void*)tg_create_trace_ent(); }, true},
      {TG_SOLID, [] { return (void*)tg_create_solid_ent(); }, true},
      {TG_TEXT,
       [] {
         // The string is a separate allocation, so the release has to free the text as well as the
         // record.
         text_ent* t = tg_create_text_ent();
         t->text = text("hello");
         return (void*)t;
       },
       true},
      {TG_SHAPE, [] { return (void*)tg_create_shape_ent(); }, true},
      {TG_ATTDEF,
       [] {
         // Three strings are set here, one more than in an attribute, which has no prompt.
         attdef_ent* a = tg_create_attdef_ent();
         a->value = text("v");
         a->prompt = text("p");
         a->tag = text("t");
         return (void*)a;
       },
       true},
      {TG_ATTRIB,
       [] {
         attrib_ent* a = tg_create_attrib_ent();
         a->value = text("v");
         a->tag = text("t");
         return (void*)a;
       },
       true},
      {TG_POLYLINE,
       [] {
         polyline_ent* p = tg_create_polyline_ent();
         p->vertices = vertex_list(3);
         return (void*)p;
       },
       true},
      {TG_VERTEX, [] { return (void*)tg_create_vertex_ent(); }, true},
      {TG_3DLINE, [] { return (void*)tg_create_line_ent(); }, false},
      {TG_3DFACE, [] { return (void*)tg_create_3dface_ent(); }, true},
      {TG_DIMENSION,
       [] {
         dim_ent* d = tg_create_dim_ent();
         d->text = text("12.5");
         return (void*)d;
       },
       true},
      {TG_INSERT,
       [] {
         insert_ent* ins = tg_create_insert_ent();
         // A new insert has no attribute list, so one is made here. Its items are whole entities
         // that own strings of their own.
         ins->attribs = ll_create_list();
         ll_add_list_item(ins->attribs, LL_LAST, make_attrib("A", "1"), TG_ATTRIB);
         ll_add_list_item(ins->attribs, LL_LAST, make_attrib("B", "2"), TG_ATTRIB);
         return (void*)ins;
       },
       true},
      {TG_VIEWPORT,
       [] {
         viewport_ent* v = tg_create_viewport_ent();
         // The layer names are plain character arrays in a list, with no entity around them.
         v->frozen_layers = ll_create_list();
         ll_add_list_item(v->frozen_layers, LL_LAST, text("HIDDEN_LAYER"), TG_DT_CHAR_ARRAY);
         return (void*)v;
       },
       false},
      {TG_IMAGE,
       [] {
         image_ent* img = tg_create_image_ent(101);
         // The picture area is a second record with rows of its own, released along with the image
         // entity.
         img->area = tg_create_pcx_image(16);
         return (void*)img;
       },
       false},
      {TG_LEADER,
       [] {
         leader_ent* l = tg_create_leader_ent();
         // The vertex list header lies inside the leader record, so its items have to be released
         // but the header must not be freed on its own.
         append_poly_3d(&l->vertices, 1, 0, 0, 0);
         append_poly_3d(&l->vertices, 2, 1, 1, 0);
         // The mtext is made by the leader's creator and is owned by the leader, with its pieces.
         ll_add_list_item(&l->mtext->pieces, LL_LAST, text("leader note"), TG_DT_CHAR_ARRAY);
         return (void*)l;
       },
       false},
      {TG_MLINE,
       [] {
         mline_ent* m = tg_create_mline_ent();
         // Like the leader, this record holds its list header by value. Two vertices make the
         // release go past the first item.
         ll_add_list_item(&m->vertices, LL_LAST, tg_create_mlvert(), TG_DT_MLVERT);
         ll_add_list_item(&m->vertices, LL_LAST, tg_create_mlvert(), TG_DT_MLVERT);
         return (void*)m;
       },
       false},
      {TG_MTEXT,
       [] {
         mtext_ent* m = tg_create_mtext_ent();
         ll_add_list_item(&m->pieces, LL_LAST, text("first "), TG_DT_CHAR_ARRAY);
         ll_add_list_item(&m->pieces, LL_LAST, text("second"), TG_DT_CHAR_ARRAY);
         return (void*)m;
       },
       false},
      {TG_RAY, [] { return (void*)tg_create_ray_ent(); }, false},
      {TG_XLINE, [] { return (void*)tg_create_xline_ent(); }, false},
      {TG_ELLIPSE, [] { return (void*)tg_create_ellipse_ent(); }, false},
      {TG_SPLINE,
       [] {
         spline_ent* s = tg_create_spline_ent();
         // Four lists lie inside this record: knots and weights hold reals, control and fit hold
         // points. Each gets one item, so a list missed by the release shows up as a leak.
         ll_add_list_item(&s->knots, LL_LAST, tg_create_rnumber(), TG_DT_RNUMBER);
         ll_add_list_item(&s->weights, LL_LAST, tg_create_rnumber(), TG_DT_RNUMBER);
         append_poly_3d(&s->control, 1, 0, 0, 0);
         append_poly_3d(&s->fit, 1, 0, 0, 0);
         return (void*)s;
       },
       false},
      {TG_TOLERANCE, [] { return (void*)tg_create_tolerance_ent(); }, false},
  };
  return all;
}

}  // namespace

TEST(Entity, NewHeaderHasItsInitialValues) {
  entity* e = tg_create_entity();
  EXPECT_EQ(e->handle, 0u);
  EXPECT_STREQ(e->layer, "0");
  EXPECT_STREQ(e->ltype, "BYLAYER");
  EXPECT_EQ(e->color, 256);
  EXPECT_EQ(e->extrusion[2], 1.0);
  EXPECT_EQ(e->ltype_scale, 1.0);
  EXPECT_EQ(e->spare, -1);
  // The box starts inside out, with its minimum at 1.7e200 and its maximum at -1.7e200, so
  // ordinary coordinates lie below the one and above the other and the first point can set both.
  EXPECT_EQ(e->bbox.xmin, 1.7e200);
  EXPECT_EQ(e->bbox.zmax, -1.7e200);
  EXPECT_EQ(e->geometry, nullptr);
  EXPECT_EQ(e->extdata, nullptr);
  // A changed field shows that the init resets an entity already in use. This one owns no geometry
  // or extended data that the reset could lose.
  e->color = 3;
  tg_init_entity(e);
  EXPECT_EQ(e->color, 256);
  tg_purge_entity(e);
}

TEST(Entity, ColourSetterAcceptsOnlyKnownColours) {
  entity* e = tg_create_entity();
  // The rows run in order on one entity, so each stored value is the starting point of the next
  // row. An accepted colour returns the former one: 9003 gives 256, then 0 gives 9003. A refused
  // colour returns itself and changes nothing: 300 gives 300 and 9003 stays. At the upper end 9007
  // is still taken and 9008 is not.
  const struct {
    int32_t given, result, stored;
  } cases[] = {{9003, 256, 9003}, {300, 300, 9003}, {0, 9003, 0},      {256, 0, 256},
               {9007, 256, 9007}, {9008, 9008, 9007}, {-1, -1, 9007}, {8999, 8999, 9007}};
  for (const auto& c : cases) {
    EXPECT_EQ(tg_set_entity_color(e, c.given), c.result) << c.given;
    EXPECT_EQ(tg_get_entity_color(e), c.stored) << c.given;
  }
  tg_purge_entity(e);
  EXPECT_EQ(tg_get_entity_type(nullptr), -1);
  // A missing entity answers like a refused colour: the given value comes back.
  EXPECT_EQ(tg_set_entity_color(nullptr, 5), 5);
}

TEST(Entity, SetReleasesFormerPartsButKeepsWhatIsHandedBack) {
  entity* e = make_line(0, 0, 1, 1);
  list_hdr* ext = full_extended_data();
  void* line = e->geometry;
  // Handing back the same geometry and list must not free them.
  tg_set_entity(TG_LINE, 0, "A", "DASHED", 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, nullptr, line,
                e);
  tg_set_entity(TG_LINE, 0, "A", "DASHED", 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, ext, line, e);
  // Geometry and list are both the entity's own here. Releasing either before storing it would
  // leave the entity with freed memory.
  tg_set_entity(TG_LINE, 0, "A", "DASHED", 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, ext, line, e);
  EXPECT_EQ(e->geometry, line);
  // All seven items of the extended data survived being set a second time.
  EXPECT_EQ(ll_get_list_count(e->extdata), 7);
  // The header read out with the get, handed back: the items stay, and the
  // entity keeps its own header.
  list_hdr read_out{};
  // Null outputs are skipped, so only the list header is copied out. The copy shares its items
  // with the entity.
  tg_get_entity(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &read_out, e);
  tg_set_entity(TG_LINE, 0, "A", "DASHED", 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, &read_out,
                line, e);
  // The entity must not keep the address of read_out, which is a local variable and ends with this
  // test.
  EXPECT_EQ(e->extdata, ext);
  EXPECT_EQ(ll_get_list_count(e->extdata), 7);
  // New parts release the old ones by the old type (a text, with its text).
  text_ent* t = tg_create_text_ent();
  t->text = text("t");
  // The missing list is not "leave as it is": the seven items are released and the entity ends up
  // without extended data.
  tg_set_entity(TG_TEXT, 0, "A", "DASHED", 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, nullptr, t, e);
  EXPECT_EQ(e->extdata, nullptr);
  EXPECT_EQ(e->geometry, t);
  circle_ent* c = tg_create_circle_ent();
  // This releases the text record and its string. The missing layer and line type names are passed
  // to show that they are stored as empty.
  tg_set_entity(TG_CIRCLE, 7, nullptr, nullptr, 0, 0, 1, 0, 0, 0, 1, nullptr, -1, 1, 0, nullptr,
                c, e);
  int32_t type;
  uint32_t handle;
  // Starts as "x" so that the empty name read below proves the getter wrote to it.
  char layer[32] = "x";
  list_hdr ext_out{};
  tg_get_entity(&type, &handle, layer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ext_out, e);
  EXPECT_EQ(type, TG_CIRCLE);
  EXPECT_EQ(handle, 7u);
  EXPECT_STREQ(layer, "");
  EXPECT_EQ(ext_out.first, nullptr);  // no list: the buffer is left alone
  tg_purge_entity(e);
}

TEST(Entity, GeometryAndExtdataSettersHandBackTheFormerOnes) {
  entity* e = make_line(0, 0, 1, 1);
  void* line = e->geometry;
  circle_ent* c = tg_create_circle_ent();
  // Unlike tg_set_entity, this setter releases nothing: the former geometry comes back and belongs
  // to the caller from here on.
  EXPECT_EQ(tg_set_entity_geometry(e, TG_CIRCLE, c), line);
  EXPECT_EQ(tg_get_entity_type(e), TG_CIRCLE);
  EXPECT_EQ(tg_get_entity_geometry(e), c);
  // The entity is a circle by now, so its own purge can no longer reach the line. The caller has
  // to release it by its former type.
  tg_purge_line_ent(static_cast<line_ent*>(line));
  list_hdr* ext = ll_create_list();
  EXPECT_EQ(tg_set_entity_extdata(e, ext), nullptr);
  // Setting no list detaches the former one and returns it, so it too has to be freed here.
  EXPECT_EQ(tg_set_entity_extdata(e, nullptr), ext);
  ll_purge_list(ext);
  tg_purge_entity(e);
}

TEST(EntityList, AddGivesHandlesAndCountsAndRefusesRepeats) {
  Store s;
  entity* a = make_line(0, 0, 1, 0);
  entity* b = make_line(0, 0, 0, 1);
  entity* c = make_line(1, 1, 2, 2);
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, a), 1);
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, b), 2);
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, c), 3);
  // An entity takes one handle, a block takes two. Numbering starts at 15 in a new store.
  EXPECT_EQ(a->handle, 15u);
  EXPECT_EQ(b->handle, 16u);
  EXPECT_EQ(c->handle, 17u);
  // The repeat is refused before a handle is used up: three adds from 15 leave the seed at 18.
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, b), 0);
  EXPECT_EQ(ll_get_list_count(s.area->entities), 3);
  EXPECT_EQ(s.hdr().handseed, 18u);
  EXPECT_EQ(datatypes(s.area->entities), (std::vector<int32_t>{TG_LINE, TG_LINE, TG_LINE}));
  EXPECT_EQ(tg_find_entity(s.area, 16), b);
  EXPECT_EQ(tg_find_entity(s.area, 99), nullptr);
}

TEST(EntityList, DeleteMatchesTypeAndHandle) {
  Store s;
  entity* a = make_line(0, 0, 1, 0);
  entity* b = make_line(0, 0, 0, 1);
  tg_update_entity_list(s.area, TG_ADD, a);
  tg_update_entity_list(s.area, TG_ADD, b);
  // A key with the handle but another type, and one with an unknown handle.
  entity* key = tg_create_entity();
  // The handle alone would match a, but the type differs, so nothing goes and the count stays 2.
  key->handle = a->handle;
  key->entity_type = TG_CIRCLE;
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, key), 2);
  key->handle = 1234;
  key->entity_type = TG_LINE;
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, key), 2);
  // A copy as key releases the stored entity; the key survives.
  key->handle = a->handle;
  // Type and handle now both match, and one entity of two is left. The key only describes what to
  // remove: it stays the caller's and is purged below.
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, key), 1);
  EXPECT_EQ(items(s.area->entities), std::vector<void*>{b});
  // As with blocks, the removal sets the current item to the first one.
  EXPECT_EQ(s.area->entities->current, s.area->entities->first);
  tg_purge_entity(key);
  // The stored entity itself as key.
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, b), 0);
  EXPECT_EQ(tg_update_entity_list(s.area, 1, b), 0);
  EXPECT_EQ(tg_update_entity_list(nullptr, TG_ADD, b), 0);
  // Set aside to reach the -1 for a store without an entity list, which differs from the 0 for a
  // missing store. It is put back so the store can be released as usual.
  list_hdr* entities = s.area->entities;
  s.area->entities = nullptr;
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, b), -1);
  s.area->entities = entities;
}

// Items changed through the list operations themselves (not the store's) are
// still found as a walk would find them.
TEST(EntityList, LookupsFollowChangesMadeAroundTheStore) {
  Store s;
  std::vector<entity*> lines;
  // The six lines get the handles 15 to 20 in order, so lines[i] has handle 15 + i.
  for (int i = 0; i < 6; ++i) {
    lines.push_back(make_line(i, 0, i, 1));
    tg_update_entity_list(s.area, TG_ADD, lines.back());
  }
  list_hdr* list = s.area->entities;
  // Take the first entity out by hand and put it back at the end with a new
  // handle; drop the second altogether.
  entity* first = static_cast<entity*>(ll_delete_list_item(list, LL_FIRST, LL_FIRST));
  // The store is not told of this change, so anything it remembers about handle 15 or the place of
  // this entity is out of date.
  first->handle = 500;
  ll_add_list_item(list, LL_LAST, first, TG_LINE);
  // After the move the list starts with lines[1], so the deletion at the current item takes the
  // one with handle 16.
  ll_set_list_currpntr(list, LL_FIRST);
  entity* second = static_cast<entity*>(ll_delete_list_item(list, LL_CURRENT, LL_FIRST));
  ASSERT_EQ(second, lines[1]);
  // The entity is freed without the store knowing. Looking up 16 below must not return it or read
  // it.
  tg_purge_entity(second);
  EXPECT_EQ(tg_find_entity(s.area, 500), first);
  EXPECT_EQ(tg_find_entity(s.area, 15), nullptr);
  EXPECT_EQ(tg_find_entity(s.area, 16), nullptr);
  EXPECT_EQ(tg_find_entity(s.area, 17), lines[2]);
  // The entity is in the list under another handle and at another place than when the store added
  // it, and it still counts as a repeat.
  EXPECT_EQ(tg_update_entity_list(s.area, TG_ADD, first), 0);
  entity* key = tg_create_entity();
  key->entity_type = TG_LINE;
  key->handle = 500;
  // Six lines less the one dropped by hand leave five, and this removal leaves four.
  EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, key), 4);
  tg_purge_entity(key);
  EXPECT_EQ(tg_find_entity(s.area, 500), nullptr);
}

TEST(Entity, CopyTakesNumbersAndTextsOfTheExtendedDataOnly) {
  entity* e = make_line(0, 0, 3, 4);
  e->extdata = full_extended_data();
  e->handle = 33;
  e->color = 5;
  e->ltype_scale = 2.0;
  entity* copy = tg_copy_ent(e);
  ASSERT_NE(copy, nullptr);
  // The copy has no handle of its own until a store adds it.
  EXPECT_EQ(copy->handle, 0u);
  EXPECT_EQ(copy->color, 5);
  // The line type scale of 2.0 is not carried over: the copy has the initial value 1.0, while the
  // colour is kept.
  EXPECT_EQ(copy->ltype_scale, 1.0);
  EXPECT_EQ(datatypes(copy->extdata),
            (std::vector<int32_t>{TG_DT_RNUMBER, TG_DT_INUMBER, TG_DT_CHAR_ARRAY}));
  // Four of the seven items, the solid and the three point records, are left out, so the real
  // moves from fifth place to first.
  EXPECT_EQ(static_cast<rnumber*>(copy->extdata->first->data)->value, 2.5);
  EXPECT_STREQ(static_cast<char*>(copy->extdata->last->data), "note");
  EXPECT_NE(copy->extdata->last->data, e->extdata->last->data);
  // The source goes first. A copy sharing its geometry would then read released memory in the
  // lines below.
  tg_purge_entity(e);
  double x2;
  tg_get_line_ent(nullptr, nullptr, nullptr, &x2, nullptr, nullptr,
                  static_cast<line_ent*>(copy->geometry));
  EXPECT_EQ(x2, 3.0);
  tg_purge_entity(copy);
}

// Every kind is made, added, copied where the copy handles it, removed and
// released; the copies must outlive their sources.  The sanitizers watch for
// leaks, double releases and reads of released memory.
TEST(Entity, EveryKindIsCreatedCopiedAndReleased) {
  Store s;
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.type);
    // Every kind gets the full extended data, so each round also releases a solid, points, numbers
    // and a text.
    entity* e = make_entity(k.type, k.make(), full_extended_data());
    ASSERT_NE(e->geometry, nullptr);
    ASSERT_GT(tg_update_entity_list(s.area, TG_ADD, e), 0);
    entity* copy = tg_copy_ent(e);
    EXPECT_EQ(copy != nullptr, k.copied);
    // The base copy serves as a key for every kind, also those the full copy refuses. It needs the
    // handle set by hand to match the stored entity.
    entity* key = tg_copy_base_ent(e);
    key->handle = e->handle;
    // Each finished round leaves one entity behind, so this is the number of rounds done plus one:
    // 1 in the first round, 2 in the second.
    const int32_t before = ll_get_list_count(s.area->entities);
    // From here on e is released, and the copy is used only after that.
    EXPECT_EQ(tg_update_entity_list(s.area, TG_DELETE, key), before - 1);
    tg_purge_entity(key);
    if (copy) {
      EXPECT_EQ(copy->entity_type, k.type);
      ASSERT_NE(copy->geometry, nullptr);
      // The copy is whole on its own: copy it again, then release both.
      entity* again = tg_copy_ent(copy);
      // Making a second copy reads through the first one after its source is gone, so a pointer
      // shared with the source would be caught here.
      ASSERT_NE(again, nullptr);
      tg_purge_entity(again);
      tg_purge_entity(copy);
    }
    // One more of the kind stays in the store for the store's release.
    tg_update_entity_list(s.area, TG_ADD, make_entity(k.type, k.make(), full_extended_data()));
  }
  // One entity per kind is left, added at the end of each round, so the store's own release goes
  // through every kind too.
  EXPECT_EQ(ll_get_list_count(s.area->entities), static_cast<int32_t>(kinds().size()));
}

namespace {

// What an entity owns, in numbers: its extended data, its own list (vertices
// or attributes) and its texts.
std::vector<int32_t> parts(const entity* e) {
  // Counts are enough to notice a part lost on the way. With the records made above, a polyline
  // gives {7, 3, 0}, an insert {7, 2, 0} and an attribute definition {7, 0, 3}.
  int32_t own_list = 0, texts = 0;
  switch (e->entity_type) {
    case TG_POLYLINE: own_list = ll_get_list_count(static_cast<polyline_ent*>(e->geometry)->vertices); break;
    case TG_INSERT: own_list = ll_get_list_count(static_cast<insert_ent*>(e->geometry)->attribs); break;
    case TG_TEXT: texts = static_cast<text_ent*>(e->geometry)->text != nullptr; break;
    case TG_DIMENSION: texts = static_cast<dim_ent*>(e->geometry)->text != nullptr; break;
    case TG_ATTRIB: {
      const auto* a = static_cast<attrib_ent*>(e->geometry);
      texts = (a->value != nullptr) + (a->tag != nullptr);
      break;
    }
    case TG_ATTDEF: {
      const auto* a = static_cast<attdef_ent*>(e->geometry);
      texts = (a->value != nullptr) + (a->prompt != nullptr) + (a->tag != nullptr);
      break;
    }
    // For these kinds only the extended data is counted.
    default: break;
  }
  return {ll_get_list_count(e->extdata), own_list, texts};
}

}  // namespace

// A copy that runs out of memory anywhere gives none after one box, never a
// copy short of a part; the stored source keeps all of its parts, and the
// leak checker sees nothing left behind.
TEST(Entity, CopyRunningOutOfMemoryLeavesNothingBehind) {
  for (const Kind& k : kinds()) {
    // Kinds without a copy give none even when memory is plentiful, so they would prove nothing
    // here.
    if (!k.copied) continue;
    SCOPED_TRACE(k.type);
    // A new store for each kind, so the count checked below is 1 every time.
    Store s;
    entity* e = make_entity(k.type, k.make(), full_extended_data());
    ASSERT_GT(tg_update_entity_list(s.area, TG_ADD, e), 0);
    // Taken once before the failures begin, and compared again after each of them.
    const std::vector<int32_t> before = parts(e);
    // The last function is the check, run with the number of the allocation that failed. It looks
    // at the source, not at the copy, to show that a broken-off copy leaves the stored entity
    // listed, findable and complete.
    expect_none_whenever_memory_runs_out([&] { return tg_copy_ent(e); }, tg_purge_entity, [&](uint64_t nth) {
      EXPECT_EQ(ll_get_list_count(s.area->entities), 1) << nth;
      EXPECT_EQ(tg_find_entity(s.area, e->handle), e) << nth;
      EXPECT_EQ(parts(e), before) << nth;
    });
  }
}

TEST(Entity, PurgingAPolyfaceMeshReleasesVerticesAndItsSolid) {
  polyline_ent* mesh = tg_create_polyline_ent();
  // The flag marks the polyline as a mesh. Its vertices are still whole entities, as in a plain
  // polyline.
  mesh->flags = TG_PLINE_POLYFACE;
  mesh->vertices = vertex_list(4);
  // The solid is the first item of this list, so it hangs on the entity and not on the polyline
  // record.
  list_hdr* ext = full_extended_data();
  entity* e = make_entity(TG_POLYLINE, mesh, ext);
  // One call has to release the mesh record, its four vertex entities and all seven items of
  // extended data.
  EXPECT_EQ(tg_purge_entity(e), 0);
  EXPECT_EQ(tg_purge_entity(nullptr), 0);
  EXPECT_EQ(tg_purge_extended_data(nullptr), 0);
  EXPECT_EQ(tg_purge_entity_list(nullptr), 0);
}

TEST(EntityList, ClearKeepsTheHeaderUsable) {
  list_hdr* list = ll_create_list();
  for (int i = 0; i < 3; ++i) ll_add_list_item(list, LL_LAST, make_line(0, 0, i, i), TG_LINE);
  ll_add_list_item(list, LL_LAST, nullptr, TG_LINE);  // an item without entity
  // The entities and their items go but the header stays, which is why the same list can be filled
  // again below.
  EXPECT_EQ(tg_clear_entity_list(list), 0);
  EXPECT_EQ(ll_get_list_count(list), 0);
  ll_add_list_item(list, LL_LAST, make_line(0, 0, 1, 1), TG_LINE);
  // The purge also frees the header, so the list must not be used after this.
  EXPECT_EQ(tg_purge_entity_list(list), 0);
}
