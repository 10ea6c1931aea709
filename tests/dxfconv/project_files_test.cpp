// An import over an existing project: refused while another process holds
// it, said in plain words on a full disk, and killed at any moment it
// leaves the old project or the whole new one, and no leftovers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "drawings.h"
#include "project.h"
#include "project_testing.h"
#include "quillan/dxf.h"
#include "quillan/project_files.h"
#include "quillan/scene_db.h"
#include "temp_folder.h"
#include "small_disk.h"

namespace quillan::dxfconv {
namespace {

using namespace testing;
using quillan::testing::folder_names;
using quillan::testing::integrity;
using quillan::testing::kill_at_random_moments;
using quillan::testing::make_project;
using quillan::testing::OtherProcess;
using quillan::testing::series_of;
using quillan::testing::SmallDisk;
using quillan::testing::TempFolder;

// The series number given to every old project here. The tests tell an untouched old project by
// reading this number back with series_of.
constexpr int kOld = 1;

// A drawing of n lines, written as DXF.
void write_lines(const std::string& path, int n) {
  Store s;
  // The counter goes in as the first and fourth argument, so no two lines are alike and n lines
  // should come back as n objects.
  for (int i = 0; i < n; ++i) s.add(make_line(i, 0, 0, i, 1, 1));
  const dxf::Result r = dxf::write_file(*s.area, {}, path.c_str());
  ASSERT_TRUE(r) << r.message;
}

// The objects of a project; -1 when it does not open.
std::int32_t objects_of(const std::string& project) {
  // A failed open and a failed count both give -1, which no expected count matches, so neither can
  // pass for an empty project with 0 objects.
  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(project, scene::OpenMode::ExistingOnly, st, error);
  std::int32_t n = -1;
  if (db && db->count(record_type::Object, n) != SceneStatus::Done) n = -1;
  return n;
}

// A successful import hands back an open database, and the caller must close it through its
// handle.
void close_import(const ImportResult& r) {
  std::string error;
  EXPECT_EQ(scene::close_database(r.handle, nullptr, error), SceneStatus::Done) << error;
}

TEST(ImportOver, AProjectOpenInAnotherProcessIsRefusedAsInUse) {
  TempFolder dir;
  const std::string dxf = dir.file("house.dxf"), project = dir.file("HOUSE.QN");
  write_lines(dxf, 5);
  ASSERT_TRUE(make_project(project, kOld, 10));
  OtherProcess other(project, kOld, 10);
  ASSERT_TRUE(other.ready());

  const ImportResult r = import_dxf(dxf, project);
  EXPECT_EQ(r.handle, 0);
  EXPECT_EQ(r.status, SceneStatus::FileError);
  EXPECT_NE(r.error.find("in use"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(project), std::string::npos) << r.error;

  // The other process must finish before the records are counted: 210 is the 10 from make_project
  // plus 200 more, so the refused import cost it nothing.
  ASSERT_TRUE(other.finish());
  std::int32_t n = 0;
  EXPECT_EQ(series_of(project, n), kOld);
  EXPECT_EQ(n, 210) << "every record of the other process is there";
  EXPECT_TRUE(folder_names(dir.path()) == (std::set<std::string>{"HOUSE.QN", "house.dxf"}));
}

TEST(ImportOver, AFullDiskIsSaidInPlainWordsAndKeepsTheOldProject) {
  SmallDisk disk(256 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
  TempFolder dir;
  // Only the project lies on the small disk. The drawing is written elsewhere, so it takes none of
  // the 256 KiB (256 << 10 = 262144 bytes), which leaves about 65 bytes for each of the 4000
  // lines.
  const std::string dxf = dir.file("big.dxf"), project = disk.file("BIG.QN");
  write_lines(dxf, 4000);
  ASSERT_TRUE(make_project(project, kOld, 10));

  const ImportResult r = import_dxf(dxf, project);
  EXPECT_EQ(r.handle, 0);
  EXPECT_EQ(r.error, project + " cannot be changed: the disk is full. Free some space and try again.");
  std::int32_t n = 0;
  EXPECT_EQ(series_of(project, n), kOld);
  EXPECT_EQ(n, 10);
  EXPECT_TRUE(folder_names(disk.path()) == std::set<std::string>{"BIG.QN"}) << "nothing is left aside";
}

TEST(ImportOver, KilledAtAnyMomentItLeavesTheOldProjectOrTheWholeNewOne) {
  TempFolder dir;
  const std::string dxf = dir.file("table.dxf"), project = dir.file("TABLE.QN"), pristine = dir.file("old project");
  write_lines(dxf, 60);
  ASSERT_TRUE(make_project(pristine, kOld, 10));
  std::filesystem::copy_file(pristine, project);  // closed, with no log: a byte copy will do in a test
  const auto hidden = [&] {
    int n = 0;
    for (const std::string& name : folder_names(dir.path())) n += name[0] == '.';
    return n;
  };
  int old_ones = 0, new_ones = 0, left = 0;
  // The import's process ends with _exit, which runs no destructors, so dir is not removed under
  // the trials still to come.
  kill_at_random_moments(
      50, [&] { _exit(import_dxf(dxf, project).handle != 0 ? 0 : 1); },
      [&](int trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Counted before series_of, because opening the project removes the hidden files this
        // looks for.
        left += hidden() > 0;
        // Opening the project cleans its folder of what killed imports left.
        std::int32_t records = 0;
        const int series = series_of(project, records);
        const std::int32_t objects = objects_of(project);
        // Both counts are needed to catch a mixture: 10 records together with 60 objects is
        // neither the old project nor the new one.
        const bool old_one = series == kOld && records == 10 && objects == 0;
        const bool new_one = records == 0 && objects == 60;
        EXPECT_TRUE(old_one || new_one) << "series " << series << ", " << records << " records, " << objects << " objects";
        ASSERT_EQ(integrity(project), "ok");
        EXPECT_EQ(hidden(), 0);
        old_ones += old_one;
        new_ones += new_one;
        // Each trial must start from the old project. Otherwise, after one completed import, a
        // later kill that changed nothing would still count as a new one.
        std::filesystem::copy_file(pristine, project, std::filesystem::copy_options::overwrite_existing);
      });
  // Kills came before, during and after the replacement.
  EXPECT_GT(old_ones, 0);
  // Without these counts the test could pass with every kill landing too early or too late to
  // interrupt anything.
  EXPECT_GT(new_ones, 0);
  EXPECT_GT(left, 0);
}

TEST(ImportOver, TheNextImportRemovesWhatAKilledOneLeft) {
  TempFolder dir;
  const std::string dxf = dir.file("chair.dxf"), project = dir.file("CHAIR.QN");
  write_lines(dxf, 3);
  for (const char* name : {".CHAIR.QN.import-aB3dE9", ".CHAIR.QN.import-31337-1", ".CHAIR.QN.import-31337-1-wal"}) {
    std::ofstream(dir.file(name)) << "97 MB of an interrupted import";
  }
  const ImportResult r = import_dxf(dxf, project);
  ASSERT_NE(r.handle, 0) << r.error;
  // Closed before the folder is listed, since the listing must hold exactly the project and the
  // drawing.
  close_import(r);
  EXPECT_TRUE(folder_names(dir.path()) == (std::set<std::string>{"CHAIR.QN", "chair.dxf"}));
}

}  // namespace
}  // namespace quillan::dxfconv
