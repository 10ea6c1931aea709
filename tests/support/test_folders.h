// The program folder and the configuration folder pointed at folders of a
// temporary folder for the life of a test.
#pragma once

#include <filesystem>
#include <string>

#include "quillan/platform/settings.h"
#include "temp_folder.h"

namespace quillan::testing {

class TestFolders {
 public:
  explicit TestFolders(const TempFolder& dir)
      : program_(platform::Settings::instance().programFolder()), config_(platform::Settings::instance().configFolder()) {
    std::filesystem::create_directories(dir.file("program"));
    std::filesystem::create_directories(dir.file("config"));
    platform::Settings::instance().setProgramFolder(dir.file("program"));
    platform::Settings::instance().setConfigFolder(dir.file("config"));
  }
  ~TestFolders() {
    platform::Settings::instance().setProgramFolder(program_);
    platform::Settings::instance().setConfigFolder(config_);
  }
  TestFolders(const TestFolders&) = delete;
  TestFolders& operator=(const TestFolders&) = delete;

 private:
  std::string program_, config_;
};

}  // namespace quillan::testing
