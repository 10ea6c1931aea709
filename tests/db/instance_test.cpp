// Scene objects with their instances, the object walk and the handle registry.
#include <gtest/gtest.h>

#include "quillan/scene_db.h"
#include "temp_folder.h"

using namespace quillan;
using quillan::testing::TempFolder;

namespace {

// The twelve entries all differ, so a swapped or dropped one shows up in a comparison. Quarters
// are exact in binary, which lets the tests compare with ==: matrix(1) runs from 1.0 in steps of
// 0.25 to 3.75.
AffineMatrix matrix(double k) {
  AffineMatrix m;
  for (std::size_t i = 0; i < 12; ++i) m.m[i] = k + 0.25 * static_cast<double>(i);
  return m;
}

// The twenty doubles rise by 1.5 in the order of the list, starting one step above k: node(1, ...)
// has X = 2.5 and Sweep = 31. TheStoredLayoutIsFixed looks for X and Sweep at fixed byte offsets,
// so reordering the list would break its numbers.
PathNode node(double k, std::uint32_t flags) {
  PathNode n;
  n.Flags = flags;
  double* fields[] = {&n.X,  &n.Y,  &n.HalfWidth, &n.WidthChange, &n.Dx, &n.Dy, &n.A, &n.B1, &n.B2, &n.Ex,
                      &n.Ey, &n.E,  &n.F2,        &n.F1,          &n.CentreX, &n.CentreY, &n.Radius,
                      &n.StartAngle, &n.EndAngle, &n.Sweep};
  double v = k;
  for (double* f : fields) *f = (v += 1.5);
  n.Complement = static_cast<std::int16_t>(k);
  return n;
}

// One instance of every kind the import makes.
std::vector<SceneInstance> every_kind() {
  // Tests pick entries by position, [0] for a triangle and [7] for the face mesh, so a new kind
  // must not be put in front of these.
  std::vector<SceneInstance> out;
  out.push_back({instance_type::Triangle, 0, 0, matrix(1), TriangleGeometry{{Point3{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}}}});
  out.push_back({instance_type::TriangleAlt, 0, 0, matrix(2), TriangleGeometry{{Point3{-1, -2, -3}, {4, 5, 6}, {7, 8, 9}}}});
  MeshGeometry mesh{2, 3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}}};
  out.push_back({instance_type::PointMesh, 0, 0, matrix(3), mesh});
  out.push_back({instance_type::PointMesh, kMeshClosed, 0, matrix(4), mesh});
  // A mesh of 1 x 0 points with an empty list agrees with itself, the product being 0, so it has
  // to be stored and not refused.
  out.push_back({instance_type::PointMesh, 0, 0, matrix(5), MeshGeometry{1, 0, {}}});
  out.push_back({instance_type::Path, 0, kPathClosed, matrix(6),
                 PathGeometry{{node(1, path_flag::FlatStraight), node(2, path_flag::ExtrudedArc | path_flag::ArcEndCollapsed),
                               node(3, path_flag::ExtrudedStraight | path_flag::NoStartSection)}}});
  out.push_back({instance_type::Path, 0, 0, matrix(7), PathGeometry{}});
  FaceMeshGeometry faces;
  faces.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
  // A face has four corner slots whatever its count; with a count of 3 the last slot is set to 0.
  // The corners stay within 0 to 4 because there are five vertices.
  faces.Faces = {MeshFace{4, {0, 1, 2, 3}, 0x0B}, MeshFace{3, {0, 1, 4, 0}, 0x07}, MeshFace{3, {2, 3, 4, 0}, 0x00}};
  out.push_back({instance_type::FaceMesh, 0, 0, matrix(8), faces});
  out.push_back({999, 0, 0, matrix(9), std::monostate{}});  // not drawn, still stored
  return out;
}

// Neighbouring bytes differ, so a shifted copy is noticed: object_record(2) has 2 to 21 in the
// lead and 102 to 109 in the tail.
ObjectRecord object_record(int k) {
  ObjectRecord r;
  for (std::size_t i = 0; i < 20; ++i) r.ServiceLead[i] = static_cast<std::uint8_t>(k + i);
  for (std::size_t i = 0; i < 8; ++i) r.ServiceTail[i] = static_cast<std::uint8_t>(100 + k + i);
  return r;
}

class SceneObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneStatus st;
    std::string error;
    handle = scene::open_database(dir.file("objects.QN"), scene::OpenMode::CreateIfMissing, st, error);
    // A fatal failure here keeps the test body from running, but TearDown still runs, which is why
    // it checks the handle for 0.
    ASSERT_NE(handle, 0) << error;
    db = scene::find_database(handle);
  }
  void TearDown() override {
    // The fixture gives up its share first, so it does not keep the database object alive past the
    // close. A test that closes the handle itself must set it to 0 to skip the second close.
    db.reset();
    std::string error;
    if (handle) scene::close_database(handle, nullptr, error);
  }
  TempFolder dir;
  std::int32_t handle = 0;
  std::shared_ptr<scene::Database> db;
};

TEST_F(SceneObjects, EveryKindOfInstanceComesBackAsItWasAdded) {
  const auto kinds = every_kind();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    std::int32_t index = 0;
    ASSERT_EQ(db->add_object(object_record(static_cast<int>(k)), kinds[k], index), SceneStatus::Done) << db->last_error();
    // Ids start at 1 while k starts at 0, so kinds[0] becomes object 1.
    EXPECT_EQ(index, static_cast<std::int32_t>(k + 1));
  }
  // The walk meets ids 1..N in order, and each loads its own instance.
  std::int32_t id = 0;
  std::size_t walked = 0;
  DBGotoFirst_(handle, record_type::Object, &id);
  while (id != 0) {
    SceneInstance* instance = nullptr;
    ASSERT_EQ(DBLoadInstance_(handle, id, &instance), 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(*instance, kinds[walked]) << "object " << id;
    DBUnloadInstance_(handle, id, &instance);
    EXPECT_EQ(instance, nullptr);
    ++walked;
    // The counter has just been raised, so it equals the id of the object handled in this round; a
    // gap or a repeat in the walk fails here.
    EXPECT_EQ(id, static_cast<std::int32_t>(walked));
    DBGotoNext_(handle, record_type::Object, &id);
  }
  EXPECT_EQ(walked, kinds.size());

  ObjectRecord back;
  // Id 3 was added in the round with k = 2, hence object_record(2).
  ASSERT_EQ(db->get_record(3, back), SceneStatus::Done);
  EXPECT_EQ(back, object_record(2));
}

// Each case breaks one rule between type, sizes and geometry. The -1 x -1 mesh is the subtle one:
// its product is 1 and it holds one point, so comparing the product with the point count would not
// catch it.
TEST_F(SceneObjects, InstancesThatDoNotHoldTogetherAreRefused) {
  struct Case {
    const char* what;
    SceneInstance instance;
  } cases[] = {
      {"triangle type with mesh geometry", {instance_type::Triangle, 0, 0, {}, MeshGeometry{}}},
      {"mesh with too few points", {instance_type::PointMesh, 0, 0, {}, MeshGeometry{2, 2, {{0, 0, 0}}}}},
      {"mesh of negative size", {instance_type::PointMesh, 0, 0, {}, MeshGeometry{-1, -1, {{0, 0, 0}}}}},
      {"face naming a missing vertex", {instance_type::FaceMesh, 0, 0, {}, FaceMeshGeometry{{{0, 0, 0}}, {MeshFace{3, {0, 0, 1, 0}}}}}},
      {"face of five corners", {instance_type::FaceMesh, 0, 0, {}, FaceMeshGeometry{{{0, 0, 0}}, {MeshFace{5, {}}}}}},
      {"unknown type with geometry", {12, 0, 0, {}, TriangleGeometry{}}},
  };
  for (const Case& c : cases) {
    std::int32_t index = 0;
    EXPECT_EQ(db->add_object(ObjectRecord{}, c.instance, index), SceneStatus::BadRecord) << c.what;
  }
  // Starting at -1 tells a real count of 0 from a variable that was never written.
  std::int32_t n = -1;
  ASSERT_EQ(db->count(record_type::Object, n), SceneStatus::Done);
  EXPECT_EQ(n, 0) << "a refused instance adds no object record either";
}

TEST_F(SceneObjects, DamagedBlobsAreRefused) {
  std::string error;
  const SceneInstance faces = every_kind()[7];
  const auto blob = *encode_instance(faces, error);
  auto decodes = [&](std::vector<std::uint8_t> b) { return decode_instance(b.data(), b.size(), error).has_value(); };
  // The untouched blob must decode first; otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(decodes(blob));

  auto truncated = blob;
  truncated.pop_back();
  auto longer = blob;
  longer.push_back(0);
  auto newer = blob;
  bytes::put_u16(newer.data(), 0, kInstanceLayoutVersion + 1);
  auto bad_vertex = blob;
  // A stored face takes 20 bytes, its corners starting 4 bytes in. With vertices 0 to 4, the value
  // 5 is the first one out of range.
  bytes::put_u32(bad_vertex.data(), blob.size() - 20 + 4, 5);  // the last face's first corner
  auto huge_count = blob;
  bytes::put_u32(huge_count.data(), 104, 0xFFFFFFFFu);
  // A point mesh of 1073807362 x 2147352580 points: 8 + 24 x its 2^61 + 8
  // points wraps round to the 200 bytes that follow the header.
  std::vector<std::uint8_t> wrapped_mesh(304, 0);
  bytes::put_u16(wrapped_mesh.data(), 0, kInstanceLayoutVersion);
  bytes::put_u16(wrapped_mesh.data(), 2, instance_type::PointMesh);
  // Both sizes fit a positive 32-bit integer, so a sign check passes them. In 64 bits 24 x (2^61 +
  // 8) is 3 x 2^64 + 192, which leaves 192, and the two sizes themselves add 8.
  bytes::put_i32(wrapped_mesh.data(), 104, 1073807362);
  bytes::put_i32(wrapped_mesh.data(), 108, 2147352580);
  for (const auto& b : {truncated, longer, newer, bad_vertex, huge_count, wrapped_mesh, std::vector<std::uint8_t>(50, 1)}) {
    EXPECT_FALSE(decodes(b)) << b.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(SceneObjects, TheStoredLayoutIsFixed) {
  std::string error;
  SceneInstance t{instance_type::TriangleAlt, 0x01, 0x80, matrix(0), TriangleGeometry{{Point3{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}};
  const auto b = *encode_instance(t, error);
  // The header is 8 bytes plus twelve doubles, 8 + 96 = 104, and a triangle adds nine doubles, 72.
  // Files already written depend on these offsets.
  ASSERT_EQ(b.size(), 104u + 72u);
  EXPECT_EQ(bytes::get_u16(b.data(), 0), 1);
  EXPECT_EQ(bytes::get_u16(b.data(), 2), 181);
  EXPECT_EQ(b[4], 0x01);
  EXPECT_EQ(b[5], 0x80);
  EXPECT_EQ(bytes::get_f64(b.data(), 8 + 8 * 11), 0.25 * 11);  // the translation row's z
  EXPECT_EQ(bytes::get_f64(b.data(), 104 + 8 * 8), 9.0);

  SceneInstance p{instance_type::Path, 0, 0, {}, PathGeometry{{node(0, 0x2000)}}};
  const auto pb = *encode_instance(p, error);
  // After the header come a 4-byte node count and 168 bytes per node: 8 bytes that begin with the
  // flags, then twenty doubles. So the flags are at 108 and X is at 116.
  ASSERT_EQ(pb.size(), 104u + 4 + 168);
  EXPECT_EQ(bytes::get_u32(pb.data(), 108), 0x2000u);
  EXPECT_EQ(bytes::get_f64(pb.data(), 116), 1.5);            // X
  EXPECT_EQ(bytes::get_f64(pb.data(), 116 + 8 * 19), 30.0);  // Sweep
}

TEST_F(SceneObjects, AnObjectWithoutInstanceLoadsNothing) {
  std::int32_t index = 0;
  // add_record stores the object alone, unlike add_object, so the id exists but has no instance to
  // load.
  ASSERT_EQ(db->add_record(object_record(1), index), SceneStatus::Done);
  SceneInstance* cell = reinterpret_cast<SceneInstance*>(0x1);  // the call clears it first
  EXPECT_EQ(DBLoadInstance_(handle, index, &cell), status_code(SceneStatus::NotFound));
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(DBLoadInstance_(handle, 7, &cell), status_code(SceneStatus::NotFound));
  EXPECT_EQ(cell, nullptr);

  ASSERT_EQ(db->put_instance(index, every_kind()[0]), SceneStatus::Done);
  // An instance can only be attached to an object that exists; index + 1 was never added.
  EXPECT_EQ(db->put_instance(index + 1, every_kind()[0]), SceneStatus::NotFound);
  SceneInstance loaded;
  ASSERT_EQ(db->load_instance(index, loaded), SceneStatus::Done);
  EXPECT_EQ(loaded, every_kind()[0]);
}

TEST_F(SceneObjects, UnknownAndClosedHandlesAnswerNothing) {
  std::int32_t index = 0;
  ASSERT_EQ(db->add_object(ObjectRecord{}, every_kind()[0], index), SceneStatus::Done);
  SceneInstance* held = nullptr;
  ASSERT_EQ(DBLoadInstance_(handle, 1, &held), 0);

  std::string error;
  db.reset();
  ASSERT_EQ(scene::close_database(handle, nullptr, error), SceneStatus::Done);
  // The list covers a handle that was just closed, zero, a negative one and one that was not
  // opened here. The ids start at nonzero values to show that a failing call clears them, which
  // ends a caller's walk loop.
  for (std::int32_t h : {handle, 0, -1, handle + 100}) {
    std::int32_t id = 5;
    EXPECT_NE(DBGotoFirst_(h, 3, &id), 0);
    EXPECT_EQ(id, 0);
    id = 1;
    EXPECT_NE(DBGotoNext_(h, 3, &id), 0);
    EXPECT_EQ(id, 0);
    SceneInstance* cell = nullptr;
    EXPECT_NE(DBLoadInstance_(h, 1, &cell), 0);
    EXPECT_EQ(cell, nullptr);
  }
  EXPECT_NE(DBGotoFirst_(handle, 3, nullptr), 0);

  // An instance loaded before the close is still the caller's to release.
  EXPECT_EQ(held->TypeCode, instance_type::Triangle);
  EXPECT_EQ(DBUnloadInstance_(handle, 1, &held), 0);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(DBUnloadInstance_(handle, 1, &held), 0) << "a cleared cell is released once only";
  SceneInstance mine;
  // This one lives on the stack, so freeing it would corrupt memory; the call has to recognise the
  // pointers it gave out.
  SceneInstance* foreign = &mine;
  EXPECT_NE(DBUnloadInstance_(handle, 1, &foreign), 0) << "an instance it did not hand out is not freed";
  // The database is closed already, and 0 makes TearDown skip its own close.
  handle = 0;
}

TEST_F(SceneObjects, TheWalkEndsAtZeroAndDoesNotStartAgain) {
  std::int32_t id = 9;
  DBGotoFirst_(handle, 3, &id);
  EXPECT_EQ(id, 0);
  for (int k = 0; k < 2; ++k) {
    std::int32_t index = 0;
    ASSERT_EQ(db->add_object(ObjectRecord{}, every_kind()[0], index), SceneStatus::Done);
  }
  // With objects 1 and 2 present, only 1 has a successor. Going on from 0 gives 0 and not 1, so a
  // loop that steps once too often cannot start over.
  for (auto [from, next] : {std::pair{1, 2}, std::pair{2, 0}, std::pair{0, 0}, std::pair{-3, 0}, std::pair{7, 0}}) {
    id = from;
    DBGotoNext_(handle, 3, &id);
    EXPECT_EQ(id, next) << "after " << from;
  }
}

TEST_F(SceneObjects, ABatchKeepsNothingUnlessItCommits) {
  std::int32_t index = 0;
  {
    // The block ends without a commit, so the destructor of the batch undoes both additions.
    scene::Database::Batch batch(*db);
    ASSERT_EQ(batch.status(), SceneStatus::Done);
    ASSERT_EQ(db->add_object(ObjectRecord{}, every_kind()[0], index), SceneStatus::Done);
    ASSERT_EQ(db->add_object(ObjectRecord{}, every_kind()[1], index), SceneStatus::Done);
  }
  std::int32_t n = -1;
  db->count(3, n);
  EXPECT_EQ(n, 0);
  {
    scene::Database::Batch batch(*db);
    ASSERT_EQ(db->add_object(ObjectRecord{}, every_kind()[0], index), SceneStatus::Done);
    ASSERT_EQ(batch.commit(), SceneStatus::Done);
  }
  db->count(3, n);
  EXPECT_EQ(n, 1);
  SceneInstance loaded;
  // The object has id 1 although two were added and undone before it, so an undone batch uses up
  // no ids.
  EXPECT_EQ(db->load_instance(1, loaded), SceneStatus::Done);
}

}  // namespace
