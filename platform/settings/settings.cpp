// The program and configuration folders, and the settings store standing in for a registry.
#include "quillan/platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "quillan/platform/profile.h"

namespace quillan::platform {
namespace {

// Trims to the form that paths built with "/" + name rely on: "/a//" becomes "/a". The size test
// keeps a lone "/" from shrinking to an empty string.
std::string withoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string normaliseKeyPath(std::string_view keyPath) {
  std::string s(keyPath);
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// The prefix must already be lower case, since only the text's letters are folded. Folding covers
// ASCII A to Z alone, so the result does not depend on the locale.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::string executableFolder() {
  std::vector<char> buf(4096);
  // readlink() writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // An executable directly under the root has its slash at position 0; cutting there would give an
  // empty folder name, so "/" is returned.
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

namespace {

// $variable/Quillan when the variable holds an absolute path, else
// $HOME/underHome/Quillan.
std::string userFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  // A relative value is passed over as if the variable were unset. With the variable at "/x/", the
  // result is "/x/Quillan".
  if (xdg && *xdg == '/') return withoutTrailingSlash(xdg) + "/Quillan";
  const char* home = std::getenv("HOME");
  if (home && *home) return withoutTrailingSlash(home) + "/" + underHome + "/Quillan";
  // With neither variable usable, the same subfolders are placed below the program's own folder.
  return executableFolder() + "/" + underHome + "/Quillan";
}

}  // namespace

std::string defaultConfigFolder() { return userFolder("XDG_CONFIG_HOME", ".config"); }
std::string defaultCacheFolder() { return userFolder("XDG_CACHE_HOME", ".cache"); }
std::string defaultDataFolder() { return userFolder("XDG_DATA_HOME", ".local/share"); }

// Making or replacing an entry in a folder needs both write and search permission on the folder
// itself.
bool folderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

Settings& Settings::instance() {
  static Settings settings;
  return settings;
}

// The environment is read once, at the first instance() call; later changes to the variables have
// no effect, only the setters do.
Settings::Settings()
    : programFolder_(executableFolder()),
      configFolder_(defaultConfigFolder()),
      cacheFolder_(defaultCacheFolder()),
      dataFolder_(defaultDataFolder()) {}

void Settings::setProgramFolder(std::string folder) { programFolder_ = withoutTrailingSlash(std::move(folder)); }

void Settings::setConfigFolder(std::string folder) { configFolder_ = withoutTrailingSlash(std::move(folder)); }

void Settings::setCacheFolder(std::string folder) { cacheFolder_ = withoutTrailingSlash(std::move(folder)); }

void Settings::setDataFolder(std::string folder) { dataFolder_ = withoutTrailingSlash(std::move(folder)); }

std::string Settings::programPath(std::string_view name) const {
  return programFolder_ + "/" + std::string(name);
}

std::string Settings::registryPath() const { return configFolder_ + "/registry.ini"; }

// ---- The work folder ---------------------------------------------------------

namespace {

constexpr const char* kWorkPrefix = "work-";
constexpr const char* kLockName = ".lock";

// This process's claim on its work folder. An empty path means there is none; the lock descriptor
// stays open while the folder is in use, because closing it frees the folder for removal by
// another process.
struct WorkFolder {
  std::string cache;  // the cache folder it was made in
  std::string path;
  int lock = -1;
};

WorkFolder& work() {
  static WorkFolder w;
  return w;
}

// The lock file of a work folder, locked without waiting: -1 when its
// process still holds it (or it cannot be opened).
int takeLock(const std::string& folder) {
  // Close-on-exec matters: a program started from here would otherwise inherit the descriptor and
  // keep the flock() held after this process has ended.
  const int fd = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Work folders of processes that have gone: their lock is free.
void removeAbandoned(const std::string& cache, const std::string& own) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With the error code given, a cache folder that cannot be listed yields an empty range instead
  // of an exception.
  for (const fs::directory_entry& e : fs::directory_iterator(cache, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kWorkPrefix, 0) != 0 || e.path().string() == own || !e.is_directory(ec)) continue;
    // The lock just won is kept until the removal is done. A folder whose lock is still held
    // belongs to a running process and is left alone.
    const int fd = takeLock(e.path().string());
    if (fd < 0) continue;
    std::error_code removed;
    fs::remove_all(e.path(), removed);
    ::close(fd);
  }
}

}  // namespace

std::string openWorkFolder(std::string& error) {
  namespace fs = std::filesystem;
  WorkFolder& w = work();
  const std::string& cache = Settings::instance().cacheFolder();
  // The folder is reused only while the configured cache folder is the same and the directory
  // still exists; otherwise the old one is dropped and a new one made.
  if (!w.path.empty() && w.cache == cache && fs::is_directory(w.path)) return w.path;
  removeWorkFolder();
  // The system's temporary folder serves when the cache folder cannot.
  const std::string candidates[] = {cache, fs::temp_directory_path().string() + "/Quillan-" + std::to_string(::getuid())};
  for (const std::string& folder : candidates) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = folder + "/" + kWorkPrefix + std::to_string(::getpid());
    // EEXIST is accepted because an earlier process with the same id may have left its folder
    // behind; the lock taken below decides whether it can be used.
    if (ec || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) || !folderWritable(path)) {
      // The cache folder's reason is the one the user can act on.
      if (folder == cache) {
        error = "The folder " + path + " cannot be made: " + (ec ? ec.message() : std::string(std::strerror(errno))) + ".";
      }
      continue;
    }
    const int fd = takeLock(path);
    if (fd < 0) continue;
    // The configured cache folder is recorded even when the path lies in the temporary folder. The
    // reuse test above compares against that setting, so a fallback folder is found again at the
    // next call.
    w = {cache, path, fd};
    removeAbandoned(folder, path);
    error.clear();
    return path;
  }
  return {};
}

// Does nothing when no folder was made, so it can be called repeatedly. Resetting the record makes
// the next openWorkFolder() start afresh.
void removeWorkFolder() {
  WorkFolder& w = work();
  if (w.path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(w.path, ec);
  if (w.lock >= 0) ::close(w.lock);
  w = {};
}

RegistryStore RegistryStore::user() { return RegistryStore(Settings::instance().registryPath()); }

std::optional<RegistryKey> RegistryStore::openKey(std::string_view keyPath) const {
  std::string section = normaliseKeyPath(keyPath);
  if (section.empty()) return std::nullopt;
  for (const std::string& name : profile::readSectionNames(file_)) {
    std::string candidate = normaliseKeyPath(name);
    // Equal length plus a matching prefix amounts to equality ignoring case. The section is
    // lowered first because startsWithNoCase() folds only its first argument.
    if (candidate.size() == section.size() && startsWithNoCase(candidate, lower(section))) {
      // The key carries the name as the file spells it, not as the caller did, so that query()
      // asks for the section that was found.
      return RegistryKey(file_, name);
    }
  }
  return std::nullopt;
}

std::optional<RegistryValue> RegistryKey::query(std::string_view valueName) const {
  // A sentinel that no stored value can equal: stored values never hold '\n'.
  static constexpr std::string_view kMissing = "\n";
  std::string raw = profile::readString(file_, section_, valueName, kMissing);
  if (raw == kMissing) return std::nullopt;
  RegistryValue v;
  if (startsWithNoCase(raw, "sz:")) {
    v.type = RegistryType::String;
    v.data = raw.substr(3);
    // The terminating zero counts in the size: "sz:abc" gives four bytes of data.
    v.data.push_back('\0');
  } else if (startsWithNoCase(raw, "dword:")) {
    std::string_view digits = std::string_view(raw).substr(6);
    std::uint32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be digits: "5x" stops early, an empty rest is no number, and 4294967296
    // is out of range. Each leaves the type at Other with no data.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      v.type = RegistryType::Dword;
      v.dword = number;
      // Lowest byte first, whatever the machine's own order: 258 is stored as 2, 1, 0, 0.
      for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFFu));
    }
  }
  return v;
}

}  // namespace quillan::platform
