// The rendering options (frmOutput's controller): render settings record 1
// of the project, edited before each rendering. OK and Batch store it with
// the camera of the active viewer and give back the chosen image format.
// Tests drive it without a screen; the window only shows its state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field_rules.h"
#include "quillan/scene_records.h"

namespace quillan::shell {
struct AppState;
}

namespace quillan::setup {

class RenderingOptions {
 public:
  // Integer fields by control index: the colour components 0..5 (fog red,
  // green, blue, background red, green, blue), then the others.
  enum IntField { FogRed = 0, FogGreen, FogBlue, BackRed, BackGreen, BackBlue, Ambient, Width, Height, AntiAlias, Noise };
  static constexpr int kIntFields = 11;
  enum RealField { Ior = 0, FogDistance = 1 };
  static constexpr int kRealFields = 2;
  static constexpr int kSwatches = 2;  // 0 fog, 1 background
  static constexpr int kBoxes = 9;
  static constexpr int kPresets = 3;  // Quick, Medium, Maximum
  enum Preset { Quick = 0, Medium = 1, Maximum = 2 };
  static constexpr int kMaxChosenLights = 8;
  enum Button { Ok = 0, Cancel = 1, Help = 2, Batch = 3 };

  // The effect bit of each check box (box on = effect on = bit clear).
  static constexpr std::array<std::int32_t, kBoxes> kBoxBits = {1, 4, 64, 32, 512, 128, 256, 8, 16};
  // Which boxes each preset turns on.
  static constexpr std::array<std::array<bool, kBoxes>, kPresets> kPresetBoxes = {{
      {false, false, false, false, false, false, false, false, false},
      {true, true, false, false, false, true, false, true, true},
      {true, true, true, true, true, true, true, true, true},
  }};

  struct ListEntry {
    std::string text;
    std::int32_t data = 0;  // formats 1..4; sizes width x 65536 + height, 0 for "(user)"
  };
  struct LightEntry {
    std::string text;
    std::int32_t index = 0;  // the light's record index
    bool selected = false;
  };

  static const FieldRule& IntRule(int field);
  static const FieldRule& RealRule(int field);

  explicit RenderingOptions(shell::AppState& state);

  // The form's load: the format list and the size list with the presets of
  // the settings file's "Output Size" section. The first opening loads the
  // form; the lists then stay for the run.
  void Load();
  // Opening: the light list, the record into CurrentRenderSettings and the
  // controls. False (with a message) when the record cannot be read.
  bool Open(std::int32_t database, std::int32_t settingsIndex);
  void FillLightList(std::int32_t database);
  bool ShowRenderSettings(std::int32_t settingsIndex);
  // The controls into CurrentRenderSettings, then stored. False (with a
  // message) when the store failed.
  bool Leaving(std::int32_t settingsIndex, int viewer);

  // A character typed into an integer or real field whose text is liveText:
  // Pass it to the box, or not; a line feed applies the field.
  KeyAction FieldKey(FieldKind kind, int field, char32_t key, const std::string& liveText);
  void ApplyOptionField(FieldKind kind, int field, const std::string& text);
  void FieldLostFocus(FieldKind kind, int field, const std::string& liveText);
  void Spin(FieldKind kind, int field, bool up);
  // A key in a colour field; false when the key does nothing.
  bool ColourKey(int field, char32_t key);
  void ColourMouseDown();
  void SetSwatchColour(int swatch, std::uint32_t colour);
  std::uint32_t SwatchColour(int swatch) const;

  void SelectFormat(int position);
  void SelectSize(int position);
  void ClickBox(int box, bool on);
  void ClickPreset(int preset);
  void ClickLight(int position);
  void DoubleClickLight(int position);
  // A button; true when the dialog closes.
  bool Command(int button);

  // State the window shows.
  const std::vector<ListEntry>& formats() const { return formats_; }
  const std::vector<ListEntry>& sizes() const { return sizes_; }
  int formatPosition() const { return formatPosition_; }
  int sizePosition() const { return sizePosition_; }
  std::int16_t intValue(int field) const { return ints_[static_cast<std::size_t>(field)]; }
  double realValue(int field) const { return reals_[static_cast<std::size_t>(field)]; }
  std::string IntText(int field) const;
  std::string RealText(int field) const;
  bool box(int b) const { return boxes_[static_cast<std::size_t>(b)]; }
  bool preset(int p) const { return presets_[static_cast<std::size_t>(p)]; }
  const std::vector<LightEntry>& lights() const { return lights_; }
  // List positions of the chosen lights in click order.
  const std::vector<int>& lightChoice() const { return lightChoice_; }
  std::int16_t result() const { return result_; }
  std::int32_t database() const { return database_; }

  // The render-name dialog (true when a name was chosen); the program's
  // unless replaced.
  std::function<bool()> chooseRenderName;
  // The lights editor at a list position; while it is not set, a double
  // click on a light does nothing.
  std::function<void(std::int32_t database, int position)> showLights;

 private:
  void selectUserSizeIfChanged();
  void setIntValue(int field, double value);

  shell::AppState& state_;
  bool loaded_ = false;
  std::vector<ListEntry> formats_, sizes_;
  int formatPosition_ = 0, sizePosition_ = 0;
  std::array<std::int16_t, kIntFields> ints_{};
  std::array<double, kRealFields> reals_{};
  std::array<bool, kBoxes> boxes_{};
  std::array<bool, kPresets> presets_{};
  TypedOverFields colourFields_;
  std::vector<LightEntry> lights_;
  std::vector<int> lightChoice_;
  std::int32_t database_ = 0;
  std::int16_t result_ = 0;
};

// The rendering options of the running program.
RenderingOptions& RenderingOptionsDialog();

// How the dialog is shown modally: its window unless a test installs a
// function that plays the user's part.
using RenderingOptionsRunner = std::function<void(RenderingOptions&)>;
void SetRenderingOptionsRunner(RenderingOptionsRunner runner);
void RunRenderingOptionsDialog(RenderingOptions& options);

// Parses a preset of the "Output Size" section, "width|height|label"; false
// when the size is not within 32..4096.
bool ParseSizePreset(const std::string& value, int& width, int& height, std::string& label);

}  // namespace quillan::setup
