// Database messages answered in place. The buffer's length bounds every
// read and write; a request that does not fit its buffer is refused before
// anything is touched.
#include <algorithm>
#include <exception>
#include <new>

#include "quillan/scene_db.h"

namespace quillan::scene {

namespace {

// Kept per thread, so the text must be read on the thread that sent the message. A successful
// reply leaves it as it was: it describes a failure only after a return of -1.
thread_local std::string last_error;
thread_local std::string last_warning;

class Reply {
 public:
  explicit Reply(std::uint8_t* m) : m_(m) {}
  // The status goes into the message itself and also decides the return value, 0 for Done and -1
  // otherwise. An empty why falls back to the status's general text.
  std::int32_t operator()(SceneStatus s, const std::string& why = {}) {
    bytes::put_i32(m_, kStatusOffset, status_code(s));
    if (s == SceneStatus::Done) return 0;
    set_last_message_error(why.empty() ? status_text(s) : why);
    return -1;
  }
 private:
  std::uint8_t* m_;
};

// The caller must have checked that length covers the header: the subtraction for room is unsigned
// and would wrap to a huge value. Open and Close are answered first, as they skip the size checks
// and the handle lookup that the other commands share.
std::int32_t answer(std::uint8_t* m, std::size_t length, const char* path) {
  const SceneHeader h = SceneHeader::decode(m);
  Reply reply(m);
  const std::size_t room = length - kHeaderSize;

  switch (h.Command) {
    case command::Open: {
      // Cleared first, so that a refused path or an exception while opening leaves no handle in
      // the reply.
      bytes::put_i32(m, 4, 0);
      if (path == nullptr || *path == '\0') return reply(SceneStatus::BadMessage, "No database file was named.");
      SceneStatus st;
      std::string error;
      bytes::put_i32(m, 4, open_database(path, OpenMode::CreateIfMissing, st, error));
      return reply(st, error);
    }
    case command::Close: {
      std::string error;
      const SceneStatus st = close_database(h.Database, path, error);
      // A close that failed keeps the handle open: the reply gives it back.
      bytes::put_i32(m, 4, find_database(h.Database) ? h.Database : 0);
      return reply(st, error);
    }
    default:
      break;
  }

  const bool transform = h.Command == command::GetTransform || h.Command == command::PutTransform ||
                         h.Command == command::AddTransform;
  const bool name = h.Command == command::GetName || h.Command == command::PutName || h.Command == command::AddName;
  const bool record = h.Command == command::Get || h.Command == command::Put || h.Command == command::Add;
  if (!transform && !name && !record && h.Command != command::Count) {
    return reply(SceneStatus::UnknownCommand, "Command " + std::to_string(h.Command) + " is not known.");
  }
  if (transform && room < kTransformBytes) {
    return reply(SceneStatus::BadMessage, "A texture transform message needs 220 bytes.");
  }
  if (name && room < kNameLength) return reply(SceneStatus::BadMessage, "A name message needs 60 bytes.");
  // Negative lengths are refused before the cast to size_t below, where -1 would become an
  // enormous count.
  if (record && (h.DataLength < 0 || h.DataLength > kMaxRecordBytes)) {
    return reply(SceneStatus::BadMessage, "DataLength " + std::to_string(h.DataLength) + " is out of range.");
  }
  const std::size_t data_length = record ? static_cast<std::size_t>(h.DataLength) : 0;
  // Get is left out because its DataLength is only an upper limit. With the 28-byte header, a
  // 120-byte message has room for 92: a Put of 100 is refused here, while a Get of 100 goes on and
  // copies at most 92.
  if ((h.Command == command::Put || h.Command == command::Add) && data_length > room) {
    return reply(SceneStatus::BadMessage, "The message holds fewer than its " + std::to_string(data_length) + " data bytes.");
  }

  // The shared pointer keeps the database alive to the end of this call even if another thread
  // closes the handle meanwhile.
  const std::shared_ptr<Database> db = find_database(h.Database);
  if (!db) return reply(SceneStatus::UnknownDatabase, "Database handle " + std::to_string(h.Database) + " is not open.");
  std::uint8_t* data = m + kHeaderSize;
  auto failed = [&](SceneStatus st) { return reply(st, db->last_error()); };

  switch (h.Command) {
    case command::Count: {
      std::int32_t n = 0;
      if (SceneStatus st = db->count(h.RecordType, n); st != SceneStatus::Done) return failed(st);
      bytes::put_i32(m, 12, n);
      return reply(SceneStatus::Done);
    }
    case command::Get: {
      StoredRecord r;
      if (SceneStatus st = db->get(h.RecordType, h.RecordIndex, r); st != SceneStatus::Done) return failed(st);
      // At most what was asked for and what the buffer holds.
      const std::size_t n = std::min({r.Data.size(), data_length, room});
      std::copy_n(r.Data.data(), n, data);
      bytes::put_i32(m, 16, r.Kind);
      // This is the count copied, not the record's size: a 300-byte record asked for with
      // DataLength 200 and room for 120 gives 120, and the status is still Done.
      bytes::put_i32(m, 20, static_cast<std::int32_t>(n));
      return reply(SceneStatus::Done);
    }
    case command::Put: {
      const SceneStatus st = db->put(h.RecordType, h.RecordIndex, h.Kind, {data, data_length});
      return st == SceneStatus::Done ? reply(st) : failed(st);
    }
    case command::Add: {
      std::int32_t index = 0;
      if (SceneStatus st = db->add(h.RecordType, h.Kind, {data, data_length}, index); st != SceneStatus::Done) {
        return failed(st);
      }
      bytes::put_i32(m, 12, index);
      return reply(SceneStatus::Done);
    }
    case command::GetName: {
      std::string text;
      if (SceneStatus st = db->get_name(h.RecordType, h.RecordIndex, text); st != SceneStatus::Done) return failed(st);
      bytes::put_text(data, 0, kNameLength, text);
      bytes::put_i32(m, 16, 0);
      bytes::put_i32(m, 20, static_cast<std::int32_t>(kNameLength));
      return reply(SceneStatus::Done);
    }
    case command::PutName:
    case command::AddName: {
      // A name belongs to its record: both store it at (type, index).
      const SceneStatus st = db->put_name(h.RecordType, h.RecordIndex, bytes::get_text(data, 0, kNameLength));
      return st == SceneStatus::Done ? reply(st) : failed(st);
    }
    case command::GetTransform: {
      StoredRecord r;
      if (SceneStatus st = db->get_transform(h.RecordIndex, r); st != SceneStatus::Done) return failed(st);
      std::copy_n(r.Data.data(), kTransformBytes, data);
      bytes::put_i32(m, 16, r.Kind);
      bytes::put_i32(m, 20, 0);
      return reply(SceneStatus::Done);
    }
    case command::PutTransform: {
      const SceneStatus st = db->put_transform(h.RecordIndex, h.Kind, {data, kTransformBytes});
      return st == SceneStatus::Done ? reply(st) : failed(st);
    }
    case command::AddTransform: {
      std::int32_t index = 0;
      if (SceneStatus st = db->add_transform(h.Kind, {data, kTransformBytes}, index); st != SceneStatus::Done) {
        return failed(st);
      }
      bytes::put_i32(m, 12, index);
      return reply(SceneStatus::Done);
    }
    // A new command needs a place in the checks above as well as a case here; otherwise it is
    // refused as unknown before it reaches this switch.
    default:
      return reply(SceneStatus::UnknownCommand);
  }
}

}  // namespace

const std::string& last_message_error() { return last_error; }
void set_last_message_error(std::string text) { last_error = std::move(text); }
const std::string& last_message_warning() { return last_warning; }
void set_last_message_warning(std::string text) { last_warning = std::move(text); }

// Call this only while an exception is being handled: the bare throw raises that exception again
// to sort it by type, and with none active it would end the program. bad_alloc is caught ahead of
// std::exception, its base.
SceneStatus note_exception() noexcept {
  SceneStatus status = SceneStatus::InternalError;
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      // Set before the text, since assigning the text can itself run out of memory; the outer
      // handler then drops the text and this status is still returned.
      status = SceneStatus::FileError;
      last_error = "There is not enough memory to answer the message: close other programs and try again.";
    } catch (const std::exception& e) {
      last_error = std::string("Internal error of the scene service: ") + e.what();
    } catch (...) {
      last_error = "Internal error of the scene service: an exception of unknown kind.";
    }
  } catch (const std::bad_alloc&) {
    last_error.clear();  // not even room for the text
  }
  return status;
}

std::int32_t handle_database_message(std::uint8_t* message, std::size_t length, const char* path) noexcept {
  try {
    // Without a whole header there is no place for a status, so this failure shows only in the
    // return value and the error text.
    if (message == nullptr || length < kHeaderSize) {
      set_last_message_error("The message is shorter than its 28-byte header.");
      return -1;
    }
    return answer(message, length, path);
  } catch (...) {
    // The message is answered, never thrown through.
    const SceneStatus st = note_exception();
    // The check is repeated because the refusal above can throw while building its text, with a
    // message that is null or too short.
    if (message != nullptr && length >= kHeaderSize) bytes::put_i32(message, kStatusOffset, status_code(st));
    return -1;
  }
}

}  // namespace quillan::scene
