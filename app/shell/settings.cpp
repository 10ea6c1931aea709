// Settings: registry values, folder defaults, the file formats and the recent-project list.
#include <filesystem>
#include <system_error>

#include "quillan/platform/profile.h"
#include "quillan/platform/ui.h"
#include "startup.h"

namespace quillan::shell {

std::string QueryRegistryValue(const platform::RegistryKey& key, std::string_view valueName, bool* ok) {
  if (ok) *ok = false;
  std::optional<platform::RegistryValue> value = key.query(valueName);
  if (!value) return {};
  if (ok) *ok = true;
  switch (value->type) {
    case platform::RegistryType::String: {
      std::string text = value->data;
      if (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
    case platform::RegistryType::Dword: return std::to_string(value->dword);
    default: return {};
  }
}

std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName) {
  std::optional<platform::RegistryKey> key = platform::RegistryStore::user().openKey(keyPath);
  if (!key) return {};
  return QueryRegistryValue(*key, valueName);
}

namespace {

namespace fs = std::filesystem;

// The user's settings file over the shipped defaults: every section and key
// of the shipped QLN.INI that it lacks is added, what it holds is kept.
std::string userSettingsFile(const std::string& shipped, const std::string& configFolder) {
  const std::string user = configFolder + "/QLN.INI";
  std::error_code ec;
  fs::create_directories(configFolder, ec);
  if (!fs::exists(shipped, ec) || platform::profile::mergeMissing(shipped, user)) return user;
  // Settings that cannot be written are at least read: the user's when
  // there is one, else the defaults.
  return fs::exists(user, ec) ? user : shipped;
}

}  // namespace

std::string CompleteFolder(std::string value, const std::string& fallback, std::vector<std::string>& problems) {
  // Never the root folder: a missing setting means the default.
  if (value.empty()) value = fallback;
  if (value.front() == '/') {
    std::error_code ec;
    fs::create_directories(value, ec);
    if (ec) problems.push_back("The folder " + value + " cannot be made: " + ec.message() + ".");
  }
  if (value.back() != '/') value += '/';
  return value;
}

std::string DefaultFolder(const std::string& programFolder, const std::string& dataFolder, const std::string& name) {
  const std::string inProgram = programFolder + "/" + name;
  std::error_code ec;
  const bool there = fs::is_directory(inProgram, ec);
  if (platform::folderWritable(there ? inProgram : programFolder)) return inProgram;
  return dataFolder + "/" + name;
}

void LoadSettings(AppState& state) {
  SettingsState& s = state.settings;
  const platform::Settings& folders = platform::Settings::instance();
  const std::string& program = folders.programFolder();
  s.Problems.clear();
  s.ProgramFolder = program;
  std::string error;
  s.WorkFolder = platform::openWorkFolder(error);
  if (s.WorkFolder.empty()) {
    s.Problems.push_back(error + " Viewers and renders need a folder for their work files: make " +
                         folders.cacheFolder() + " writable and start Quillan again.");
  }
  s.IniPath = userSettingsFile(program + "/QLN.INI", folders.configFolder());
  s.HelpFolder = program + "/HELP FILES";
  s.HelpFile = s.HelpFolder + "/Quillan OVERVIEW.html";

  s.ImportFormats = {{"DXF", program + "/DXF.DLL", "AutoCAD 12 DXF (*.DXF)"}};
  s.ImportSaveFilter = s.ImportFormats[0].Description + "|*." + s.ImportFormats[0].Extension;
  s.ImportOpenFilter = s.ImportSaveFilter + "|All Files (*.*)|*.*";

  s.ImageFormats = {{"BMP", "Bitmap file (*.BMP)", program + "/BMP.DLL"},
                    {"JPG", "JPEG file (*.JPG)", ""},
                    {"TIF", "TIFF file (*.TIF)", ""},
                    {"PCX", "PCX file (*.PCX)", ""}};
  s.ImageFilter = std::string("Bitmap (*.BMP)|*.BMP") + "|JPEG file (*.JPG)|*.JPG" + "|TIFF file (*.TIF)|*.TIF" +
                  "|PCX file (*.PCX)|*.PCX" + "|All Files (*.*)|*.*";

  const std::string& data = folders.dataFolder();
  s.ProjectsFolder = CompleteFolder(ReadRegistryString(kProjectsKey, "Projects"), DefaultFolder(program, data, "PROJECTS"), s.Problems);
  s.RenderFolder = CompleteFolder(ReadRegistryString(kRenderKey, "Render"), DefaultFolder(program, data, "RENDERS"), s.Problems);
  s.DxfFolder = program + "/DXF/";
  s.ShippedLibraryPath = program + "/MATERIAL.LIB";
  s.UserLibraryPath = data + "/MATERIAL.LIB";
  std::error_code ec;
  s.LibraryPath = fs::exists(s.UserLibraryPath, ec) ? s.UserLibraryPath : s.ShippedLibraryPath;
}

void LoadRecentProjects(AppState& state) {
  RecentList& r = state.recent;
  const std::string& ini = state.settings.IniPath;
  int filled = 0;
  // The whole section is read: no entry is lost to a buffer limit.
  for (const platform::profile::Entry& entry : platform::profile::readSection(ini, "Projects")) {
    if (filled >= RecentList::kItems) break;
    std::string value = platform::profile::readString(ini, "Projects", entry.key, "0");
    if (value.empty()) continue;  // an empty value fills no item
    ++filled;
    r.caption[filled] = value;
    r.shown[filled] = true;
  }
  if (filled > 0) r.separatorShown = true;
}

void AddRecentProject(AppState& state, std::string_view section, std::string_view prefix, const std::string& path) {
  RecentList& r = state.recent;
  const std::string& ini = state.settings.IniPath;
  // The list stays right on the menu; that it is not kept for the next
  // start is said once.
  bool failed = false;
  auto write = [&](int n) {
    if (failed || platform::profile::writeString(ini, section, std::string(prefix) + std::to_string(n), r.caption[n])) return;
    failed = true;
    platform::ui::messageBox("The list of recent projects cannot be saved in " + ini + ": " +
                                 platform::profile::lastWriteError() +
                                 ". The projects themselves are not affected; the list is as it was when Quillan next starts.",
                             platform::ui::kExclamation);
  };
  // Paths keep their case: on this system two spellings are two files.
  if (r.separatorShown) {
    int n = 1;
    while (n < RecentList::kItems && r.shown[n]) {
      if (r.caption[n] == path) break;
      ++n;
    }
    for (; n >= 2; --n) {
      r.shown[n] = true;
      r.caption[n] = r.caption[n - 1];
      write(n);
    }
  }
  r.separatorShown = true;
  r.shown[1] = true;
  r.caption[1] = path;
  write(1);
}

void AddRecentProject(std::string_view section, std::string_view prefix, const std::string& path) {
  AddRecentProject(App(), section, prefix, path);
}

}  // namespace quillan::shell
