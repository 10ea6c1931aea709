// The settings store's typed values, and the program and configuration folders.
#include <gtest/gtest.h>

#include "quillan/platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_folder.h"

using quillan::platform::RegistryStore;
using quillan::platform::RegistryType;
using quillan::platform::Settings;
using quillan::testing::TempFolder;

namespace {

// Checks how the settings layer reads typed values, chooses its folders and manages the work
// folder of a run. The first test opens a registry file of its own; the others go through the one
// shared Settings instance and the process environment. They therefore save what they change and
// put it back, so that later tests in the same process see the usual folders.
TEST(RegistryStore, TypedValues) {
  TempFolder dir;
  std::string file = dir.write("registry.ini",
                               "[SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects]\n"
                               "Projects=sz:/home/ann/Quillan Projects/\n"
                               "Count=dword:5\n"
                               "Big=dword:4294967296\n"
                               "Bad=dword:5x\n"
                               "Blob=hex:01,02\n"
                               "Plain=/no/prefix\n"
                               "Empty=sz:\n");
  RegistryStore store(file);
  // Slashes and another case must find the section that is written with backslashes.
  auto key = store.openKey("software/tarrow systems/quillan/1.1/PROJECTS");
  ASSERT_TRUE(key);
  struct Case {
    const char* name;
    RegistryType type;
    std::string data;
  } cases[] = {
      {"Projects", RegistryType::String, std::string("/home/ann/Quillan Projects/\0", 28)},
      {"Count", RegistryType::Dword, std::string("\5\0\0\0", 4)},
      {"Big", RegistryType::Other, ""},
      {"Bad", RegistryType::Other, ""},
      {"Blob", RegistryType::Other, ""},
      {"Plain", RegistryType::Other, ""},
      {"Empty", RegistryType::String, std::string("\0", 1)},
  };
  // Data comes back as raw bytes: a string with its terminating NUL, 27 characters making 28
  // bytes, and a dword as four bytes, lowest first. The number 4294967296 is one more than 32 bits
  // can hold, so like 5x it keeps its entry but reads as Other with no data.
  for (const Case& c : cases) {
    auto v = key->query(c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    EXPECT_EQ(v->data, c.data) << c.name;
  }
  EXPECT_EQ(key->query("Count")->dword, 5u);
  EXPECT_FALSE(key->query("Missing"));
  EXPECT_FALSE(store.openKey("SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Render"));
  // A store on an absent file can still be made; it just has no keys to open.
  EXPECT_FALSE(RegistryStore(dir.file("absent.ini")).openKey("SOFTWARE"));
}

TEST(Settings, FoldersAndPaths) {
  Settings& s = Settings::instance();
  std::string program = s.programFolder();
  std::string config = s.configFolder();
  // Three trailing slashes must still give a single separator in the joined path.
  s.setProgramFolder("/tmp/prog///");
  s.setConfigFolder("/tmp/conf/");
  EXPECT_EQ(s.programPath("QLN.INI"), "/tmp/prog/QLN.INI");
  EXPECT_EQ(s.registryPath(), "/tmp/conf/registry.ini");
  s.setProgramFolder(program);
  s.setConfigFolder(config);
  // This compares the value saved before any change, so it holds only while earlier tests restore
  // the program folder.
  EXPECT_EQ(program, quillan::platform::executableFolder());

  // Each user folder from its XDG variable when that is absolute, else
  // below the home folder.
  struct Case {
    const char* variable;
    std::string (*folder)();
    const char* underHome;
  } cases[] = {{"XDG_CONFIG_HOME", quillan::platform::defaultConfigFolder, "/home/ann/.config/Quillan"},
               {"XDG_CACHE_HOME", quillan::platform::defaultCacheFolder, "/home/ann/.cache/Quillan"},
               {"XDG_DATA_HOME", quillan::platform::defaultDataFolder, "/home/ann/.local/share/Quillan"}};
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    const char* old = std::getenv(c.variable);
    // The text is copied because setenv may overwrite what getenv returned. After that the old
    // pointer serves only to tell a variable that was set from one that was not.
    std::string saved = old ? old : "";
    ::setenv(c.variable, "/xdg/", 1);
    EXPECT_EQ(c.folder(), "/xdg/Quillan") << c.variable;
    ::setenv(c.variable, "relative", 1);  // not absolute: ignored
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(c.folder(), c.underHome) << c.variable;
    ::setenv("HOME", home.c_str(), 1);
    if (old) ::setenv(c.variable, saved.c_str(), 1);
    else ::unsetenv(c.variable);
  }
}

// Each running program has a work folder of its own in the cache folder;
// those of programs that have gone are removed, those of running ones kept.
TEST(WorkFolder, OwnFolderOfEachRunningProgram) {
  namespace fs = std::filesystem;
  TempFolder dir;
  Settings& s = Settings::instance();
  const std::string cache = s.cacheFolder();
  // The cache folder has to be moved before the work folder is opened, since opening also clears
  // out old work folders beside the new one.
  s.setCacheFolder(dir.file("cache"));
  const std::string gone = dir.write("cache/work-4000000/TEMPREN.DAT", "an old render");
  dir.write("cache/work-4000000/.lock", "");
  dir.write("cache/work-4000001/TEMPREN.DAT", "a render of a running program");
  // A running program holds its lock.
  const int held = ::open(dir.file("cache/work-4000001/.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // A flock belongs to the open file, not to the process, so this descriptor can stand in for
  // another running program: a second open of the same lock file cannot take the lock until this
  // one is closed.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  dir.write("cache/elsewhere/keep", "not a work folder");

  std::string error;
  const std::string work = quillan::platform::openWorkFolder(error);
  EXPECT_EQ(work, dir.file("cache/work-" + std::to_string(::getpid()))) << error;
  EXPECT_TRUE(fs::is_directory(work));
  // Exactly 0700: the owner has full access, group and others none.
  EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(dir.file("cache/work-4000001/TEMPREN.DAT")));
  EXPECT_TRUE(fs::exists(dir.file("cache/elsewhere/keep")));
  EXPECT_EQ(quillan::platform::openWorkFolder(error), work) << "one folder for the run";

  // With a file inside, removal has to take the contents along with the folder.
  std::ofstream(work + "/VIEWPORT.LS1") << "lines";
  quillan::platform::removeWorkFolder();
  EXPECT_FALSE(fs::exists(work));
  ::close(held);
  s.setCacheFolder(cache);
}

}  // namespace
