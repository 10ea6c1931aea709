// The typed operations against the real router and a scene database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "temp_folder.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "record_values.h"

using namespace quillan;
using quillan::testing::TempFolder;
using namespace quillan::shell;

namespace {

// Gives each test a database of its own in a temporary folder, opened through the router and
// closed again before the members are destroyed. Open failures show the router's last error text.
class SceneDatabase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenDatabase(path, db), SceneStatus::Done) << RouteLastError(); }
  void TearDown() override {
    // The handle is 0 if the open in SetUp failed, and then there is nothing to close.
    if (db) {
      EXPECT_EQ(CloseDatabase(path, db), SceneStatus::Done);
    }
  }
  // Adds an object by a hand-built message and returns the index that the service wrote into the
  // reply header. Its 32 bytes count up from the seed, which has to stay at 224 or below or they
  // wrap round.
  std::int32_t add_object(std::uint8_t seed) {
    std::uint8_t m[28 + 32] = {};
    SceneHeader{command::Add, db, record_type::Object, 0, 0, 32}.encode(m);
    for (int i = 0; i < 32; ++i) m[28 + i] = static_cast<std::uint8_t>(seed + i);
    EXPECT_EQ(SendSceneMessage(m, sizeof m), SceneStatus::Done);
    return SceneHeader::decode(m).RecordIndex;
  }
  TempFolder dir;
  // Has to be declared after dir, since members are initialised in order of declaration and this
  // one calls dir.
  std::string path = dir.file("project.QN");
  std::int32_t db = 0;
};

// Add, get, put, get, count: what goes in comes back.
template <class Record>
void round_trip(SceneStatus (*access)(std::int16_t, std::int32_t, std::int32_t&, Record&), std::int32_t db,
                std::int32_t expected_index) {
  const bool transform = Record::kKind == record_kind::TextureTransform;
  const std::int16_t get = transform ? 281 : 279, put = transform ? 291 : 289, add = transform ? 301 : 299;
  Record first = filled<Record>(1);
  // An add goes out with index 0 and brings back the index the record was given.
  std::int32_t index = 0;
  ASSERT_EQ(access(add, db, index, first), SceneStatus::Done) << RouteLastError();
  EXPECT_EQ(index, expected_index);
  // Starts as an empty record, so equality with first has to come from the reply.
  Record back{};
  ASSERT_EQ(access(get, db, index, back), SceneStatus::Done);
  EXPECT_EQ(back, first);

  // Seed 2 differs from seed 1 from the first byte on, 27 against 14, so a put that changed
  // nothing would be caught.
  Record second = filled<Record>(2);
  ASSERT_EQ(access(put, db, index, second), SceneStatus::Done);
  EXPECT_EQ(index, expected_index) << "a put echoes its index";
  ASSERT_EQ(access(get, db, index, back), SceneStatus::Done);
  EXPECT_EQ(back, second);
}

TEST_F(SceneDatabase, EveryRecordTypeRoundTrips) {
  round_trip(AccessRenderSettings, db, 1);
  round_trip(AccessCameraRecord, db, 1);
  round_trip(AccessLightRecord, db, 1);
  round_trip(AccessLayerList, db, 1);
  round_trip(AccessColourMap, db, 1);
  round_trip(AccessMaterialHeader, db, 1);
  // Texture transforms are numbered apart from the other material parts, though they share record
  // type 12: this one is 1, and the next is 2 even after four other parts were added.
  round_trip(AccessTextureTransform, db, 1);
  // The material parts share one index space.
  round_trip(AccessMaterialLayer, db, 1);
  round_trip(AccessPigmentRecord, db, 2);
  round_trip(AccessAnomalyRecord, db, 3);
  round_trip(AccessFinishRecord, db, 4);
  round_trip(AccessTextureTransform, db, 2);

  FinishRecord unused;
  std::int32_t count = 0;
  ASSERT_EQ(AccessFinishRecord(269, db, count, unused), SceneStatus::Done);
  // The count is of layer, pigment, anomaly and finish together, whatever kind is asked for; the
  // two transforms are not in it.
  EXPECT_EQ(count, 4);
  CameraRecord any;
  ASSERT_EQ(AccessCameraRecord(269, db, count, any), SceneStatus::Done);
  EXPECT_EQ(count, 1);

  // Still there after the database is closed and opened again.
  ASSERT_EQ(CloseDatabase(path, db), SceneStatus::Done);
  // The open sets db anew, and the calls below have to use this handle, not the one that was
  // closed.
  ASSERT_EQ(OpenDatabase(path, db), SceneStatus::Done);
  PigmentRecord pigment;
  std::int32_t index = 2;
  ASSERT_EQ(AccessPigmentRecord(279, db, index, pigment), SceneStatus::Done);
  // Seed 2, because the put was the last write in the round trip.
  EXPECT_EQ(pigment, filled<PigmentRecord>(2));
}

TEST_F(SceneDatabase, ProgramTextSurvivesTheLatin1Fields) {
  CameraRecord camera;
  camera.Name = "Vue de c\xC3\xB4t\xC3\xA9";
  std::int32_t index = 0;
  ASSERT_EQ(AccessCameraRecord(299, db, index, camera), SceneStatus::Done);
  CameraRecord back;
  ASSERT_EQ(AccessCameraRecord(279, db, index, back), SceneStatus::Done);
  // The field holds 11 characters and 21 blanks. Back in UTF-8 the two accented letters take two
  // bytes each, so the string is 34 bytes long.
  EXPECT_EQ(back.Name, "Vue de c\xC3\xB4t\xC3\xA9" + std::string(21, ' '));
}

TEST_F(SceneDatabase, LightNamesAndObjectMaterials) {
  LightRecord light;
  std::int32_t index = 0;
  ASSERT_EQ(AccessLightRecord(299, db, index, light), SceneStatus::Done);
  std::string name = "LIGHT SOURCE " + std::to_string(index);
  // Given the index of an existing light, the command names that light and leaves the index at 1.
  ASSERT_EQ(AccessRecordName(300, db, record_type::Light, index, name), SceneStatus::Done);
  EXPECT_EQ(index, 1);
  std::string back;
  ASSERT_EQ(AccessRecordName(280, db, record_type::Light, index, back), SceneStatus::Done);
  EXPECT_EQ(back, "LIGHT SOURCE 1" + std::string(18, ' '));

  // The seeds give the byte runs 10 to 41, 50 to 81 and 90 to 121, which do not overlap, so bytes
  // from the wrong object would show.
  for (std::uint8_t seed : {10, 50, 90}) add_object(seed);
  ASSERT_EQ(TagAllObjects(db, 7), SceneStatus::Done);
  std::int32_t material = 3;
  // Object 2 alone is changed after the tagging; its neighbours have to keep 7.
  ASSERT_EQ(AccessObjectMaterial(289, db, 2, material), SceneStatus::Done);
  for (auto [object, expected] : {std::pair{1, 7}, std::pair{2, 3}, std::pair{3, 7}}) {
    std::int32_t m = -1;
    ASSERT_EQ(AccessObjectMaterial(279, db, object, m), SceneStatus::Done);
    EXPECT_EQ(m, expected) << object;
  }
  // The service's 28 bytes are as the import wrote them.
  std::uint8_t raw[28 + 32] = {};
  SceneHeader{command::Get, db, record_type::Object, 2, 0, 32}.encode(raw);
  ASSERT_EQ(SendSceneMessage(raw, sizeof raw), SceneStatus::Done);
  for (int i = 0; i < 32; ++i) {
    // Offsets 20 to 23 hold the material, which was rewritten; the others still follow the seed,
    // so byte 24 is 74.
    if (i < 20 || i >= 24) {
      EXPECT_EQ(raw[28 + i], 50 + i) << i;
    }
  }
  std::int32_t none = 0;
  // Three objects were added, so index 4 is just past the last.
  EXPECT_EQ(AccessObjectMaterial(289, db, 4, none), SceneStatus::NotFound);
}

TEST_F(SceneDatabase, FailuresReachTheCaller) {
  PigmentRecord pigment = filled<PigmentRecord>(3);
  std::int32_t index = 99;
  EXPECT_EQ(AccessPigmentRecord(279, db, index, pigment), SceneStatus::NotFound);
  EXPECT_EQ(pigment, filled<PigmentRecord>(3));
  EXPECT_EQ(index, 99);
  // A put to a missing index fails and does not create the record.
  EXPECT_EQ(AccessPigmentRecord(289, db, index, pigment), SceneStatus::NotFound);

  // A finish where a pigment is expected is refused, not read as one.
  FinishRecord finish;
  std::int32_t f = 0;
  ASSERT_EQ(AccessFinishRecord(299, db, f, finish), SceneStatus::Done);
  EXPECT_EQ(AccessPigmentRecord(279, db, f, pigment), SceneStatus::BadRecord);

  // A buffer shorter than its message claims: the program's messages go
  // with their buffer's own length, never the claim, so the reply stops at
  // the buffer's end (the bytes after it stand for someone else's memory).
  std::int32_t p = 0;
  ASSERT_EQ(AccessPigmentRecord(299, db, p, pigment), SceneStatus::Done);
  std::vector<std::uint8_t> memory(kHeaderSize + PigmentRecord::kDataBytes, 0xAB);
  SceneHeader{command::Get, db, record_type::MaterialPart, p, record_kind::Pigment, PigmentRecord::kDataLength, 0}.encode(
      memory.data());
  // The header claims 116 data bytes but the buffer has room for 4, which leaves 112 marked bytes
  // behind it.
  const std::size_t buffer = kHeaderSize + 4;
  SendSceneMessage(memory.data(), buffer);
  // The stored pigment was made from bytes 1 to 63, and the mark 0xAB is 171, so even one record
  // byte written past the buffer lowers the count.
  EXPECT_EQ(std::count(memory.begin() + buffer, memory.end(), 0xAB), static_cast<long>(memory.size() - buffer));

  EXPECT_EQ(AccessPigmentRecord(279, db + 500, index, pigment), SceneStatus::UnknownDatabase);
  EXPECT_EQ(TagAllObjects(db + 500, 1), SceneStatus::UnknownDatabase);

  const std::string notes = dir.file("notes.txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened as a database.
  std::ofstream(notes) << "not a database";
  std::int32_t handle = 5;
  EXPECT_EQ(OpenDatabase(notes, handle), SceneStatus::NotSceneDatabase);
  EXPECT_EQ(handle, 0);
  // The error text has to name the file that was refused.
  EXPECT_NE(std::string(RouteLastError()).find(notes), std::string::npos);
}

}  // namespace
