// Saving and loading a wireframe of 100 000 entities through the editor, beside one bare read of the same file by the DXF reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "quillan/dxf.h"

namespace {

using quillan::wireframe::EditorController;
using quillan::wireframe::EditorUi;

constexpr int kEntities = 100000;

// Lines, circles and arcs in turn, spread over the editor's world.
void Fill(EditorController& editor) {
  for (int i = 0; i < kEntities; ++i) {
    const double x = (i % 400) * 0.03, y = (i / 400) * 0.036;
    entity* e = nullptr;
    switch (i % 3) {
      case 0: e = quillan::wireframe::MakeLine(x, y, 0, x + 0.02, y + 0.02, 0, 0, TG_BYLAYER, "DRAWAREA"); break;
      case 1: e = quillan::wireframe::MakeCircle(x, y, 0, x + 0.01, y, 0, 0, TG_BYLAYER, "DRAWAREA"); break;
      default: e = quillan::wireframe::MakeArc(x, y, 0, 0.01, 0, 90, 0, TG_BYLAYER, "DRAWAREA"); break;
    }
    editor.AddToStore(e);
  }
}

std::string File(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_SaveWireframe(benchmark::State& state) {
  EditorUi ui;
  EditorController editor(ui, 1200, 900);
  quillan::wireframe::RegisterCommands(editor);
  Fill(editor);
  const std::string path = File("quillan-bench-save.dxf");
  for (auto _ : state)
    if (!quillan::wireframe::SaveWireframe(editor, path)) state.SkipWithError("the save failed");
  state.counters["entities"] = kEntities;
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveWireframe)->Unit(benchmark::kMillisecond);

// A file of the editor's own for the loads.
const std::string& Saved() {
  static const std::string path = [] {
    EditorUi ui;
    EditorController editor(ui, 1200, 900);
    quillan::wireframe::RegisterCommands(editor);
    Fill(editor);
    const std::string p = File("quillan-bench-load.dxf");
    quillan::wireframe::SaveWireframe(editor, p);
    return p;
  }();
  return path;
}

// The editor's load: the file read whole once to be sure of it, the editor
// cleared, the file read into it.
void BM_LoadWireframe(benchmark::State& state) {
  const std::string& path = Saved();
  EditorUi ui;
  EditorController editor(ui, 1200, 900);
  quillan::wireframe::RegisterCommands(editor);
  for (auto _ : state)
    if (!quillan::wireframe::LoadWireframe(editor, path)) state.SkipWithError("the load failed");
  state.counters["entities"] = kEntities;
}
BENCHMARK(BM_LoadWireframe)->Unit(benchmark::kMillisecond);

// One read of the same file into a fresh store, no editor.
void BM_ReadOnce(benchmark::State& state) {
  const std::string& path = Saved();
  for (auto _ : state) {
    data_area* area = tg_create_data_area();
    const quillan::dxf::Result r = quillan::dxf::load_file(path.c_str(), *area);
    tg_purge_data_area(area);
    if (!r) state.SkipWithError("the read failed");
  }
}
BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond);

}  // namespace
