// Write-aside files: the target holds the old or the new content whole, modes kept, no temporaries left.
#include <gtest/gtest.h>

#include "quillan/platform/files.h"

#include <sys/stat.h>

#include <filesystem>

#include "temp_folder.h"

namespace files = quillan::platform::files;
using quillan::testing::TempFolder;

namespace {

// Hidden temporaries the writer may have left in a folder.
int leftovers(const std::string& folder) {
  // The writer's temporaries start with a dot. The directory iterator leaves out the entries for
  // the folder itself and its parent, so a folder without temporaries counts 0.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind('.', 0) == 0) ++n;
  return n;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  // The mask drops the file type bits and keeps the permission bits. A failed stat gives 0, which
  // matches none of the expected modes.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WriteAside, NewFileGetsTheModeOfANewFileAndItsContent) {
  TempFolder dir;
  // Fixes the process-wide mask so that the expected mode is known: 0666 without 022 is 0644. The
  // old mask is put back after the write.
  const mode_t mask = ::umask(022);
  const std::string target = dir.file("NEW.DXF");
  ASSERT_TRUE(files::writeFileAside(target, "0\nEOF\n"));
  ::umask(mask);
  EXPECT_EQ(TempFolder::read(target), "0\nEOF\n");
  EXPECT_EQ(modeOf(target), 0644u);
  EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(WriteAside, ReplacingKeepsTheTargetsMode) {
  TempFolder dir;
  const std::string target = dir.write("QLN.INI", "old");
  // 0600 is narrower than the 0644 expected of a new file above, so a replacement that forgot the
  // old mode would show.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(files::writeFileAside(target, "new"));
  EXPECT_EQ(TempFolder::read(target), "new");
  EXPECT_EQ(modeOf(target), 0600u);
}

TEST(WriteAside, RefusesATakenNameWhenAskedNotToReplace) {
  TempFolder dir;
  const std::string target = dir.write("A.BMP", "old");
  const files::Status s = files::writeFileAside(target, "new", files::Replace::No);
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error, EEXIST);
  EXPECT_EQ(TempFolder::read(target), "old");
  EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(WriteAside, AnAbandonedWriteLeavesTheTargetAndNoTemporary) {
  TempFolder dir;
  const std::string target = dir.write("B.DXF", "old");
  {
    // The inner block ends the writer's life without the write being completed, so its destructor
    // has to remove the temporary.
    files::WriteAside file(target);
    ASSERT_TRUE(file.status());
    ASSERT_TRUE(file.write("half of the n"));
    // Shows that a temporary did exist; otherwise finding none afterwards would prove nothing.
    EXPECT_TRUE(std::filesystem::exists(file.temporary()));
  }
  EXPECT_EQ(TempFolder::read(target), "old");
  EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(WriteAside, AMissingFolderIsSaidInPlainWords) {
  TempFolder dir;
  // The folder "nowhere" is not created, so there is no place for the target or a temporary beside
  // it.
  const files::Status s = files::writeFileAside(dir.file("nowhere/C.DXF"), "x");
  EXPECT_FALSE(s);
  EXPECT_EQ(s.reason, "the folder does not exist");
}

}  // namespace
