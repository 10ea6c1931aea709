// The rendering options: render settings record 1, its fields, sizes, formats and lights.
#include "rendering_options.h"

#include <algorithm>
#include <cmath>

#include "camera_views.h"
#include "procedures.h"
#include "quillan/platform/profile.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "state.h"

namespace quillan::setup {

namespace {

// Holds the values behind the rendering options controls, between the stored settings record and
// the window. Open fills the format and size lists once, lists the lights of the database and then
// turns the record into field values. The editing methods change those values in place, and
// Leaving writes them back. Both directions pass through CurrentRenderSettings, the program's
// shared copy. Width and height are tied to the size list: choosing a preset sets both, and
// editing either can turn the list back to "(user)".
constexpr const char* kSizeSection = "Output Size";
constexpr const char* kTitle = "Rendering Options";

constexpr FieldRule kPercent{FieldKind::Integer, 0, 100, 1, "##0"};
constexpr FieldRule kSize{FieldKind::Integer, 32, 4096, 1, "###0"};
// Indexed by field number, so the order must follow the field enumeration: the six colour fields
// come first, which the swatch methods rely on too.
constexpr std::array<FieldRule, RenderingOptions::kIntFields> kIntRules = {
    kColourField, kColourField, kColourField, kColourField, kColourField, kColourField,
    kPercent,     kSize,        kSize,        kPercent,     kPercent};
constexpr std::array<FieldRule, RenderingOptions::kRealFields> kRealRules = {
    FieldRule{FieldKind::Real, 1, 5, 0.1, "0.0##"}, FieldRule{FieldKind::Real, -5, 5, 0.01, "#0.000"}};

RenderingOptionsRunner installedRunner;

// Field numbers arrive as plain integers, so they are checked before they index the rules and
// values.
bool validIntField(int field) { return field >= 0 && field < RenderingOptions::kIntFields; }
bool validRealField(int field) { return field >= 0 && field < RenderingOptions::kRealFields; }

std::string kindSuffix(std::int32_t kind) {
  if (kind == LightRecord::kInfinite) return " (Infinite)";
  if (kind == LightRecord::kSpot) return " (Spotlight)";
  return " (Point)";
}

void failure(const std::string& what) {
  platform::ui::messageBox(what + ": " + RouteLastError(), platform::ui::kExclamation, kTitle);
}

}  // namespace

// Defined with the dialog's window.
void ShowRenderingOptionsWindow(RenderingOptions& options);

RenderingOptions& RenderingOptionsDialog() {
  // One object serves the whole run, so its lists and last values outlive each opening.
  static RenderingOptions options(shell::App());
  return options;
}

void SetRenderingOptionsRunner(RenderingOptionsRunner runner) { installedRunner = std::move(runner); }

void RunRenderingOptionsDialog(RenderingOptions& options) {
  // Installing an empty runner brings the real window back.
  if (installedRunner) installedRunner(options);
  else ShowRenderingOptionsWindow(options);
}

// Reads a preset such as "800|600|Medium": the number at the start is the width, the one after the
// first bar the height, and the text after the second bar the label. The second bar is optional;
// without a label the row reads "800 x 600". A value without any bar is refused.
bool ParseSizePreset(const std::string& value, int& width, int& height, std::string& label) {
  const std::size_t bar1 = value.find('|');
  if (bar1 == std::string::npos) return false;
  const std::size_t bar2 = value.find('|', bar1 + 1);
  const std::optional<std::int16_t> w = RoundToInt16(ParseLeadingNumber(value));
  const std::optional<std::int16_t> h = RoundToInt16(ParseLeadingNumber(std::string_view(value).substr(bar1 + 1)));
  // A size outside the fields' range could never be rendered, and a width
  // of 32768 or more would not survive the list's item data.
  if (!w || !h || *w < kSize.min || *w > kSize.max || *h < kSize.min || *h > kSize.max) return false;
  // The outputs are written only after every check, so a refused value leaves the caller's
  // variables as they were.
  width = *w;
  height = *h;
  label = bar2 == std::string::npos ? std::string() : TrimBlanks(value.substr(bar2 + 1));
  if (label.empty()) label = std::to_string(width) + " x " + std::to_string(height);
  return true;
}

const FieldRule& RenderingOptions::IntRule(int field) { return kIntRules[static_cast<std::size_t>(field)]; }
const FieldRule& RenderingOptions::RealRule(int field) { return kRealRules[static_cast<std::size_t>(field)]; }

RenderingOptions::RenderingOptions(shell::AppState& state) : state_(state) {
  // Held as a function so that it can be replaced; Command calls it before it accepts Ok or Batch.
  chooseRenderName = [] { return shell::ChooseRenderName(); };
}

void RenderingOptions::Load() {
  loaded_ = true;
  formats_.clear();
  const auto& imageFormats = state_.settings.ImageFormats;
  for (std::size_t i = 0; i < imageFormats.size(); ++i) {
    // The data is the position plus one, which keeps 0 free as the result for a cancelled dialog.
    // The record stores the position itself.
    formats_.push_back({imageFormats[i].Description, static_cast<std::int32_t>(i + 1)});
  }
  // Data 0 marks "(user)". No preset can have it, because a width below 32 is refused.
  sizes_ = {{"(user)", 0}};
  for (const platform::profile::Entry& e : platform::profile::readSection(state_.settings.IniPath, kSizeSection)) {
    int w = 0, h = 0;
    std::string label;
    // Width and height share one number: 800 x 600 becomes 800 * 65536 + 600 = 52429400. The
    // largest width, 4096, still fits in 32 bits.
    if (ParseSizePreset(e.value, w, h, label)) sizes_.push_back({label, w * 65536 + h});
  }
  formatPosition_ = 0;
  sizePosition_ = 0;
}

bool RenderingOptions::Open(std::int32_t database, std::int32_t settingsIndex) {
  if (!loaded_) Load();
  // Must come before ShowRenderSettings, which marks the record's lights in this list and reads
  // from the database set here.
  FillLightList(database);
  if (!ShowRenderSettings(settingsIndex)) {
    failure("The rendering options of this project cannot be read");
    return false;
  }
  // Cleared at each opening, so a format chosen last time cannot be taken for a new answer.
  result_ = 0;
  return true;
}

void RenderingOptions::FillLightList(std::int32_t database) {
  database_ = database;
  lights_.clear();
  // The choice holds positions in lights_, so the two lists are emptied together.
  lightChoice_.clear();
  shell::ForEachRecord<LightRecord>(database, [this, database](std::int32_t i, const LightRecord& light) {
    std::string name;
    std::int32_t index = i;
    if (shell::AccessRecordName(command::GetName, database, record_type::Light, index, name) != SceneStatus::Done) {
      // A light whose name cannot be read still gets a row, with its kind alone.
      name.clear();
    }
    // The name runs up to the first blank of its first run of four.
    const std::size_t run = name.find("    ");
    // The length run + 1 keeps one blank. "Lamp" padded with blanks gives "Lamp ", and the row
    // reads " Lamp  (Point)". A name without such a run is used whole.
    const std::string part = run == std::string::npos ? name : name.substr(0, run + 1);
    lights_.push_back({" " + part + kindSuffix(light.LightKind), i, false});
  });
}

// Needs the lists from Load and FillLightList, since the stored positions and light indices are
// matched against them.
bool RenderingOptions::ShowRenderSettings(std::int32_t settingsIndex) {
  RenderSettingsRecord record;
  std::int32_t index = settingsIndex;
  // Read into a local record first, so a failed read leaves the program's copy and the shown
  // values untouched.
  if (shell::AccessRenderSettings(command::Get, database_, index, record) != SceneStatus::Done) return false;
  RenderSettingsRecord& rs = CurrentRenderSettings();
  rs = record;

  formatPosition_ = rs.ImageFormat >= 0 && rs.ImageFormat < static_cast<std::int32_t>(formats_.size()) ? rs.ImageFormat : 0;
  setIntValue(Width, rs.ImageWidth);
  setIntValue(Height, rs.ImageHeight);
  // The stored preset, held to the entries the list has.
  const std::int32_t entries = static_cast<std::int32_t>(sizes_.size());
  // Comes after the stored width and height, because a preset replaces them with its own size
  // while "(user)" leaves them. The record counts from 1 and the list from 0.
  SelectSize(std::clamp<std::int32_t>(rs.SizePreset, 1, entries) - 1);
  // A size stored as "(user)" that is one of the presets shows as that preset.
  for (std::size_t i = 1; sizePosition_ == 0 && i < sizes_.size(); ++i) {
    if (sizes_[i].data == ints_[Width] * 65536 + ints_[Height]) sizePosition_ = static_cast<int>(i);
  }

  // The bits are inverted: a set bit means the box is off. Leaving writes them back the same way.
  for (int b = 0; b < kBoxes; ++b) boxes_[static_cast<std::size_t>(b)] = (rs.OptimizeFlags & kBoxBits[static_cast<std::size_t>(b)]) == 0;
  presets_.fill(false);
  const bool lighting = boxes_[0], diffuse = boxes_[4];
  // The record has no preset of its own, so one is derived from two boxes: box 0 off gives Quick,
  // box 0 with box 4 Maximum, and box 0 alone Medium. The other boxes play no part in this.
  presets_[static_cast<std::size_t>(!lighting ? Quick : diffuse ? Maximum : Medium)] = true;

  setIntValue(AntiAlias, PercentFromRecord(rs.AntiAlias));
  setIntValue(Noise, PercentFromRecord(rs.Noise));
  reals_[Ior] = HoldToRange(kRealRules[Ior], rs.AtmosphereIor);
  reals_[FogDistance] = HoldToRange(kRealRules[FogDistance], rs.FogDistance);
  for (int c = 0; c < 3; ++c) {
    setIntValue(FogRed + c, ColourFromRecord(rs.FogColour[static_cast<std::size_t>(c)]));
    setIntValue(BackRed + c, ColourFromRecord(rs.Background[static_cast<std::size_t>(c)]));
  }
  setIntValue(Ambient, PercentFromRecord(rs.Ambient));

  // The lights of the record, in its order; a count beyond the array (a
  // damaged record) is held to it.
  const std::int32_t count = std::clamp<std::int32_t>(rs.LightCount, 0, RenderSettingsRecord::kMaxLights);
  // Two limits apply: the size of the record's array and the number of lights that may be chosen.
  for (std::int32_t k = 0; k < count && static_cast<int>(lightChoice_.size()) < kMaxChosenLights; ++k) {
    const std::int32_t wanted = rs.LightIndices[static_cast<std::size_t>(k)];
    for (std::size_t p = 0; p < lights_.size(); ++p) {
      // A light already marked is passed over, so an index stored twice does not choose the same
      // row twice. An index that is not in the list is ignored.
      if (lights_[p].index != wanted || lights_[p].selected) continue;
      lights_[p].selected = true;
      lightChoice_.push_back(static_cast<int>(p));
      break;
    }
  }
  return true;
}

void RenderingOptions::setIntValue(int field, double value) {
  // The value is held to its range before it is narrowed, so a width of 70000 becomes 4096 instead
  // of wrapping round.
  ints_[static_cast<std::size_t>(field)] = static_cast<std::int16_t>(HoldToRange(kIntRules[static_cast<std::size_t>(field)], value));
}

bool RenderingOptions::Leaving(std::int32_t settingsIndex, int viewer) {
  RenderSettingsRecord& rs = CurrentRenderSettings();
  rs.ImageFormat = formatPosition_;
  // Without a camera for the viewer the record keeps the camera it had: a
  // viewer number is no camera index.
  if (const std::int32_t camera = CameraViewsDialog().GetCamera(viewer); camera != 0) {
    rs.CameraIndex = camera;
  } else {
    platform::ui::messageBox("Error: camera not found!!   (frmoutput.leaving)");
  }
  rs.ImageHeight = ints_[Height];
  rs.ImageWidth = ints_[Width];
  std::int32_t flags = 0;
  for (int b = 0; b < kBoxes; ++b) {
    // A box that is off adds its bit, the reverse of the test in ShowRenderSettings.
    if (!boxes_[static_cast<std::size_t>(b)]) flags += kBoxBits[static_cast<std::size_t>(b)];
  }
  rs.OptimizeFlags = flags;
  // Stored counting from 1: list position 2 goes in as 3, and its square as 9.
  rs.SizePreset = sizePosition_ + 1;
  rs.SizePresetSquare = rs.SizePreset * rs.SizePreset;
  rs.AntiAlias = PercentToRecord(ints_[AntiAlias]);
  rs.Noise = PercentToRecord(ints_[Noise]);
  rs.AtmosphereIor = reals_[Ior];
  rs.FogDistance = reals_[FogDistance];
  for (int c = 0; c < 3; ++c) {
    rs.FogColour[static_cast<std::size_t>(c)] = ColourToRecord(ints_[static_cast<std::size_t>(FogRed + c)]);
    rs.Background[static_cast<std::size_t>(c)] = ColourToRecord(ints_[static_cast<std::size_t>(BackRed + c)]);
  }
  rs.Ambient = PercentToRecord(ints_[Ambient]);
  // The lights are written in list order, not in the order they were chosen. The count starts
  // again from 0 and doubles as the next free slot.
  rs.LightCount = 0;
  for (const LightEntry& e : lights_) {
    if (e.selected && rs.LightCount < static_cast<std::int32_t>(RenderSettingsRecord::kMaxLights)) {
      rs.LightIndices[static_cast<std::size_t>(rs.LightCount++)] = e.index;
    }
  }
  std::int32_t index = settingsIndex;
  // Index 0 means there is no record to overwrite yet, so one is added.
  const std::int16_t store = settingsIndex != 0 ? command::Put : command::Add;
  if (shell::AccessRenderSettings(store, database_, index, rs) != SceneStatus::Done) {
    failure("The rendering options could not be stored");
    return false;
  }
  return true;
}

std::string RenderingOptions::IntText(int field) const {
  return validIntField(field) ? FieldText(IntRule(field), ints_[static_cast<std::size_t>(field)]) : std::string();
}

std::string RenderingOptions::RealText(int field) const {
  return validRealField(field) ? FieldText(RealRule(field), reals_[static_cast<std::size_t>(field)]) : std::string();
}

KeyAction RenderingOptions::FieldKey(FieldKind kind, int field, char32_t key, const std::string& liveText) {
  const KeyAction action = FilterFieldKey(kind, key);
  // Other keys leave the stored value alone, so text being typed takes effect only on an Apply key
  // or when the field loses the focus.
  if (action == KeyAction::Apply) ApplyOptionField(kind, field, liveText);
  return action;
}

void RenderingOptions::ApplyOptionField(FieldKind kind, int field, const std::string& text) {
  if (kind == FieldKind::Integer) {
    if (!validIntField(field)) return;
    ApplyFieldText(IntRule(field), text, ints_[static_cast<std::size_t>(field)]);
    // Only these two fields belong to a preset; the others cannot make the size list wrong.
    if (field == Width || field == Height) selectUserSizeIfChanged();
  } else if (validRealField(field)) {
    ApplyFieldText(RealRule(field), text, reals_[static_cast<std::size_t>(field)]);
  }
}

void RenderingOptions::FieldLostFocus(FieldKind kind, int field, const std::string& liveText) {
  ApplyOptionField(kind, field, liveText);
}

void RenderingOptions::Spin(FieldKind kind, int field, bool up) {
  if (kind == FieldKind::Integer) {
    if (!validIntField(field)) return;
    // Steps from the stored value, not from text still being typed.
    SpinField(IntRule(field), up, ints_[static_cast<std::size_t>(field)]);
    if (field == Width || field == Height) selectUserSizeIfChanged();
  } else if (validRealField(field)) {
    SpinField(RealRule(field), up, reals_[static_cast<std::size_t>(field)]);
  }
}

// A size that no longer is the preset's makes the size list say "(user)":
// the stored preset would otherwise bring the preset's size back at the
// next opening, whatever the fields held.
void RenderingOptions::selectUserSizeIfChanged() {
  if (sizePosition_ <= 0) return;
  const std::int32_t data = sizes_[static_cast<std::size_t>(sizePosition_)].data;
  // Undoes the packing from Load. With the 800 x 600 preset, a width of 801 no longer equals
  // 52429400 / 65536 = 800, so the list goes to "(user)" and the fields keep what was entered.
  if (data / 65536 != ints_[Width] || data % 65536 != ints_[Height]) sizePosition_ = 0;
}

bool RenderingOptions::ColourKey(int field, char32_t key) {
  if (field < FogRed || field > BackBlue) return false;
  std::int16_t& value = ints_[static_cast<std::size_t>(field)];
  std::optional<std::string> text = TypedOverKey(colourFields_, field, IntText(field), value, key);
  // Without a new text the key was not used: the value stays and the caller learns it from the
  // false result.
  if (!text) return false;
  ApplyFieldText(kColourField, *text, value);
  return true;
}

void RenderingOptions::ColourMouseDown() { TypedOverMouseDown(colourFields_); }

void RenderingOptions::SetSwatchColour(int swatch, std::uint32_t colour) {
  if (swatch < 0 || swatch >= kSwatches) return;
  const Rgb c = SplitColourRef(colour);
  // Each swatch covers three fields in the order red, green, blue: swatch 1 is fields 3, 4 and 5.
  const std::size_t first = static_cast<std::size_t>(3 * swatch);
  ints_[first] = c.red;
  ints_[first + 1] = c.green;
  ints_[first + 2] = c.blue;
}

std::uint32_t RenderingOptions::SwatchColour(int swatch) const {
  // A colour has to be returned in any case, so a swatch number out of range is held to the
  // nearest one, whereas SetSwatchColour ignores it.
  const std::size_t first = static_cast<std::size_t>(3 * std::clamp(swatch, 0, kSwatches - 1));
  return MakeColourRef({ints_[first], ints_[first + 1], ints_[first + 2]});
}

void RenderingOptions::SelectFormat(int position) {
  // A position outside the list, such as -1 for no row, keeps the earlier choice, so the position
  // stays usable as an index while there are formats.
  if (position >= 0 && position < static_cast<int>(formats_.size())) formatPosition_ = position;
}

void RenderingOptions::SelectSize(int position) {
  if (position < 0 || position >= static_cast<int>(sizes_.size())) return;
  sizePosition_ = position;
  const std::int32_t data = sizes_[static_cast<std::size_t>(position)].data;
  // Choosing "(user)" changes only the list; width and height keep their values.
  if (data == 0) return;
  ints_[Width] = static_cast<std::int16_t>(data / 65536);
  ints_[Height] = static_cast<std::int16_t>(data % 65536);
}

void RenderingOptions::ClickBox(int box, bool on) {
  if (box < 0 || box >= kBoxes) return;
  boxes_[static_cast<std::size_t>(box)] = on;
  // A box set by hand clears the preset, even when the boxes happen to equal one of them.
  presets_.fill(false);
}

void RenderingOptions::ClickPreset(int preset) {
  if (preset < 0 || preset >= kPresets) return;
  presets_.fill(false);
  presets_[static_cast<std::size_t>(preset)] = true;
  // The preset replaces all boxes at once, so earlier single changes are lost.
  boxes_ = kPresetBoxes[static_cast<std::size_t>(preset)];
}

void RenderingOptions::ClickLight(int position) {
  if (position < 0 || position >= static_cast<int>(lights_.size())) return;
  LightEntry& e = lights_[static_cast<std::size_t>(position)];
  e.selected = !e.selected;
  if (e.selected) {
    // When the limit is reached the light chosen longest ago gives way. With a full choice that
    // begins 4, 1, clicking 2 unmarks 4 and makes 1 the next to go. The mark and the choice list
    // must change together.
    if (static_cast<int>(lightChoice_.size()) == kMaxChosenLights) {
      lights_[static_cast<std::size_t>(lightChoice_.front())].selected = false;
      lightChoice_.erase(lightChoice_.begin());
    }
    lightChoice_.push_back(position);
  } else {
    lightChoice_.erase(std::remove(lightChoice_.begin(), lightChoice_.end(), position), lightChoice_.end());
  }
}

void RenderingOptions::DoubleClickLight(int position) {
  if (!showLights || position < 0 || position >= static_cast<int>(lights_.size())) return;
  // The lights editor opens only for a light that is selected at this moment.
  if (!lights_[static_cast<std::size_t>(position)].selected) return;
  std::int32_t n = 0;
  LightRecord light;
  if (shell::AccessLightRecord(command::Count, database_, n, light) != SceneStatus::Done) n = 0;
  const std::int32_t database = database_;
  {
    // The lights editor takes the guard for its own run; the options own it
    // again once it returns.
    const EditorBusyHandOver handOver;
    // The second argument is the number of lights minus the light's index: with 5 lights, index 2
    // is passed as 3.
    showLights(database, n - lights_[static_cast<std::size_t>(position)].index);
  }
  // The editor may have changed the lights, so rows and names are read again.
  FillLightList(database);
}

bool RenderingOptions::Command(int button) {
  // Cleared for every button, so an earlier Batch does not carry over to a plain Ok or a Cancel.
  state_.run.AddToBatch = 0;
  switch (button) {
    case Ok:
    case Batch: {
      // The format position is 0 even when the list is empty, so this test has to come before the
      // lookup.
      if (formats_.empty()) return false;
      const std::int16_t format = static_cast<std::int16_t>(formats_[static_cast<std::size_t>(formatPosition_)].data);
      // Back from the render-name dialog without a name: the options stay.
      if (chooseRenderName && !chooseRenderName()) return false;
      result_ = format;
      // Set only once a render name has been given, so returning to the options leaves nothing
      // marked for the batch.
      if (button == Batch) state_.run.AddToBatch = 1;
      return true;
    }
    case Cancel:
      result_ = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace quillan::setup
