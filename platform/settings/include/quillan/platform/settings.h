// Where the program finds its files, and the per-user settings store that
// stands in for the system registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillan::platform {

// The program folder (QLN.INI, HELP FILES, DXF, work files) and the user's
// configuration folder. One object serves every module; tests point both at
// temporary folders. Paths use '/' and carry no trailing '/'.
class Settings {
 public:
  static Settings& instance();

  // The folder of the running executable, unless set.
  const std::string& programFolder() const { return programFolder_; }
  void setProgramFolder(std::string folder);

  // $XDG_CONFIG_HOME/Quillan, else $HOME/.config/Quillan, unless set.
  const std::string& configFolder() const { return configFolder_; }
  void setConfigFolder(std::string folder);

  // programFolder() + "/" + name.
  std::string programPath(std::string_view name) const;
  // configFolder() + "/registry.ini".
  std::string registryPath() const;

 private:
  Settings();
  std::string programFolder_;
  std::string configFolder_;
};

// The folder of the running executable (from /proc/self/exe).
std::string executableFolder();
// The default configuration folder as described above.
std::string defaultConfigFolder();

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
