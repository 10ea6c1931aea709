// The program and configuration folders, and the settings store standing in for a registry.
#include "quillan/platform/settings.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "quillan/platform/profile.h"

namespace quillan::platform {
namespace {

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
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string defaultConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return withoutTrailingSlash(xdg) + "/Quillan";
  const char* home = std::getenv("HOME");
  if (home && *home) return withoutTrailingSlash(home) + "/.config/Quillan";
  return executableFolder() + "/.config/Quillan";
}

Settings& Settings::instance() {
  static Settings settings;
  return settings;
}

Settings::Settings() : programFolder_(executableFolder()), configFolder_(defaultConfigFolder()) {}

void Settings::setProgramFolder(std::string folder) { programFolder_ = withoutTrailingSlash(std::move(folder)); }

void Settings::setConfigFolder(std::string folder) { configFolder_ = withoutTrailingSlash(std::move(folder)); }

std::string Settings::programPath(std::string_view name) const {
  return programFolder_ + "/" + std::string(name);
}

std::string Settings::registryPath() const { return configFolder_ + "/registry.ini"; }

RegistryStore RegistryStore::user() { return RegistryStore(Settings::instance().registryPath()); }

std::optional<RegistryKey> RegistryStore::openKey(std::string_view keyPath) const {
  std::string section = normaliseKeyPath(keyPath);
  if (section.empty()) return std::nullopt;
  for (const std::string& name : profile::readSectionNames(file_)) {
    std::string candidate = normaliseKeyPath(name);
    if (candidate.size() == section.size() && startsWithNoCase(candidate, lower(section))) {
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
    v.data.push_back('\0');
  } else if (startsWithNoCase(raw, "dword:")) {
    std::string_view digits = std::string_view(raw).substr(6);
    std::uint32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      v.type = RegistryType::Dword;
      v.dword = number;
      for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFFu));
    }
  }
  return v;
}

}  // namespace quillan::platform
