// The database messages as the router hands them over.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "quillan/scene_db.h"
#include "temp_folder.h"

using namespace quillan;
using quillan::testing::TempFolder;
using quillan::scene::handle_database_message;

namespace {

// One message buffer with its header already encoded. The buffer size is given apart from the
// header's DataLength, so a test can make the two disagree. send() has the reply written over the
// same bytes, so header() shows the request before it and the answer after it. The size must be at
// least kHeaderSize, because the constructor encodes the header unchecked.
struct Msg {
  std::vector<std::uint8_t> b;
  Msg(std::size_t size, SceneHeader h) : b(size) { h.encode(b.data()); }
  std::int32_t send(const char* path = nullptr) { return handle_database_message(b.data(), b.size(), path); }
  SceneHeader header() const { return SceneHeader::decode(b.data()); }
  SceneStatus status() const { return reply_status(b.data()); }
  std::uint8_t* data() { return b.data() + kHeaderSize; }
};

// Test data that differs by seed and by position: seed 1 starts 31, 38, 45. A record mixed up with
// another, or shifted by a byte, therefore does not compare equal.
std::vector<std::uint8_t> pattern(std::size_t n, int seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return v;
}

// Gives each test an open, empty database in a folder of its own. The helpers send real messages
// and check that they succeed, so tests use them for the setup and build a Msg by hand for the
// replies under test.
class DatabaseMessages : public ::testing::Test {
 protected:
  void SetUp() override { db = open(path); }
  // A handle of 0 means the test closed the database itself. A test that does so without the close
  // helper has to set db to 0, or this close would fail.
  void TearDown() override {
    if (db) close(db);
  }

  std::int32_t open(const std::string& p) {
    Msg m(kHeaderSize, {command::Open});
    EXPECT_EQ(m.send(p.c_str()), 0) << scene::last_message_error();
    return m.header().Database;
  }
  // Takes the handle by reference and zeroes it, so passing db also tells TearDown that nothing is
  // left to close. A path, if given, names the file the database is saved to.
  void close(std::int32_t& handle, const char* p = nullptr) {
    Msg m(kHeaderSize, {command::Close, handle});
    EXPECT_EQ(m.send(p), 0) << scene::last_message_error();
    handle = 0;
  }
  // Returns the index the service assigned, read from the reply. Leaving out the last argument, or
  // passing 0, means the fixture's own database.
  std::int32_t add(std::int32_t type, std::int32_t kind, const std::vector<std::uint8_t>& data, std::int32_t on = 0) {
    Msg m(kHeaderSize + data.size(), {command::Add, on ? on : db, type, 0, kind, static_cast<std::int32_t>(data.size())});
    std::copy(data.begin(), data.end(), m.data());
    EXPECT_EQ(m.send(), 0) << scene::last_message_error();
    return m.header().RecordIndex;
  }
  // The number of records comes back in the RecordIndex field of the reply.
  std::int32_t count(std::int32_t type) {
    Msg m(kHeaderSize, {command::Count, db, type});
    EXPECT_EQ(m.send(), 0);
    return m.header().RecordIndex;
  }

  TempFolder dir;
  // Initialised from dir, so it has to be declared after it.
  std::string path = dir.file("scene.QN");
  std::int32_t db = 0;
};

// All kinds within type 12 share one run of indices, 1 to 4, even with adds to other types in
// between. Types 13 and 3 each start again at 1.
TEST_F(DatabaseMessages, IndexSpacesArePerTypeAndDense) {
  EXPECT_EQ(add(12, record_kind::MaterialLayer, pattern(12, 1)), 1);
  EXPECT_EQ(add(12, record_kind::Pigment, pattern(116, 2)), 2);
  EXPECT_EQ(add(13, 0, pattern(968, 3)), 1);
  EXPECT_EQ(add(12, record_kind::Anomaly, pattern(40, 4)), 3);
  EXPECT_EQ(add(12, record_kind::Finish, pattern(96, 5)), 4);
  EXPECT_EQ(add(3, 0, pattern(32, 6)), 1);
  EXPECT_EQ(count(12), 4);
  EXPECT_EQ(count(13), 1);
  EXPECT_EQ(count(3), 1);
  // A type that was never stored counts 0 and is not an error.
  EXPECT_EQ(count(99), 0);
}

TEST_F(DatabaseMessages, GetGivesBackTheStoredKindAndLength) {
  const auto pigment = pattern(116, 9);
  add(12, record_kind::MaterialLayer, pattern(12, 1));
  ASSERT_EQ(add(12, record_kind::Pigment, pigment), 2);

  // A copy asks with Kind 0; the reply carries what was stored.
  Msg m(kHeaderSize + 116, {command::Get, db, 12, 2, 0, 116});
  ASSERT_EQ(m.send(), 0);
  // Compares the whole header, so the reply may change nothing but the kind.
  EXPECT_EQ(m.header(), (SceneHeader{command::Get, db, 12, 2, record_kind::Pigment, 116, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(m.data(), m.data() + 116), pigment);

  // ... so the same buffer sent on as an add stores the same kind.
  bytes::put_i32(m.b.data(), 0, command::Add);
  ASSERT_EQ(m.send(), 0);
  EXPECT_EQ(m.header().RecordIndex, 3);
  Msg again(kHeaderSize + 116, {command::Get, db, 12, 3, 0, 116});
  ASSERT_EQ(again.send(), 0);
  EXPECT_EQ(again.header().Kind, record_kind::Pigment);
  EXPECT_EQ(std::vector<std::uint8_t>(again.data(), again.data() + 116), pigment);
}

// Indices start at 1, so 2 is past the only record while 0 and -1 lie below the range. All three
// must answer NotFound.
TEST_F(DatabaseMessages, GetOfAMissingRecordLeavesTheDataUntouched) {
  add(12, record_kind::Finish, pattern(96, 1));
  for (std::int32_t index : {2, 0, -1}) {
    Msg m(kHeaderSize + 96, {command::Get, db, 12, index, record_kind::Finish, 96});
    std::fill(m.data(), m.data() + 96, 0x5A);
    const std::vector<std::uint8_t> before = m.b;
    EXPECT_EQ(m.send(), -1);
    EXPECT_EQ(m.status(), SceneStatus::NotFound);
    // The status is the one field a failed get may write. Zeroing it in the reply lets the rest of
    // the buffer be compared byte for byte.
    bytes::put_i32(m.b.data(), kStatusOffset, 0);
    EXPECT_EQ(m.b, before) << "index " << index;
    EXPECT_FALSE(scene::last_message_error().empty());
  }
}

// The bytes written are limited by the record, by DataLength and by the room in the buffer, and
// the reply's DataLength gives the number actually copied.
TEST_F(DatabaseMessages, GetWritesNoMoreThanAskedOrHeld) {
  const auto pigment = pattern(116, 4);
  add(12, record_kind::Pigment, pigment);

  // The buffer is shorter than DataLength: only what fits is written (the
  // vector is exactly that long, so a write past it is caught).
  Msg shortBuffer(kHeaderSize + 40, {command::Get, db, 12, 1, 0, 116});
  ASSERT_EQ(shortBuffer.send(), 0);
  EXPECT_EQ(shortBuffer.header().DataLength, 40);
  EXPECT_EQ(std::vector<std::uint8_t>(shortBuffer.data(), shortBuffer.data() + 40),
            std::vector<std::uint8_t>(pigment.begin(), pigment.begin() + 40));

  // A smaller DataLength in a larger buffer: the rest stays as it was.
  Msg small(kHeaderSize + 116, {command::Get, db, 12, 1, 0, 12});
  std::fill(small.data(), small.data() + 116, 0xEE);
  ASSERT_EQ(small.send(), 0);
  EXPECT_EQ(small.header().DataLength, 12);
  // Byte 11 is the last one asked for and byte 12 the first that must keep its filling.
  EXPECT_EQ(small.data()[11], pigment[11]);
  EXPECT_EQ(small.data()[12], 0xEE);
}

// A put replaces the kind and the length along with the data: the pigment of 116 bytes becomes a
// material layer of 12.
TEST_F(DatabaseMessages, PutRewritesAnExistingRecordOnly) {
  add(12, record_kind::Pigment, pattern(116, 1));
  const auto layer = pattern(12, 2);
  Msg put(kHeaderSize + 12, {command::Put, db, 12, 1, record_kind::MaterialLayer, 12});
  std::copy(layer.begin(), layer.end(), put.data());
  ASSERT_EQ(put.send(), 0);
  EXPECT_EQ(put.header().RecordIndex, 1);

  // Asks for the old length, so a tail left over from the longer record would show up as a
  // DataLength above 12.
  Msg get(kHeaderSize + 116, {command::Get, db, 12, 1, 0, 116});
  ASSERT_EQ(get.send(), 0);
  EXPECT_EQ(get.header().Kind, record_kind::MaterialLayer);
  EXPECT_EQ(get.header().DataLength, 12);
  EXPECT_EQ(std::vector<std::uint8_t>(get.data(), get.data() + 12), layer);

  for (std::int32_t index : {2, 0}) {
    Msg missing(kHeaderSize + 12, {command::Put, db, 12, index, record_kind::MaterialLayer, 12});
    EXPECT_EQ(missing.send(), -1);
    EXPECT_EQ(missing.status(), SceneStatus::NotFound);
  }
  // The refused puts must not have created records 2 or 0.
  EXPECT_EQ(count(12), 1);
}

// Transforms are numbered in one run whatever type the message names: type 0 gets 1 and type 12
// gets 2. Their size is fixed at 192 bytes and DataLength stays 0 in both directions. Adding them
// does not raise the count of type 12.
TEST_F(DatabaseMessages, TransformsHaveAnIndexSpaceOfTheirOwn) {
  add(12, record_kind::Pigment, pattern(116, 1));
  const auto t1 = pattern(192, 1), t2 = pattern(192, 2), t3 = pattern(192, 3);
  auto add_transform = [&](std::int32_t type, const std::vector<std::uint8_t>& t) {
    Msg m(kHeaderSize + 192, {command::AddTransform, db, type, 0, record_kind::TextureTransform, 0});
    std::copy(t.begin(), t.end(), m.data());
    EXPECT_EQ(m.send(), 0);
    return m.header().RecordIndex;
  };
  EXPECT_EQ(add_transform(0, t1), 1);   // as the copy sends it
  EXPECT_EQ(add_transform(12, t2), 2);  // as the typed operation sends it
  EXPECT_EQ(count(12), 1);

  Msg put(kHeaderSize + 192, {command::PutTransform, db, 12, 1, record_kind::TextureTransform, 0});
  std::copy(t3.begin(), t3.end(), put.data());
  ASSERT_EQ(put.send(), 0);

  // Index 1 must hold the rewritten t3 and index 2 the untouched t2. Reading with type 0 what was
  // written under type 12 shows again that the type plays no part.
  for (auto [index, expected] : {std::pair{1, &t3}, std::pair{2, &t2}}) {
    Msg get(kHeaderSize + 192, {command::GetTransform, db, 0, index, 0, 0});
    ASSERT_EQ(get.send(), 0);
    EXPECT_EQ(get.header().Kind, record_kind::TextureTransform);
    EXPECT_EQ(get.header().DataLength, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(get.data(), get.data() + 192), *expected);
  }
  Msg missing(kHeaderSize + 192, {command::GetTransform, db, 12, 3, record_kind::TextureTransform, 0});
  EXPECT_EQ(missing.send(), -1);
  EXPECT_EQ(missing.status(), SceneStatus::NotFound);
}

TEST_F(DatabaseMessages, NamesBelongToTheirRecords) {
  add(10, 0, pattern(122, 1));
  add(9, 0, pattern(168, 2));
  // Builds a name message with its 32-byte text field padded with blanks. For GetName the text is
  // only a filling that the reply has to overwrite.
  auto name_message = [&](std::int32_t cmd, std::int32_t type, std::int32_t index, const std::string& text) {
    Msg m(kHeaderSize + 32, {cmd, db, type, index, 0, 32});
    bytes::put_text(m.data(), 0, 32, text);
    return m;
  };
  Msg add_name = name_message(command::AddName, 10, 1, "LIGHT SOURCE 1");
  ASSERT_EQ(add_name.send(), 0);
  EXPECT_EQ(add_name.header().RecordIndex, 1);

  Msg get = name_message(command::GetName, 10, 1, "");
  ASSERT_EQ(get.send(), 0);
  // Names come back at full field width: 14 characters and 18 blanks.
  EXPECT_EQ(bytes::get_text(get.data(), 0, 32), "LIGHT SOURCE 1                  ");

  ASSERT_EQ(name_message(command::PutName, 10, 1, "Key").send(), 0);
  Msg renamed = name_message(command::GetName, 10, 1, "");
  ASSERT_EQ(renamed.send(), 0);
  EXPECT_EQ(bytes::get_text(renamed.data(), 0, 32), "Key" + std::string(29, ' '));

  // The record exists but was never named. That succeeds with 32 blanks, and the x sent along must
  // be gone.
  Msg unnamed = name_message(command::GetName, 9, 1, "x");
  ASSERT_EQ(unnamed.send(), 0);
  EXPECT_EQ(bytes::get_text(unnamed.data(), 0, 32), std::string(32, ' '));

  // With no record 2 of type 10 there is nothing for a name to belong to, so even AddName is
  // refused instead of storing it.
  for (std::int32_t cmd : {command::GetName, command::PutName, command::AddName}) {
    Msg orphan = name_message(cmd, 10, 2, "nobody");
    EXPECT_EQ(orphan.send(), -1);
    EXPECT_EQ(orphan.status(), SceneStatus::NotFound) << cmd;
  }
}

// Each case breaks one thing and names the status expected for it. The record commands fail on
// lengths before anything is stored, which the count after the loop confirms.
TEST_F(DatabaseMessages, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    std::size_t size;
    SceneHeader header;
    const char* path;
    SceneStatus status;
  };
  // Put and Add are refused when DataLength exceeds the buffer, because part of the record would
  // be missing; a get in the same position is merely cut short. Transforms and names are measured
  // against their fixed sizes of 192 and 32 bytes.
  const Case cases[] = {
      {"put longer than its buffer", kHeaderSize + 100, {command::Put, db, 12, 1, 127, 116}, nullptr, SceneStatus::BadMessage},
      {"add longer than its buffer", kHeaderSize + 100, {command::Add, db, 12, 0, 127, 116}, nullptr, SceneStatus::BadMessage},
      {"negative DataLength", kHeaderSize + 16, {command::Get, db, 12, 1, 0, -1}, nullptr, SceneStatus::BadMessage},
      {"huge DataLength", kHeaderSize, {command::Add, db, 12, 0, 0, 1 << 30}, nullptr, SceneStatus::BadMessage},
      {"transform in a short buffer", kHeaderSize + 100, {command::AddTransform, db, 12, 0, 192, 0}, nullptr, SceneStatus::BadMessage},
      {"name in a short buffer", kHeaderSize + 10, {command::GetName, db, 10, 1, 0, 32}, nullptr, SceneStatus::BadMessage},
      {"unknown handle", kHeaderSize + 12, {command::Get, db + 1000, 12, 1, 94, 12}, nullptr, SceneStatus::UnknownDatabase},
      {"count on an unknown handle", kHeaderSize, {command::Count, -5, 3}, nullptr, SceneStatus::UnknownDatabase},
      {"unknown command", kHeaderSize, {400, db}, nullptr, SceneStatus::UnknownCommand},
      {"save under a new path", kHeaderSize, {261, db}, "/tmp/x.QN", SceneStatus::UnknownCommand},
      {"open without a path", kHeaderSize, {command::Open}, nullptr, SceneStatus::BadMessage},
      {"open with an empty path", kHeaderSize, {command::Open}, "", SceneStatus::BadMessage},
  };
  for (const Case& c : cases) {
    Msg m(c.size, c.header);
    EXPECT_EQ(m.send(c.path), -1) << c.what;
    EXPECT_EQ(m.status(), c.status) << c.what;
  }
  EXPECT_EQ(count(12), 0) << "nothing was stored";

  // With 27 bytes there is no room for a whole header, so no status can be written and the return
  // value alone reports the failure.
  std::vector<std::uint8_t> tiny(27, 0x11);
  bytes::put_i32(tiny.data(), 0, command::Get);
  const auto before = tiny;
  EXPECT_EQ(handle_database_message(tiny.data(), tiny.size(), nullptr), -1);
  EXPECT_EQ(tiny, before) << "a buffer shorter than the header is not written";
}

// Uses raw close messages because the helper expects success and zeroes the handle, while this
// test goes on using the old one.
TEST_F(DatabaseMessages, AClosedHandleIsGoneAndNeverReused) {
  add(3, 0, pattern(32, 1));
  const std::int32_t old = db;
  Msg close_msg(kHeaderSize, {command::Close, old});
  // Closing to the database's own path counts as a plain close.
  ASSERT_EQ(close_msg.send(path.c_str()), 0);
  EXPECT_EQ(close_msg.header().Database, 0);
  // Set by hand since the helper was not used. If a later step fails, TearDown then has no dead
  // handle to close.
  db = 0;

  Msg stale(kHeaderSize, {command::Count, old, 3});
  EXPECT_EQ(stale.send(), -1);
  EXPECT_EQ(stale.status(), SceneStatus::UnknownDatabase);
  Msg twice(kHeaderSize, {command::Close, old});
  EXPECT_EQ(twice.send(), -1);
  EXPECT_EQ(twice.status(), SceneStatus::UnknownDatabase);

  db = open(path);
  // A new number for the same file means that a caller still holding the old handle gets
  // UnknownDatabase and does not reach the reopened database.
  EXPECT_NE(db, old);
  EXPECT_EQ(count(3), 1) << "the record was written to the file";
}

TEST_F(DatabaseMessages, ClosingToAnotherPathWritesACopy) {
  const auto light = pattern(122, 7);
  add(10, 0, light);
  const std::string copy = dir.file("copy.QN");
  close(db, copy.c_str());

  // Reads the record from both files: saving to another path must leave the original complete as
  // well.
  for (const std::string& p : {copy, path}) {
    db = open(p);
    Msg get(kHeaderSize + 122, {command::Get, db, 10, 1, 0, 122});
    ASSERT_EQ(get.send(), 0) << p;
    EXPECT_EQ(std::vector<std::uint8_t>(get.data(), get.data() + 122), light) << p;
    // Frees the file before the next turn opens the other one, and leaves db at 0 for TearDown.
    close(db);
  }
}

// Changes a file through SQLite directly, behind the service's back, to make states the service
// itself does not produce. A failed ASSERT leaves only this helper; the calling test goes on.
void run_sql(const std::string& path, const char* sql) {
  sqlite3* s = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(s, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(s);
  sqlite3_close(s);
}

// Gives an empty string for a folder or a missing path, so the comparison before and after holds
// for those cases too. Binary mode keeps the bytes as they are.
std::string read_file(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Four kinds of refusal: a file that is not SQLite, an SQLite file with other tables, a scene file
// with a higher version, and paths that cannot be opened as a file. None of them may change what
// is on disk.
TEST(DatabaseFiles, FilesThatAreNotSceneDatabasesAreRefused) {
  TempFolder dir;
  const std::string text = dir.file("notes.QN"), foreign = dir.file("foreign.db"), newer = dir.file("newer.QN"),
                    folder = dir.file("folder.QN"), nowhere = dir.file("no/such/folder.QN");
  std::ofstream(text) << "This is a text file and no database at all.\n";
  run_sql(foreign, "CREATE TABLE accounts (id INTEGER, owner TEXT); INSERT INTO accounts VALUES (1, 'x');");
  {
    SceneStatus st;
    std::string error;
    // The database is created but not kept, so it is closed again before run_sql changes the
    // version in the file.
    ASSERT_NE(scene::Database::open(newer, scene::OpenMode::CreateIfMissing, st, error), nullptr);
  }
  // Everything else in the file is valid, so only the version number can cause the NewerDatabase
  // answer.
  run_sql(newer, "PRAGMA user_version = 2");
  std::filesystem::create_directory(folder);

  struct Case {
    std::string path;
    SceneStatus status;
  } cases[] = {
      {text, SceneStatus::NotSceneDatabase},   {foreign, SceneStatus::NotSceneDatabase},
      {newer, SceneStatus::NewerDatabase},     {folder, SceneStatus::FileError},
      {nowhere, SceneStatus::FileError},
  };
  for (const Case& c : cases) {
    const std::string before = read_file(c.path);
    Msg m(kHeaderSize, {command::Open});
    EXPECT_EQ(m.send(c.path.c_str()), -1) << c.path;
    EXPECT_EQ(m.status(), c.status) << c.path;
    EXPECT_EQ(m.header().Database, 0) << c.path;
    // The message text must name the file that was refused.
    EXPECT_NE(scene::last_message_error().find(c.path), std::string::npos) << scene::last_message_error();
    EXPECT_EQ(read_file(c.path), before) << "a refused file is left as it was: " << c.path;
  }

  SceneStatus st;
  std::string error;
  // ExistingOnly must fail on a missing file and must not leave an empty one behind, as the exists
  // check after it shows.
  EXPECT_EQ(scene::Database::open(dir.file("missing.QN"), scene::OpenMode::ExistingOnly, st, error), nullptr);
  EXPECT_EQ(st, SceneStatus::FileError);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.QN")));
}

}  // namespace

namespace {

// A second open of the same path is refused with handle 0 while the first is held, even within one
// process. After the close the same path opens again, so the hold ends with the handle.
TEST(DatabaseFiles, AnOpenDatabaseIsNotOpenedTwice) {
  TempFolder dir;
  const std::string path = dir.file("busy.QN");
  SceneStatus st;
  std::string error;
  const std::int32_t first = scene::open_database(path, scene::OpenMode::CreateIfMissing, st, error);
  ASSERT_NE(first, 0) << error;
  EXPECT_EQ(scene::open_database(path, scene::OpenMode::CreateIfMissing, st, error), 0);
  EXPECT_EQ(st, SceneStatus::FileError);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;

  ASSERT_EQ(scene::close_database(first, nullptr, error), SceneStatus::Done);
  const std::int32_t again = scene::open_database(path, scene::OpenMode::ExistingOnly, st, error);
  EXPECT_NE(again, 0) << error;
  // Cleanup only; the result is not checked.
  scene::close_database(again, nullptr, error);
}

}  // namespace

namespace {

// At the entries no exception may leave, a memory failure is told apart
// from a fault of the service, and either leaves its text.
TEST(ServiceBoundary, AnExceptionBecomesAStatusAndAText) {
  // Each case throws one kind of exception. Running out of memory maps to FileError and every
  // other kind to InternalError, including a thrown int, which has no text of its own.
  struct Case {
    const char* what;
    std::function<void()> raise;
    SceneStatus status;
    const char* text;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, SceneStatus::FileError, "not enough memory"},
      {"a library fault", [] { throw std::length_error("vector::_M_default_append"); }, SceneStatus::InternalError,
       "Internal error of the scene service: vector::_M_default_append"},
      {"not a std exception", [] { throw 42; }, SceneStatus::InternalError, "unknown kind"},
  };
  for (const Case& c : cases) {
    // Puts an old text in place first, so a note_exception that sets only the status would be
    // caught by the text check.
    scene::set_last_message_error("stale");
    SceneStatus st = SceneStatus::Done;
    try {
      c.raise();
    } catch (...) {
      // Has to be called inside the handler: it takes no argument and can learn about the
      // exception only while it is being handled.
      st = scene::note_exception();
    }
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_NE(scene::last_message_error().find(c.text), std::string::npos) << scene::last_message_error();
  }
  EXPECT_STREQ(status_text(SceneStatus::InternalError), "internal error");
}

}  // namespace
