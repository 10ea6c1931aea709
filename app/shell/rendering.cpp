// Rendering: output names, captions, the render message's phases, one image, the batch queue.
#include "rendering.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "dialogs.h"
#include "procedures.h"
#include "projects.h"
#include "image_files.h"
#include "quillan/platform/ui.h"
#include "quillan/project_files.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"

namespace quillan::shell {

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

constexpr std::int32_t kImageComplete = -2;
constexpr std::int32_t kRenderFailed = -1;

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void pumpEvents() { QCoreApplication::processEvents(); }

void renderFailed(const AppState& state, const std::string& what) {
  std::string text = what;
  const std::string reason = RouteLastError();
  if (!reason.empty()) text += "\n\n" + reason;
  ui::messageBox(text, ui::kExclamation, Text(state, 2));
}

const char* kRefused = "!\"#$%&'()*+,-/:;<=>?@[\\]^`{|}~";

// Rows come far faster than a screen shows them: what the user sees, and
// the user's own events, are brought up to date some 30 times a second.
class Pacer {
 public:
  bool due() const { return std::chrono::steady_clock::now() - last_ >= kEvery; }
  void done() { last_ = std::chrono::steady_clock::now(); }

 private:
  static constexpr std::chrono::milliseconds kEvery{33};
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Removes the ray tracer's image file when it goes out of scope.
struct TempImageRemover {
  std::string path;
  ~TempImageRemover() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

bool refusedCharacter(char32_t c) {
  return c < 128 && c != 0 && std::string_view(kRefused).find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string TempImagePath(const AppState& state) { return state.settings.WorkFolder + "/TEMPREN.DAT"; }

std::string MakeOutputName(const AppState& state, int formatIndex, const std::function<bool(const std::string&)>& exists) {
  const std::vector<ImageFormat>& formats = state.settings.ImageFormats;
  const std::string extension =
      formatIndex >= 1 && formatIndex <= static_cast<int>(formats.size()) ? formats[static_cast<std::size_t>(formatIndex - 1)].Extension
                                                                            : std::string("BMP");
  const std::string& name = state.run.RenderName.empty() ? state.project.ProjectBaseName : state.run.RenderName;
  auto taken = [&](const std::string& path) {
    if (exists ? exists(path) : fileExists(path)) return true;
    for (const BatchJob& job : state.run.BatchJobs) {
      if (job.OutputPath == path) return true;
    }
    return false;
  };
  std::string path = state.settings.RenderFolder + name + "." + extension;
  for (int k = 2; taken(path); ++k) path = state.settings.RenderFolder + name + std::to_string(k) + "." + extension;
  return path;
}

std::string GetName(const std::string& fullName) {
  const std::size_t slash = fullName.find_last_of("/\\");
  const std::string title = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
  // Every letter in upper case, not only those of ASCII: "été" is "ÉTÉ".
  return QString::fromStdString(title).toUpper().toStdString();
}

int RowPercent(int n, int height) {
  if (height <= 0) return 100;
  return static_cast<int>(std::nearbyint(100.0 * n / height));
}

std::string RenderCaption(const std::string& name, int n, int height) {
  const int p = RowPercent(n, height);
  if (p >= 100) return name;
  // "###" shows a zero as nothing.
  return name + "  -  " + (p == 0 ? std::string() : std::to_string(p)) + "%";
}

std::string BatchCaption(const std::string& name, int number, int total) {
  return name + "  (" + std::to_string(number) + " of " + std::to_string(total) + ")";
}

NameKey RenderNameKey(char32_t key, int position) {
  if (key == U'\t') return NameKey::Ignore;
  if (key == U'\r' || key == U'\n') return NameKey::Ok;
  if (refusedCharacter(key)) return NameKey::Refuse;
  if (key >= U'0' && key <= U'9' && position == 0) return NameKey::Refuse;
  return NameKey::Accept;
}

bool ValidRenderName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return refusedCharacter(static_cast<unsigned char>(c)); });
}

std::int32_t RenderPhase(const AppState& state, const std::string& projectPath, const std::string& outputPath,
                         std::int32_t settingsIndex, std::int32_t phase, platform::gdi::Hdc dc, bool saveImage) {
  std::array<std::uint8_t, RenderMessage::kSize> m{};
  RenderMessage message;
  message.SettingsIndex = settingsIndex;
  message.ProjectPath = projectPath;
  message.TempImagePath = TempImagePath(state);
  message.Hdc = dc;
  message.Phase = phase;
  std::string error;
  if (!message.encode(m.data(), error)) {
    scene::set_last_message_error(error);
    return kRenderFailed;
  }
  const std::int32_t result = RouteSceneMessage(m.data(), m.size());
  if (phase != 3 || result < 0 || !saveImage) return result;
  // The image goes to its name only once, and never over another file.
  if (!SaveImageAs(TempImagePath(state), outputPath, error)) {
    scene::set_last_message_error(error);
    return kRenderFailed;
  }
  return result;
}

RenderOutcome RunRender(AppState& state, const std::string& projectPath, const std::string& outputPath,
                        std::int32_t settingsIndex, int formatIndex) {
  (void)formatIndex;
  const RenderSettingsRecord& settings = setup::CurrentRenderSettings();
  const int width = std::max<int>(1, settings.ImageWidth), height = std::max<int>(1, settings.ImageHeight);
  const std::string name = GetName(outputPath);
  const platform::gdi::Hdc dc = BeginRenderingWindow(name, width, height);

  // The work files of a render go with it, however it ends.
  const TempImageRemover removeTempImage{TempImagePath(state)};
  std::int32_t result = RenderPhase(state, projectPath, outputPath, settingsIndex, 1, dc);
  bool failed = result == kRenderFailed;
  if (failed) renderFailed(state, "The rendering of " + outputPath + " could not start.");
  // The window takes the new rows in one repaint, with its caption and the
  // user's events, after the first row, at the pacer's pace, and at the end.
  Pacer pacer;
  int rowsShown = 0, rowsDrawn = 0;
  std::string caption = name;
  const auto show = [&](int n) {
    RenderingRowsChanged(rowsShown, rowsDrawn - 1);
    rowsShown = rowsDrawn;
    if (std::string c = RenderCaption(name, n, height); c != caption) SetRenderingCaption(caption = std::move(c));
    pumpEvents();
    pacer.done();
  };
  // One call per row: a ray tracer that never says the image is complete
  // is stopped after the last one.
  for (int n = 0; !failed && result != kImageComplete && state.run.Rendering == 1; ++n) {
    if (n > height) {
      scene::set_last_message_error("The ray tracer went on past the last row.");
      failed = true;
      renderFailed(state, "The rendering of " + outputPath + " stopped.");
      break;
    }
    result = RenderPhase(state, projectPath, outputPath, settingsIndex, 2, dc);
    if (result == kRenderFailed) {
      failed = true;
      renderFailed(state, "The rendering of " + outputPath + " stopped.");
      break;
    }
    rowsDrawn = std::min(height, n + 1);
    if (n == 0 || result == kImageComplete || pacer.due()) show(n);
  }
  if (rowsShown < rowsDrawn) RenderingRowsChanged(rowsShown, rowsDrawn - 1);
  const bool complete = !failed && result == kImageComplete && state.run.Rendering == 1;
  // Phase 3 frees the render whatever happened; a partial image keeps no
  // name. A finished one that cannot be written (a full disk) is kept by the
  // ray tracer, and written again for as long as the user asks.
  for (bool written = false;;) {
    if (!written) written = RenderPhase(state, projectPath, outputPath, settingsIndex, 3, dc, false) >= 0;
    if (!complete) break;
    std::string error;
    if (written && SaveImageAs(TempImagePath(state), outputPath, error)) break;
    if (written) scene::set_last_message_error(error);
    std::string text = "The image " + outputPath + " could not be saved.";
    if (const std::string reason = RouteLastError(); !reason.empty()) text += "\n\n" + reason;
    text += "\n\nPut that right and choose Retry to save it again.";
    if (ui::messageBox(text, ui::kRetryCancel | ui::kExclamation, Text(state, 2)) != ui::kRetry) {
      return RenderOutcome::Failed;
    }
  }
  if (failed) return RenderOutcome::Failed;
  if (!complete) return RenderOutcome::Cancelled;
  SetRenderingCaption(name);
  ShowFinalPicture(outputPath);
  return RenderOutcome::Completed;
}

void RenderImageFor(AppState& state, int viewer) {
  if (DatabasesBusy(state) || state.project.ProjectDb == 0) return;
  if (viewer < 1 || viewer > kViewerSlots) {
    ui::messageBox("Open a viewer first: Render Image renders the view of the active viewer window (Select Views opens one).",
                   ui::kInformation, Text(state, 2));
    return;
  }
  const std::int16_t format = ShowOutput(state.project.ProjectDb, 1, viewer);
  if (format == 0) return;
  state.run.OutputPath = MakeOutputName(state, format);
  ui::setWaitCursor(false);
  if (state.run.AddToBatch != 0) {
    BatchJob job;
    job.ProjectPath = state.project.ProjectPath;
    job.OutputPath = state.run.OutputPath;
    job.SettingsIndex = 1;
    job.FormatIndex = format;
    job.Settings = setup::CurrentRenderSettings();
    job.ImageHeight = job.Settings.ImageHeight;
    state.run.BatchJobs.push_back(job);
    ui::messageBox("File " + state.run.OutputPath + " added to batch job.", ui::kInformation, Text(state, 2));
    state.run.AddToBatch = 0;
    ShowBatchButton(true);
    return;
  }
  {
    DatabasesClosedForRendering closed(state);
    state.run.Rendering = 1;
    RunRender(state, state.project.ProjectPath, state.run.OutputPath, 1, format);
  }
  state.run.Rendering = 0;
  ui::setWaitCursor(false);
}

namespace {

// A job renders a copy of its project that holds the settings it was
// queued with; the project itself is left as it is. The copy is the
// database's own (its log included), put in place as every project file is.
std::string prepareJob(const AppState& state, const BatchJob& job) {
  const std::string copy = state.settings.WorkFolder + "/TEMPJOB.QN";
  std::string error;
  if (scene::copy_project(job.ProjectPath, copy, error) != SceneStatus::Done) {
    scene::set_last_message_error(error);
    return {};
  }
  std::int32_t handle = 0;
  if (OpenDatabase(copy, handle) != SceneStatus::Done) return {};
  std::int32_t index = job.SettingsIndex;
  RenderSettingsRecord settings = job.Settings;
  const bool put = AccessRenderSettings(command::Put, handle, index, settings) == SceneStatus::Done;
  const bool closed = CloseDatabase(copy, handle) == SceneStatus::Done;
  if (!closed && handle != 0) scene::release_database(handle);  // the job fails; the copy is the program's own
  if (!put || !closed) return {};
  return copy;
}

}  // namespace

void RunBatch(AppState& state) {
  RunFlags& run = state.run;
  if (DatabasesBusy(state) || run.BatchJobs.empty()) return;
  {
    DatabasesClosedForRendering closed(state);
    run.BatchRunning = 1;
    int total = static_cast<int>(run.BatchJobs.size());
    int number = 1;
    while (!run.BatchJobs.empty() && run.BatchRunning == 1) {
      run.DropCurrentJob = 0;
      const BatchJob job = run.BatchJobs.back();
      const std::string text = BatchCaption(GetName(job.OutputPath), number, total);
      ShowProgress(true, text);
      const int height = std::max<int>(1, job.ImageHeight);
      const std::string project = prepareJob(state, job);
      std::int32_t result = project.empty() ? kRenderFailed : RenderPhase(state, project, job.OutputPath, job.SettingsIndex, 1, 0);
      bool failed = result == kRenderFailed;
      Pacer pacer;
      for (int n = 0; !failed && run.BatchRunning == 1 && result != kImageComplete && run.DropCurrentJob == 0;) {
        if (n > height) {
          scene::set_last_message_error("The ray tracer went on past the last row.");
          failed = true;
          break;
        }
        result = RenderPhase(state, project, job.OutputPath, job.SettingsIndex, 2, 0);
        if (result == kRenderFailed) {
          failed = true;
          break;
        }
        ++n;
        if (n == 1 || result == kImageComplete || pacer.due()) {
          UpdateProgress(text, RowPercent(n, height));
          pumpEvents();
          pacer.done();
        }
      }
      const bool complete = !failed && result == kImageComplete && run.DropCurrentJob == 0;
      const bool saved = project.empty() || RenderPhase(state, project, job.OutputPath, job.SettingsIndex, 3, 0, complete) >= 0;
      if (!project.empty()) {
        std::error_code ec;
        fs::remove(project, ec);
      }
      // A job that cannot be rendered leaves the queue as a dropped one
      // does, with a message; a stopped one stays for the next batch.
      if (failed || (complete && !saved)) {
        renderFailed(state, "The batch job " + job.OutputPath + " could not be rendered.");
        run.DropCurrentJob = 1;
      }
      if (complete || run.DropCurrentJob != 0) run.BatchJobs.pop_back();
      if (run.DropCurrentJob != 0) --total;
      else if (complete) ++number;
    }
  }
  run.BatchRunning = 0;
  run.DropCurrentJob = 0;
  std::error_code ec;
  fs::remove(TempImagePath(state), ec);
  UnloadProgress();
  if (run.BatchJobs.empty()) ShowBatchButton(false);
}

void ViewImage(AppState& state) {
  int filterIndex = 1;
  const std::string extension = state.settings.ImageFormats.empty() ? std::string("BMP") : state.settings.ImageFormats[0].Extension;
  const PathParts chosen =
      ShowOpenDialogParts(extension, "View Rendering", filterIndex, state.settings.ImageFilter, state.settings.RenderFolder);
  if (chosen.fullPath.empty()) return;
  ShowRendering(chosen.fullPath);
}

}  // namespace quillan::shell
