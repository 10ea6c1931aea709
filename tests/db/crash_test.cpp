// A writer killed in the middle of its work loses nothing it had been told
// was stored, and leaves a file that opens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
