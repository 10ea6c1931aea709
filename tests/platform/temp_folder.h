// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "quillan/platform/settings.h"

namespace quillan::testing {

// The build folder: from QUILLAN_BUILD_DIR, else the parent of the folder of
// the test program (build/tests-bin).
inline std::string buildFolder() {
  if (const char* b = std::getenv("QUILLAN_BUILD_DIR"); b && *b) return b;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// The program folder: from QUILLAN_PROGRAM_DIR, else build/bin.
inline std::string programFolder() {
  if (const char* p = std::getenv("QUILLAN_PROGRAM_DIR"); p && *p) return p;
  return buildFolder() + "/bin";
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillan-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  std::string write(const std::string& name, const std::string& text) const {
    std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

// Points the program folder and the configuration folder at folders of a
// temporary folder for the life of the object.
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
