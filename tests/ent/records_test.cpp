// Geometry records by type: inserts with attributes, polylines in both
// vertex forms, the shared getters, text widths and creation failures.
#include <cstring>
#include <string>

#include "ent_testing.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

list_hdr* attribs(std::initializer_list<const char*> tags) {
  // The caller owns the header and the attributes until they are set into an insert. All values
  // are the same text, so only the tags tell the attributes apart.
  list_hdr* list = ll_create_list();
  for (const char* tag : tags) ll_add_list_item(list, LL_LAST, make_attrib(tag, "value"), TG_ATTRIB);
  return list;
}

std::vector<std::string> tags(const list_hdr* list) {
  std::vector<std::string> out;
  // The items are entities, so the tag is reached through the geometry of each one. The tag must
  // not be null, since a string is built from it.
  for (void* e : items(list))
    out.push_back(static_cast<attrib_ent*>(static_cast<entity*>(e)->geometry)->tag);
  return out;
}

void set_insert(insert_ent* rec, list_hdr* list) {
  // The fixed values are compared in several tests: block GROUP_1 at (1, 2, 3), scale 2 and
  // rotation 45. A null list means an insert without attributes.
  const pnt_3d at{1, 2, 3};
  tg_set_insert_ent(1, 1, 1, "GROUP_1", &at, 2, 2, 2, 45, 0, 0, list, rec);
}

// An insert holding attributes with the tags; the caller's header is gone.
insert_ent* insert_with(std::initializer_list<const char*> tag_list) {
  insert_ent* rec = tg_create_insert_ent();
  list_hdr* given = attribs(tag_list);
  set_insert(rec, given);
  // Emptying the header before the purge keeps the attributes, which now belong to the insert.
  ll_purge_list(ll_init_list_hdr(given));
  return rec;
}

// A polyline of compact vertices: one point-array record per item.
polyline_ent* compact_polyline(int records) {
  polyline_ent* p = tg_create_polyline_ent();
  // The flag has to be set along with the vertices: it is what tells point arrays from vertex
  // entities when the polyline is copied or purged.
  p->flags = TG_PLINE_COMPACT;
  p->vertices = ll_create_list();
  for (int i = 0; i < records; ++i) {
    pvertex_ent* pv = tg_create_pvertex_ent(3);
    // Point k of record i is (i, k, 0), so a wrong record shows in x and a wrong point in y.
    for (int k = 0; k < 3; ++k) pv->points[k] = {double(i), double(k), 0};
    // The datatype is the same as for vertex entities, so the item alone does not show which form
    // it has.
    ll_add_list_item(p->vertices, LL_LAST, pv, TG_DT_VERTEX);
  }
  return p;
}

}  // namespace

TEST(Insert, NewInsertReadsBackItsDefaults) {
  insert_ent* rec = tg_create_insert_ent();
  // The starting values differ from the defaults expected below, so a getter that skipped an
  // output would be noticed.
  int32_t follow = -1, cols = 0, rows = 0;
  char block[32] = "x";
  pnt_3d at{9, 9, 9};
  double xs = 0, ys = 0, zs = 0, rot = 9, cs = 9, rs = 9;
  // The pointer is made up and is never followed. Together with the count of 77 it only serves to
  // show whether the header was written to.
  list_hdr out{reinterpret_cast<list_item*>(0x10), nullptr, nullptr, 77};
  tg_get_insert_ent(&follow, &cols, &rows, block, &at, &xs, &ys, &zs, &rot, &cs, &rs, &out, rec);
  EXPECT_EQ(follow, 0);
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(rows, 1);
  EXPECT_STREQ(block, "");
  EXPECT_EQ(at.x, 0.0);
  EXPECT_EQ(xs, 1.0);
  EXPECT_EQ(ys, 1.0);
  EXPECT_EQ(zs, 1.0);
  EXPECT_EQ(rot, 0.0);
  EXPECT_EQ(cs, 0.0);
  EXPECT_EQ(rs, 0.0);
  EXPECT_EQ(out.count, 77);  // no attributes: the buffer stays as it was
  EXPECT_EQ(rec->attribs, nullptr);
  tg_purge_insert_ent(rec);
}

TEST(Insert, SettingAnotherListReleasesTheFormerAttributes) {
  insert_ent* rec = tg_create_insert_ent();
  list_hdr* first = attribs({"A", "B"});
  set_insert(rec, first);
  ll_purge_list(ll_init_list_hdr(first));  // the caller's own header
  list_hdr out{};
  // Null outputs are skipped here as well, so only the attribute list is read out.
  tg_get_insert_ent(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, &out, rec);
  EXPECT_EQ(out.count, 2);
  // The header read out points to the record's own items. It is a view, and releasing its items
  // would take them from the insert.
  EXPECT_EQ(out.first, rec->attribs->first);
  list_hdr* second = attribs({"C"});
  set_insert(rec, second);  // "A" and "B" are released here
  ll_purge_list(ll_init_list_hdr(second));
  EXPECT_EQ(tags(rec->attribs), std::vector<std::string>{"C"});
  // A null list releases "C" and leaves the insert with no list at all, not with an empty one.
  set_insert(rec, nullptr);
  EXPECT_EQ(rec->attribs, nullptr);
  tg_purge_insert_ent(rec);
}

// Handing back the list read out with the get (or the record's own header)
// keeps the attributes: they are the record's, not to be released twice.
TEST(Insert, SettingTheListReadOutKeepsTheAttributes) {
  insert_ent* rec = insert_with({"A", "B", "C"});
  list_hdr view{};
  tg_get_insert_ent(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, &view, rec);
  // Here the header is a different one but the items are the same. In the next call the header is
  // the record's own too. Neither may lead to a release.
  set_insert(rec, &view);
  set_insert(rec, rec->attribs);
  // After both calls the three attributes are still there, in their order.
  EXPECT_EQ(tags(rec->attribs), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(rec->block, std::string("GROUP_1"));
  EXPECT_EQ(rec->insert.z, 3.0);
  tg_purge_insert_ent(rec);
}

TEST(Insert, CopyHasItsOwnAttributesAndOutlivesTheSource) {
  insert_ent* rec = insert_with({"A", "B", "C"});
  insert_ent* copy = tg_copy_insert_ent(rec);
  ASSERT_NE(copy, nullptr);
  // The source was set with 1 for this field, yet the copy has 0 although it carries three
  // attributes. Look at the list to learn whether a copy has any.
  EXPECT_EQ(copy->attribs_follow, 0);
  EXPECT_EQ(copy->rotation, 45.0);
  ASSERT_NE(copy->attribs, rec->attribs);
  EXPECT_EQ(datatypes(copy->attribs), (std::vector<int32_t>{TG_ATTRIB, TG_ATTRIB, TG_ATTRIB}));
  auto* a0 = static_cast<entity*>(copy->attribs->first->data);
  auto* s0 = static_cast<entity*>(rec->attribs->first->data);
  EXPECT_NE(a0, s0);
  // The attribute records could be new and still share their strings, so the strings are compared
  // as well.
  EXPECT_NE(static_cast<attrib_ent*>(a0->geometry)->value,
            static_cast<attrib_ent*>(s0->geometry)->value);
  // The source goes before the copy is read, so anything still shared would be read after its
  // release.
  tg_purge_insert_ent(rec);
  EXPECT_EQ(tags(copy->attribs), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_STREQ(static_cast<attrib_ent*>(a0->geometry)->value, "value");
  tg_purge_insert_ent(copy);
}

TEST(Polyline, CopyOfVertexEntitiesHasItsOwnListInOrder) {
  polyline_ent* p = tg_create_polyline_ent();
  // Without the compact flag the vertices are taken as whole entities.
  p->flags = TG_PLINE_3D;
  p->vertices = ll_create_list();
  for (int i = 0; i < 5; ++i) {
    vertex_ent* v = tg_create_vertex_ent();
    v->point = {double(i), 0, 0};
    ll_add_list_item(p->vertices, LL_LAST, make_entity(TG_VERTEX, v), TG_DT_VERTEX);
  }
  polyline_ent* copy = tg_copy_polyline_ent(p);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->vertices, p->vertices);
  // Copying leaves the source list with its first item as the current one. A caller walking that
  // list with the current item cannot count on its place afterwards.
  EXPECT_EQ(p->vertices->current, p->vertices->first);
  EXPECT_EQ(datatypes(copy->vertices), std::vector<int32_t>(5, TG_DT_VERTEX));
  int i = 0;
  for (void* e : items(copy->vertices)) {
    pnt_3d at{};
    // Only the point is wanted. Its x is the number given when the source was built, which shows
    // the order.
    tg_get_vertex_ent(&at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, static_cast<vertex_ent*>(static_cast<entity*>(e)->geometry));
    EXPECT_EQ(at.x, double(i++));
  }
  list_hdr view{};
  double point[3];
  int32_t flags = 0;
  tg_get_polyline_ent(nullptr, point, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, &view, copy);
  EXPECT_EQ(flags, TG_PLINE_3D);
  EXPECT_EQ(view.count, 5);
  // The getter gives the copy's own items, so view must not be purged in addition to the polyline.
  EXPECT_EQ(view.first, copy->vertices->first);
  tg_purge_polyline_ent(p);
  tg_purge_polyline_ent(copy);
}

// Compact vertices are point arrays, not entities: the copy makes new point
// arrays, and the purge releases them by that form.
TEST(Polyline, CompactVerticesAreCopiedAndReleasedByTheirForm) {
  polyline_ent* p = compact_polyline(2);
  polyline_ent* copy = tg_copy_polyline_ent(p);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(ll_get_list_count(copy->vertices), 2);
  auto* src = static_cast<pvertex_ent*>(p->vertices->last->data);
  auto* dst = static_cast<pvertex_ent*>(copy->vertices->last->data);
  // Both levels have to be new: the record and the point array it points to.
  EXPECT_NE(dst, src);
  EXPECT_NE(dst->points, src->points);
  EXPECT_EQ(dst->count, 3);
  // The last of two records has i = 1, so its point 2 is (1, 2, 0): y is 2 here, and x is 1 in
  // each of its points.
  EXPECT_EQ(dst->points[2].y, 2.0);
  EXPECT_EQ(dst->points[0].x, 1.0);
  tg_purge_polyline_ent(p);
  EXPECT_EQ(dst->points[1].y, 1.0);
  // Purging through an entity has to reach the same release by form, which also needs the flags to
  // have been copied.
  entity* e = make_entity(TG_POLYLINE, copy);
  EXPECT_EQ(tg_purge_entity(e), 0);
}

// The record, the list header, then per vertex its record, its points and
// its item: whichever of them fails, the copy is none (never one without its
// list or short of a vertex), after one box.
TEST(Polyline, CompactCopyRunningOutOfMemoryGivesNone) {
  polyline_ent* p = compact_polyline(3);
  // For three vertices this is 2 + 3 * 3 = 11. The purge runs inside the count too, so it must not
  // allocate anything.
  EXPECT_EQ(count_allocations([&] { tg_purge_polyline_ent(tg_copy_polyline_ent(p)); }), 2u + 3u * 3u);
  // The check is empty because no store is involved. What matters is that no copy comes back and
  // nothing leaks, whichever allocation fails.
  expect_none_whenever_memory_runs_out([&] { return tg_copy_polyline_ent(p); }, tg_purge_polyline_ent,
                                       [](uint64_t) {});
  tg_purge_polyline_ent(p);
}

TEST(Records, LineArcAnd3dlineShareTheSixDoubleGetAndSet) {
  arc_ent* arc = tg_create_arc_ent();
  tg_set_arc_ent(1, 2, 3, 4, 5, 6, arc);
  line_ent* line = tg_create_line_ent();
  // Set through the 3dline function and read below through both the line and the 3dline getter,
  // which works because the two kinds share one record.
  tg_set_3dline_ent(1, 2, 3, 4, 5, 6, line);
  double a[6], l[6], d[6];
  tg_get_arc_ent(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], arc);
  tg_get_line_ent(&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], line);
  tg_get_3dline_ent(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], line);
  for (int i = 0; i < 6; ++i) {
    // The arguments 1 to 6 come back in the same places, so a[i] is i + 1 for the arc, and the two
    // line getters must agree with it.
    EXPECT_EQ(a[i], i + 1.0);
    EXPECT_EQ(l[i], a[i]);
    EXPECT_EQ(d[i], a[i]);
  }
  EXPECT_EQ(arc->end_angle, 6.0);
  tg_purge_arc_ent(arc);
  tg_purge_3dline_ent(line);
}

TEST(Records, CreatorsGiveTheirDefaults) {
  text_ent* t = tg_create_text_ent();
  EXPECT_EQ(t->x_scale, 1.0);
  // A text starts with the style "STANDARD", while an attribute starts with an empty one.
  EXPECT_STREQ(t->style, "STANDARD");
  shape_ent* sh = tg_create_shape_ent();
  attdef_ent* ad = tg_create_attdef_ent();
  attrib_ent* at = tg_create_attrib_ent();
  EXPECT_EQ(sh->x_scale, 1.0);
  EXPECT_EQ(ad->x_scale, 1.0);
  EXPECT_EQ(at->x_scale, 1.0);
  EXPECT_STREQ(at->style, "");
  leader_ent* leader = tg_create_leader_ent();
  // The leader's creator makes the mtext as well, and purging the leader releases both.
  EXPECT_NE(leader->mtext, nullptr);
  tg_purge_text_ent(t);
  tg_purge_shape_ent(sh);
  tg_purge_attdef_ent(ad);
  tg_purge_attrib_ent(at);
  tg_purge_leader_ent(leader);
}

TEST(Records, LongNamesAreCutToTheirFieldWidth) {
  const std::string forty(40, 'N');
  // The fields hold 32 characters with the terminator, so 31 of the 40 letters remain.
  const std::string cut(31, 'N');
  insert_ent* ins = tg_create_insert_ent();
  // Gives the insert the point (1, 2, 3), so the call without a point below has something to leave
  // alone.
  set_insert(ins, nullptr);
  tg_set_insert_ent(0, 1, 1, forty.c_str(), nullptr, 1, 1, 1, 0, 0, 0, nullptr, ins);
  char out[32];
  tg_get_insert_ent(nullptr, nullptr, nullptr, out, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, ins);
  EXPECT_EQ(out, cut);
  EXPECT_EQ(ins->insert.y, 2.0);  // a missing point leaves the point
  entity* e = tg_create_entity();
  tg_set_entity_layer(e, forty.c_str());
  tg_set_entity_line_style(e, forty.c_str());
  EXPECT_EQ(std::string(e->layer), cut);
  EXPECT_EQ(std::string(e->ltype), cut);
  tg_purge_entity(e);
  tg_purge_insert_ent(ins);
}

TEST(Records, MissingRecordsAreIgnored) {
  double x = 7;
  int32_t n = 7;
  // One variable stands for all outputs of a type, so a single write through any of them would
  // change the 7 checked below.
  tg_get_pnt_ent(&x, &x, &x, &x, &n, nullptr);
  tg_get_circle_ent(&x, &x, &x, &x, nullptr);
  tg_get_arc_ent(&x, &x, &x, &x, &x, &x, nullptr);
  tg_get_polyline_ent(&n, &x, &n, &x, &x, &n, &n, &n, &n, &n, nullptr, nullptr);
  tg_get_vertex_ent(nullptr, &x, &x, &x, &n, &x, &n, &n, &n, &n, nullptr);
  tg_get_insert_ent(&n, &n, &n, nullptr, nullptr, &x, &x, &x, &x, &x, &x, nullptr, nullptr);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(n, 7);
  // Setters, inits, copies and purges must likewise accept a missing record. The copies give none
  // and the purges give 0.
  tg_set_pnt_ent(1, 1, 1, 1, 1, nullptr);
  tg_set_line_ent(1, 1, 1, 1, 1, 1, nullptr);
  tg_set_arc_ent(1, 1, 1, 1, 1, 1, nullptr);
  tg_set_circle_ent(1, 1, 1, 1, nullptr);
  tg_set_insert_ent(0, 1, 1, "B", nullptr, 1, 1, 1, 0, 0, 0, nullptr, nullptr);
  tg_init_3dface_ent(nullptr);
  tg_init_text_ent(nullptr);
  for (void* copy : {(void*)tg_copy_pnt_ent(nullptr), (void*)tg_copy_polyline_ent(nullptr),
                     (void*)tg_copy_insert_ent(nullptr), (void*)tg_copy_text_ent(nullptr)})
    EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(tg_purge_polyline_ent(nullptr), 0);
  EXPECT_EQ(tg_purge_pvertex_ent(nullptr), 0);
}

TEST(Records, PictureAreaReleasesItsRowsAndForgetsTheTable) {
  picture_area* area = tg_create_pcx_image(64);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->row_count, TG_PICTURE_ROWS);
  // The last byte of row 799 at a width of 64. Writing to it shows that the row is really there in
  // full.
  area->row_table[799][63] = 0xFF;
  // The purge frees the rows and their table but not the area itself, which is why it can be read
  // here and still has to be freed by the caller.
  EXPECT_EQ(tg_purge_pcx_image(area), 0);
  EXPECT_EQ(area->row_table, nullptr);
  EXPECT_EQ(area->row_count, 0);
  kern_free(area);
}

// Creators that fail part-way (a leader's text, a picture's rows) release
// what they made and show their box.
TEST(Records, CreatorsFailingPartWayLeaveNothing) {
  const struct {
    // The text expected in the first box shown.
    const char* box;
    std::function<void*()> make;
    // Takes the result even when it is null, so it must accept a missing record.
    std::function<void(void*)> release;
    // Which allocation fails, counted from 1. With 1 the leader's own record fails. With 2 that
    // record exists already and the mtext fails, so the leader has to be given back and the first
    // box names the mtext. With 300 the picture already has part of its memory.
    int64_t failing;
  } cases[] = {
      {"Memory Error: tg_create_leader", [] { return (void*)tg_create_leader_ent(); },
       [](void* r) { tg_purge_leader_ent(static_cast<leader_ent*>(r)); }, 1},
      {"Memory Error: tg_create_mtext", [] { return (void*)tg_create_leader_ent(); },
       [](void* r) { tg_purge_leader_ent(static_cast<leader_ent*>(r)); }, 2},
      {"Memory Error: tg_create_pcx_image", [] { return (void*)tg_create_pcx_image(8); },
       [](void* r) { tg_purge_pcx_image(static_cast<picture_area*>(r)); }, 300},
      {"Memory Error: tg_create_pvertex_ent", [] { return (void*)tg_create_pvertex_ent(4); },
       [](void* r) { tg_purge_pvertex_ent(static_cast<pvertex_ent*>(r)); }, 1},
      {"Memory Error: tg_create_line", [] { return (void*)tg_create_line_ent(); },
       [](void* r) { tg_purge_line_ent(static_cast<line_ent*>(r)); }, 1},
      {"Memory Error: tg_create_3dface", [] { return (void*)tg_create_3dface_ent(); },
       [](void* r) { tg_purge_3dface_ent(static_cast<face3d_ent*>(r)); }, 1},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so no box from an earlier case is read.
    MemerrRecorder boxes;
    void* rec;
    {
      // The fault ends with this block, so only the creator runs under it and not the checks or
      // the release.
      AllocationFault fault(c.failing);
      rec = c.make();
    }
    EXPECT_EQ(rec, nullptr) << c.box;
    // This has to stop the test, since taking the front of an empty list is undefined.
    ASSERT_FALSE(boxes.texts().empty()) << c.box;
    // Only the first box is compared, as the innermost creator that failed is the first to report.
    EXPECT_EQ(boxes.texts().front(), c.box);
    c.release(rec);
  }
}
