// The rendering options against a real project file and settings file:
// the size presets, the record shown, stored and left alone, the buttons,
// width and height against the size list, the light choice and the busy
// hand-over around the lights editor.
#include <gtest/gtest.h>

#include <cmath>

#include "field_rules.h"
#include "procedures.h"
#include "project_fixture.h"
#include "rendering_options.h"

using namespace quillan;
using namespace quillan::setup;
using quillan::testing::NamedLight;
using quillan::testing::ProjectFile;
using quillan::testing::RecordedMessages;
using quillan::testing::RecordingViewers;

namespace {

using RO = RenderingOptions;

const char* const kIni =
    "[Projects]\n1=/somewhere/A.QN\n"
    "[Output Size]\n"
    "a=640|480|VGA\n"
    "b=800|600|SVGA\n"
    "c=5000|480|Too wide\n"
    "d=64|48\n"
    "e=32768|32|Past the item data\n"
    "f=garbage\n"
    "g= 320 | 200 |  CGA  \n"
    "[Pigment Generators]\n1=x\n";

std::vector<NamedLight> someLights(int n) {
  std::vector<NamedLight> lights;
  for (int i = 1; i <= n; ++i) lights.push_back({"LIGHT SOURCE " + std::to_string(i)});
  return lights;
}

class RenderingOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillan::testing::ResetViews();
    quillan::testing::UseProject(ini, project->db());
    RenderingOptionsDialog().chooseRenderName = [this] { return ++names, nameChosen; };
    RenderingOptionsDialog().showLights = nullptr;
    quillan::testing::ChooseViews(project->db(), {1});  // viewer 1 shows camera 2
  }
  void TearDown() override {
    SetRenderingOptionsRunner({});
    quillan::testing::ResetViews();
  }
  // Shows the options for viewer v with a user who does what `user` does.
  std::int16_t show(const std::function<void(RO&)>& user, int viewer = 1) {
    SetRenderingOptionsRunner(user);
    return shell::ShowOutput(project->db(), 1, viewer);
  }
  void reopen(std::vector<NamedLight> lights, const RenderSettingsRecord& s) {
    project.reset();
    project = std::make_unique<ProjectFile>(std::vector<std::string>{"TOP", "FRONT"}, std::move(lights), &s);
    shell::App().project.ProjectDb = project->db();
  }

  quillan::testing::TempFolder dir;
  std::string ini = dir.write("QLN.INI", kIni);
  RenderSettingsRecord original = quillan::testing::sampleSettings();
  std::unique_ptr<ProjectFile> project = std::make_unique<ProjectFile>(
      std::vector<std::string>{"TOP", "FRONT"},
      std::vector<NamedLight>{{"LIGHT SOURCE 1"}, {"Spot", LightRecord::kSpot}, {"Sun Light", LightRecord::kInfinite},
                              {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}},
      &original);
  RecordingViewers viewers;
  RecordedMessages messages;
  bool nameChosen = true;
  int names = 0;
};

TEST_F(RenderingOptionsTest, SizePresetsAndFormatsAtLoad) {
  RO& o = RenderingOptionsDialog();
  std::vector<std::pair<std::string, std::int32_t>> sizes;
  for (const auto& s : o.sizes()) sizes.push_back({s.text, s.data});
  EXPECT_EQ(sizes, (std::vector<std::pair<std::string, std::int32_t>>{{"(user)", 0},
                                                                      {"VGA", 640 * 65536 + 480},
                                                                      {"SVGA", 800 * 65536 + 600},
                                                                      {"64 x 48", 64 * 65536 + 48},
                                                                      {"CGA", 320 * 65536 + 200}}));
  ASSERT_EQ(o.formats().size(), 4u);
  EXPECT_EQ(o.formats()[1].text, "JPEG file (*.JPG)");
  EXPECT_EQ(o.formats()[1].data, 2);

  // Without the section only "(user)" is left.
  shell::App().settings.IniPath = dir.write("EMPTY.INI", "[Projects]\n");
  o.Load();
  EXPECT_EQ(o.sizes().size(), 1u);
}

TEST_F(RenderingOptionsTest, OpeningShowsTheRecord) {
  struct Case {
    std::int32_t sizePreset, flags, imageFormat;
    int sizePosition;
    std::int16_t width, height;
    std::array<bool, RO::kBoxes> boxes;
    int preset;
  };
  constexpr bool T = true, F = false;
  const Case cases[] = {
      {0, 0, 0, 0, 700, 500, {T, T, T, T, T, T, T, T, T}, RO::Maximum},
      {2, 1, 3, 1, 640, 480, {F, T, T, T, T, T, T, T, T}, RO::Quick},
      {12, 512, 1, 4, 320, 200, {T, T, T, T, F, T, T, T, T}, RO::Medium},
      {3, 864 | 2, 9, 2, 800, 600, {T, T, F, F, F, T, F, T, T}, RO::Medium},
  };
  for (const Case& c : cases) {
    RenderSettingsRecord s = original;
    s.SizePreset = c.sizePreset;
    s.OptimizeFlags = c.flags;
    s.ImageFormat = c.imageFormat;
    s.AtmosphereIor = 0;   // a fresh import: held to the field's range
    s.FogDistance = 9;
    reopen({}, s);
    RO& o = RenderingOptionsDialog();
    ASSERT_TRUE(o.Open(project->db(), 1));
    EXPECT_EQ(o.sizePosition(), c.sizePosition) << "preset " << c.sizePreset;
    EXPECT_EQ(o.intValue(RO::Width), c.width) << "preset " << c.sizePreset;
    EXPECT_EQ(o.intValue(RO::Height), c.height) << "preset " << c.sizePreset;
    EXPECT_EQ(o.formatPosition(), c.imageFormat < 4 ? c.imageFormat : 0);
    for (int b = 0; b < RO::kBoxes; ++b) EXPECT_EQ(o.box(b), c.boxes[static_cast<std::size_t>(b)]) << "flags " << c.flags << " box " << b;
    for (int p = 0; p < RO::kPresets; ++p) EXPECT_EQ(o.preset(p), p == c.preset) << "flags " << c.flags;
    EXPECT_EQ(CurrentRenderSettings(), s);
  }
  RO& o = RenderingOptionsDialog();
  EXPECT_EQ(o.IntText(RO::AntiAlias), "25");
  EXPECT_EQ(o.IntText(RO::Noise), "12");
  EXPECT_EQ(o.IntText(RO::Ambient), "20");
  EXPECT_EQ(o.IntText(RO::FogRed), "128");
  EXPECT_EQ(o.IntText(RO::FogBlue), "255");
  EXPECT_EQ(o.IntText(RO::BackGreen), "102");
  EXPECT_EQ(o.RealText(RO::Ior), "1.0");
  EXPECT_EQ(o.RealText(RO::FogDistance), "5.000");
  EXPECT_EQ(o.SwatchColour(1), MakeColourRef({51, 102, 153}));
  // A new import stores its 640 x 480 as "(user)": the list shows the preset of that size.
  RenderSettingsRecord imported = original;
  imported.SizePreset = 1;
  imported.ImageWidth = 640;
  imported.ImageHeight = 480;
  reopen({}, imported);
  ASSERT_TRUE(RenderingOptionsDialog().Open(project->db(), 1));
  EXPECT_EQ(RenderingOptionsDialog().sizePosition(), 1);
}

TEST_F(RenderingOptionsTest, OkStoresTheSettingsAndGivesTheFormat) {
  const std::int16_t format = show([](RO& o) {
    EXPECT_EQ(EditorBusy(), -1);
    o.SelectFormat(1);
    o.SelectSize(2);
    o.ClickPreset(RO::Medium);
    o.ApplyOptionField(FieldKind::Integer, RO::AntiAlias, "30");
    o.ApplyOptionField(FieldKind::Integer, RO::Noise, "101");
    o.ApplyOptionField(FieldKind::Real, RO::Ior, "1.333");
    o.ApplyOptionField(FieldKind::Real, RO::FogDistance, "-2.5");
    o.SetSwatchColour(1, 0x00336699u);
    o.ClickLight(2);
    o.ClickLight(0);
    EXPECT_TRUE(o.Command(RO::Ok));
  });
  EXPECT_EQ(format, 2);
  EXPECT_EQ(names, 1) << "OK asks for the render name";
  EXPECT_EQ(shell::App().run.AddToBatch, 0);
  EXPECT_EQ(EditorBusy(), 0);

  RenderSettingsRecord expected = original;
  expected.ImageFormat = 1;
  expected.CameraIndex = 2;
  expected.ImageWidth = 800;
  expected.ImageHeight = 600;
  expected.OptimizeFlags = 864;
  expected.SizePreset = 3;
  expected.SizePresetSquare = 9;
  expected.AntiAlias = 0.3;
  expected.Noise = 0.12;
  expected.AtmosphereIor = 1.333;
  expected.FogDistance = -2.5;
  expected.FogColour = {128 / 255.0, 0, 1};
  expected.Background = {0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0};
  expected.Ambient = 0.2;
  expected.LightCount = 2;
  expected.LightIndices[0] = 1;
  expected.LightIndices[1] = 3;
  EXPECT_EQ(project->settings(), expected);
  EXPECT_EQ(CurrentRenderSettings(), expected);
}

TEST_F(RenderingOptionsTest, ButtonsCancelBatchAndTheRenderName) {
  struct Case {
    const char* what;
    std::vector<int> buttons;
    std::vector<bool> names;  // the render-name dialog's answers
    std::int16_t format;
    std::int16_t addToBatch;
    bool stored;
  };
  const Case cases[] = {
      {"Cancel stores nothing", {RO::Cancel}, {}, 0, 0, false},
      {"Batch queues", {RO::Batch}, {true}, 1, 1, true},
      {"Help and back from the name, then OK", {RO::Help, RO::Ok, RO::Ok}, {false, true}, 1, 0, true},
      {"back from the name, then Cancel", {RO::Batch, RO::Cancel}, {false}, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::size_t answer = 0;
    RenderingOptionsDialog().chooseRenderName = [&] { return answer < c.names.size() && c.names[answer++]; };
    shell::App().run.AddToBatch = 7;
    const std::int16_t format = show([&](RO& o) {
      o.ApplyOptionField(FieldKind::Integer, RO::Ambient, "90");
      for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        const bool closes = o.Command(c.buttons[i]);
        EXPECT_EQ(closes, i + 1 == c.buttons.size()) << c.what << ": button " << i;
      }
    });
    EXPECT_EQ(format, c.format) << c.what;
    EXPECT_EQ(answer, c.names.size()) << c.what;
    EXPECT_EQ(shell::App().run.AddToBatch, c.addToBatch) << c.what;
    EXPECT_EQ(project->settings().Ambient, c.stored ? 0.9 : original.Ambient) << c.what;
    RenderSettingsRecord undo = original;
    std::int32_t index = 1;
    ASSERT_EQ(shell::AccessRenderSettings(command::Put, project->db(), index, undo), SceneStatus::Done);
  }
}

TEST_F(RenderingOptionsTest, AViewerWithoutCameraKeepsTheStoredCamera) {
  EXPECT_EQ(show([](RO& o) { o.Command(RO::Ok); }, 3), 1);
  EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Error: camera not found!!   (frmoutput.leaving)"}));
  EXPECT_EQ(project->settings().CameraIndex, original.CameraIndex);
}

// Width and height against the size list: a size that is no longer the
// preset's shows "(user)", however it was entered.
TEST_F(RenderingOptionsTest, WidthAndHeightAgainstTheSizeList) {
  struct Step {
    const char* what;
    std::function<void(RO&)> act;
    std::int16_t width;
    int sizePosition;
  };
  const Step steps[] = {
      {"VGA", [](RO& o) { o.SelectSize(1); }, 640, 1},
      {"5000 is ignored", [](RO& o) { o.FieldLostFocus(FieldKind::Integer, RO::Width, "5000"); }, 640, 1},
      {"the same width keeps the preset", [](RO& o) { o.FieldLostFocus(FieldKind::Integer, RO::Width, "640"); }, 640, 1},
      {"700 and leaving the field", [](RO& o) { o.FieldLostFocus(FieldKind::Integer, RO::Width, "700"); }, 700, 0},
      {"VGA again", [](RO& o) { o.SelectSize(1); }, 640, 1},
      {"Enter is dropped", [](RO& o) { EXPECT_EQ(o.FieldKey(FieldKind::Integer, RO::Width, 13, "700"), KeyAction::Drop); }, 640, 1},
      {"Ctrl+Enter applies", [](RO& o) { EXPECT_EQ(o.FieldKey(FieldKind::Integer, RO::Width, 10, "700"), KeyAction::Apply); }, 700, 0},
      {"VGA once more", [](RO& o) { o.SelectSize(1); }, 640, 1},
      {"a spin of the height", [](RO& o) { o.Spin(FieldKind::Integer, RO::Height, true); }, 640, 0},
      {"(user) changes no size", [](RO& o) { o.SelectSize(0); }, 640, 0},
  };
  RO& o = RenderingOptionsDialog();
  ASSERT_TRUE(o.Open(project->db(), 1));
  for (const Step& s : steps) {
    s.act(o);
    EXPECT_EQ(o.intValue(RO::Width), s.width) << s.what;
    EXPECT_EQ(o.sizePosition(), s.sizePosition) << s.what;
  }
  EXPECT_EQ(o.intValue(RO::Height), 481);
}

TEST_F(RenderingOptionsTest, LightListAndChoice) {
  RO& o = RenderingOptionsDialog();
  ASSERT_TRUE(o.Open(project->db(), 1));
  std::vector<std::string> texts;
  for (const auto& l : o.lights()) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" LIGHT SOURCE 1  (Point)", " Spot  (Spotlight)", " Sun Light  (Infinite)",
                                             " ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 (Point)"}));

  // Nine lights: a ninth choice drops the first; the record keeps list order.
  RenderSettingsRecord s = original;
  s.LightCount = 100;  // damaged: held to the array
  for (std::size_t k = 0; k < s.LightIndices.size(); ++k) s.LightIndices[k] = static_cast<std::int32_t>(27 - k);
  reopen(someLights(9), s);
  EXPECT_EQ(show([](RO& o) {
              EXPECT_EQ(o.lightChoice(), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1})) << "at most eight, in record order";
              for (int p = 1; p <= 8; ++p) o.ClickLight(p);
              for (int p = 0; p < 9; ++p) o.ClickLight(p);
              EXPECT_EQ(o.lightChoice(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
              EXPECT_FALSE(o.lights()[0].selected);
              o.ClickLight(4);
              EXPECT_EQ(o.lightChoice(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
              o.ClickLight(0);
              o.Command(RO::Ok);
            }),
            1);
  const RenderSettingsRecord stored = project->settings();
  ASSERT_EQ(stored.LightCount, 8);
  EXPECT_EQ(std::vector<std::int32_t>(stored.LightIndices.begin(), stored.LightIndices.begin() + 8),
            (std::vector<std::int32_t>{1, 2, 3, 4, 6, 7, 8, 9}));
}

TEST_F(RenderingOptionsTest, DoubleClickHandsTheGuardToTheLightsEditor) {
  std::vector<std::pair<std::int32_t, int>> calls;
  std::int16_t busyInside = 1;
  show([&](RO& o) {
    o.ClickLight(1);
    o.DoubleClickLight(1);
    EXPECT_TRUE(o.lights()[1].selected) << "without the lights editor nothing happens";
    o.showLights = [&](std::int32_t db, int position) {
      calls.push_back({db, position});
      busyInside = EditorBusy();
    };
    o.DoubleClickLight(0);
    EXPECT_TRUE(calls.empty()) << "only a selected light opens the editor";
    o.DoubleClickLight(1);
    EXPECT_EQ(EditorBusy(), -1) << "the options hold the guard again";
    for (const auto& l : o.lights()) EXPECT_FALSE(l.selected) << "the list is read again";
    o.Command(RO::Cancel);
  });
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, int>>{{project->db(), 4 - 2}}));
  EXPECT_EQ(busyInside, 0);
  EXPECT_EQ(EditorBusy(), 0);
}

TEST_F(RenderingOptionsTest, NotShownWhenBusyOrUnreadable) {
  bool ran = false;
  ASSERT_EQ(TakeEditorBusy(), 0);
  EXPECT_EQ(show([&](RO&) { ran = true; }), 0);
  ReleaseEditorBusy();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(messages.requests.empty());

  project = std::make_unique<ProjectFile>(std::vector<std::string>{"TOP"});
  EXPECT_EQ(show([&](RO&) { ran = true; }), 0);
  EXPECT_FALSE(ran);
  ASSERT_EQ(messages.requests.size(), 1u);
  EXPECT_NE(messages.requests[0].text.find("cannot be read"), std::string::npos);
  EXPECT_EQ(EditorBusy(), 0);
}

}  // namespace
