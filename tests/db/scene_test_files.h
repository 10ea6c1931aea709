// A folder of its own for each test's scene databases, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// Makes a folder with a unique name under the system's temporary directory and deletes it with its
// contents on destruction, with copying disabled so that no two objects remove the same folder.
class TempFolder {
 public:
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "quillan-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = t;
  }
  ~TempFolder() {
    // With an error_code, a failed removal is recorded here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
