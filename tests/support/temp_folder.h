// A fresh temporary folder for one test or benchmark, removed with
// everything in it, and the build's own folders.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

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

// Where the window tests leave their screenshots (build/screenshots), made
// when missing.
inline std::string screenshotFolder() {
  const std::string folder = buildFolder() + "/screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

class TempFolder {
 public:
  // Throws when no folder can be made: a test must not go on writing
  // beside the system's temporary folder.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillan-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file below the folder (its folders made) and gives its path.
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

}  // namespace quillan::testing
