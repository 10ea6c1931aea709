// Project files are never lost: copies over stale logs, files open elsewhere,
// full and read-only disks, leftovers of killed writers, openers that meet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "project_testing.h"
#include "quillan/project_files.h"
#include "quillan/scene_db.h"
#include "temp_folder.h"
#include "small_disk.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Marks put into the records, so that after a copy series_of can tell whose contents a file holds.
constexpr int kOld = 1, kNew = 2;

std::int32_t open_handle(const std::string& path) {
  SceneStatus st;
  std::string error;
  const std::int32_t h = scene::open_database(path, scene::OpenMode::CreateIfMissing, st, error);
  // An ASSERT needs a function returning void, so this failure is not fatal and the caller gets 0
  // back.
  EXPECT_NE(h, 0) << error;
  return h;
}

// No SQL and no hidden temporary name reaches the user.
void expect_plain(const std::string& message) {
  // The search is case-sensitive, so ordinary lower-case words such as "select" or "update" may
  // appear in a message.
  for (const char* sql : {"INSERT", "SELECT", "UPDATE", "PRAGMA", "BEGIN", "COMMIT", ".part-", ".import-"}) {
    EXPECT_EQ(message.find(sql), std::string::npos) << message;
  }
}

TEST(ProjectCopies, SaveAsOntoANameWithAStaleLogKeepsEveryObject) {
  TempFolder dir;
  const std::string target = dir.file("X.QN"), source = dir.file("S.QN");
  // The project under the name was left by a writer that was killed: its
  // log holds 40 records the file does not.
  ASSERT_TRUE(make_project(target, kOld, 10));
  // The 10 records from make_project and the 40 added by the killed writer make 50.
  ASSERT_GE(killed_writer(target, kOld, 40), 50);
  ASSERT_GT(file_size_or_0(target + "-wal"), 0u);
  ASSERT_TRUE(make_project(source, kNew, 1500));

  std::int32_t h = open_handle(source);
  std::string error;
  // A path as second argument saves a copy under that name while closing. If the old log stayed
  // beside the new file, SQLite would replay it into the copy, and the integrity and series checks
  // below would show it.
  ASSERT_EQ(scene::close_database(h, target.c_str(), error), SceneStatus::Done) << error;
  EXPECT_EQ(integrity(target), "ok");
  std::int32_t n = 0;
  EXPECT_EQ(series_of(target, n), kNew);
  EXPECT_EQ(n, 1500);
  // The source is read again because saving under another name must leave it with all it had; n is
  // filled in anew by this call.
  EXPECT_EQ(series_of(source, n), kNew) << "the project itself is as it was";
}

TEST(ProjectCopies, ACopyHoldsWhatOnlyTheLogHolds) {
  TempFolder dir;
  const std::string source = dir.file("LIVE.QN"), copy = dir.file("TEMPJOB.QN");
  const std::int32_t acknowledged = killed_writer(source, kNew, 500);
  ASSERT_GE(acknowledged, 500);
  ASSERT_GT(file_size_or_0(source + "-wal"), 0u) << "the records are in the log only";
  ASSERT_TRUE(make_project(copy, kOld, 3));  // a copy of an earlier job

  std::string error;
  ASSERT_EQ(scene::copy_project(source, copy, error), SceneStatus::Done) << error;
  std::int32_t n = 0;
  EXPECT_EQ(series_of(copy, n), kNew);
  // At least, not exactly: the writer may have committed one more record and been killed before it
  // could report it.
  EXPECT_GE(n, acknowledged);
  EXPECT_EQ(integrity(copy), "ok");
  // The copy has to be complete as a single file, with nothing left waiting in a log.
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));
}

TEST(ProjectCopies, AProjectOpenInAnotherProcessIsNotReplaced) {
  TempFolder dir;
  const std::string target = dir.file("BUSY.QN"), source = dir.file("NEW.QN");
  ASSERT_TRUE(make_project(target, kOld, 10));
  ASSERT_TRUE(make_project(source, kNew, 20));
  // The other process holds the target open from here until finish(), so both the check and the
  // copy must meet it in use.
  OtherProcess other(target, kOld, 10);
  ASSERT_TRUE(other.ready());

  std::string error;
  EXPECT_EQ(scene::check_replaceable(target, error), SceneStatus::FileError);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  // Cleared so that the text checked next can only come from copy_project and not from the check
  // before it.
  error.clear();
  EXPECT_EQ(scene::copy_project(source, target, error), SceneStatus::FileError);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_NE(error.find(target), std::string::npos) << error;
  expect_plain(error);

  ASSERT_TRUE(other.finish()) << "the other process went on writing and closed";
  std::int32_t n = 0;
  EXPECT_EQ(series_of(target, n), kOld);
  // The file began with 10 records and the other process brought it to 210, so its 200 additions
  // survived the refused copy.
  EXPECT_EQ(n, 210) << "every record of the other process is there";
  // The extra parentheses keep the comma inside the braces from being read as a second macro
  // argument. The exact set also rules out a log left by the other process.
  EXPECT_TRUE(folder_names(dir.path()) == (std::set<std::string>{"BUSY.QN", "NEW.QN"})) << "no temporary is left";
}

TEST(ProjectCopies, TheProjectOpenHereIsNotReplacedEither) {
  TempFolder dir;
  const std::string target = dir.file("OPEN.QN"), source = dir.file("NEW.QN");
  ASSERT_TRUE(make_project(source, kNew, 5));
  // The target is opened in this very process. POSIX file locks do not conflict within one
  // process, so this case needs a test of its own next to the one with another process.
  const std::int32_t h = open_handle(target);
  std::string error;
  EXPECT_EQ(scene::copy_project(source, target, error), SceneStatus::FileError);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  std::int32_t n = -1;
  EXPECT_EQ(scene::find_database(h)->count(12, n), SceneStatus::Done) << "the open project still works";
  // The target was created empty by open_handle, and 0 shows that none of the source's 5 records
  // got in.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(scene::close_database(h, nullptr, error), SceneStatus::Done) << error;
}

TEST(ProjectClose, AFullDiskFailsTheCloseUntilThereIsRoomAgain) {
  SmallDisk disk(4 << 20);
  // The skip returns from the test, so nothing below runs without a mounted disk.
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  const std::string path = disk.file("PROJECT.QN");
  const std::int32_t h = open_handle(path);
  // A log of about 300 commits, and pages the file does not have yet.
  ASSERT_TRUE(add_series(*scene::find_database(h), kNew, 1, 300));
  // The order matters: the 300 records go into the log while there is room, and only then is the
  // disk filled. Closing has to move them into the main file, which must grow for it and cannot.
  disk.fill();

  std::string error;
  EXPECT_EQ(scene::close_database(h, nullptr, error), SceneStatus::FileError);
  EXPECT_EQ(error, "The disk is full: Quillan could not finish writing " + path + "; free some space and close again.");
  std::int32_t n = 0;
  // A failed close must not drop the handle, or the user would have no way to free space and try
  // again. The records still read back through it.
  ASSERT_NE(scene::find_database(h), nullptr) << "the handle stays open";
  EXPECT_EQ(scene::find_database(h)->count(12, n), SceneStatus::Done);
  EXPECT_EQ(n, 300);
  std::int32_t index = 0;
  EXPECT_EQ(scene::find_database(h)->add(12, record_kind::Pigment, series_record(kNew, 301), index), SceneStatus::FileError);
  // Copied at once, before further calls on the database can replace the text.
  const std::string refused = scene::find_database(h)->last_error();
  EXPECT_NE(refused.find("the disk is full"), std::string::npos) << refused;
  EXPECT_NE(refused.find(path), std::string::npos) << refused;
  expect_plain(refused);

  // With room again, the same handle closes normally: it is no longer known, the log is gone and
  // the count is still 300, without the refused record 301.
  disk.free_space();
  EXPECT_EQ(scene::close_database(h, nullptr, error), SceneStatus::Done) << error;
  EXPECT_EQ(scene::find_database(h), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  EXPECT_EQ(series_of(path, n), kNew);
  EXPECT_EQ(n, 300) << "the file alone holds every record";
}

TEST(ProjectOpen, AFullDiskStillOpensAProject) {
  SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  // One written by this version (in WAL form) and one in the rollback
  // journal of older files, which cannot be changed into WAL now.
  const std::string wal = disk.file("NOW.QN"), old = disk.file("OLD.QN");
  ASSERT_TRUE(make_project(wal, kNew, 100));
  ASSERT_TRUE(make_project(old, kOld, 100));
  {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &s), SQLITE_OK);
    // The journal mode is kept in the file itself, so the project stays in rollback form after
    // this connection closes. It has to be done before the disk is filled, since the change writes
    // to the file.
    ASSERT_EQ(sqlite3_exec(s, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(s);
  }
  disk.fill();
  for (const std::string& path : {wal, old}) {
    SCOPED_TRACE(path);
    SceneStatus st;
    std::string error;
    // Each project is closed at the end of its round, before the next one is opened on the full
    // disk.
    auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
    ASSERT_NE(db, nullptr) << error;
    std::int32_t n = 0;
    EXPECT_EQ(db->count(12, n), SceneStatus::Done);
    EXPECT_EQ(n, 100);
  }
}

TEST(ProjectOpen, AProjectOnAReadOnlyDiskOpensForReadingAndLeavesNoFiles) {
  SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  const std::string path = disk.file("CD.QN");
  ASSERT_TRUE(make_project(path, kNew, 30));
  // The project is written first, as nothing can be created on the disk after this.
  ASSERT_TRUE(disk.make_read_only());

  // open_handle asks for CreateIfMissing, so even a mode that would normally write has to fall
  // back to reading.
  const std::int32_t h = open_handle(path);
  ASSERT_NE(h, 0);
  const auto db = scene::find_database(h);
  EXPECT_TRUE(db->read_only());
  std::int32_t n = 0;
  EXPECT_EQ(db->count(12, n), SceneStatus::Done);
  EXPECT_EQ(n, 30);
  std::int32_t index = 0;
  EXPECT_EQ(db->add(12, record_kind::Pigment, series_record(kNew, 31), index), SceneStatus::FileError);
  EXPECT_NE(db->last_error().find("may only read it"), std::string::npos) << db->last_error();
  EXPECT_NE(db->last_error().find(path), std::string::npos) << db->last_error();

  // Saved as a copy somewhere the user can write, it is a project like any other.
  TempFolder mine;
  std::string error;
  EXPECT_EQ(scene::close_database(h, mine.file("COPY.QN").c_str(), error), SceneStatus::Done) << error;
  // A reader of a WAL project usually makes -wal and -shm files beside it; here the folder must
  // hold the project and nothing else.
  EXPECT_TRUE(folder_names(disk.path()) == std::set<std::string>{"CD.QN"});
  EXPECT_EQ(series_of(mine.file("COPY.QN"), n), kNew);
  EXPECT_EQ(n, 30);
}

// Opened, read and written to as a user who may not write there.
std::string read_only_visit(const std::string& path) {
  // The folder is listed before the open, so that files made by opening or reading show up as a
  // difference later.
  const std::set<std::string> before = folder_names(std::filesystem::path(path).parent_path());
  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
  // Each failing step returns its own text and success returns an empty string, so the caller's
  // comparison with "" prints which step went wrong.
  if (!db) return "not opened: " + error;
  std::int32_t n = 0, index = 0;
  if (!db->read_only()) return "opened for writing";
  if (db->count(12, n) != SceneStatus::Done || n != 30) return "not read";
  if (db->add(12, record_kind::Pigment, series_record(kNew, 31), index) != SceneStatus::FileError) return "written";
  if (db->last_error().find("may only read it") == std::string::npos) return "told: " + db->last_error();
  // Closed before the folder is listed again, so that what is compared is what remains after use.
  db.reset();
  if (folder_names(std::filesystem::path(path).parent_path()) != before) return "files left beside it";
  return "";
}

TEST(ProjectOpen, AProjectTheUserMayNotWriteOpensForReadingAndLeavesNoFiles) {
  TempFolder dir;
  // Another user needs search permission on the parent folders too, or the project could not be
  // reached at all.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    const char* folder_name;
    mode_t folder, file;
  } cases[] = {
      {"in a folder the user may not write", "shared", 0555, 0644},
      {"a file the user may not write, in a folder anyone may", "open", 0777, 0444},
  };
  // The two cases fail in different ways: 0555 stops new files beside the project, while 0777 with
  // a 0444 file allows them, so there a stray log could really be left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file(c.folder_name);
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/SHARED.QN";
    ASSERT_TRUE(make_project(path, kNew, 30));
    ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
    // Set last, as making the project needs a writable folder. The round ends by putting 0755
    // back, because entries cannot be deleted from a folder without write permission.
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    EXPECT_EQ(as_nobody([&] { return read_only_visit(path); }), "");
    ::chmod(folder.c_str(), 0755);
  }
}

TEST(ProjectOpen, AnUnfinishedLogWhereNothingMayBeWrittenIsExplained) {
  SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  const std::string path = disk.file("CRASHED.QN");
  ASSERT_TRUE(make_project(path, kNew, 5));
  // The killed writer leaves a log that the next open would have to finish, and the disk turns
  // read-only before that can happen.
  ASSERT_GE(killed_writer(path, kNew, 20), 20);
  ASSERT_TRUE(disk.make_read_only());
  SceneStatus st;
  std::string error;
  // Opening the main file alone would silently hide the records in the log, so the open is refused
  // and the message has to name the log and tell the user what to do.
  EXPECT_EQ(scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error), nullptr);
  EXPECT_NE(error.find("CRASHED.QN-wal"), std::string::npos) << error;
  EXPECT_NE(error.find("Copy both files"), std::string::npos) << error;
}

TEST(ProjectFolders, LeftoversOfKilledWritersGoWhenTheFolderIsNextUsed) {
  TempFolder dir;
  const std::string project = dir.file("HOUSE.QN");
  ASSERT_TRUE(make_project(project, kNew, 3));
  const std::vector<std::string> leftovers = {
      ".HOUSE.QN.import-AbC123",        // an import of an earlier version
      ".HOUSE.QN.import-4242-1",        // one of this version
      ".HOUSE.QN.import-4242-1-wal",    // and its log
      ".TEMPJOB.QN.part-77-3",          // a copy
      ".TEMPJOB.QN.part-77-4-journal",  // a journal whose file is gone already
  };
  // Each stream is a temporary, so the file is written and closed by the end of the statement.
  for (const std::string& name : leftovers) std::ofstream(dir.file(name)) << "half a file";
  std::ofstream(dir.file(".notes")) << "not ours";
  // A writer at work in the folder right now keeps its file.
  platform::files::WriteAside busy(dir.file("TABLE.QN"), "import");
  ASSERT_TRUE(busy.status());
  const std::string busy_name = std::filesystem::path(busy.temporary()).filename().string();

  SceneStatus st;
  std::string error;
  // The returned pointer is not kept, so the project is closed again before the next line lists
  // the folder.
  ASSERT_NE(scene::Database::open(project, scene::OpenMode::ExistingOnly, st, error), nullptr) << error;
  // Three names remain: the project, the foreign hidden file and the busy writer's temporary. The
  // five leftovers are gone, although two of them belong to HOUSE.QN and the rest do not share one
  // target.
  EXPECT_TRUE(folder_names(dir.path()) == (std::set<std::string>{"HOUSE.QN", ".notes", busy_name}));
}

TEST(ProjectOpen, TwoProcessesOpeningAtOnceBothGetIn) {
  TempFolder dir;
  const std::string path = dir.file("MEET.QN");
  ASSERT_TRUE(make_project(path, kNew, 1));
  int failures = 0;
  for (int trial = 0; trial < 50; ++trial) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child must close its own copy of the write end, or its read would never see the end
        // of the pipe.
        close(go[1]);
        char c;
        // No byte is ever sent. The read returns 0 once the parent has closed the last write end,
        // which releases both children together.
        if (read(go[0], &c, 1) != 0) _exit(4);  // both start when the pipe closes
        SceneStatus st;
        std::string error;
        auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
        // _exit runs no destructors, so the child leaves without closing the database. Exit code 0
        // means it both opened the project and added its record.
        std::int32_t index = 0;
        // Leaving lets the other in: the log is finished by the next open.
        _exit(db && db->add(13, 0, series_record(kOld, trial), index) == SceneStatus::Done ? 0 : 1);
      }
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      // Both children are collected before the next trial, so only two openers meet at a time. One
      // ended by a signal counts as a failure too.
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
  }
  EXPECT_EQ(failures, 0) << "openers that met were refused";
  SceneStatus st;
  std::string error;
  // The parent opens the project only after the last child has ended, as an SQLite connection must
  // not be carried across a fork.
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
  ASSERT_NE(db, nullptr) << error;
  std::int32_t n = 0;
  EXPECT_EQ(db->count(13, n), SceneStatus::Done);
  // 50 trials with two children, one record each, make 100.
  EXPECT_EQ(n, 100);
}

}  // namespace
