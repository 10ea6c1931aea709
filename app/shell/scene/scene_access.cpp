// Typed record access over scene messages. Each message is built from zero
// for its call: no header field of an earlier reply ever travels again.
#include <array>

#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"

namespace quillan::shell {

namespace {

// Reads, writes and counts typed scene records by encoding a header, and the record when it is
// sent, into one byte buffer that the current router answers in place. The typed functions go
// through access, which sends the buffer, checks the reply's status and only then copies the
// results out. Opening, closing and record names build their own messages but send them the same
// way. The router held here is shared by all calls, so replacing it redirects every later message.
SceneRouter current_router = &route::route_message;

bool sends_record(std::int16_t cmd) {
  return cmd == command::Put || cmd == command::Add || cmd == command::PutTransform || cmd == command::AddTransform;
}
bool gets_record(std::int16_t cmd) { return cmd == command::Get || cmd == command::GetTransform; }

// Header from the record's row, data from the record when it is sent; the
// reply's index (count, new index, echo) and, for a get, the record come back.
template <class Record>
SceneStatus access(std::int16_t cmd, std::int32_t database, std::int32_t& index, Record& record) {
  // The size is fixed at compile time by the record type. Commands that send no record, such as
  // Count, leave the data part as zeros.
  std::array<std::uint8_t, kHeaderSize + Record::kDataBytes> m{};
  SceneHeader{cmd, database, Record::kRecordType, index, Record::kKind, Record::kDataLength, 0}.encode(m.data());
  if (sends_record(cmd)) record.encode(m.data() + kHeaderSize);
  // Index and record are assigned only after this check, so a failed call leaves both as the
  // caller had them.
  if (SceneStatus s = SendSceneMessage(m.data(), m.size()); s != SceneStatus::Done) return s;
  const SceneHeader reply = SceneHeader::decode(m.data());
  if (gets_record(cmd)) {
    // Type 12 holds several kinds in one index space: a pigment index that
    // names a finish is a damaged tree, not a pigment.
    if (reply.Kind != Record::kKind && reply.Kind != 0) {
      // The index still holds the number asked for, because the reply's index is copied out only
      // at the end.
      scene::set_last_message_error("Record " + std::to_string(index) + " of type " + std::to_string(Record::kRecordType) +
                                    " is of kind " + std::to_string(reply.Kind) + ", not " + std::to_string(Record::kKind) + ".");
      return SceneStatus::BadRecord;
    }
    record = Record::decode(m.data() + kHeaderSize);
  }
  // Any successful command overwrites index, after a Count with the number of records. A caller
  // that still needs its own number must pass a copy, as ForEachRecord does.
  index = reply.RecordIndex;
  return SceneStatus::Done;
}

}  // namespace

// A null router brings back the default one. The router in use before is returned, so a caller can
// put it back later by passing it in again.
SceneRouter SetSceneRouter(SceneRouter router) {
  SceneRouter before = current_router;
  current_router = router ? router : &route::route_message;
  return before;
}

SceneStatus CheckSceneStatus(const std::uint8_t* message) { return reply_status(message); }

// Hands back the router's raw result without looking at the status in the reply; SendSceneMessage
// is the variant that turns both into one status.
std::int32_t RouteSceneMessage(std::uint8_t* message, std::size_t length, const char* path) {
  return current_router(message, length, path);
}

SceneStatus SendSceneMessage(std::uint8_t* message, std::size_t length, const char* path) {
  const std::int32_t result = current_router(message, length, path);
  // The router writes its reply over the request, so the status can be read only after the call. A
  // buffer shorter than a header has no status to read and counts as BadMessage, whatever the
  // router returned.
  SceneStatus s = length >= kHeaderSize ? CheckSceneStatus(message) : SceneStatus::BadMessage;
  // A router that failed without a status in the reply still failed.
  if (s == SceneStatus::Done && result < 0) s = SceneStatus::BadMessage;
  return s;
}

SceneStatus OpenDatabase(const std::string& path, std::int32_t& handle) {
  // Cleared first, so that a failed open leaves 0, the value that stands for no database, and not
  // an old handle.
  handle = 0;
  std::array<std::uint8_t, kHeaderSize> m{};
  SceneHeader{command::Open}.encode(m.data());
  SceneStatus s = SendSceneMessage(m.data(), m.size(), path.c_str());
  if (s != SceneStatus::Done) return s;
  handle = SceneHeader::decode(m.data()).Database;
  // A reply can say Done and still carry handle 0. That is turned into a FileError here, so Done
  // means a usable handle.
  if (handle == 0) {
    scene::set_last_message_error("The scene database " + path + " did not open.");
    return SceneStatus::FileError;
  }
  return SceneStatus::Done;
}

SceneStatus CloseDatabase(const std::string& path, std::int32_t& handle) {
  std::array<std::uint8_t, kHeaderSize> m{};
  SceneHeader{command::Close, handle}.encode(m.data());
  const SceneStatus s = SendSceneMessage(m.data(), m.size(), path.c_str());
  // The handle is gone either way: closed now, or never open.
  handle = SceneHeader::decode(m.data()).Database;
  return s;
}

// The access template is local to this file, so these wrappers are how other files reach it, one
// for each record type. The command is passed on unchecked, and i is both the index asked for and
// the place for the reply's index.
SceneStatus AccessRenderSettings(std::int16_t c, std::int32_t db, std::int32_t& i, RenderSettingsRecord& r) { return access(c, db, i, r); }
SceneStatus AccessCameraRecord(std::int16_t c, std::int32_t db, std::int32_t& i, CameraRecord& r) { return access(c, db, i, r); }
SceneStatus AccessLightRecord(std::int16_t c, std::int32_t db, std::int32_t& i, LightRecord& r) { return access(c, db, i, r); }
SceneStatus AccessLayerList(std::int16_t c, std::int32_t db, std::int32_t& i, LayerListRecord& r) { return access(c, db, i, r); }
SceneStatus AccessMaterialLayer(std::int16_t c, std::int32_t db, std::int32_t& i, MaterialLayerRecord& r) { return access(c, db, i, r); }
SceneStatus AccessPigmentRecord(std::int16_t c, std::int32_t db, std::int32_t& i, PigmentRecord& r) { return access(c, db, i, r); }
SceneStatus AccessAnomalyRecord(std::int16_t c, std::int32_t db, std::int32_t& i, AnomalyRecord& r) { return access(c, db, i, r); }
SceneStatus AccessFinishRecord(std::int16_t c, std::int32_t db, std::int32_t& i, FinishRecord& r) { return access(c, db, i, r); }
SceneStatus AccessTextureTransform(std::int16_t c, std::int32_t db, std::int32_t& i, TextureTransformRecord& r) { return access(c, db, i, r); }
SceneStatus AccessColourMap(std::int16_t c, std::int32_t db, std::int32_t& i, ColourMapRecord& r) { return access(c, db, i, r); }
SceneStatus AccessMaterialHeader(std::int16_t c, std::int32_t db, std::int32_t& i, MaterialHeader& r) { return access(c, db, i, r); }

// Counts the records, then gets them one by one from 1 up. A record that cannot be read is passed
// over without ending the walk: with a count of 3 and an unreadable record 2, each is called for 1
// and 3 and the result is still Done. Only a failed count is reported.
template <class Record>
SceneStatus ForEachRecord(std::int32_t database, const std::function<void(std::int32_t, const Record&)>& each) {
  // One record is reused for the whole walk, so a callback that wants to keep the data must copy
  // it.
  Record record;
  std::int32_t count = 0;
  if (SceneStatus s = access(command::Count, database, count, record); s != SceneStatus::Done) return s;
  // The count was taken once before the loop, so records added by the callback are not visited.
  for (std::int32_t i = 1; i <= count; ++i) {
    std::int32_t index = i;
    if (access(command::Get, database, index, record) == SceneStatus::Done) each(i, record);
  }
  return SceneStatus::Done;
}

// The template's body is in this file, so other files can link only against the record types
// listed here. Walking a further type needs its own line.
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const RenderSettingsRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const CameraRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const LightRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const LayerListRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const MaterialLayerRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const PigmentRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const AnomalyRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const FinishRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const ColourMapRecord&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const MaterialHeader&)>&);
template SceneStatus ForEachRecord(std::int32_t, const std::function<void(std::int32_t, const ObjectRecord&)>&);

// Any command other than GetName sends the name. On failure both index and name stay as they were.
SceneStatus AccessRecordName(std::int16_t cmd, std::int32_t database, std::int32_t record_type, std::int32_t& index,
                             std::string& name) {
  std::array<std::uint8_t, kHeaderSize + kNameLength> m{};
  SceneHeader{cmd, database, record_type, index, 0, static_cast<std::int32_t>(kNameLength), 0}.encode(m.data());
  if (cmd != command::GetName) bytes::put_utf8_text(m.data(), kHeaderSize, kNameLength, name);
  if (SceneStatus s = SendSceneMessage(m.data(), m.size()); s != SceneStatus::Done) return s;
  index = SceneHeader::decode(m.data()).RecordIndex;
  if (cmd == command::GetName) name = bytes::get_utf8_text(m.data(), kHeaderSize, kNameLength);
  return SceneStatus::Done;
}

// The material is one field of the object's record, so a change reads the whole record, replaces
// that field and writes it back. Putting material 5 on object 3 gets record 3, sets MaterialIndex
// to 5 and puts record 3, with the other fields kept.
SceneStatus AccessObjectMaterial(std::int16_t cmd, std::int32_t database, std::int32_t object_index,
                                 std::int32_t& material_index) {
  ObjectRecord object;
  std::int32_t index = object_index;
  if (SceneStatus s = access(command::Get, database, index, object); s != SceneStatus::Done) return s;
  if (cmd != command::Get) {
    object.MaterialIndex = material_index;
    if (SceneStatus s = access(command::Put, database, index, object); s != SceneStatus::Done) return s;
  }
  // After a Put the caller's material_index is left alone; a Get fills it from the record.
  if (cmd != command::Put) material_index = object.MaterialIndex;
  return SceneStatus::Done;
}

SceneStatus CountObjects(std::int32_t database, std::int32_t& count) {
  ObjectRecord unused;
  // A local takes the reply, so count changes only on success.
  std::int32_t n = 0;
  if (SceneStatus s = access(command::Count, database, n, unused); s != SceneStatus::Done) return s;
  count = n;
  return SceneStatus::Done;
}

// Works from the last object down to the first and stops at the first failure, without undoing
// what is done. With 4 objects and a failure at object 2, objects 4 and 3 have the new material
// and object 1 keeps its old one.
SceneStatus TagAllObjects(std::int32_t database, std::int32_t material_index) {
  std::int32_t count = 0;
  if (SceneStatus s = CountObjects(database, count); s != SceneStatus::Done) return s;
  for (std::int32_t n = count; n >= 1; --n) {
    std::int32_t m = material_index;
    if (SceneStatus s = AccessObjectMaterial(command::Put, database, n, m); s != SceneStatus::Done) return s;
  }
  return SceneStatus::Done;
}

}  // namespace quillan::shell
