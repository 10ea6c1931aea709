// Every message the program sends, byte for byte, against a recording router.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "quillan/scene_access.h"
#include "record_values.h"

using namespace quillan;
using namespace quillan::shell;

namespace {

// One message as it left the program. with_path keeps a null path apart from an empty one, since
// both leave path empty.
struct Sent {
  std::vector<std::uint8_t> bytes;
  bool with_path;
  std::string path;
};

// Records each message and answers it with `answer`; by default it echoes the
// message with Database and DataLength scribbled over, as a service's reply
// may leave them, so a message built from a stale reply shows.
struct Recorder {
  // The router is a plain function pointer with no object behind it, so its log and its answer
  // have to be static. They outlive a test, which is why SetUp resets both.
  static inline std::vector<Sent> sent;
  static inline std::function<std::int32_t(std::uint8_t*, std::size_t)> answer;
  static std::int32_t route(std::uint8_t* m, std::size_t length, const char* path) {
    // The bytes are copied before the answer runs, because the answer writes into the same buffer;
    // the log holds the request and not the reply.
    sent.push_back({{m, m + length}, path != nullptr, path ? path : ""});
    // A test's own answer replaces the echo altogether, so whatever it does not write comes back
    // as it was sent.
    if (answer) return answer(m, length);
    bytes::put_i32(m, 4, 0x7777);
    bytes::put_i32(m, 20, 0x6666);
    return 0;
  }
};

// Swaps the recorder in for the length of one test and puts back the router it found, so later
// tests in the same process are not routed here.
class RecordedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::sent.clear();
    // Several answers capture locals of their test by reference; one left installed would refer to
    // variables that are gone.
    Recorder::answer = nullptr;
    previous = SetSceneRouter(&Recorder::route);
  }
  void TearDown() override { SetSceneRouter(previous); }
  SceneRouter previous = nullptr;
};

// The header as the scene service reads it, packed by hand.
std::vector<std::uint8_t> header(std::int32_t cmd, std::int32_t db, std::int32_t type, std::int32_t index,
                                 std::int32_t kind, std::int32_t length) {
  std::vector<std::uint8_t> h;
  // Seven 32-bit fields, low byte first, make 28 bytes. The last, at offset 24, is the status,
  // which a request sends as 0. The command 269 is 0x10D and becomes 0D 01 00 00.
  for (std::int32_t v : {cmd, db, type, index, kind, length, 0}) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  return h;
}

// Both halves need a message of at least 28 bytes, or the ranges would run past its end. For a
// message that is a header alone, data_of is empty.
std::vector<std::uint8_t> head_of(const Sent& s) { return {s.bytes.begin(), s.bytes.begin() + 28}; }
std::vector<std::uint8_t> data_of(const Sent& s) { return {s.bytes.begin() + 28, s.bytes.end()}; }

template <class Record>
std::vector<std::uint8_t> encoded(const Record& r) {
  std::vector<std::uint8_t> d(Record::kDataBytes);
  r.encode(d.data());
  return d;
}

// One row of expected header values. length is the DataLength the header states, bytes is what
// really follows the header; they differ for the texture transform, which states 0 and carries
// 192.
struct Operation {
  const char* name;
  std::int32_t type, kind, length;
  std::size_t bytes;
  bool transform;
  // Sends the command with database 5 and index 3; gives the record's bytes.
  std::function<std::vector<std::uint8_t>(std::int16_t cmd)> send;
};

// Hides the record type behind one common signature, so that a single loop can drive all the
// access functions. The lambda keeps the function pointer by value because it outlives this call.
template <class Record>
Operation operation(const char* name, SceneStatus (*access)(std::int16_t, std::int32_t, std::int32_t&, Record&),
                    std::int32_t type, std::int32_t kind, std::int32_t length, std::size_t bytes) {
  return {name, type, kind, length, bytes, Record::kKind == record_kind::TextureTransform,
          [access](std::int16_t cmd) {
            // The command serves as the seed, so the records differ from command to command: the
            // one for 279 starts with byte 37, the one for 289 with byte 41.
            Record r = filled<Record>(cmd);
            std::int32_t index = 3;
            EXPECT_EQ(access(cmd, 5, index, r), SceneStatus::Done);
            // Built afresh from the seed, because the call takes r by reference and the reply may
            // have changed it.
            return encoded(filled<Record>(cmd));
          }};
}

TEST_F(RecordedMessages, EveryTypedOperationSendsItsRow) {
  // The numbers are type, kind, DataLength and bytes sent. Five records share type 12 and are told
  // apart by their kind, so a wrong kind there would address a different record.
  const Operation operations[] = {
      operation<RenderSettingsRecord>("AccessRenderSettings", AccessRenderSettings, 8, 0, 344, 344),
      operation<CameraRecord>("AccessCameraRecord", AccessCameraRecord, 9, 0, 168, 168),
      operation<LightRecord>("AccessLightRecord", AccessLightRecord, 10, 0, 122, 122),
      operation<LayerListRecord>("AccessLayerList", AccessLayerList, 11, 167, 40, 40),
      operation<MaterialLayerRecord>("AccessMaterialLayer", AccessMaterialLayer, 12, 94, 12, 12),
      operation<PigmentRecord>("AccessPigmentRecord", AccessPigmentRecord, 12, 127, 116, 116),
      operation<AnomalyRecord>("AccessAnomalyRecord", AccessAnomalyRecord, 12, 174, 40, 40),
      operation<FinishRecord>("AccessFinishRecord", AccessFinishRecord, 12, 65, 96, 96),
      operation<TextureTransformRecord>("AccessTextureTransform", AccessTextureTransform, 12, 192, 0, 192),
      operation<ColourMapRecord>("AccessColourMap", AccessColourMap, 13, 0, 968, 968),
      operation<MaterialHeader>("AccessMaterialHeader", AccessMaterialHeader, 15, 167, 148, 148),
  };
  for (const Operation& op : operations) {
    // The texture transform's get, put and add lie two above the usual commands; the count, 269,
    // is the same for both groups.
    const std::int16_t get = op.transform ? 281 : 279, put = op.transform ? 291 : 289, add = op.transform ? 301 : 299;
    for (std::int16_t cmd : {std::int16_t{269}, get, put, add}) {
      Recorder::sent.clear();
      const std::vector<std::uint8_t> record = op.send(cmd);
      ASSERT_EQ(Recorder::sent.size(), 1u) << op.name << " " << cmd;
      const Sent& s = Recorder::sent[0];
      EXPECT_EQ(s.bytes.size(), 28 + op.bytes) << op.name << " " << cmd;
      EXPECT_EQ(head_of(s), header(cmd, 5, op.type, 3, op.kind, op.length)) << op.name << " " << cmd;
      EXPECT_FALSE(s.with_path) << op.name;
      if (cmd == put || cmd == add) {
        EXPECT_EQ(data_of(s), record) << op.name << " " << cmd;
      } else {
        // The caller's record was filled for these commands too, so the zeros show that its values
        // do not leak into a count or a get.
        EXPECT_EQ(data_of(s), std::vector<std::uint8_t>(op.bytes, 0)) << op.name << " " << cmd;
      }
    }
  }
}

TEST_F(RecordedMessages, TextFieldsTravelAsLatin1) {
  CameraRecord camera;
  camera.Name = "Cam\xC3\xA9ra \xE2\x82\xAC";  // é fits, the euro sign does not
  std::int32_t index = 1;
  AccessCameraRecord(289, 5, index, camera);
  ASSERT_EQ(Recorder::sent.size(), 1u);
  // In the program's UTF-8 the é takes two bytes and the euro sign three; here each character
  // takes one, which makes 8 and leaves 24 blanks to fill the 32.
  EXPECT_EQ(bytes::get_text(Recorder::sent[0].bytes.data(), 28, 32), "Cam\xE9ra ?" + std::string(24, ' '));

  MaterialHeader material;
  material.Code = "W1";
  material.Name = "Wood|Oak|Light";
  AccessMaterialHeader(299, 5, index, material);
  ASSERT_EQ(Recorder::sent.size(), 2u);
  // Code takes bytes 20 to 27 of the record and Name the 120 after them, which ends exactly at the
  // record's 148 bytes.
  EXPECT_EQ(bytes::get_text(Recorder::sent[1].bytes.data(), 28 + 20, 8), "W1      ");
  EXPECT_EQ(bytes::get_text(Recorder::sent[1].bytes.data(), 28 + 28, 120), "Wood|Oak|Light" + std::string(106, ' '));
}

TEST_F(RecordedMessages, NamesAreBlankPaddedAndComeBackWithTheirPadding) {
  // The name commands lie one above the record commands: 290 puts and 300 adds, and both carry 32
  // bytes of text instead of a whole record.
  for (std::int16_t cmd : {std::int16_t{290}, std::int16_t{300}}) {
    Recorder::sent.clear();
    std::int32_t index = 3;
    std::string name = "LIGHT SOURCE 3 WITH A NAME THAT IS TOO LONG";
    ASSERT_EQ(AccessRecordName(cmd, 5, 10, index, name), SceneStatus::Done);
    ASSERT_EQ(Recorder::sent.size(), 1u);
    EXPECT_EQ(head_of(Recorder::sent[0]), header(cmd, 5, 10, 3, 0, 32));
    // The cut comes after 32 characters, here just behind the blank that follows THAT.
    EXPECT_EQ(bytes::get_text(Recorder::sent[0].bytes.data(), 28, 32), "LIGHT SOURCE 3 WITH A NAME THAT ");
  }

  Recorder::sent.clear();
  Recorder::answer = [](std::uint8_t* m, std::size_t) {
    bytes::put_text(m, 28, 32, "Lamp");
    bytes::put_i32(m, 12, 3);
    return 0;
  };
  std::int32_t index = 3;
  std::string name = "old";
  ASSERT_EQ(AccessRecordName(280, 5, 10, index, name), SceneStatus::Done);
  EXPECT_EQ(head_of(Recorder::sent[0]), header(280, 5, 10, 3, 0, 32));
  // The old name stays out of the request, although the caller's string still holds it.
  EXPECT_EQ(data_of(Recorder::sent[0]), std::vector<std::uint8_t>(32, 0));
  EXPECT_EQ(name, "Lamp" + std::string(28, ' ')) << "the trailing blanks stay";
}

// A material change is a get followed by a put of the same 32 bytes with four of them replaced, so
// the fields the program does not know survive.
TEST_F(RecordedMessages, ObjectMaterialWritesBackTheServicesBytes) {
  std::vector<std::uint8_t> object(32);
  // The bytes run from A0 to BF, no two alike, so a lost or shifted one shows. The material number
  // then takes offsets 20 to 23.
  for (std::size_t i = 0; i < 32; ++i) object[i] = static_cast<std::uint8_t>(0xA0 + i);
  bytes::put_i32(object.data(), 20, 11);
  Recorder::answer = [&](std::uint8_t* m, std::size_t) {
    // Only the get is given the object; the put's data is left as the program sent it.
    if (bytes::get_i32(m, 0) == 279) std::copy(object.begin(), object.end(), m + 28);
    bytes::put_i32(m, 4, 0x7777);  // a stale field in the reply
    bytes::put_i32(m, 16, 0);
    return 0;
  };
  std::int32_t material = 6;
  ASSERT_EQ(AccessObjectMaterial(289, 5, 7, material), SceneStatus::Done);
  ASSERT_EQ(Recorder::sent.size(), 2u);
  // The whole first message is compared: 28 header bytes and 32 zeros, 60 in all.
  EXPECT_EQ(Recorder::sent[0].bytes, [&] {
    auto m = header(279, 5, 3, 7, 0, 32);
    m.resize(60, 0);
    return m;
  }());
  auto expected = object;
  bytes::put_i32(expected.data(), 20, 6);
  // Database is 5 again although the get's reply said 0x7777, so the second header cannot be the
  // reply sent back.
  EXPECT_EQ(head_of(Recorder::sent[1]), header(289, 5, 3, 7, 0, 32));
  EXPECT_EQ(data_of(Recorder::sent[1]), expected);

  Recorder::sent.clear();
  // Starting from 0, the 11 can only have come out of the reply.
  material = 0;
  ASSERT_EQ(AccessObjectMaterial(279, 5, 7, material), SceneStatus::Done);
  EXPECT_EQ(Recorder::sent.size(), 1u) << "a read sends the get only";
  EXPECT_EQ(material, 11);
}

TEST_F(RecordedMessages, TagAllObjectsCountsThenWritesFromTheLast) {
  std::int32_t objects = 0;
  Recorder::answer = [&](std::uint8_t* m, std::size_t) {
    // A count's reply carries the number of records in the index field at offset 12.
    if (bytes::get_i32(m, 0) == 269) bytes::put_i32(m, 12, objects);
    return 0;
  };
  ASSERT_EQ(TagAllObjects(5, 4), SceneStatus::Done);
  ASSERT_EQ(Recorder::sent.size(), 1u) << "no objects: the count alone";
  EXPECT_EQ(head_of(Recorder::sent[0]), header(269, 5, 3, 0, 0, 32));

  Recorder::sent.clear();
  objects = 2;
  ASSERT_EQ(TagAllObjects(5, 4), SceneStatus::Done);
  // Two objects take five messages: one count, then a get and a put for each, from index 2 down to
  // 1.
  const std::vector<std::vector<std::uint8_t>> expected = {
      header(269, 5, 3, 0, 0, 32), header(279, 5, 3, 2, 0, 32), header(289, 5, 3, 2, 0, 32),
      header(279, 5, 3, 1, 0, 32), header(289, 5, 3, 1, 0, 32)};
  ASSERT_EQ(Recorder::sent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(head_of(Recorder::sent[i]), expected[i]) << i;
  // Offset 48 is the 28-byte header plus the material's offset of 20 in the object; message 2 is
  // the put for object 2.
  EXPECT_EQ(bytes::get_i32(Recorder::sent[2].bytes.data(), 48), 4);
}

TEST_F(RecordedMessages, ForEachRecordCountsThenVisitsWhatCanBeRead) {
  // Three cameras; the second cannot be read.
  bool countFails = false;
  // countFails is captured by reference, so the same answer serves both halves of the test.
  Recorder::answer = [&](std::uint8_t* m, std::size_t length) {
    const std::int32_t index = bytes::get_i32(m, 12);
    if (bytes::get_i32(m, 0) == 269) {
      // The comma expression writes the status first and then yields -1 as the router's result.
      if (countFails) return bytes::put_i32(m, 24, status_code(SceneStatus::UnknownDatabase)), -1;
      bytes::put_i32(m, 12, 3);
    } else if (index == 2) {
      bytes::put_i32(m, 24, status_code(SceneStatus::NotFound));
      // The failed reply is filled with rubbish, so a record decoded from it in spite of the
      // failure would not go unnoticed.
      std::fill(m + 28, m + length, 0xEE);
      return -1;
    } else {
      CameraRecord c;
      c.Name = "CAMERA " + std::to_string(index);
      c.encode(m + 28);
    }
    return 0;
  };
  std::vector<std::pair<std::int32_t, std::string>> seen;
  const auto note = [&seen](std::int32_t i, const CameraRecord& c) { seen.emplace_back(i, c.Name); };
  ASSERT_EQ(ForEachRecord<CameraRecord>(6, note), SceneStatus::Done);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 1);
  EXPECT_EQ(seen[1].first, 3);
  // rfind from position 0 asks whether the name starts with the text; a plain comparison would
  // fail on the trailing blanks.
  EXPECT_EQ(seen[1].second.rfind("CAMERA 3", 0), 0u) << "the record read, not one left from before";
  // One count and three gets: the failure at index 2 neither ends the walk nor causes a second
  // try.
  ASSERT_EQ(Recorder::sent.size(), 4u);
  EXPECT_EQ(head_of(Recorder::sent[0]), header(269, 6, 9, 0, 0, 168));
  EXPECT_EQ(head_of(Recorder::sent[3]), header(279, 6, 9, 3, 0, 168));

  seen.clear();
  countFails = true;
  EXPECT_EQ(ForEachRecord<CameraRecord>(6, note), SceneStatus::UnknownDatabase);
  EXPECT_TRUE(seen.empty());
}

TEST_F(RecordedMessages, OnlyOpenAndCloseCarryAPath) {
  Recorder::answer = [](std::uint8_t* m, std::size_t) {
    // The open, 259, hands out its handle in the Database field; the close gets 0 there.
    bytes::put_i32(m, 4, bytes::get_i32(m, 0) == 259 ? 42 : 0);
    return 0;
  };
  std::int32_t handle = 0;
  ASSERT_EQ(OpenDatabase("/p/MATERIAL.LIB", handle), SceneStatus::Done);
  EXPECT_EQ(handle, 42);
  ASSERT_EQ(CloseDatabase("/p/MATERIAL.LIB", handle), SceneStatus::Done);
  EXPECT_EQ(handle, 0);
  ASSERT_EQ(Recorder::sent.size(), 2u);
  // With a DataLength of 0 the message is the 28 header bytes alone, and the path travels beside
  // it.
  EXPECT_EQ(Recorder::sent[0].bytes, header(259, 0, 0, 0, 0, 0));
  EXPECT_EQ(Recorder::sent[1].bytes, header(260, 42, 0, 0, 0, 0));
  for (const Sent& s : Recorder::sent) {
    EXPECT_TRUE(s.with_path);
    EXPECT_EQ(s.path, "/p/MATERIAL.LIB");
  }
}

TEST_F(RecordedMessages, AFailedReplyLeavesTheCallersRecordAlone) {
  struct Case {
    const char* what;
    std::function<std::int32_t(std::uint8_t*, std::size_t)> answer;
    SceneStatus status;
  } cases[] = {
      {"no such record",
       [](std::uint8_t* m, std::size_t length) {
         bytes::put_i32(m, 24, status_code(SceneStatus::NotFound));
         // The wrong index and the rubbish data are there to be ignored: the caller keeps index 2
         // and its own pigment.
         bytes::put_i32(m, 12, 99);
         std::fill(m + 28, m + length, 0xEE);
         return -1;
       },
       SceneStatus::NotFound},
      {"a record of another kind",
       [](std::uint8_t* m, std::size_t) {
         // The router reports success here, so only the kind, 65 where 127 was asked for, can give
         // the mistake away.
         bytes::put_i32(m, 16, record_kind::Finish);
         return 0;
       },
       SceneStatus::BadRecord},
      {"a router that failed without a status", [](std::uint8_t*, std::size_t) { return -1; }, SceneStatus::BadMessage},
      {"a handle that did not open", [](std::uint8_t* m, std::size_t) {
         bytes::put_i32(m, 24, status_code(SceneStatus::UnknownDatabase));
         return -1;
       }, SceneStatus::UnknownDatabase},
  };
  for (const Case& c : cases) {
    // In the third case the status field is still the 0 it was sent with, so the return value
    // alone tells of the failure and the result is BadMessage.
    Recorder::answer = c.answer;
    PigmentRecord pigment = filled<PigmentRecord>(4);
    std::int32_t index = 2;
    EXPECT_EQ(AccessPigmentRecord(279, 5, index, pigment), c.status) << c.what;
    EXPECT_EQ(pigment, filled<PigmentRecord>(4)) << c.what;
    EXPECT_EQ(index, 2) << c.what;
  }

  // A failed get of the object stops the write: nothing is put.
  Recorder::sent.clear();
  Recorder::answer = cases[0].answer;
  std::int32_t material = 3;
  EXPECT_EQ(AccessObjectMaterial(289, 5, 1, material), SceneStatus::NotFound);
  EXPECT_EQ(Recorder::sent.size(), 1u);

  Recorder::answer = [](std::uint8_t* m, std::size_t) {
    bytes::put_i32(m, 4, 0);
    return 0;
  };
  // A handle other than 0 to begin with, so that the reset to 0 can be seen.
  std::int32_t handle = 8;
  EXPECT_NE(OpenDatabase("/p/x.QN", handle), SceneStatus::Done) << "a zero handle is no open database";
  EXPECT_EQ(handle, 0);
}

}  // namespace
