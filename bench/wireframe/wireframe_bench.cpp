// Rubber-band drags of the editor's volumes: the time of one mouse move, a sphere at the default, the dialog's largest and the kit's largest face counts, and a block.
#include <benchmark/benchmark.h>

#include <string>

#include "commands.h"
#include "quillan/primitives.h"

namespace {

using quillan::wireframe::EditorController;
using quillan::wireframe::EditorUi;

constexpr int kWidth = 1600, kHeight = 900;

// A drag under way: the first click made, the cursor going back and forth.
struct Drag {
  EditorUi ui;
  EditorController editor{ui, kWidth, kHeight};
  explicit Drag(int volume_button, int faces) {
    quillan::wireframe::RegisterCommands(editor);
    editor.StatisticsBoxChanged(8, std::to_string(faces));
    editor.StatisticsBoxChanged(9, std::to_string(faces));
    editor.StatisticsBoxChanged(5, "2");
    editor.VolumeButton(volume_button);
    editor.EditorMouseDown(1, kWidth / 2.0, kHeight / 2.0);
  }
  void step(int i) {
    // 200 to 300 pixels from the centre: the volume changes size at every move.
    const double r = 200 + (i % 2) * 100;
    editor.EditorMouseMove(0, kWidth / 2.0 + r, kHeight / 2.0 - r / 2);
  }
};

void BM_RubberSphere(benchmark::State& state) {
  Drag drag(3, static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) drag.step(i++);
  state.counters["faces"] = static_cast<double>(state.range(0) * state.range(0));
}
// 20 is the boxes' default, 100 the largest the dialogs offer, the kit's
// largest count the largest a box can ask for.
BENCHMARK(BM_RubberSphere)->Arg(20)->Arg(100)->Arg(TG_MAX_SEGMENTS)->Unit(benchmark::kMillisecond);

void BM_RubberBlock(benchmark::State& state) {
  Drag drag(0, 20);
  int i = 0;
  for (auto _ : state) drag.step(i++);
}
BENCHMARK(BM_RubberBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
