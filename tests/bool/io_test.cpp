// The engine's way in and out: a polyface entity read as the editor reads
// it, bad corner numbers refused, results written as kit solids of type 99,
// progress and cancelling, operands that are no closed solid, edge hiding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "bool_support.hpp"
#include "quillan/convert.h"
#include "quillan/convert.hpp"
#include "quillan/ent.h"
#include "quillan/facelink.h"
#include "quillan/kern_list.hpp"

using namespace booltest;
using namespace quillan::boolean;

namespace {

// Purges the data area when the test's scope ends, also when a failed ASSERT returns early. The
// tests purge their entities themselves, before this runs.
struct Store {
  data_area* area = tg_create_data_area();
  ~Store() { tg_purge_data_area(area); }
};

// A polyface POLYLINE entity of a block, as the editor draws one.
entity* block_entity(data_area* area) {
  const pnt_3d c{0, 0, 0};
  solid* s = tg_block_pnts(&c, 2, 2, 2);
  entity* e = quillan::make_polyface_entity(area, s);
  // On success the entity takes over the solid; when none was made, the solid still belongs to
  // this function and has to be released here.
  if (!e) tg_purge_solid(s);
  return e;
}

vertex_ent* face_vertex(entity* e, int n) {
  auto* pl = static_cast<polyline_ent*>(e->geometry);
  int seen = 0;
  for (list_item* it = pl->vertices->first; it; it = it->next) {
    auto* v = static_cast<vertex_ent*>(static_cast<entity*>(it->data)->geometry);
    // The counter moves only on face vertices, because the flags are tested first; the vertices
    // that hold points are passed over. So n counts faces from 0, and too large an n gives null.
    if (v->flags == TG_VERTEX_FACE && seen++ == n) return v;
  }
  return nullptr;
}

TEST(BooleanRead, PolyfaceEntityAsTheEditorReadsIt) {
  Store st;
  entity* e = block_entity(st.area);
  ASSERT_NE(e, nullptr);
  list_hdr *points = nullptr, *faces = nullptr;
  EXPECT_EQ(ReadPolyfaceMesh(e, &points, &faces), TG_PLINE_POLYFACE);
  ASSERT_NE(points, nullptr);
  // A block has 8 corners and 6 quads; the corners are shared between faces and not repeated for
  // each.
  EXPECT_EQ(ll_get_list_count(points), 8);
  EXPECT_EQ(ll_get_list_count(faces), 6);
  int number = 0;
  quillan::for_each_item(points, [&](void* data, int32_t type) {
    EXPECT_EQ(type, TG_DT_POLY_3D);
    // Numbers run from 1 without gaps, in list order, which is what the corner numbers of the
    // faces refer to.
    EXPECT_EQ(static_cast<poly_3d*>(data)->seq, ++number);
  });
  int face = 0;
  quillan::for_each_item(faces, [&](void* data, int32_t) {
    const auto* f = static_cast<polyface_3d*>(data);
    EXPECT_EQ(f->face_num, ++face);
    EXPECT_EQ(f->nverts, 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(f->index[k], 1);  // 1-based; a block shows every edge
      EXPECT_EQ(f->edge[k], 0);
    }
  });
  // The lists belong to the caller after the read. Each needs the release function of its own item
  // type.
  quillan::release_list(points, [](void* d, int32_t) { tg_purge_poly_3d(static_cast<poly_3d*>(d)); });
  quillan::release_list(faces, [](void* d, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(d)); });

  BooleanSolid b;
  ASSERT_TRUE(ReadBooleanSolid(e, b));
  EXPECT_EQ(b.VertexCount(), 8);
  EXPECT_EQ(b.FaceCount(), 6);
  EXPECT_DOUBLE_EQ(SolidVolume(b), 8);
  tg_purge_entity(e);
}

TEST(BooleanRead, BadCornerNumbersAreRefused) {
  struct Case {
    int face, corner, number;
  } cases[] = {{0, 2, 0}, {1, 0, 9}, {2, 1, -9}, {3, 3, 100}};
  // The block has 8 points, numbered from 1, so 0, 9 and 100 name none of them, and -9 is out of
  // range whatever its sign means. The cases spread over different faces and corners, so a check
  // of the first corner alone would not pass.
  for (const Case& c : cases) {
    Store st;
    entity* e = block_entity(st.area);
    ASSERT_NE(e, nullptr);
    // The entity is built correctly first and then changed in place, so the bad number is its only
    // fault.
    face_vertex(e, c.face)->index[c.corner] = c.number;
    BooleanSolid b;
    EXPECT_FALSE(ReadBooleanSolid(e, b)) << c.face << " " << c.corner << " " << c.number;
    // A refused read must not leave a half-filled solid behind.
    EXPECT_TRUE(b.empty());
    tg_purge_entity(e);
  }
  Store st;
  entity* line = tg_create_entity();
  BooleanSolid b;
  // An entity without a polyface and a null pointer are refused in the same way, without a crash.
  EXPECT_FALSE(ReadBooleanSolid(line, b));
  EXPECT_FALSE(ReadBooleanSolid(nullptr, b));
  tg_purge_entity(line);
}

TEST(BooleanWrite, ResultsAreKitSolidsOfType99) {
  const BooleanResults r = RunBooleanOperations(box(0, 0, 0, 1, 1, 1), box(0.5, 0.5, 0.5, 1, 1, 1));
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  solid* s = WriteKitSolid(r.Union);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->solid_type, TG_SOLID_BOOLEAN);
  EXPECT_EQ(s->face_count, r.Union.FaceCount());
  EXPECT_EQ(s->vertex_count, r.Union.VertexCount());
  // The boxes cover -0.5 to 0.5 and 0 to 1 on each axis, so the union's bounds run from -0.5 to 1.
  EXPECT_DOUBLE_EQ(s->xmin, -0.5);
  EXPECT_DOUBLE_EQ(s->zmax, 1.0);
  int n = 0;
  quillan::for_each_item(s->face_list, [&](void* data, int32_t type) {
    const auto* f = static_cast<polyface_3d*>(data);
    EXPECT_EQ(type, TG_DT_POLYFACE_3D);
    // Face numbers in the kit solid start at 0, while those read from a polyface entity above
    // start at 1.
    EXPECT_EQ(f->face_num, n++);
    EXPECT_EQ(f->nverts, 3);
    // Triangles repeat the third corner in the fourth place, the same convention the engine uses
    // for its slots.
    EXPECT_EQ(f->index[3], f->index[2]);
  });
  // Read back, it is the same solid; drawn, it is a polyface entity.
  BooleanSolid back;
  ASSERT_TRUE(ReadKitSolid(s, back));
  EXPECT_DOUBLE_EQ(SolidVolume(back), 1.875);
  Store st;
  entity* e = quillan::make_polyface_entity(st.area, s);
  ASSERT_NE(e, nullptr);
  BooleanSolid drawn;
  ASSERT_TRUE(ReadBooleanSolid(e, drawn));
  EXPECT_EQ(closed_fault(drawn), "");
  EXPECT_DOUBLE_EQ(SolidVolume(drawn), 1.875);
  tg_purge_entity(e);  // releases the solid with it
  // An empty result still gives a real solid with no faces, so callers need no special case for
  // null.
  solid* none = WriteKitSolid(BooleanSolid{});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->face_count, 0);
  tg_purge_solid(none);
}

TEST(BooleanRun, ProgressRunsOneToEightAndCanBeCancelled) {
  const BooleanSolid a = box(0, 0, 0, 1, 1, 1), b = box(0.5, 0.5, 0.5, 1, 1, 1);
  std::vector<int> steps;
  // The callback is told each step as it comes, and its return value decides whether the run goes
  // on.
  const BooleanResults r = RunBooleanOperations(a, b, [&](int s) {
    steps.push_back(s);
    return true;
  });
  EXPECT_EQ(r.Status, BooleanStatus::Done);
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Answers true for steps 1 and 2 and false at 3, so the run stops there and hands out no partial
  // result.
  const BooleanResults c = RunBooleanOperations(a, b, [](int s) { return s < 3; });
  EXPECT_EQ(c.Status, BooleanStatus::Cancelled);
  EXPECT_TRUE(c.Union.empty());
}

TEST(BooleanRun, OperandsThatAreNoClosedSolidCannotBeProcessed) {
  BooleanSolid open = box(0, 0, 0, 1, 1, 1);
  // Without this face, its neighbours' edges have no partner.
  open.Faces.pop_back();
  BooleanSolid twisted = box(0, 0, 0, 1, 1, 1);
  // Swapping two corners makes the face run some edges the same way as its neighbours, although no
  // edge is missing.
  std::swap(twisted.Faces[0].Slot[0], twisted.Faces[0].Slot[1]);  // one face wound the wrong way
  // With height 0, top and bottom fall together and the box encloses nothing.
  BooleanSolid flat = box(0, 0, 0, 1, 1, 0);
  const BooleanSolid good = box(0.2, 0, 0, 1, 1, 1);
  const BooleanSolid empty;
  // Each bad operand is tried in both places, since the status and the message must name the one
  // at fault. The pointers avoid copying the solids into the list.
  for (const BooleanSolid* bad : std::vector<const BooleanSolid*>{&open, &twisted, &flat, &empty}) {
    const BooleanSolid& x = *bad;
    const BooleanResults r1 = RunBooleanOperations(x, good);
    EXPECT_EQ(r1.Status, BooleanStatus::CannotProcessSolid1);
    EXPECT_EQ(r1.Message, "cannot process Solid 1");
    const BooleanResults r2 = RunBooleanOperations(good, x);
    EXPECT_EQ(r2.Status, BooleanStatus::CannotProcessSolid2);
    EXPECT_EQ(r2.Message, "cannot process Solid 2");
    EXPECT_TRUE(r2.Union.empty());
  }
  // Inside out is turned, not refused.
  BooleanSolid inside_out = box(0, 0, 0, 1, 1, 1);
  // Corners 0, 1, 2, 3 become 0, 3, 2, 1, which reverses every face alike. The surface stays
  // consistent and closed, only its volume is negative, so the usual union of 1.875 is expected.
  for (auto& f : inside_out.Faces) std::swap(f.Slot[1], f.Slot[3]);
  const BooleanResults r = RunBooleanOperations(inside_out, box(0.5, 0.5, 0.5, 1, 1, 1));
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  EXPECT_DOUBLE_EQ(SolidVolume(r.Union), 1.875);
}

TEST(BooleanHiding, OnlyEdgesBetweenFacesOfOnePlaneAreHidden) {
  // Disjoint boxes with tops in one plane, and a sphere through a box: a
  // result of far more than 100 faces.
  struct Case {
    BooleanSolid a, b;
  };
  std::vector<Case> cases;
  cases.push_back({box(0, 0, 0, 1, 1, 1), box(3, 0, 0, 1, 1, 1)});
  // The sphere's radius of 0.8 exceeds the half height of 0.5, so it comes out through the top and
  // bottom of the box.
  cases.push_back({box(0, 0, 0, 2, 2, 1), sphere(0.8, 24, 12)});
  for (const Case& c : cases) {
    const BooleanResults r = RunBooleanOperations(c.a, c.b);
    ASSERT_EQ(r.Status, BooleanStatus::Done);
    const BooleanSolid& u = r.Union;
    // Maps each directed edge to its face, so the neighbour is found under the reversed pair. The
    // at() below throws if a result has an open edge.
    std::map<std::pair<int, int>, size_t> face_of;
    for (size_t i = 0; i < u.Faces.size(); ++i)
      for (int k = 0; k < 3; ++k) face_of[{u.Faces[i].Slot[k], u.Faces[i].Slot[(k + 1) % 3]}] = i;
    int visible = 0;
    for (size_t i = 0; i < u.Faces.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const BooleanFace& f = u.Faces[i];
        const BooleanFace& g = u.Faces[face_of.at({f.Slot[(k + 1) % 3], f.Slot[k]})];
        const double d = f.Normal[0] * g.Normal[0] + f.Normal[1] * g.Normal[1] + f.Normal[2] * g.Normal[2];
        // Equal normals alone would also accept parallel planes at different heights, so the plane
        // distances must agree too. Two sides of a box meeting at a right angle give d = 0, and
        // their edge shows.
        const bool one_plane = d > 1 - 1e-12 && std::fabs(f.PlaneD - g.PlaneD) < 1e-12;
        EXPECT_EQ(f.EdgeFlags[k] != 0, one_plane);
        visible += f.EdgeFlags[k] == 0;
      }
    if (&c == &cases[0]) {
      EXPECT_EQ(visible, 2 * 24);  // both boxes' 12 edges, from both sides
    }
  }
  // The same rule on a solid's own planes: a block's quads split into
  // triangles show only the block's edges once hidden again.
  const BooleanResults r = RunBooleanOperations(box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1));
  ASSERT_EQ(r.Status, BooleanStatus::Done);
  BooleanSolid shown = r.Union;
  // Clears the flags the engine set, so what is counted below comes from HideCoplanarEdges alone.
  for (auto& f : shown.Faces) std::fill(f.EdgeFlags, f.EdgeFlags + 4, 0);
  HideCoplanarEdges(shown);
  int visible = 0;
  for (const auto& f : shown.Faces) visible += (f.EdgeFlags[0] == 0) + (f.EdgeFlags[1] == 0) + (f.EdgeFlags[2] == 0);
  // The block's 12 edges are counted from both sides; the diagonals that split its quads must stay
  // hidden.
  EXPECT_EQ(visible, 24);
  // Hiding again from the planes must give the same four flags per face as the run itself did.
  for (size_t i = 0; i < shown.Faces.size(); ++i)
    EXPECT_TRUE(std::equal(shown.Faces[i].EdgeFlags, shown.Faces[i].EdgeFlags + 4, r.Union.Faces[i].EdgeFlags));
}

}  // namespace
