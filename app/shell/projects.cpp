// Projects: a new one by import, opening, closing, and the two databases an open one holds.
#include "projects.h"

#include <array>
#include <fstream>
#include <filesystem>
#include <system_error>

#include "dialogs.h"
#include "layout.h"
#include "material_panel.h"
#include "missing_header.h"
#include "procedures.h"
#include "quillan/platform/ui.h"
#include "quillan/project_files.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "startup.h"
#include "viewers.h"
#include "windows.h"

namespace quillan::shell {

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

constexpr const char* kExitQuestion = "Exit current project?";

bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Yes to "Exit current project?" (or no project open).
bool mayLeaveProject(const AppState& state) {
  if (!ProjectIsOpen(state)) return true;
  return ui::messageBox(kExitQuestion, ui::kYesNo | ui::kQuestion) == ui::kYes;
}

std::string withReason(std::string text) {
  const std::string reason = RouteLastError();
  if (!reason.empty()) text += "\n\n" + reason;
  return text;
}

void setProjectNames(AppState& state, const std::string& folder, const std::string& base) {
  ProjectState& p = state.project;
  p.ProjectExtension = ".QN";
  p.ProjectBaseName = base;
  p.ProjectFileName = base + p.ProjectExtension;
  p.ProjectPath = folder + p.ProjectFileName;
}

void clearProjectNames(AppState& state) {
  ProjectState& p = state.project;
  p.ProjectPath.clear();
  p.ProjectFileName.clear();
  p.ProjectBaseName.clear();
  p.ProjectExtension.clear();
}

void afterOpening() {
  LayoutToolBars();
}

// What a chosen file is before it goes to the import. A DXF file opens
// with a section: its first group, after any comments (999), is 0 SECTION.
enum class DrawingFile { Dxf, Empty, NotDxf };

DrawingFile classifyDrawing(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return DrawingFile::NotDxf;
  if (in.peek() == std::ifstream::traits_type::eof()) return DrawingFile::Empty;
  // One line, trimmed; false at the end of the file or for a line longer
  // than any of a text file's groups.
  auto line = [&in](std::string& out) {
    out.clear();
    char c = 0;
    bool any = false;
    while (in.get(c) && c != '\n') {
      any = true;
      if (out.size() > 256) return false;
      out.push_back(c);
    }
    any = any || c == '\n';
    const std::size_t first = out.find_first_not_of(" \t\r");
    out = first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(" \t\r") - first + 1);
    return any;
  };
  std::string code, value;
  while (line(code) && line(value)) {
    if (code == "999") continue;
    return code == "0" && value == "SECTION" ? DrawingFile::Dxf : DrawingFile::NotDxf;
  }
  return DrawingFile::NotDxf;
}

void nothingToRender(const std::string& source) {
  ui::messageBox("The drawing holds nothing to render: " + source + " has no solid, face or line that a project could show.",
                 ui::kExclamation, "Import Wireframe");
}

// The reason of a failure of the work file, told of the project it stands for.
std::string aboutProject(std::string reason, const std::string& work, const std::string& project) {
  for (std::size_t at = reason.find(work); at != std::string::npos; at = reason.find(work, at + project.size())) {
    reason.replace(at, work.size(), project);
  }
  return reason;
}

// Imports source into a file beside the project and puts it in place only
// when the converter made it and its light is in: a failed import never
// costs the project it would have replaced, and a project open elsewhere
// is not replaced at all. True when the project file is there.
bool importProject(AppState& state, int formatIndex, const std::string& source) {
  const ProjectState& p = state.project;
  const std::vector<ImportFormat>& formats = state.settings.ImportFormats;
  // The last filter of the dialog ("All Files") has no converter of its own:
  // every file goes to the first one.
  if (formatIndex < 1 || formatIndex > static_cast<int>(formats.size())) formatIndex = 1;
  const std::string converter = formats.empty() ? std::string() : formats[static_cast<std::size_t>(formatIndex - 1)].ConverterPath;
  const std::string work = p.ProjectPath + ".new";
  std::error_code ec;
  fs::remove(work, ec);

  std::string failure, leftOut;
  bool empty = false;
  bool done = scene::check_replaceable(p.ProjectPath, failure) == SceneStatus::Done;
  if (done) {
    ShowStatusText("Importing File....");
    std::int32_t handle = 0;
    const std::int32_t result = ImportFile(converter, source, work, handle);
    ShowStatusText("Done.");
    done = result >= 0 && handle != 0;
    if (!done) failure = RouteLastError();
    else leftOut = RouteLastWarning();
    if (handle != 0) {
      std::int32_t index = 1;
      RenderSettingsRecord settings;
      std::int32_t objects = 0;
      if (done && CountObjects(handle, objects) == SceneStatus::Done && objects == 0) {
        // A project without objects shows and renders nothing: none is made.
        done = false;
        empty = true;
      } else if (AccessRenderSettings(command::Get, handle, index, settings) == SceneStatus::Done) {
        setup::CurrentRenderSettings() = settings;
        // The light goes in while the new database is open.
        if (done && !AddDefaultLights(state, handle)) failure = RouteLastError();
      } else if (done) {
        done = false;
        failure = RouteLastError();
      }
      if (CloseDatabase(work, handle) != SceneStatus::Done) {
        if (done) failure = RouteLastError();
        done = false;
        if (handle != 0) scene::release_database(handle);  // the work file is thrown away
      }
    }
  }
  if (done && fileExists(work)) {
    done = scene::publish_project(work, p.ProjectPath, failure) == SceneStatus::Done;
  } else {
    done = false;
  }
  fs::remove(work, ec);
  if (empty) {
    nothingToRender(source);
  } else if (!done) {
    std::string text = "File " + p.ProjectPath + " not imported!";
    if (!failure.empty()) text += "\n\n" + aboutProject(failure, work, p.ProjectPath);
    ui::messageBox(text, ui::kExclamation, "Conversion Error");
  } else if (!leftOut.empty()) {
    // Made, but without all of the drawing: said once, not as an error.
    ui::messageBox("The project " + p.ProjectPath + " was made from " + source + ", but does not show all of it.\n\n" +
                       leftOut,
                   ui::kInformation, "Import Wireframe");
  }
  return done;
}

// An existing project of the name is replaced only when the user agrees.
bool mayReplace(const std::string& path) {
  if (!fileExists(path)) return true;
  return ui::messageBox("The project " + path + " exists already. Replace it with the new import?",
                        ui::kYesNo | ui::kQuestion | ui::kDefaultButton2, "Import Wireframe") == ui::kYes;
}

std::string fileTitle(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool DatabasesBusy(const AppState& state) {
  return state.project.ClosedForRendering || state.run.Rendering != 0 || state.run.BatchRunning != 0;
}

bool OpenDatabases(AppState& state) {
  ProjectState& p = state.project;
  if (p.LibraryDb == 0 && OpenDatabase(state.settings.LibraryPath, p.LibraryDb) != SceneStatus::Done) {
    ui::messageBox(withReason("The material library " + state.settings.LibraryPath + " did not open."),
                   ui::kExclamation, Text(state, 2));
  }
  if (p.ProjectDb == 0 && OpenDatabase(p.ProjectPath, p.ProjectDb) != SceneStatus::Done) {
    ui::messageBox(withReason("The project " + p.ProjectPath + " did not open."), ui::kExclamation, Text(state, 2));
    return false;
  }
  return true;
}

// Closes a database; a close that could not write everything back (a full
// disk) is tried again for as long as the user asks. Given up, the database
// is let go with its last writes in the log beside it, which its next open
// finishes: nothing is lost either way.
void closeDatabase(const AppState& state, const std::string& what, const std::string& path, std::int32_t& handle) {
  while (handle != 0 && CloseDatabase(path, handle) != SceneStatus::Done && handle != 0) {
    const std::string text = withReason(what + " " + path + " could not be written.") +
                             "\n\nChoose Retry to write it again, or Cancel to close it as it is: its last changes "
                             "wait beside it and are finished when it is next opened.";
    if (ui::messageBox(text, ui::kRetryCancel | ui::kExclamation, Text(state, 2)) != ui::kRetry) {
      scene::release_database(handle);
      break;
    }
  }
  handle = 0;
}

void CloseDatabases(AppState& state) {
  ProjectState& p = state.project;
  closeDatabase(state, "The project", p.ProjectPath, p.ProjectDb);
  closeDatabase(state, "The material library", state.settings.LibraryPath, p.LibraryDb);
}

bool UseOwnLibrary(AppState& state) {
  SettingsState& s = state.settings;
  ProjectState& p = state.project;
  if (s.LibraryPath == s.UserLibraryPath) return true;
  std::error_code ec;
  fs::create_directories(fs::path(s.UserLibraryPath).parent_path(), ec);
  // Closing a database under another name writes a copy there first: the
  // database's own copy, its log included.
  const bool wasOpen = p.LibraryDb != 0;
  std::int32_t shipped = p.LibraryDb;
  p.LibraryDb = 0;
  const bool copied = (shipped != 0 || OpenDatabase(s.ShippedLibraryPath, shipped) == SceneStatus::Done) &&
                      CloseDatabase(s.UserLibraryPath, shipped) == SceneStatus::Done;
  if (!copied) {
    ui::messageBox(withReason("Your own copy of the material library cannot be made in " + s.UserLibraryPath + ".") +
                       "\n\nThe library stays as it was installed, and changes to it cannot be kept.",
                   ui::kExclamation, Text(state, 2));
    if (shipped != 0) CloseDatabase(s.ShippedLibraryPath, shipped);
  } else {
    s.LibraryPath = s.UserLibraryPath;
  }
  if (wasOpen && OpenDatabase(s.LibraryPath, p.LibraryDb) != SceneStatus::Done) {
    ui::messageBox(withReason("The material library " + s.LibraryPath + " did not open."), ui::kExclamation, Text(state, 2));
    return false;
  }
  return copied;
}

DatabasesClosedForRendering::DatabasesClosedForRendering(AppState& state) : state_(state) {
  projectWasOpen_ = state.project.ProjectDb != 0;
  CloseDatabases(state);
  state.project.ClosedForRendering = projectWasOpen_;
  SetDatabaseCommandsEnabled(false);
}

DatabasesClosedForRendering::~DatabasesClosedForRendering() {
  state_.project.ClosedForRendering = false;
  // Without a project open before, there is nothing to open again.
  if (projectWasOpen_ && OpenDatabases(state_)) {
    if (!Viewers().SlotsInUse().empty()) ResetViewports();
  } else if (projectWasOpen_) {
    // The project is gone (reported): what is left of it closes.
    state_.project.ClosedForRendering = true;
    CloseProject(state_);
  }
  SetDatabaseCommandsEnabled(true);
}

std::int32_t ImportFile(const std::string& converterPath, const std::string& sourcePath, const std::string& projectPath,
                        std::int32_t& handle) {
  handle = 0;
  std::array<std::uint8_t, ImportMessage::kSize> m{};
  ImportMessage message;
  message.ConverterPath = converterPath;
  message.SourcePath = sourcePath;
  message.ProjectPath = projectPath;
  std::string error;
  if (!message.encode(m.data(), error)) {
    scene::set_last_message_error(error);
    return -1;
  }
  const std::int32_t result = RouteSceneMessage(m.data(), m.size());
  handle = bytes::get_i32(m.data(), 4);
  return result;
}

bool AddDefaultLights(AppState& state, std::int32_t database) {
  (void)state;
  LightRecord light;
  setup::InitLightRecord(light);
  const RenderSettingsRecord& settings = setup::CurrentRenderSettings();
  Vec3 sum;
  VecAdd(sum, settings.SceneMin, settings.SceneMax);
  light.Position = {sum[0] * 0.5, sum[1] * 0.5, sum[2] * 0.5};
  std::int32_t index = 0;
  if (AccessLightRecord(command::Add, database, index, light) != SceneStatus::Done) return false;
  std::string name = "LIGHT SOURCE " + std::to_string(index);
  return AccessRecordName(command::AddName, database, record_type::Light, index, name) == SceneStatus::Done;
}

std::string AutoImportSource(const AppState& state) {
  const std::string& title = state.editor.AutoImportTitle;
  if (!title.empty() && title.front() == '/') return title;
  const std::string& saved = state.editor.WireframeFileName;
  if (!saved.empty() && fileTitle(saved) == title) return saved;
  return state.settings.DxfFolder + title;
}

void NewProject(AppState& state) {
  if (DatabasesBusy(state)) return;
  std::string source;
  std::string base;
  int formatIndex = 1;
  EditorFields& editor = state.editor;
  if (editor.AutoImportPending) {
    // The wireframe the editor just saved; one import per save.
    editor.AutoImportPending = false;
    source = AutoImportSource(state);
    const std::string title = fileTitle(source);
    base = title.size() > 4 ? title.substr(0, title.size() - 4) : title;
    if (!mayReplace(state.settings.ProjectsFolder + base + ".QN")) return;
    ui::setWaitCursor(true);
    CloseProject(state);
  } else {
    if (!mayLeaveProject(state)) return;
    const PathParts chosen = ShowOpenDialogParts("DXF", "Import Wireframe", formatIndex, state.settings.ImportOpenFilter,
                                                 state.settings.DxfFolder);
    if (chosen.fullPath.empty()) return;
    switch (classifyDrawing(chosen.fullPath)) {
      case DrawingFile::Dxf: break;
      case DrawingFile::Empty: nothingToRender(chosen.fullPath); return;
      case DrawingFile::NotDxf:
        ui::messageBox(chosen.fileTitle + " is not a DXF file.", ui::kExclamation, "Import Wireframe");
        return;
    }
    if (!mayReplace(state.settings.ProjectsFolder + chosen.baseName + ".QN")) return;
    ui::setWaitCursor(true);
    CloseProject(state);
    RepairDxfHeader(chosen.fullPath);
    source = chosen.fullPath;
    base = chosen.baseName;
  }
  setProjectNames(state, state.settings.ProjectsFolder, base);
  const bool imported = importProject(state, formatIndex, source);
  ui::setWaitCursor(false);
  if (!imported) {
    clearProjectNames(state);
    afterOpening();
    return;
  }
  OpenProject(state);
  afterOpening();
}

void OpenProjectCommand(AppState& state) {
  if (DatabasesBusy(state)) return;
  if (!mayLeaveProject(state)) return;
  int filterIndex = 1;
  const PathParts chosen = ShowOpenDialogParts("QN", "Open Project", filterIndex, "Quillan (*.QN)|*.QN|All Files (*.*)|*.*",
                                               state.settings.ProjectsFolder);
  if (chosen.fullPath.empty()) return;
  ui::setWaitCursor(true);
  CloseProject(state);
  // The folder the user went to is the one opened.
  setProjectNames(state, chosen.folder, chosen.baseName);
  ui::setWaitCursor(false);
  OpenProject(state);
  afterOpening();
}

void OpenRecentProject(AppState& state, int item) {
  if (DatabasesBusy(state)) return;
  if (item < 1 || item > RecentList::kItems) return;
  const std::string path = state.recent.caption[static_cast<std::size_t>(item)];
  if (!fileExists(path)) return;
  if (!mayLeaveProject(state)) return;
  ui::setWaitCursor(true);
  CloseProject(state);
  const PathParts parts = SplitDialogPath(path);
  setProjectNames(state, parts.folder, parts.baseName);
  state.project.ProjectPath = path;
  ui::setWaitCursor(false);
  OpenProject(state);
  afterOpening();
}

void OpenProject(AppState& state) {
  SetMaterialBoxText("");
  ProjectState& p = state.project;
  if (!fileExists(p.ProjectPath)) return;
  if (!OpenDatabases(state)) {
    CloseDatabases(state);
    return;
  }
  setup::ClearViewTable();
  if (ShowViewports(p.ProjectDb) != 0) {
    ReadMaterialList(p.ProjectDb);
    AddRecentProject(state, "Projects", "", p.ProjectPath);
    if (frmMain* m = LoadedForms().main) m->ShowRecentProjects();
  } else {
    CloseDatabases(state);
  }
}

void CloseProject(AppState& state) {
  if (!ProjectIsOpen(state)) return;
  Viewers().UnloadAll();
  FormUnloadProject();
  // The old project's object indices mean nothing in the next one.
  Viewers().ForgetSelection();
  CloseDatabases(state);
  ClearMaterialList();
  state.material.CurrentMaterial = 0;
  state.project.OpenViewerCount = 0;
  state.project.ClosedForRendering = false;
  clearProjectNames(state);
  afterOpening();
}

}  // namespace quillan::shell
