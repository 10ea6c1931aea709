// The table through which the shell reaches other modules' windows: each
// procedure runs its own entry with its arguments, or its fallback while no
// module has filled the entry.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules.h"
#include "procedures.h"
#include "quillan/platform/ui.h"

namespace ui = quillan::platform::ui;
using namespace quillan::shell;

namespace {

// Pairs a procedure's name, the key into the tables of expected results, with a function that
// calls it. The common long long result lets procedures returning numbers, bool or nothing share
// one list.
struct Call {
  const char* name;
  std::function<long long()> run;
};

// Every procedure of the table, with arguments that tell them apart.
const std::vector<Call>& everyProcedure() {
  // A void procedure is followed by ", 0", which gives the call a result to compare. Where a
  // procedure takes two or three arguments their values differ, so swapped ones show up:
  // ShowOutput(11, 2, 4) must arrive in that order. A procedure added here needs a row in the
  // expected map of the last test, and one in the said map if its fallback speaks.
  static const std::vector<Call> calls = {
      {"ShowViewports", [] { return ShowViewports(11); }},
      {"GetCamera", [] { return GetCamera(3); }},
      {"UpdateViewport", [] { return UpdateViewport(5), 0; }},
      {"ResetViewports", [] { return ResetViewports(), 0; }},
      {"ShowOutput", [] { return ShowOutput(11, 2, 4); }},
      {"ShowMaterialList", [] { return ShowMaterialList(12); }},
      {"ShowMaterial", [] { return ShowMaterial(11, 9) ? 1 : 0; }},
      {"ShowLights", [] { return ShowLights(11, 6), 0; }},
      {"ShowCameras", [] { return ShowCameras(11), 0; }},
      {"OpenEditorWindow", [] { return OpenEditorWindow() ? 1 : 0; }},
      {"HideEditorWindow", [] { return HideEditorWindow(), 0; }},
      {"RebuildEditorScene", [] { return RebuildEditorScene(), 0; }},
      {"EndPointEdit", [] { return EndPointEdit(), 0; }},
      {"SaveWireframeAs", [] { return SaveWireframeAs(), 0; }},
      {"LoadWireframeCommand", [] { return LoadWireframeCommand(), 0; }},
      {"SaveWireframeCommand", [] { return SaveWireframeCommand(), 0; }},
      {"EditorToolButton", [] { return EditorToolButton(7), 0; }},
      {"StartBoolean", [] { return StartBoolean(), 0; }},
      {"PickSolidForBoolean", [] { return PickSolidForBoolean(1.5, -2.5), 0; }},
  };
  return calls;
}

// Collects message texts in place of showing them, and empties the shared table after each test,
// so that no test sees the entries of another.
class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::setMessageResponder([this](const ui::MessageRequest& r) {
      messages.push_back(r.text);
      return ui::kOk;
    });
  }
  void TearDown() override {
    // The table outlives the test, and the entries set below write to a log that is local to the
    // test body, so they must not stay in it.
    Modules() = {};
    ui::setMessageResponder({});
  }
  std::vector<std::string> messages;
};

TEST_F(ModulesTest, WithoutModulesCommandsSaySoAndQueriesAnswerNothing) {
  // The commands a user gives say that their window is not there; what the
  // program asks on its own (a camera, a repaint, a closing editor) stays
  // silent. None reports a success.
  const std::map<std::string, std::string> said = {
      {"ShowViewports", "The camera views"},         {"ShowOutput", "The rendering options"},
      {"ShowMaterialList", "The material library"},  {"ShowMaterial", "The material editor"},
      {"ShowLights", "The lights editor"},           {"ShowCameras", "The camera editor"},
      {"OpenEditorWindow", "The wireframe editor"},  {"LoadWireframeCommand", "Loading a wireframe"},
      {"SaveWireframeCommand", "Saving a wireframe"}, {"EditorToolButton", "The wireframe editor"},
      {"StartBoolean", "The boolean operations"}};
  for (const Call& c : everyProcedure()) {
    messages.clear();
    // For procedures with a result, 0 is the fallback's answer, such as no camera or false; for
    // the void ones the 0 comes from the list itself.
    EXPECT_EQ(c.run(), 0) << c.name;
    const auto it = said.find(c.name);
    if (it == said.end()) {
      EXPECT_TRUE(messages.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << c.name;
    // Searching backwards from position 0 can match at the very start alone, so this is a test of
    // the message's beginning.
    EXPECT_EQ(messages[0].rfind(it->second + " is not available yet", 0), 0u) << messages[0];
  }
  // The last procedure in the list is a silent one, so messages is empty at this point and the
  // next check concerns this call.
  FormUnloadProject();
  EXPECT_TRUE(messages.empty());
}

TEST_F(ModulesTest, EachProcedureRunsItsOwnEntryWithItsArguments) {
  std::vector<std::string> log;
  // The entries copy note, but every copy holds a reference to the same log, so their lines end up
  // in one list.
  auto note = [&log](std::string s) { log.push_back(std::move(s)); };
  ModuleProcedures& m = Modules();
  // The comma first logs the call and then gives the value, whose type becomes the return type of
  // the entry. The numeric entries return different values, so a result from the wrong one is
  // noticed.
  m.setup.ShowViewports = [=](std::int32_t db) { return note("ShowViewports " + std::to_string(db)), std::int16_t{1}; };
  // The result depends on the argument: GetCamera(3) must come back as 30, which shows that both
  // passed through.
  m.setup.GetCamera = [=](std::int32_t v) { return note("GetCamera " + std::to_string(v)), v * 10; };
  m.setup.UpdateViewport = [=](std::int32_t c) { note("UpdateViewport " + std::to_string(c)); };
  m.setup.ResetViewports = [=] { note("ResetViewports"); };
  m.setup.ShowOutput = [=](std::int32_t db, int s, int v) {
    return note("ShowOutput " + std::to_string(db) + " " + std::to_string(s) + " " + std::to_string(v)), std::int16_t{3};
  };
  m.setup.ShowMaterialList = [=](std::int32_t db) { return note("ShowMaterialList " + std::to_string(db)), 8; };
  m.setup.ShowMaterial = [=](std::int32_t db, std::int32_t mat) {
    return note("ShowMaterial " + std::to_string(db) + " " + std::to_string(mat)), true;
  };
  m.setup.ShowLights = [=](std::int32_t db, int p) { note("ShowLights " + std::to_string(db) + " " + std::to_string(p)); };
  m.setup.ShowCameras = [=](std::int32_t db) { note("ShowCameras " + std::to_string(db)); };
  m.editor.OpenEditorWindow = [=] { return note("OpenEditorWindow"), true; };
  m.editor.HideEditorWindow = [=] { note("HideEditorWindow"); };
  m.editor.RebuildEditorScene = [=] { note("RebuildEditorScene"); };
  m.editor.EndPointEdit = [=] { note("EndPointEdit"); };
  m.editor.SaveWireframeAs = [=] { note("SaveWireframeAs"); };
  m.editor.LoadWireframeCommand = [=] { note("LoadWireframeCommand"); };
  m.editor.SaveWireframeCommand = [=] { note("SaveWireframeCommand"); };
  m.editor.EditorToolButton = [=](int i) { note("EditorToolButton " + std::to_string(i)); };
  m.boolean.StartBoolean = [=] { note("StartBoolean"); };
  // std::to_string writes a double with six decimals, so 1.5 and -2.5 are logged as 1.500000 and
  // -2.500000.
  m.boolean.PickSolidForBoolean = [=](double x, double y) {
    note("PickSolidForBoolean " + std::to_string(x) + " " + std::to_string(y));
  };
  // Unlike the single entries above, this is a list: FormUnloadProject runs both functions, in the
  // order given.
  m.formUnloadProject = {[=] { note("unload camera views"); }, [=] { note("unload library"); }};

  const std::map<std::string, std::pair<std::string, long long>> expected = {
      {"ShowViewports", {"ShowViewports 11", 1}},
      {"GetCamera", {"GetCamera 3", 30}},
      {"UpdateViewport", {"UpdateViewport 5", 0}},
      {"ResetViewports", {"ResetViewports", 0}},
      {"ShowOutput", {"ShowOutput 11 2 4", 3}},
      {"ShowMaterialList", {"ShowMaterialList 12", 8}},
      {"ShowMaterial", {"ShowMaterial 11 9", 1}},
      {"ShowLights", {"ShowLights 11 6", 0}},
      {"ShowCameras", {"ShowCameras 11", 0}},
      {"OpenEditorWindow", {"OpenEditorWindow", 1}},
      {"HideEditorWindow", {"HideEditorWindow", 0}},
      {"RebuildEditorScene", {"RebuildEditorScene", 0}},
      {"EndPointEdit", {"EndPointEdit", 0}},
      {"SaveWireframeAs", {"SaveWireframeAs", 0}},
      {"LoadWireframeCommand", {"LoadWireframeCommand", 0}},
      {"SaveWireframeCommand", {"SaveWireframeCommand", 0}},
      {"EditorToolButton", {"EditorToolButton 7", 0}},
      {"StartBoolean", {"StartBoolean", 0}},
      {"PickSolidForBoolean", {"PickSolidForBoolean 1.500000 -2.500000", 0}},
  };
  // Equal sizes, together with the lookup by name below, keep the two tables in step: a procedure
  // added to one and not to the other makes the test fail.
  ASSERT_EQ(expected.size(), everyProcedure().size());
  for (const Call& c : everyProcedure()) {
    log.clear();
    // at throws for an unknown name, so a procedure without an expected row cannot pass unnoticed.
    const auto& [entry, result] = expected.at(c.name);
    EXPECT_EQ(c.run(), result) << c.name;
    // Comparing the whole log with a single line shows that the entry ran once and that no other
    // entry ran with it.
    EXPECT_EQ(log, std::vector<std::string>{entry}) << c.name;
  }
  // The line of the last procedure is still in the log and would come before the two unload lines.
  log.clear();
  FormUnloadProject();
  EXPECT_EQ(log, (std::vector<std::string>{"unload camera views", "unload library"}));
  EXPECT_TRUE(messages.empty());
}

}  // namespace
