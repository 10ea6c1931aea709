// The program's shared state: the settings read at start-up, the project,
// the editor fields the main window reads, the run flags and the recent list.
// One instance for the whole run; controllers take it by reference so that
// tests can drive them on a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillan::shell {

struct ImportFormat {
  std::string Extension;
  std::string ConverterPath;
  std::string Description;
};

struct ImageFormat {
  std::string Extension;
  std::string Description;
  std::string WriterPath;
};

struct SettingsState {
  int StringBase = 0;
  std::string ProgramFolder;  // no trailing '/'
  std::string IniPath;
  std::string HelpFolder;
  std::string HelpFile;
  std::vector<ImportFormat> ImportFormats;  // entry i is format i + 1
  std::string ImportSaveFilter;
  std::string ImportOpenFilter;
  std::vector<ImageFormat> ImageFormats;  // entry i is format i + 1
  std::string ImageFilter;
  std::string ProjectsFolder;  // ends in '/'
  std::string RenderFolder;    // ends in '/'
  std::string DxfFolder;       // ends in '/'
  std::string LibraryPath;
};

struct ProjectState {
  std::int32_t ProjectDb = 0;
  std::int32_t LibraryDb = 0;
  std::string ProjectPath;
  std::string ProjectBaseName;
  std::string ProjectExtension;
  std::string ProjectFileName;
  int OpenViewerCount = 0;
};

struct EditorFields {
  bool EditorShown = false;
  bool EditPending = false;
  bool AutoImportPending = false;
  std::string AutoImportTitle;
  std::string WireframeFileName;
  int WireframeLoadCount = 0;
};

struct RunFlags {
  std::int16_t Rendering = 0;
  std::int16_t BatchRunning = 0;
  std::int16_t DropCurrentJob = 0;
  std::int16_t AddToBatch = 0;
  std::int16_t AbortRedraw = 0;
  int BatchJobCount = 0;
};

// The File menu's recent items 1..4 (index 0 unused) and their separator.
struct RecentList {
  static constexpr int kItems = 4;
  std::array<std::string, kItems + 1> caption;
  std::array<bool, kItems + 1> shown{};
  bool separatorShown = false;
};

struct AppState {
  SettingsState settings;
  ProjectState project;
  EditorFields editor;
  RunFlags run;
  RecentList recent;
};

// The state of the running program.
AppState& App();
// A fresh state (tests).
void ResetApp();

// Text n of the string table: string StringBase + n.
std::string Text(int n);
std::string Text(const AppState& state, int n);

// A project is open while its database is: the viewer count alone goes to 0
// when the user closes the last viewer by hand, with the databases still open.
bool ProjectIsOpen(const AppState& state);

}  // namespace quillan::shell
