// The material editor: the material's name and layers, the pigment, anomaly and finish pages, and the save.
#include "material_editor.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "dialogs.h"
#include "material_panel.h"
#include "quillan/platform/profile.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "state.h"

namespace quillan::setup {

namespace {

namespace ui = platform::ui;

constexpr const char* kTitle = "Material Editor";
constexpr const char* kPigmentSection = "Pigment Generators";
constexpr const char* kAnomalySection = "Anomaly Generators";
// A texture transform new to the editor: the matrix's diagonal.
constexpr double kDefaultDiagonal = 468.0;

// The numbers of a rule are the lowest value, the highest value and the spin step, followed by the
// display format. kByte, for example, runs from 0 to 255 and spins by 1.
constexpr FieldRule kByte{FieldKind::Integer, 0, 255, 1, "##0"};
constexpr FieldRule kFilter{FieldKind::Integer, 0, 100, 5, "##0"};
constexpr FieldRule kPercent{FieldKind::Integer, 0, 100, 1, "##0"};
constexpr FieldRule kPosition{FieldKind::Integer, 0, 10000, 1, "####0"};
constexpr FieldRule kTightness{FieldKind::Integer, 0, 1000, 1, "###0"};
// Indexed by the integer field's number, so the order here must match the field enum. A rule put
// in or taken out in the middle would shift the limits of every field after it.
constexpr std::array<FieldRule, MaterialEditor::kIntFields> kIntRules = {
    kByte, kByte, kByte, kFilter,                                   // 0..3 plain colour
    FieldRule{FieldKind::Integer, 0, 10000, 15, "####0"},           // 4 cycle start
    kPosition, kPosition,                                           // 5, 6 range from, to
    kByte, kByte, kByte, kFilter, kByte, kByte, kByte, kFilter,     // 7..14 segment colours
    FieldRule{FieldKind::Integer, 1, 9, 1, "#0"},                   // 15 iterations
    FieldRule{FieldKind::Integer, 1, 1000, 1, "###0"},              // 16 size
    FieldRule{FieldKind::Integer, 0, 359, 15, "##0"},               // 17 phase
    kPercent, kPercent, kPercent, kPercent, kPercent,               // 18..22
    kTightness, kTightness, kTightness,                             // 23..25
    kPercent, kPercent,                                             // 26, 27
};

// A step of 0 marks a number that has no field; RealFieldUsed tests just that, so a rule for a
// real field in use must have a step other than 0.
constexpr FieldRule kUnused{FieldKind::Real, 0, 0, 0, "0"};
constexpr FieldRule kPigmentScale{FieldKind::Real, 0.01, 10, 0.5, "#0.0#######"};
constexpr FieldRule kAnomalyScaleTyped{FieldKind::Real, 0.1, 10, 0.5, "#0.0#######"};
// The anomaly scales spin lower than they can be typed.
constexpr FieldRule kAnomalyScaleSpin{FieldKind::Real, 0.01, 10, 0.5, "#0.0#######"};
// Indexed by the real field's number, like the integer table. The four scale entries in a row are
// the uniform scale followed by the three axes, the layout that showScale and applyScale count on.
constexpr std::array<FieldRule, MaterialEditor::kRealFields> kRealRules = {
    FieldRule{FieldKind::Real, 0, 50, 0.5, "#0.0"},       // 0 cycle rate
    FieldRule{FieldKind::Real, 0.1, 5, 0.1, "#0.0"},      // 1 scattering
    FieldRule{FieldKind::Real, -1, 1, 0.01, "#0.000"},    // 2..4 amounts
    FieldRule{FieldKind::Real, -1, 1, 0.01, "#0.000"},
    FieldRule{FieldKind::Real, -1, 1, 0.01, "#0.000"},
    FieldRule{FieldKind::Real, -5, 5, 0.01, "#0.000"},    // 5 amount
    kPigmentScale, kPigmentScale, kPigmentScale, kPigmentScale,
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    FieldRule{FieldKind::Real, 1, 100, 0.5, "##0.0###"},  // 16 magnitude
    FieldRule{FieldKind::Real, 0, 50, 0.5, "#0.0###"},    // 17 frequency
    kAnomalyScaleTyped, kAnomalyScaleTyped, kAnomalyScaleTyped, kAnomalyScaleTyped,
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    FieldRule{FieldKind::Real, 1, 5, 0.1, "0.0##"},       // 28 IOR
};

// Empty unless SetMaterialEditorRunner was called; RunMaterialEditorDialog then shows the real
// window.
MaterialEditorRunner installedRunner;

// Relies on the uniform anomaly scale and its three axis fields having consecutive numbers.
bool anomalyScaleField(int field) { return field >= MaterialEditor::AnomalyScale && field <= MaterialEditor::AnomalyScaleZ; }

std::int16_t whole(double v) { return RoundToInt16Saturated(v); }

// The leading whole number of a setting's value, 0 when it has none.
std::int32_t leadingInteger(const std::string& value) {
  const std::string s = TrimBlanks(value);
  // The sign is stepped over by hand because std::from_chars does not accept a plus. "-12 x" is
  // read as 12 from index 1 and negated at the end, giving -12.
  std::size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
  std::int32_t v = 0;
  const char* first = s.data() + i;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  // A number too large for 32 bits also ends here and gives 0, as text without digits does.
  if (ec != std::errc() || end == first) return 0;
  return s[0] == '-' ? -v : v;
}

// A scale term that was never set (0, or not a number) scales by 1.
double shownScale(double term) { return std::isfinite(term) && term != 0 ? term : 1.0; }

// Elements 0, 4 and 8 are the diagonal of the 3 x 3 part. Elements 9 to 11 hold the scale along x,
// y and z, kept apart from the matrix until ApplyTransformScale multiplies it in at the save.
void defaultTransform(TextureTransformRecord& t) {
  InitTextureTransform(t);
  for (std::size_t k : {0u, 4u, 8u}) t.Matrix[k] = kDefaultDiagonal;
  for (std::size_t k : {9u, 10u, 11u}) t.Matrix[k] = 1.0;
}

void message(const std::string& text) { ui::messageBox(text, ui::kExclamation, kTitle); }

// Adds the last error text of the route layer below a blank line, or nothing when there is none.
// It has to be called before another access call can replace that text.
std::string withReason(const std::string& what) {
  const std::string reason = RouteLastError();
  return reason.empty() ? what : what + "\n\n" + reason;
}

}  // namespace

// Defined with the dialog's window.
void ShowMaterialEditorWindow(MaterialEditor& editor);
int ShowMaterialLayerPopup();

// Made at the first call and never deleted, so no destructor runs at program exit and references
// to the editor stay valid until then.
MaterialEditor& MaterialEditorDialog() {
  static MaterialEditor* editor = new MaterialEditor(shell::App());
  return *editor;
}

void SetMaterialEditorRunner(MaterialEditorRunner runner) { installedRunner = std::move(runner); }

void RunMaterialEditorDialog(MaterialEditor& editor) {
  if (installedRunner) installedRunner(editor);
  else ShowMaterialEditorWindow(editor);
}

// The field number is clamped, so a number out of range gets the rule of the nearest end instead
// of reading outside the table. Callers that must tell a real field from a wrong number check
// IntFieldUsed or RealFieldUsed first.
const FieldRule& MaterialEditor::IntRule(int field) { return kIntRules[static_cast<std::size_t>(std::clamp(field, 0, kIntFields - 1))]; }
const FieldRule& MaterialEditor::RealRule(int field) { return kRealRules[static_cast<std::size_t>(std::clamp(field, 0, kRealFields - 1))]; }
bool MaterialEditor::RealFieldUsed(int field) {
  return field >= 0 && field < kRealFields && kRealRules[static_cast<std::size_t>(field)].step != 0;
}

// Sets the default layer menu, which can be replaced through layerPopup, and starts with an empty
// header and layer list. The generator lists are not read here but at the first Open.
MaterialEditor::MaterialEditor(shell::AppState& state) : state_(state) {
  layerPopup = ShowMaterialLayerPopup;
  InitMaterialHeader(header_);
  InitLayerList(list_);
}

// ---- Numbers and dates ------------------------------------------------------------------

double MaterialEditor::ClampScaleMagnitude(double v) {
  if (std::isnan(v)) return 1.0;
  if (v > 1e7) return 1e7;
  if (v < -1e7) return -1e7;
  if (v >= 0 && v <= 1e-7) return 1e-7;
  if (v < 0 && v >= -1e-7) return -1e-7;
  return v;
}

// Multiplies the scale terms into the 3 x 3 matrix and divides them out of the inverse. Mode 0
// uses the first term for all axes, mode 1 one term per axis.
void MaterialEditor::ApplyTransformScale(TextureTransformRecord& t, int mode) {
  auto& m = t.Matrix;
  auto& n = t.Inverse;
  const std::array<double, 3> s = {ClampScaleMagnitude(shownScale(m[9])), ClampScaleMagnitude(shownScale(m[10])),
                                   ClampScaleMagnitude(shownScale(m[11]))};
  // With terms 2, 3 and 4 in mode 1, element 5 (row 1, column 2) is multiplied by 4 in the matrix
  // and divided by 3 in the inverse.
  for (std::size_t k = 0; k < 9; ++k) {
    // (M S)^-1 = S^-1 M^-1: the matrix takes each term by its column, the
    // inverse by its row.
    const double column = mode == 0 ? s[0] : s[k % 3];
    const double row = mode == 0 ? s[0] : s[k / 3];
    m[k] *= column;
    n[k] /= row;
  }
  // The scale now lives in the matrix itself. With the terms back at 1, a second call without new
  // terms changes nothing, so a save that is tried again does not scale twice by this step.
  for (std::size_t k : {9u, 10u, 11u}) m[k] = n[k] = 1.0;
}

// Turns a day count with the time as its fraction into text. 0 stands for no date and gives an
// empty text, as do values outside the years 1 to 9999, which the four-digit format is meant for.
std::string MaterialEditor::SerialDateText(double serial) {
  if (serial == 0 || !std::isfinite(serial) || serial < -693593 || serial > 2958465) return "";
  // Whole seconds, from 30 December 1899 (civil day -25569 from 1970).
  const long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // C++ division rounds towards zero, so a time before the epoch leaves a negative rest. For -0.25
  // the rest is -21600 on day 0, which becomes 64800 on day -1: 29 December 1899, 18:00.
  if (rest < 0) rest += 86400, --days;
  const std::chrono::sys_days day{std::chrono::days{days - 25569}};
  const std::chrono::year_month_day ymd{day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600, rest / 60 % 60,
                rest % 60);
  return text;
}

// The inverse of SerialDateText, taken from the local clock: the civil date gives the whole days
// and the time of day the fraction, so noon adds 0.5. The tm fields count years from 1900 and
// months from 0, hence the two corrections.
double MaterialEditor::SerialDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::chrono::year_month_day ymd{std::chrono::year{local.tm_year + 1900},
                                        std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                        std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  const double days = static_cast<double>(std::chrono::sys_days{ymd}.time_since_epoch().count()) + 25569.0;
  return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

std::string MaterialEditor::CreatedText() const { return SerialDateText(header_.Created); }
std::string MaterialEditor::ChangedText() const { return SerialDateText(header_.Changed); }

// ---- Loading and opening ------------------------------------------------------------------

void MaterialEditor::Load() {
  loaded_ = true;
  const std::pair<const char*, int> sections[] = {{kPigmentSection, PigmentCombo}, {kAnomalySection, AnomalyCombo}};
  for (auto [section, combo] : sections) {
    std::vector<Generator>& rows = generators_[static_cast<std::size_t>(combo)];
    // Cleared first, so that loading again replaces the rows and does not double them.
    rows.clear();
    for (const platform::profile::Entry& e : platform::profile::readSection(state_.settings.IniPath, section)) {
      if (e.key.empty()) continue;
      // The value as the key reads (the first of a repeated key wins).
      const std::string value = platform::profile::readString(state_.settings.IniPath, section, e.key, "0");
      rows.push_back({e.key, leadingInteger(value)});
    }
  }
}

// Reads the header and the layer list and resets the editing state. The layers themselves are read
// later, when each is first opened. Material 0 is a new one: it reads nothing and starts without
// layers.
bool MaterialEditor::Open(std::int32_t database, std::int32_t material) {
  if (!loaded_) Load();
  database_ = database;
  material_ = material;
  saved_ = false;
  state_.material.CurrentMaterial = material;
  // Reading goes into local records, and header_ and list_ are replaced only once everything has
  // been read and checked.
  MaterialHeader header;
  LayerListRecord list;
  InitMaterialHeader(header);
  InitLayerList(list);
  if (material != 0) {
    // The access call gets a copy of the index, so nothing it does to its argument can change the
    // stored one. The other reads in the editor do the same.
    std::int32_t index = material;
    if (shell::AccessMaterialHeader(command::Get, database, index, header) != SceneStatus::Done) {
      message(withReason("Material " + std::to_string(material) + " cannot be read, so it cannot be edited."));
      return false;
    }
    if (header.LayerListIndex != 0) {
      index = header.LayerListIndex;
      if (shell::AccessLayerList(command::Get, database, index, list) != SceneStatus::Done) {
        message(withReason("The layers of material " + std::to_string(material) + " cannot be read, so it cannot be edited."));
        return false;
      }
    }
    // The count later bounds loops and indexes over arrays of kMaxLayers elements, so a count
    // outside 0 to 8 has to be stopped here.
    if (list.LayerCount < 0 || list.LayerCount > kMaxLayers) {
      message("The layer list of material " + std::to_string(material) + " is damaged: it claims " +
              std::to_string(list.LayerCount) + " layers, and at most 8 fit. It cannot be edited.");
      return false;
    }
  }
  header_ = header;
  list_ = list;
  const MaterialNameParts parts = SplitMaterialNameEditor(header_.Name);
  names_ = {parts.Category, parts.SubCategory, parts.Description};
  // One state word per layer position: the number of the slot that holds its records, plus flags
  // for what has been read, prepared and changed. slotOwner_ is the reverse table, from slot to
  // position, with 0 for a free slot; the two must always be changed together.
  words_.fill(0);
  slotOwner_.fill(0);
  for (LayerSlot& s : slots_) s = LayerSlot{};
  marks_.fill(0);
  comboRow_ = {-1, -1};
  current_ = 0;
  selectedRow_ = -1;
  page_ = Information;
  return true;
}

// ---- Layers ------------------------------------------------------------------------------

MaterialEditor::LayerSlot& MaterialEditor::slot(int position) {
  return slots_[static_cast<std::size_t>(std::max(1, slotNumber(position)) - 1)];
}

const MaterialEditor::LayerSlot* MaterialEditor::slotOf(int position) const {
  const int s = slotNumber(position);
  return s == 0 ? nullptr : &slots_[static_cast<std::size_t>(s - 1)];
}

void MaterialEditor::SetName(int box, const std::string& text) {
  if (box >= 0 && box < 3) names_[static_cast<std::size_t>(box)] = text;
}

// Row -1 means that no row is selected; any other row outside the list is ignored.
void MaterialEditor::SelectLayerRow(int row) {
  if (row >= -1 && row < list_.LayerCount) selectedRow_ = row;
}

void MaterialEditor::readFailed(const std::string& what) {
  message(withReason("The " + what + " cannot be read.") +
          "\n\nThe editor shows the defaults in its place; OK saves them as a new record and leaves the old one as it is.");
}

// Makes position p the current layer and, the first time, gives it a slot and reads its layer
// record. Pigment, anomaly and finish are left to the prepare methods.
void MaterialEditor::openLayerAt(int p) {
  current_ = p;
  std::uint16_t& w = word(p);
  // A layer already read keeps its slot with all edits made so far; reading it again would lose
  // them.
  if (w & kLayerRead) return;
  // With the prepared flags down, the prepare methods fill the new slot from the database and do
  // not take what an earlier owner left there.
  w = static_cast<std::uint16_t>((w & ~(kPigmentPrepared | kAnomalyPrepared | kFinishPrepared)) | kLayerRead);
  int s = 1;
  while (s <= kMaxLayers && slotOwner_[static_cast<std::size_t>(s - 1)] != 0) ++s;
  // Eight positions, eight slots: a free one is always there.
  if (s > kMaxLayers) return;
  LayerSlot& slotRef = slots_[static_cast<std::size_t>(s - 1)];
  slotRef = LayerSlot{};
  std::int32_t& index = list_.LayerIndices[static_cast<std::size_t>(p - 1)];
  if (index != 0) {
    std::int32_t i = index;
    if (shell::AccessMaterialLayer(command::Get, database_, i, slotRef.layer) != SceneStatus::Done) {
      readFailed("layer record of layer " + std::to_string(p));
      slotRef.layer = MaterialLayerRecord{};
      // Never written over: the layer gets a record of its own.
      index = 0;
    }
  }
  // Records the slot both ways. The word of an unread layer holds no slot number, so the number
  // can simply be OR-ed in.
  slotOwner_[static_cast<std::size_t>(s - 1)] = p;
  w = static_cast<std::uint16_t>(w | s);
}

// Rows count from 0 and positions from 1. The pigment page is shown at once, which fills the field
// arrays from this layer's records in place of the last layer's.
void MaterialEditor::OpenLayer(int row) {
  if (row < 0 || row >= list_.LayerCount) return;
  selectedRow_ = row;
  openLayerAt(row + 1);
  ShowPigmentPage(kAllParts, current_);
  page_ = PigmentPage;
}

void MaterialEditor::LayerListPopup() {
  // The flag stops a second menu from opening while the first is still up and events keep
  // arriving.
  if (inPopup_ || !layerPopup) return;
  inPopup_ = true;
  const int code = layerPopup();
  inPopup_ = false;
  if (code == shell::popup_code::LayerInsert) mnuInsertLayer();
  else if (code == shell::popup_code::LayerDelete) mnuDeleteLayer();
}

// Inserts a layer below the selected row, or at the top when none is selected, and fills it with
// defaults. A full list of eight is left as it is.
void MaterialEditor::mnuInsertLayer() {
  if (list_.LayerCount >= kMaxLayers) return;
  const int k = selectedRow_ + 1;  // 0 with no row selected
  const int n = ++list_.LayerCount;
  const int position = k + 1;
  // Runs from the end so that no entry is overwritten before it has moved. With 3 layers and row 0
  // selected, the new position is 2: 3 moves to 4, then 2 to 3. Only words and indices move; the
  // records stay in their slots.
  for (int i = n; i > position; --i) {
    word(i) = word(i - 1);
    list_.LayerIndices[static_cast<std::size_t>(i - 1)] = list_.LayerIndices[static_cast<std::size_t>(i - 2)];
  }
  // Slots whose layer moved down have to name the new position, or the reverse table would no
  // longer agree with the words.
  for (int& owner : slotOwner_) {
    if (owner >= position) ++owner;
  }
  if (current_ >= position) ++current_;
  word(position) = 0;
  list_.LayerIndices[static_cast<std::size_t>(position - 1)] = 0;
  selectedRow_ = position - 1;
  // The position's word and index were zeroed above, so this takes a free slot and reads nothing
  // from the database.
  openLayerAt(position);
  // Every default of the new layer is queued to be added.
  ShowPigmentPage(kAllParts, position);
  // Showing a page clears its marks, and applying writes only what is marked. The marks must
  // therefore be set between the two calls, so that the changed flags go up and SaveMaterial
  // writes the layer's records. The other two pages below follow the same order.
  marks(PigmentPage) = kAllParts;
  ApplyPigmentPage(kAllParts, position);
  ShowAnomalyPage(kAllParts, position);
  marks(AnomalyPage) = kAllParts;
  ApplyAnomalyPage(kAllParts, position);
  ShowFinishPage(kAllParts, position);
  marks(FinishPage) = kAllParts;
  ApplyFinishPage(kAllParts, position);
}

// Takes the selected layer out of the list. Its records in the database are not touched; the list
// just no longer refers to them.
void MaterialEditor::mnuDeleteLayer() {
  const int n = list_.LayerCount;
  // At least one layer stays; with no row selected there is nothing to delete.
  if (n < 2 || selectedRow_ < 0 || selectedRow_ >= n) return;
  const int p = selectedRow_ + 1;
  // Frees the slot for a layer opened later. A layer that was never opened has none to free.
  if (const int s = slotNumber(p); s != 0) slotOwner_[static_cast<std::size_t>(s - 1)] = 0;
  // With 3 layers and p = 2, entry 3 moves to 2 and position 3 is cleared below. Unlike the
  // insert, this shift has to run upwards.
  for (int i = p; i < n; ++i) {
    word(i) = word(i + 1);
    list_.LayerIndices[static_cast<std::size_t>(i - 1)] = list_.LayerIndices[static_cast<std::size_t>(i)];
  }
  for (int& owner : slotOwner_) {
    if (owner > p) --owner;
  }
  word(n) = 0;
  list_.LayerIndices[static_cast<std::size_t>(n - 1)] = 0;
  if (current_ == p) {
    // The deleted layer's unapplied edits go with it.
    current_ = 0;
    marks_.fill(0);
  } else if (current_ > p) {
    --current_;
  }
  --list_.LayerCount;
  // The selection stays on the same row, now the layer that followed, or moves up to the new last
  // row when the last layer was deleted.
  selectedRow_ = std::min(p - 1, list_.LayerCount - 1);
}

// ---- Preparing a layer's records -----------------------------------------------------------

void MaterialEditor::prepareTransform(std::int32_t& index, TextureTransformRecord& transform, const std::string& what) {
  if (index != 0) {
    std::int32_t i = index;
    if (shell::AccessTextureTransform(command::GetTransform, database_, i, transform) == SceneStatus::Done) return;
    readFailed(what);
    index = 0;
  }
  defaultTransform(transform);
}

// Loads the pigment of a layer with its transform and colour map into the slot, once per slot. The
// layer must have been opened, since slot(p) needs its slot number.
void MaterialEditor::preparePigment(int p) {
  std::uint16_t& w = word(p);
  if (w & kPigmentPrepared) return;
  LayerSlot& s = slot(p);
  // Stays true unless the record is really read. setComboFor uses it to tell a new pigment, which
  // may take the first generator of the list, from a stored one whose generator must be kept.
  s.pigmentDefaulted = true;
  if (s.layer.PigmentIndex != 0) {
    std::int32_t i = s.layer.PigmentIndex;
    if (shell::AccessPigmentRecord(command::Get, database_, i, s.pigment) == SceneStatus::Done) {
      s.pigmentDefaulted = false;
    } else {
      readFailed("pigment of layer " + std::to_string(p));
      s.layer.PigmentIndex = 0;
    }
  }
  if (s.pigmentDefaulted) InitPigment(s.pigment, 0);
  // The mode is not part of the stored record, so a layer starts with the uniform scale each time
  // it is prepared.
  s.pigmentScaleMode = 0;
  prepareTransform(s.pigment.TransformIndex, s.pigmentTransform, "texture transform of layer " + std::to_string(p) + "'s pigment");
  ColourMapRecord map;
  InitColourMap(map);
  if (s.pigment.ColourMapIndex != 0) {
    std::int32_t i = s.pigment.ColourMapIndex;
    if (shell::AccessColourMap(command::Get, database_, i, map) != SceneStatus::Done) {
      readFailed("colour map of layer " + std::to_string(p));
      s.pigment.ColourMapIndex = 0;
      InitColourMap(map);
    }
  }
  s.colourMap.Load(map);
  // Set last, when pigment, transform and map are all in place: colourMap() and ApplyPigmentPage
  // take this flag as leave to use them.
  w |= kPigmentPrepared;
}

// Works as preparePigment does, without a colour map: the record first, then its transform, with
// defaults and a zeroed index wherever a read fails.
void MaterialEditor::prepareAnomaly(int p) {
  std::uint16_t& w = word(p);
  if (w & kAnomalyPrepared) return;
  LayerSlot& s = slot(p);
  s.anomalyDefaulted = true;
  if (s.layer.AnomalyIndex != 0) {
    std::int32_t i = s.layer.AnomalyIndex;
    if (shell::AccessAnomalyRecord(command::Get, database_, i, s.anomaly) == SceneStatus::Done) {
      s.anomalyDefaulted = false;
    } else {
      readFailed("anomaly of layer " + std::to_string(p));
      s.layer.AnomalyIndex = 0;
    }
  }
  if (s.anomalyDefaulted) InitAnomaly(s.anomaly, 0);
  s.anomalyScaleMode = 0;
  prepareTransform(s.anomaly.TransformIndex, s.anomalyTransform, "texture transform of layer " + std::to_string(p) + "'s anomaly");
  w |= kAnomalyPrepared;
}

// The finish has neither a transform nor a generator, so the one record is read or set to
// defaults.
void MaterialEditor::prepareFinish(int p) {
  std::uint16_t& w = word(p);
  if (w & kFinishPrepared) return;
  LayerSlot& s = slot(p);
  bool read = false;
  if (s.layer.FinishIndex != 0) {
    std::int32_t i = s.layer.FinishIndex;
    read = shell::AccessFinishRecord(command::Get, database_, i, s.finish) == SceneStatus::Done;
    if (!read) {
      readFailed("finish of layer " + std::to_string(p));
      s.layer.FinishIndex = 0;
    }
  }
  if (!read) InitFinish(s.finish);
  w |= kFinishPrepared;
}

// ---- Generators ------------------------------------------------------------------------------

void MaterialEditor::setComboFor(int combo, std::int32_t storedByte, bool defaulted) {
  const std::vector<Generator>& rows = generators(combo);
  int& row = comboRow_[static_cast<std::size_t>(combo)];
  if (rows.empty()) {
    row = -1;
    return;
  }
  for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
    if ((rows[static_cast<std::size_t>(r)].number & 0xFF) == (storedByte & 0xFF)) {
      row = r;
      return;
    }
  }
  // A stored generator the list does not hold is kept as it is; a new
  // record takes the list's first.
  if (defaulted) ChooseGenerator(combo, 0);
  else row = static_cast<int>(rows.size());
}

// Takes a generator from the list into the current layer. It goes straight into the record and not
// through the field arrays; the mark makes the next apply raise the changed flag, so that the
// record is saved.
void MaterialEditor::ChooseGenerator(int combo, int row) {
  if (current_ == 0 || (combo != PigmentCombo && combo != AnomalyCombo)) return;
  const std::vector<Generator>& rows = generators(combo);
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  comboRow_[static_cast<std::size_t>(combo)] = row;
  // Only the low byte identifies the generator and is stored. The higher bits of the listed number
  // say which controls it uses, and frame() reads them.
  const std::int32_t low = rows[static_cast<std::size_t>(row)].number & 0xFF;
  LayerSlot& s = slot(current_);
  std::int32_t& stored = combo == PigmentCombo ? s.pigment.GeneratorByte : s.anomaly.GeneratorByte;
  std::int16_t& generator = combo == PigmentCombo ? s.pigment.Generator : s.anomaly.Generator;
  // Choosing the generator the record already has leaves the page unmarked, so it causes no write.
  if (low != stored) {
    stored = low;
    generator = static_cast<std::int16_t>(low);
    marks(combo == PigmentCombo ? PigmentPage : AnomalyPage) |= kColourPart;
  }
}

// Gives the listed number with its control bits when the row is in the list. For a stored
// generator that the list lacks, the row lies past the end and only the byte comes back, so the
// frames that depend on higher bits stay off.
std::int32_t MaterialEditor::shownGenerator(int combo) const {
  const int row = comboRow(combo);
  const std::vector<Generator>& rows = generators(combo);
  if (row >= 0 && row < static_cast<int>(rows.size())) return rows[static_cast<std::size_t>(row)].number;
  const LayerSlot* s = slotOf(current_);
  if (!s) return 0;
  return (combo == PigmentCombo ? s->pigment.GeneratorByte : s->anomaly.GeneratorByte) & 0xFF;
}

// Works out the state of a frame from the two generators shown and the scale modes. Frames and
// their placeholders test opposite conditions, so one of each such pair is on.
MaterialEditor::FrameState MaterialEditor::frame(Frame f) const {
  const std::int32_t g = shownGenerator(PigmentCombo);
  const std::int32_t a = shownGenerator(AnomalyCombo);
  // Bits 16 and 17 choose the amount fields. A number of 0x10A02 gives 1, the three amounts; its
  // bits 0x200 and 0x800 turn on turbulence and iterations, while the missing 0x400 leaves the
  // pigment scale disabled.
  const int amounts = g >> 16 & 3;
  const bool pigmentUniform = scaleMode(PigmentCombo) == 0, anomalyUniform = scaleMode(AnomalyCombo) == 0;
  // Sets both parts of the state together. The turbulence frame and the two scale frames are built
  // by hand instead: their first part is always true and only the second follows the generator.
  auto shown = [](bool on) { return FrameState{on, on}; };
  switch (f) {
    case GeneralFrame: return shown(g == 1);
    case CycleFrame: return shown(g != 1);
    case TurbulenceFrame: return {true, (g & 0x200) != 0};
    case AmountsFrame: return shown(amounts == 1);
    case SingleAmountFrame: return shown(amounts == 2);
    case AmountPlaceholder: return shown(amounts == 0 || amounts == 3);
    case IterationsFrame: return shown((g & 0x800) != 0);
    case IterationsPlaceholder: return shown((g & 0x800) == 0);
    case PigmentScaleFrame: return {true, (g & 0x400) != 0};
    case PigmentUniformFrame: return shown(pigmentUniform);
    case PigmentAxesFrame: return shown(!pigmentUniform);
    case FrequencyFrame: return shown((a & 0x1000) != 0);
    case FrequencyPlaceholder: return shown((a & 0x1000) == 0);
    case AnomalyScaleFrame: return {true, (a & 0x100) != 0};
    case AnomalyUniformFrame: return shown(anomalyUniform);
    case AnomalyAxesFrame: return shown(!anomalyUniform);
    default: return {};
  }
}

int MaterialEditor::scaleMode(int combo) const {
  const LayerSlot* s = slotOf(current_);
  if (!s) return 0;
  return combo == PigmentCombo ? s->pigmentScaleMode : s->anomalyScaleMode;
}

// Switches between uniform (0) and per-axis (1) scale. applyScale reads the mode to choose the
// fields it takes, and ApplyTransformScale to choose the terms it multiplies in.
void MaterialEditor::ChooseScaleMode(int combo, int mode) {
  if (current_ == 0 || (mode != 0 && mode != 1)) return;
  LayerSlot& s = slot(current_);
  (combo == PigmentCombo ? s.pigmentScaleMode : s.anomalyScaleMode) = mode;
}

// ---- Showing and applying the pages ---------------------------------------------------------

// The field arrays hold the current layer's values: the page routines act
// on it alone (position 0, no layer, does nothing).
bool MaterialEditor::pageFor(int p) const { return p >= 1 && p == current_ && slotNumber(p) != 0; }

// Goes through the saturating rounding, so a damaged record with a huge value cannot overflow the
// 16-bit field.
void MaterialEditor::setIntValue(int field, double value) { ints_[static_cast<std::size_t>(field)] = whole(value); }

// The transform's scale terms into the uniform field (`first`, the first
// term) and the three per-axis fields after it.
void MaterialEditor::showScale(const TextureTransformRecord& transform, int first) {
  const auto& m = transform.Matrix;
  const std::size_t f = static_cast<std::size_t>(first);
  // The uniform field shows the x term, whatever the other two hold.
  reals_[f] = shownScale(m[9]);
  for (std::size_t k = 0; k < 3; ++k) reals_[f + 1 + k] = shownScale(m[9 + k]);
}

// Copies the parts named in the mask from the records into the field arrays, converted to the
// units of the fields, such as 0 to 255 for a colour. ApplyPigmentPage goes the other way.
void MaterialEditor::ShowPigmentPage(int mask, int p) {
  if (!pageFor(p)) return;
  preparePigment(p);
  LayerSlot& s = slot(p);
  const PigmentRecord& r = s.pigment;
  if (mask & kColourPart) {
    setIntValue(Red, 255 * r.Red);
    setIntValue(Green, 255 * r.Green);
    setIntValue(Blue, 255 * r.Blue);
    setIntValue(Filter, 100 * r.Filter);
    setComboFor(PigmentCombo, r.GeneratorByte, s.pigmentDefaulted);
  }
  if (mask & kMapPart) {
    // The field ends at 10000 and the factor is 10001, so the stored start stays below 1: 10000 is
    // kept as 10000 / 10001, about 0.9999, and comes back as 10000.
    setIntValue(CycleStart, 10001 * r.CycleStart);
    reals_[CycleRate] = r.CycleRate;
    showSegment();
  }
  if (mask & kTurbulencePart) {
    setIntValue(Iterations, r.Iterations);
    setIntValue(Size, 100 * r.Size);
    reals_[Scattering] = r.Scattering;
    reals_[AmountX] = r.AmountX;
    reals_[AmountY] = r.AmountY;
    reals_[AmountZ] = r.AmountZ;
    reals_[Amount] = r.Amount;
  }
  if (mask & kScalePart) showScale(s.pigmentTransform, PigmentScale);
  // The fields now equal the records, so nothing in these parts is waiting to be applied. Edits
  // not applied before this call are overwritten and forgotten.
  marks(PigmentPage) &= ~mask;
}

// The phase is stored as a fraction of a turn and shown in degrees, so 0.25 appears as 90.
void MaterialEditor::ShowAnomalyPage(int mask, int p) {
  if (!pageFor(p)) return;
  prepareAnomaly(p);
  LayerSlot& s = slot(p);
  const AnomalyRecord& r = s.anomaly;
  if (mask & kColourPart) {
    reals_[Magnitude] = r.Magnitude;
    reals_[Frequency] = r.Frequency;
    setIntValue(Phase, 360 * r.Phase);
    setComboFor(AnomalyCombo, r.GeneratorByte, s.anomalyDefaulted);
  }
  if (mask & kScalePart) showScale(s.anomalyTransform, AnomalyScale);
  marks(AnomalyPage) &= ~mask;
}

void MaterialEditor::ShowFinishPage(int mask, int p) {
  if (!pageFor(p)) return;
  prepareFinish(p);
  const FinishRecord& r = slot(p).finish;
  if (mask & kColourPart) {
    setIntValue(Specular, 100 * r.Specular);
    setIntValue(Phong, 100 * r.Phong);
    setIntValue(Diffuse, 100 * r.Diffuse);
    setIntValue(Reflection, 100 * r.Reflection);
    setIntValue(Refraction, 100 * r.Refraction);
    // Tightness runs the other way in the field: a stored 75 shows as 1000 - 750 = 250, and
    // ApplyFinishPage turns 250 back into 75. A stored 0 shows as 1000.
    setIntValue(SpecularTightness, 1000 - 10 * r.SpecularTightness);
    setIntValue(PhongTightness, 1000 - 10 * r.PhongTightness);
    setIntValue(DiffuseTightness, 1000 - 10 * r.DiffuseTightness);
    setIntValue(Pitting, 100 * r.Pitting);
    setIntValue(Ambient, 100 * r.Ambient);
    reals_[Ior] = r.Ior;
    boxes_[MetallicBox] = (r.Flags & FinishRecord::kMetallic) != 0;
    boxes_[SpecularBox] = (r.Flags & FinishRecord::kSpecular) != 0;
    boxes_[PhongBox] = (r.Flags & FinishRecord::kPhong) != 0;
    boxes_[DiffuseBox] = (r.Flags & FinishRecord::kDiffuse) != 0;
    // Partial and full reflection have separate flags, and either one ticks the box; the same
    // holds for refraction below.
    boxes_[ReflectionBox] = (r.Flags & 0x300) != 0;
    boxes_[RefractionBox] = (r.Flags & 0xC00) != 0;
  }
  marks(FinishPage) &= ~mask;
}

// The scale fields into the transform's scale terms: the uniform field
// (`first`) or the three after it.
void MaterialEditor::applyScale(TextureTransformRecord& transform, int mode, int first) {
  auto& t = transform.Matrix;
  const std::size_t f = static_cast<std::size_t>(first);
  if (mode == 0) {
    t[9] = t[10] = t[11] = ClampScaleMagnitude(reals_[f]);
  } else {
    for (std::size_t k = 0; k < 3; ++k) t[9 + k] = ClampScaleMagnitude(reals_[f + 1 + k]);
  }
}

// Writes the marked parts of the fields into the slot's records and raises the flags that
// SaveMaterial goes by. The database is not touched.
void MaterialEditor::ApplyPigmentPage(int mask, int p) {
  // Without the prepared flag the fields were not filled from this pigment and might still hold
  // another layer's values, so nothing is written.
  if (!pageFor(p) || !(word(p) & kPigmentPrepared)) return;
  LayerSlot& s = slot(p);
  PigmentRecord& r = s.pigment;
  std::uint16_t& w = word(p);
  // Only parts both asked for and marked are taken. An untouched part keeps its exact stored
  // value, which would otherwise be rounded to the field's whole numbers.
  const int m = mask & marks(PigmentPage);
  if (m & kColourPart) {
    r.Red = ColourToRecord(ints_[Red]);
    r.Green = ColourToRecord(ints_[Green]);
    r.Blue = ColourToRecord(ints_[Blue]);
    r.Filter = PercentToRecord(ints_[Filter]);
    w |= kPigmentChanged;
  }
  if (m & kMapPart) {
    r.CycleRate = reals_[CycleRate];
    r.CycleStart = ints_[CycleStart] / 10001.0;
    commitSegment();
    // The colour map is a record of its own with its own flag. The pigment's flag goes up as well,
    // because saving the map can change the index that the pigment holds.
    w |= kPigmentChanged | kColourMapChanged;
  }
  if (m & kTurbulencePart) {
    r.Iterations = ints_[Iterations];
    r.Scattering = reals_[Scattering];
    r.Size = ints_[Size] / 100.0;
    r.AmountX = reals_[AmountX];
    r.AmountY = reals_[AmountY];
    r.AmountZ = reals_[AmountZ];
    r.Amount = reals_[Amount];
    // Comes after the amounts are in the record, since the flag is worked out from the record and
    // not from the fields.
    UpdateTurbulenceFlag(r);
    w |= kPigmentChanged;
  }
  if (m & kScalePart) {
    applyScale(s.pigmentTransform, s.pigmentScaleMode, PigmentScale);
    w |= kPigmentChanged | kPigmentTransformChanged;
  }
  marks(PigmentPage) &= ~mask;
}

// Applies the marked parts as ApplyPigmentPage does. The generator needs no copying here, because
// ChooseGenerator has already put it into the record.
void MaterialEditor::ApplyAnomalyPage(int mask, int p) {
  if (!pageFor(p) || !(word(p) & kAnomalyPrepared)) return;
  LayerSlot& s = slot(p);
  std::uint16_t& w = word(p);
  const int m = mask & marks(AnomalyPage);
  if (m & kColourPart) {
    s.anomaly.Magnitude = reals_[Magnitude];
    s.anomaly.Frequency = reals_[Frequency];
    s.anomaly.Phase = ints_[Phase] / 360.0;
    w |= kAnomalyChanged;
  }
  if (m & kScalePart) {
    applyScale(s.anomalyTransform, s.anomalyScaleMode, AnomalyScale);
    w |= kAnomalyChanged | kAnomalyTransformChanged;
  }
  marks(AnomalyPage) &= ~mask;
}

void MaterialEditor::ApplyFinishPage(int mask, int p) {
  if (!pageFor(p) || !(word(p) & kFinishPrepared)) return;
  FinishRecord& r = slot(p).finish;
  const int m = mask & marks(FinishPage);
  if (m & kColourPart) {
    // The values are kept whether or not their box is ticked; the flags
    // say which effects are on.
    r.Specular = PercentToRecord(ints_[Specular]);
    r.Phong = PercentToRecord(ints_[Phong]);
    r.Diffuse = PercentToRecord(ints_[Diffuse]);
    r.Reflection = PercentToRecord(ints_[Reflection]);
    r.Refraction = PercentToRecord(ints_[Refraction]);
    r.SpecularTightness = (1000 - ints_[SpecularTightness]) / 10.0;
    r.PhongTightness = (1000 - ints_[PhongTightness]) / 10.0;
    r.DiffuseTightness = (1000 - ints_[DiffuseTightness]) / 10.0;
    r.Pitting = PercentToRecord(ints_[Pitting]);
    r.Ambient = PercentToRecord(ints_[Ambient]);
    r.Ior = reals_[Ior];
    // Clears the twelve low bits, which are set again below from the boxes, and keeps the higher
    // ones as they were read.
    int flags = r.Flags & ~0x0FFF;
    if (boxes_[MetallicBox]) flags |= FinishRecord::kMetallic;
    // An effect needs both its tick and a value other than 0. A ticked box with value 0 sets no
    // flag, so the box is unticked when the page is next shown.
    if (boxes_[SpecularBox] && r.Specular != 0) flags |= FinishRecord::kSpecular;
    if (boxes_[PhongBox] && r.Phong != 0) flags |= FinishRecord::kPhong;
    if (boxes_[DiffuseBox] && r.Diffuse != 0) flags |= FinishRecord::kDiffuse;
    if (boxes_[ReflectionBox]) {
      // A stored value of 1 or more counts as full and anything between 0 and 1 as partial; 0 sets
      // neither flag.
      if (r.Reflection >= 1) flags |= FinishRecord::kFullReflection;
      else if (r.Reflection > 0) flags |= FinishRecord::kPartialReflection;
    }
    if (boxes_[RefractionBox]) {
      if (r.Refraction >= 1) flags |= FinishRecord::kFullRefraction;
      else if (r.Refraction > 0) flags |= FinishRecord::kPartialRefraction;
    }
    r.Flags = static_cast<std::int16_t>(flags);
    word(p) |= kFinishChanged;
  }
  marks(FinishPage) &= ~mask;
}

// ---- The colour map ---------------------------------------------------------------------------

const ColourMapState* MaterialEditor::colourMap() const {
  const LayerSlot* s = slotOf(current_);
  return s && (stateWord(current_) & kPigmentPrepared) ? &s->colourMap : nullptr;
}

void MaterialEditor::showSegment() {
  const ColourMapState* map = colourMap();
  if (!map) return;
  // Segments count from 1, and segment d lies between stops d and d + 1. Both of its colours are
  // kept in stop d; only the right-hand position comes from the next stop.
  const int d = map->segment();
  const EditorStop& from = map->stop(d);
  ints_[RangeFrom] = from.position;
  ints_[RangeTo] = map->stop(d + 1).position;
  const std::array<std::int16_t, 4> start = {from.start.red, from.start.green, from.start.blue, from.start.filter};
  const std::array<std::int16_t, 4> end = {from.end.red, from.end.green, from.end.blue, from.end.filter};
  for (std::size_t c = 0; c < 4; ++c) {
    // Copies red, green, blue and filter by offset, so the four start fields and the four end
    // fields must have consecutive numbers in that order.
    ints_[StartRed + c] = start[c];
    ints_[EndRed + c] = end[c];
  }
}

// Puts the typed segment colours into the map. It has to run before another segment is selected,
// because showSegment then fills the same fields again and typed colours would be lost.
void MaterialEditor::commitSegment() {
  if (current_ == 0 || !colourMap()) return;
  const StopColour start{ints_[StartRed], ints_[StartRed + 1], ints_[StartRed + 2], ints_[StartFilter]};
  const StopColour end{ints_[EndRed], ints_[EndRed + 1], ints_[EndRed + 2], ints_[EndFilter]};
  slot(current_).colourMap.CommitSegment(start, end);
}

// Two stops make a single segment, so there is nothing to spin to until a third stop exists.
bool MaterialEditor::segmentSpinEnabled() const {
  const ColourMapState* map = colourMap();
  return map && map->stopCount() > 2;
}

void MaterialEditor::BarClick(int c) {
  const ColourMapState* map = colourMap();
  if (!map || c < 0) return;
  // A click on the segment already shown must not refill the fields, and 0 is no segment at all.
  const int k = map->ClickedSegment(c);
  if (k == 0 || k == map->segment()) return;
  commitSegment();
  slot(current_).colourMap.SetSegment(k);
  showSegment();
}

void MaterialEditor::BarDoubleClick(int c) {
  const ColourMapState* map = colourMap();
  if (!map || c < 0) return;
  ColourMapState& edited = slot(current_).colourMap;
  const BarHit hit = map->HitTest(c, ColourMapState::kDoubleClickTolerance);
  bool changed = false;
  if (hit.action == BarHit::Insert) {
    // The typed colours are committed before the insert, while the segment number still refers to
    // the segment they were typed for.
    commitSegment();
    changed = edited.Insert(hit.stop, c);
  } else if (hit.action == BarHit::Delete) {
    // Uncommitted edits of the current segment are dropped.
    changed = edited.Delete(hit.stop);
  }
  if (!changed) return;
  showSegment();
  // An insert or delete changes the map without any field being typed in, so the map part is
  // marked here for the next apply.
  marks(PigmentPage) |= kMapPart;
}

void MaterialEditor::SegmentSpin(bool up) {
  const ColourMapState* map = colourMap();
  if (!map) return;
  const int d = map->segment();
  const int target = up ? d + 1 : d - 1;
  // The last segment is stopCount - 1, since it needs a stop on its right. With 4 stops the
  // targets 1 to 3 are accepted; there is no wrap round at either end.
  if (target < 1 || target >= map->stopCount()) return;
  commitSegment();
  slot(current_).colourMap.SetSegment(target);
  showSegment();
}

// ---- Fields ---------------------------------------------------------------------------------------

std::string MaterialEditor::IntText(int field) const {
  return IntFieldUsed(field) ? FieldText(IntRule(field), ints_[static_cast<std::size_t>(field)]) : std::string();
}

std::string MaterialEditor::RealText(int field) const {
  return RealFieldUsed(field) ? FieldText(RealRule(field), reals_[static_cast<std::size_t>(field)]) : std::string();
}

bool MaterialEditor::finishBox(int box) const { return box >= 0 && box < 23 && boxes_[static_cast<std::size_t>(box)]; }

// A finish field follows the box of its effect. The two range fields follow the map, which knows
// whether the stop at that end may move, and are disabled while no map is loaded.
bool MaterialEditor::IntFieldEnabled(int field) const {
  switch (field) {
    case RangeFrom: return colourMap() && colourMap()->FromMovable();
    case RangeTo: return colourMap() && colourMap()->ToMovable();
    case Specular:
    case SpecularTightness: return boxes_[SpecularBox];
    case Phong:
    case PhongTightness: return boxes_[PhongBox];
    case Diffuse:
    case DiffuseTightness: return boxes_[DiffuseBox];
    case Reflection:
    case Pitting: return boxes_[ReflectionBox];
    case Refraction: return boxes_[RefractionBox];
    default: return IntFieldUsed(field);
  }
}

bool MaterialEditor::RealFieldEnabled(int field) const {
  // The magnitude is open only when the low byte of the anomaly's generator is not 0.
  if (field == Magnitude) return (shownGenerator(AnomalyCombo) & 0xFF) != 0;
  if (field == Ior) return boxes_[RefractionBox];
  return RealFieldUsed(field);
}

void MaterialEditor::markForField(FieldKind kind, int field) {
  // Whatever the field, every part of the pigment is written again at the
  // next save; the anomaly and finish fields mark their own part.
  marks(PigmentPage) |= kAllParts;
  if (kind == FieldKind::Integer) {
    // Phase is tested first because it lies just below the finish fields, which run from Specular
    // to the end of the integer numbers.
    if (field == Phase) marks(AnomalyPage) |= kColourPart;
    else if (field >= Specular) marks(FinishPage) |= kColourPart;
  } else {
    if (field == Magnitude || field == Frequency) marks(AnomalyPage) |= kColourPart;
    else if (anomalyScaleField(field)) marks(AnomalyPage) |= kScalePart;
    else if (field == Ior) marks(FinishPage) |= kColourPart;
  }
}

// Lets the key filter decide and applies the field at once when the key means that; the caller
// learns from the result what to do with the key.
KeyAction MaterialEditor::FieldKey(FieldKind kind, int field, char32_t key, const std::string& liveText) {
  const KeyAction action = FilterFieldKey(kind, key);
  if (action == KeyAction::Apply) ApplyField(kind, field, liveText);
  return action;
}

// Takes text into a field through the field's rule and marks the pages concerned. The records
// change only when the page is applied; a range position is the exception and moves the stop in
// the map directly.
void MaterialEditor::ApplyField(FieldKind kind, int field, const std::string& text) {
  if (kind == FieldKind::Integer) {
    if (!IntFieldUsed(field)) return;
    std::int16_t& v = ints_[static_cast<std::size_t>(field)];
    if (field == RangeFrom || field == RangeTo) {
      // The stop moves, held between the stops beside it; the field shows
      // where it went.
      // The colour fields keep what is typed in them until the segment is
      // committed: only the two positions are shown again.
      const ColourMapState* map = colourMap();
      if (current_ == 0 || !map) return;
      // Starts from the value shown, and the stop moves only if the text is accepted. The map may
      // hold the stop short of the wanted place, which is why both fields are read back from it
      // below.
      std::int16_t wanted = v;
      if (IntFieldEnabled(field) && ApplyFieldText(IntRule(field), text, wanted)) {
        ColourMapState& edited = slot(current_).colourMap;
        if (field == RangeFrom) edited.MoveFrom(wanted);
        else edited.MoveTo(wanted);
      }
      ints_[RangeFrom] = map->stop(map->segment()).position;
      ints_[RangeTo] = map->stop(map->segment() + 1).position;
      // A position that cannot be moved has changed nothing, so the page is not marked.
      if (!IntFieldEnabled(field)) return;
    } else {
      ApplyFieldText(IntRule(field), text, v);
    }
  } else {
    if (!RealFieldUsed(field)) return;
    ApplyFieldText(RealRule(field), text, reals_[static_cast<std::size_t>(field)]);
  }
  markForField(kind, field);
}

void MaterialEditor::Spin(FieldKind kind, int field, bool up) {
  if (kind == FieldKind::Integer) {
    if (!IntFieldUsed(field)) return;
    // The step is taken on a copy, so that for a range field ApplyField still finds the old
    // position in the field and does the moving itself.
    std::int16_t v = ints_[static_cast<std::size_t>(field)];
    SpinField(IntRule(field), up, v);
    // A spun Range From or To applies as if typed, so the stop moves.
    if (field == RangeFrom || field == RangeTo) {
      ApplyField(kind, field, std::to_string(v));
      return;
    }
    ints_[static_cast<std::size_t>(field)] = v;
  } else {
    if (!RealFieldUsed(field)) return;
    SpinField(anomalyScaleField(field) ? kAnomalyScaleSpin : RealRule(field), up, reals_[static_cast<std::size_t>(field)]);
  }
  ApplyField(kind, field, "");
}

// Puts a chosen colour into three consecutive fields: swatch 0 is the plain colour, 1 the
// segment's start and 2 its end. The filter is not part of a colour value and keeps its setting.
void MaterialEditor::SetSwatchColour(int swatch, std::uint32_t colour) {
  if (swatch < 0 || swatch >= kSwatches) return;
  const Rgb c = SplitColourRef(colour);
  const int first = swatch == 0 ? Red : swatch == 1 ? StartRed : EndRed;
  ints_[static_cast<std::size_t>(first)] = c.red;
  ints_[static_cast<std::size_t>(first + 1)] = c.green;
  ints_[static_cast<std::size_t>(first + 2)] = c.blue;
  markForField(FieldKind::Integer, first);
}

std::uint32_t MaterialEditor::SwatchColour(int swatch) const {
  const int first = swatch == 0 ? Red : swatch == 1 ? StartRed : EndRed;
  auto at = [&](int i) { return ints_[static_cast<std::size_t>(first + i)]; };
  return MakeColourRef({at(0), at(1), at(2)});
}

// The box array has numbers that belong to no finish box, so only those listed in kFinishBoxes are
// accepted.
void MaterialEditor::ClickFinishBox(int box, bool on) {
  if (std::find(kFinishBoxes.begin(), kFinishBoxes.end(), box) == kFinishBoxes.end()) return;
  boxes_[static_cast<std::size_t>(box)] = on;
  marks(FinishPage) |= kColourPart;
}

// ---- Tabs and buttons -------------------------------------------------------------------------------

void MaterialEditor::Tab(int tab) {
  if (tab < 0 || tab >= kTabs) return;
  Page target = tab <= 2 ? Information : tab <= 4 ? PigmentPage : tab <= 6 ? AnomalyPage : FinishPage;
  // The page being left is applied before the next one is shown. Showing fills the field arrays
  // from the records and clears the marks, so the other order would lose edits that are still
  // waiting.
  switch (page_) {
    case PigmentPage: ApplyPigmentPage(kAllParts, current_); break;
    case AnomalyPage: ApplyAnomalyPage(kAllParts, current_); break;
    case FinishPage: ApplyFinishPage(kAllParts, current_); break;
    default: break;
  }
  // Without a current layer there is nothing to show but the Information.
  if (current_ == 0) target = Information;
  if (target == PigmentPage) ShowPigmentPage(kAllParts, current_);
  if (target == AnomalyPage) ShowAnomalyPage(kAllParts, current_);
  if (target == FinishPage) ShowFinishPage(kAllParts, current_);
  page_ = target;
}

// Button numbers come in blocks of four with one meaning each: 0 to 3 save, 4 to 7 close without
// saving, 8 to 11 show the help. The result is true when the dialog closes, so a failed save keeps
// it open.
bool MaterialEditor::Command(int button) {
  if (button >= 0 && button <= 3) {
    if (list_.LayerCount == 0) {
      // Nothing typed is dropped: the dialog stays until a layer is there.
      message("This material has no layers yet, so there is nothing to save.\n\n"
              "Insert a layer from the layer list's menu (right mouse button) and press OK again, or press Cancel.");
      return false;
    }
    if (!SaveMaterial()) return false;
    saved_ = true;
    return true;
  }
  if (button >= 4 && button <= 7) return true;
  if (button >= 8 && button <= 11) shell::ShowHelpContext(help_context::kMaterialEditor);
  return false;
}

// ---- Saving -----------------------------------------------------------------------------------------------

namespace {

// One record written: updated where it has an index, else added (the new
// index into it). False with a message when the write failed.
template <class Record, class Access>
bool writeRecord(Access access, std::int16_t put, std::int16_t add, std::int32_t database, std::int32_t& index,
                 Record& record, const std::string& what) {
  std::int32_t i = index;
  const std::int16_t cmd = index != 0 ? put : add;
  // An add that reports success but gives back index 0 is treated as a failure, because 0 means
  // "no record" wherever an index is stored.
  if (access(cmd, database, i, record) != SceneStatus::Done || (cmd == add && i == 0)) {
    message(withReason("The material could not be saved: " + what + " could not be written.") +
            "\n\nYour changes are still in the editor: press OK to try again, or Cancel to leave without saving.");
    return false;
  }
  // The caller's index changes only after a successful add, so after a failure it still tells
  // truthfully whether a record exists.
  if (cmd == add) index = i;
  return true;
}

}  // namespace

// Writes from the inside out: colour map and transform, then pigment, anomaly and finish, then the
// layer, the layer list and last the header. Each record stores the indices of those before it,
// and a new index is known only after its add. The first failure stops the save.
bool MaterialEditor::SaveMaterial() {
  // All three pages are applied, not just the visible one, because an edit on any page also marks
  // the pigment.
  if (current_ != 0) {
    ApplyPigmentPage(kAllParts, current_);
    ApplyAnomalyPage(kAllParts, current_);
    ApplyFinishPage(kAllParts, current_);
  }
  if (material_ == 0) {
    // Every record of a new material is added.
    for (LayerSlot& s : slots_) {
      s.pigment.ColourMapIndex = s.pigment.TransformIndex = 0;
      s.anomaly.TransformIndex = 0;
      s.layer = MaterialLayerRecord{};
    }
    list_.LayerIndices.fill(0);
  }
  const std::int32_t db = database_;
  for (int i = 1; i <= kMaxLayers; ++i) {
    const std::uint16_t w = word(i);
    // Layers that were never opened, or opened without a change, are skipped; their records and
    // their indices in the list stay as they are.
    if (slotNumber(i) == 0 || !(w & (kPigmentChanged | kAnomalyChanged | kFinishChanged))) continue;
    LayerSlot& s = slot(i);
    const std::string layer = "layer " + std::to_string(i);
    if (w & kPigmentChanged) {
      if (w & kColourMapChanged) {
        ColourMapRecord map = s.colourMap.Build();
        if (!writeRecord(shell::AccessColourMap, command::Put, command::Add, db, s.pigment.ColourMapIndex, map,
                         "the colour map of " + layer))
          return false;
      }
      if (w & kPigmentTransformChanged) {
        // The scale goes into the matrix just before the write, so the stored transform holds it
        // in the matrix and has scale terms of 1.
        ApplyTransformScale(s.pigmentTransform, s.pigmentScaleMode);
        if (!writeRecord(shell::AccessTextureTransform, command::PutTransform, command::AddTransform, db,
                         s.pigment.TransformIndex, s.pigmentTransform, "the texture transform of " + layer + "'s pigment"))
          return false;
      }
      if (!writeRecord(shell::AccessPigmentRecord, command::Put, command::Add, db, s.layer.PigmentIndex, s.pigment,
                       "the pigment of " + layer))
        return false;
    }
    if (w & kAnomalyChanged) {
      if (w & kAnomalyTransformChanged) {
        ApplyTransformScale(s.anomalyTransform, s.anomalyScaleMode);
        if (!writeRecord(shell::AccessTextureTransform, command::PutTransform, command::AddTransform, db,
                         s.anomaly.TransformIndex, s.anomalyTransform, "the texture transform of " + layer + "'s anomaly"))
          return false;
      }
      if (!writeRecord(shell::AccessAnomalyRecord, command::Put, command::Add, db, s.layer.AnomalyIndex, s.anomaly,
                       "the anomaly of " + layer))
        return false;
    }
    if (w & kFinishChanged) {
      if (!writeRecord(shell::AccessFinishRecord, command::Put, command::Add, db, s.layer.FinishIndex, s.finish,
                       "the finish of " + layer))
        return false;
    }
    // The layer record is written whenever one of its parts was, since a part that was added has
    // just put its new index into it.
    if (!writeRecord(shell::AccessMaterialLayer, command::Put, command::Add, db,
                     list_.LayerIndices[static_cast<std::size_t>(i - 1)], s.layer, "the record of " + layer))
      return false;
  }

  header_.Name = MakeMaterialName(names_[CategoryBox], names_[SubCategoryBox], names_[DescriptionBox]);
  // Read once, so that a new material gets exactly the same time for its creation and its change.
  const double now = SerialDateNow();
  if (material_ == 0) {
    header_.Created = now;
    // Index 0 makes the write below add a layer list for the new material; an existing material
    // has its own list updated.
    header_.LayerListIndex = 0;
  }
  header_.Changed = now;
  if (!writeRecord(shell::AccessLayerList, command::Put, command::Add, db, header_.LayerListIndex, list_,
                   "the layer list"))
    return false;
  // Written last, so the header never refers to a layer list that failed to be written. For a new
  // material the add also puts its index into material_, which is then made the current material.
  if (!writeRecord(shell::AccessMaterialHeader, command::Put, command::Add, db, material_, header_, "the material's header"))
    return false;
  state_.material.CurrentMaterial = material_;
  return true;
}

}  // namespace quillan::setup
