// A writer killed in the middle of its work loses nothing it had been told
// was stored, and leaves a file that opens; a project replaced by a writer
// killed at any moment is the old one or the whole new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "project_testing.h"
#include "quillan/project_files.h"
#include "quillan/scene_db.h"
#include "temp_folder.h"

using namespace quillan;
using quillan::testing::TempFolder;

namespace {

std::vector<std::uint8_t> payload(std::int32_t i) {
  std::vector<std::uint8_t> v(116);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<std::uint8_t>(i * 13 + k);
  bytes::put_i32(v.data(), 0, i);
  return v;
}

// The child adds records through messages, as the program does, and reports
// each index once its add has been answered.
[[noreturn]] void writer(const std::string& path, int report) {
  std::uint8_t open[kHeaderSize] = {};
  SceneHeader{command::Open}.encode(open);
  if (scene::handle_database_message(open, sizeof open, path.c_str()) != 0) _exit(2);
  const std::int32_t db = SceneHeader::decode(open).Database;
  for (std::int32_t i = 1; i < 1000000; ++i) {
    std::vector<std::uint8_t> m(kHeaderSize + 116);
    SceneHeader{command::Add, db, 12, 0, record_kind::Pigment, 116}.encode(m.data());
    const auto data = payload(i);
    std::copy(data.begin(), data.end(), m.begin() + kHeaderSize);
    if (scene::handle_database_message(m.data(), m.size(), nullptr) != 0) _exit(3);
    const std::int32_t index = SceneHeader::decode(m.data()).RecordIndex;
    if (write(report, &index, sizeof index) != sizeof index) _exit(4);
  }
  _exit(5);
}

TEST(CrashSafety, AKilledWriterLosesNoAcknowledgedRecord) {
  TempFolder dir;
  const std::string path = dir.file("killed.QN");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    writer(path, fds[1]);
  }
  close(fds[1]);

  // Let it get well under way, then kill it while it keeps writing.
  std::int32_t acknowledged = 0, index = 0;
  while (acknowledged < 300 && read(fds[0], &index, sizeof index) == sizeof index) acknowledged = index;
  ASSERT_EQ(acknowledged, 300) << "the writer stopped early";
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was still writing when killed";
  while (read(fds[0], &index, sizeof index) == sizeof index) acknowledged = index;
  close(fds[0]);

  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
  ASSERT_NE(db, nullptr) << error;
  std::int32_t n = 0;
  ASSERT_EQ(db->count(12, n), SceneStatus::Done);
  EXPECT_GE(n, acknowledged);
  EXPECT_LE(n, acknowledged + 1) << "at most the add in flight may have landed";
  for (std::int32_t i = 1; i <= n; ++i) {
    scene::StoredRecord r;
    ASSERT_EQ(db->get(12, i, r), SceneStatus::Done) << i;
    ASSERT_EQ(r.Data, payload(i)) << "record " << i;
    ASSERT_EQ(r.Kind, record_kind::Pigment);
  }
}

}  // namespace

// ---- Replacing a project, killed at any moment -------------------------------------------

namespace {

using namespace quillan::testing;

// What a project under a name is: its series and count, which must be one
// of the states it may have; and SQLite finds it sound.
struct State {
  int series = 0;
  std::int32_t count = 0;
  bool operator==(const State&) const = default;
};
State state_of(const std::string& path) {
  State s;
  s.series = series_of(path, s.count);
  return s;
}

// Leftovers of the killed writers go with the next use of the folder.
void expect_no_leftovers(const std::string& folder, const std::set<std::string>& names) {
  scene::remove_leftovers(folder);
  EXPECT_TRUE(folder_names(folder) == names) << "leftovers of the killed writers stay";
}

TEST(CrashSafety, SaveAsKilledAtAnyMomentLeavesTheOldProjectOrTheWholeCopy) {
  TempFolder dir;
  const std::string source = dir.file("WORK.QN"), target = dir.file("SAVED.QN");
  ASSERT_TRUE(make_project(source, 2, 200));
  ASSERT_TRUE(make_project(target, 1, 5));
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  State before = state_of(target);
  std::int32_t acknowledged = 200;
  kill_at_random_moments(
      50,
      [&] {
        // The program's road: an add acknowledged, then close with a copy.
        SceneStatus st;
        std::string error;
        const std::int32_t h = scene::open_database(source, scene::OpenMode::ExistingOnly, st, error);
        std::int32_t n = 0, index = 0;
        if (h == 0 || scene::find_database(h)->count(12, n) != SceneStatus::Done) _exit(2);
        if (scene::find_database(h)->add(12, record_kind::Pigment, series_record(2, n + 1), index) != SceneStatus::Done) _exit(3);
        if (write(acks[1], &index, sizeof index) != sizeof index) _exit(4);
        if (scene::close_database(h, target.c_str(), error) != SceneStatus::Done) _exit(5);
      },
      [&](int trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::int32_t index = 0;
        ASSERT_EQ(fcntl(acks[0], F_SETFL, O_NONBLOCK), 0);
        while (read(acks[0], &index, sizeof index) == sizeof index) acknowledged = std::max(acknowledged, index);
        const State work = state_of(source), saved = state_of(target);
        EXPECT_EQ(work.series, 2);
        EXPECT_GE(work.count, acknowledged) << "an acknowledged write was lost";
        EXPECT_TRUE(saved == before || saved == work) << "the saved project is neither the old one nor the whole copy";
        ASSERT_EQ(integrity(target), "ok");
        before = saved;
      });
  close(acks[0]);
  close(acks[1]);
  expect_no_leftovers(dir.path(), {"SAVED.QN", "WORK.QN"});
}

TEST(CrashSafety, ABatchCopyKilledAtAnyMomentLeavesTheOldCopyOrTheWholeNewOne) {
  TempFolder dir;
  const std::string source = dir.file("LIVE.QN"), copy = dir.file("TEMPJOB.QN");
  // The project's last writes are in its log only.
  const std::int32_t acknowledged = killed_writer(source, 2, 300);
  ASSERT_GT(file_size_or_0(source + "-wal"), 0u);
  const std::string pristine = dir.file("old copy");
  ASSERT_TRUE(make_project(pristine, 1, 7));
  std::filesystem::copy_file(pristine, copy);  // closed, with no log: a byte copy will do in a test
  const State before = state_of(copy);
  kill_at_random_moments(
      50,
      [&] {
        std::string error;
        if (scene::copy_project(source, copy, error) != SceneStatus::Done) _exit(2);
      },
      [&](int trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const State live = state_of(source), copied = state_of(copy);
        EXPECT_EQ(live.series, 2);
        EXPECT_GE(live.count, acknowledged) << "an acknowledged write was lost";
        EXPECT_TRUE(copied == before || copied == live) << "the copy is neither the old one nor the whole new one";
        ASSERT_EQ(integrity(copy), "ok");
        // The old copy again, for the next kill to tell the two apart.
        std::filesystem::copy_file(pristine, copy, std::filesystem::copy_options::overwrite_existing);
      });
  expect_no_leftovers(dir.path(), {"LIVE.QN", "TEMPJOB.QN", "old copy"});
}

}  // namespace
