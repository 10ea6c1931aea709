// Where the program finds its files, and the per-user settings store that
// stands in for the system registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillan::platform {

// Where the program's files are. The program folder holds what ships with
// it (QLN.INI's defaults, MATERIAL.LIB, mattest.bak, DXF, HELP FILES) and may
// be read-only; what the program writes goes to the user's folders: the
// settings to the configuration folder, the files of a run to the cache
// folder, the user's own material library (and the projects and renders
// when the program folder cannot take them) to the data folder. One object
// serves every module; tests point them at temporary folders. Paths use '/'
// and carry no trailing '/'.
class Settings {
 public:
  static Settings& instance();

  // The folder of the running executable, unless set.
  const std::string& programFolder() const { return programFolder_; }
  void setProgramFolder(std::string folder);

  // $XDG_CONFIG_HOME/Quillan, else $HOME/.config/Quillan, unless set.
  const std::string& configFolder() const { return configFolder_; }
  void setConfigFolder(std::string folder);

  // $XDG_CACHE_HOME/Quillan, else $HOME/.cache/Quillan, unless set.
  const std::string& cacheFolder() const { return cacheFolder_; }
  void setCacheFolder(std::string folder);

  // $XDG_DATA_HOME/Quillan, else $HOME/.local/share/Quillan, unless set.
  const std::string& dataFolder() const { return dataFolder_; }
  void setDataFolder(std::string folder);

  // programFolder() + "/" + name.
  std::string programPath(std::string_view name) const;
  // configFolder() + "/registry.ini".
  std::string registryPath() const;

 private:
  Settings();
  std::string programFolder_;
  std::string configFolder_;
  std::string cacheFolder_;
  std::string dataFolder_;
};

// The folder of the running executable (from /proc/self/exe).
std::string executableFolder();
// The default configuration, cache and data folders as described above.
std::string defaultConfigFolder();
std::string defaultCacheFolder();
std::string defaultDataFolder();

// Whether the process may create and replace files in folder.
bool folderWritable(const std::string& folder);

// This process's own folder for the files of its run (the render's image,
// the viewers' work files, the material preview scene): work-<pid> in the
// cache folder, made (mode 0700) at the first call for a cache folder and
// locked for as long as the process runs, so that two running programs
// never share a file; folders whose process has gone are removed on the
// way. Its path, or empty with the reason in error.
std::string openWorkFolder(std::string& error);
// Removes the process's work folder and everything in it (the program's
// quit, and tests).
void removeWorkFolder();

// Value types of the settings store, numbered as the registry numbers them.
enum class RegistryType : std::uint32_t { String = 1, Dword = 4, Other = 0xFFFFFFFFu };

struct RegistryValue {
  RegistryType type = RegistryType::Other;
  // String: the text followed by its terminating zero byte, as the registry
  // hands it out. Dword: four bytes, little-endian. Other: empty.
  std::string data;
  std::uint32_t dword = 0;  // Dword only
};

// One key of the store: a section of registry.ini whose name is the key path
// (components separated by '\'), holding values written as
//   Name=sz:some text      or      Name=dword:5
// A value with another or no prefix, or a dword that is not a number in
// 0..4294967295, has type Other.
class RegistryKey {
 public:
  RegistryKey(std::string file, std::string section) : file_(std::move(file)), section_(std::move(section)) {}
  std::optional<RegistryValue> query(std::string_view valueName) const;

 private:
  std::string file_;
  std::string section_;
};

class RegistryStore {
 public:
  explicit RegistryStore(std::string file) : file_(std::move(file)) {}
  // The store of the current configuration folder.
  static RegistryStore user();
  // Opens an existing key for reading; nullopt when the store or key is
  // missing. '/' in keyPath is taken as '\'.
  std::optional<RegistryKey> openKey(std::string_view keyPath) const;
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace quillan::platform
