// The program's shared state: the settings read at start-up, the project,
// the editor fields the main window reads, the run flags and the recent list.
// One instance for the whole run; controllers take it by reference so that
// tests can drive them on a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quillan/scene_records.h"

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

// Where the program's files are. The program folder holds only what ships
// with the program and is never written; what the program writes lives in
// the user's folders (platform/settings.h).
struct SettingsState {
  int StringBase = 0;
  std::string ProgramFolder;  // no trailing '/'
  // This run's own folder for its work files (TEMPREN.DAT, the viewers'
  // VIEWPORT.LSn and NDn, TEMPJOB.QN, mattest.dat), no trailing '/'.
  std::string WorkFolder;
  // The user's QLN.INI in the configuration folder, holding the shipped
  // defaults it lacks; the shipped one when the user's cannot be made.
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
  // The material library open with a project: the user's own copy in the
  // data folder once there is one, else the shipped one, which is only read.
  std::string LibraryPath;
  std::string ShippedLibraryPath;
  std::string UserLibraryPath;
  // What went wrong while the settings were read, for the user.
  std::vector<std::string> Problems;
};

struct ProjectState {
  std::int32_t ProjectDb = 0;
  std::int32_t LibraryDb = 0;
  std::string ProjectPath;
  std::string ProjectBaseName;
  std::string ProjectExtension;
  std::string ProjectFileName;
  int OpenViewerCount = 0;
  // Both databases are closed while a rendering reads the project: the
  // project is still the open one, and commands that need the databases
  // wait until they are open again.
  bool ClosedForRendering = false;
};

struct EditorFields {
  bool EditorShown = false;
  bool EditPending = false;
  bool AutoImportPending = false;
  std::string AutoImportTitle;
  std::string WireframeFileName;
  int WireframeLoadCount = 0;
};

// One queued rendering. It keeps everything it was queued with, so that
// later changes to the project's options or the render name do not reach it.
struct BatchJob {
  std::string ProjectPath;
  std::string OutputPath;
  std::int32_t SettingsIndex = 1;
  std::int16_t FormatIndex = 1;
  std::int16_t ImageHeight = 0;
  RenderSettingsRecord Settings;
};

struct RunFlags {
  std::int16_t Rendering = 0;
  std::int16_t BatchRunning = 0;
  std::int16_t DropCurrentJob = 0;
  std::int16_t AddToBatch = 0;
  std::int16_t AbortRedraw = 0;
  // The name the render-name dialog chose for the next image; the project's
  // own name stays as it is.
  std::string RenderName;
  std::string OutputPath;
  std::vector<BatchJob> BatchJobs;  // the most recently queued last
};

struct MaterialState {
  std::int32_t CurrentMaterial = 0;  // the project's material header index, 0 = none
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
  MaterialState material;
  RecentList recent;
};

// The state of the running program.
AppState& App();
// A fresh state (tests).
void ResetApp();

// Text n of the string table: string StringBase + n.
std::string Text(int n);
std::string Text(const AppState& state, int n);

// A project is open while its database is (or while a rendering has closed
// it for a moment): the viewer count alone goes to 0 when the user closes
// the last viewer by hand, with the databases still open.
bool ProjectIsOpen(const AppState& state);

}  // namespace quillan::shell
