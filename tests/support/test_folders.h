// The program folder and the user's configuration, cache and data folders
// pointed at folders of a temporary folder for the life of a test.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "quillan/platform/settings.h"
#include "temp_folder.h"

namespace quillan::testing {

class TestFolders {
 public:
  explicit TestFolders(const TempFolder& dir) {
    platform::Settings& s = platform::Settings::instance();
    saved_ = {s.programFolder(), s.configFolder(), s.cacheFolder(), s.dataFolder()};
    for (const char* name : {"program", "config", "cache", "data"}) std::filesystem::create_directories(dir.file(name));
    s.setProgramFolder(dir.file("program"));
    s.setConfigFolder(dir.file("config"));
    s.setCacheFolder(dir.file("cache"));
    s.setDataFolder(dir.file("data"));
  }
  ~TestFolders() {
    platform::removeWorkFolder();
    platform::Settings& s = platform::Settings::instance();
    s.setProgramFolder(saved_[0]);
    s.setConfigFolder(saved_[1]);
    s.setCacheFolder(saved_[2]);
    s.setDataFolder(saved_[3]);
  }
  TestFolders(const TestFolders&) = delete;
  TestFolders& operator=(const TestFolders&) = delete;

 private:
  std::array<std::string, 4> saved_;
};

}  // namespace quillan::testing
