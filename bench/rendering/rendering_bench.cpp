// The same image rendered as a user renders it, row by row into the
// rendering window, and as a batch job, which draws nowhere: the shipped
// SOLIDS sample with its default light, square images of 1000 to 3000
// pixels, on the real ray tracer, offscreen. Each iteration renders both,
// so the counters compare equal work in one run.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <memory>

#include "projects.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "render_windows.h"
#include "rendering.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"

namespace {

using namespace quillan;
using namespace quillan::shell;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times two ways of rendering one project and reports their ratio. A Scene prepares the project
// once, resize stores the image size in it, and batch and interactive then each return the seconds
// one render took. Both draw on the settings held by the Scene and on the program-wide state from
// App(), and a failed render leaves its message in the Scene, which the benchmark checks after
// each pair. The Qt application has to exist first, since the rendering window needs it.
QApplication& application() {
  // QApplication keeps references to argc and argv, so they are static and last as long as the
  // application does.
  static int argc = 1;
  static char name[] = "rendering-bench";
  static char* argv[] = {name, nullptr};
  // Qt picks its platform while the application is being constructed, so the default must be set
  // before that; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// A program folder of its own and the SOLIDS sample imported as the
// program imports it, with its default light.
class Scene {
 public:
  Scene() {
    ResetApp();
    LoadSettings(App());
    const std::string sample = testing::programFolder() + "/DXF/SOLIDS.DXF";
    project_ = dir_.file("SOLIDS.QN");
    std::int32_t db = 0, one = 1;
    AppState& state = App();
    if (ImportFile(state.settings.ImportFormats[0].ConverterPath, sample, project_, db) < 0 || db == 0) {
      error_ = std::string("import: ") + RouteLastError();
      return;
    }
    if (AccessRenderSettings(command::Get, db, one, settings_) != SceneStatus::Done) error_ = RouteLastError();
    setup::CurrentRenderSettings() = settings_;
    if (error_.empty() && !AddDefaultLights(state, db)) error_ = RouteLastError();
    // The close stands first in the condition so that it runs even after an earlier failure; the
    // second half then keeps the earlier message.
    if (CloseDatabase(project_, db) != SceneStatus::Done && error_.empty()) error_ = RouteLastError();
  }
  const std::string& error() const { return error_; }

  // The render settings at size x size, stored in the project.
  bool resize(int size) {
    std::int32_t db = 0, one = 1;
    settings_.ImageWidth = settings_.ImageHeight = static_cast<std::int16_t>(size);
    settings_.CameraIndex = 4;  // PERSPECTIVE
    const bool put = OpenDatabase(project_, db) == SceneStatus::Done &&
                     AccessRenderSettings(command::Put, db, one, settings_) == SceneStatus::Done;
    // Reached whether or not the put succeeded, so a failed put does not skip the close.
    const bool closed = CloseDatabase(project_, db) == SceneStatus::Done;
    setup::CurrentRenderSettings() = settings_;
    return put && closed;
  }

  double interactive(const std::string& output) {
    AppState& state = App();
    const Clock::time_point start = Clock::now();
    state.run.Rendering = 1;
    const RenderOutcome outcome = RunRender(state, project_, output, 1, 1);
    state.run.Rendering = 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (outcome != RenderOutcome::Completed)
      error_ = std::string("the interactive render did not complete: ") + RouteLastError();
    return seconds;
  }

  double batch(const std::string& output) {
    AppState& state = App();
    BatchJob job;
    job.ProjectPath = project_;
    job.OutputPath = output;
    job.FormatIndex = 1;
    job.Settings = settings_;
    job.ImageHeight = settings_.ImageHeight;
    state.run.BatchJobs = {job};
    const Clock::time_point start = Clock::now();
    RunBatch(state);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Success is judged by what the run leaves: an emptied queue and an output file. A file from
    // an earlier render would pass the second test, so the caller removes the output after each
    // render.
    if (!state.run.BatchJobs.empty() || !fs::exists(output))
      error_ = std::string("the batch job did not complete: ") + RouteLastError();
    return seconds;
  }

 private:
  // Must stay ahead of folders_, which is initialised from it; members are destroyed in reverse
  // order, so folders_ goes first.
  testing::TempFolder dir_;
  testing::TestFolders folders_{dir_};
  std::string project_;
  RenderSettingsRecord settings_;
  std::string error_;
};

void BM_InteractiveAgainstBatch(benchmark::State& state) {
  application();
  Scene scene;
  const int size = static_cast<int>(state.range(0));
  if (!scene.error().empty() || !scene.resize(size)) {
    state.SkipWithError(("the scene could not be made: " + scene.error()).c_str());
    return;
  }
  const std::string output = App().settings.RenderFolder + "Bench.BMP";
  double interactive = 0, batch = 0;
  for (auto _ : state) {
    batch += scene.batch(output);
    fs::remove(output);
    interactive += scene.interactive(output);
    fs::remove(output);
    if (!scene.error().empty()) {
      state.SkipWithError(scene.error().c_str());
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["batch_s"] = batch / n;
  state.counters["interactive_s"] = interactive / n;
  // With batch totals of 6 s and interactive totals of 9 s over three iterations, the counters
  // read 2, 3 and 1.5; above 1 means the interactive render is slower. The test avoids a division
  // by zero.
  state.counters["interactive_over_batch"] = batch > 0 ? interactive / batch : 0;
  if (frmRendering* w = LoadedRenderingWindow()) w->hide();
}
BENCHMARK(BM_InteractiveAgainstBatch)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
