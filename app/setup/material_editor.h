// The material editor (frmEditMaterial's controller): one material of a
// project or of the material library, its three name parts and up to eight
// layers, each with a pigment (plain colour or colour map, turbulence,
// texture scale), an anomaly and a finish, on four pages: Information,
// Pigment, Anomaly, Finish. Each layer's records are read the first time it
// is opened; every edit stays in memory until OK, which writes the changed
// records back, those that others point to first. Tests drive it without a
// screen; the window only shows its state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour_map.h"
#include "field_rules.h"
#include "quillan/scene_records.h"

namespace quillan::shell {
struct AppState;
}

namespace quillan::setup {

class MaterialEditor {
 public:
  enum Page { Information = 0, PigmentPage = 1, AnomalyPage = 2, FinishPage = 3 };

  // Integer fields (IText1) by control index.
  enum IntField {
    Red = 0, Green = 1, Blue = 2, Filter = 3, CycleStart = 4, RangeFrom = 5, RangeTo = 6,
    StartRed = 7, StartFilter = 10, EndRed = 11, EndFilter = 14, Iterations = 15, Size = 16, Phase = 17,
    Specular = 18, Phong = 19, Diffuse = 20, Reflection = 21, Refraction = 22,
    SpecularTightness = 23, PhongTightness = 24, DiffuseTightness = 25, Pitting = 26, Ambient = 27,
  };
  static constexpr int kIntFields = 28;
  // Real fields (FText1) by control index; 10..15 and 22..27 are not used.
  enum RealField {
    CycleRate = 0, Scattering = 1, AmountX = 2, AmountY = 3, AmountZ = 4, Amount = 5,
    PigmentScale = 6, PigmentScaleX = 7, PigmentScaleY = 8, PigmentScaleZ = 9,
    Magnitude = 16, Frequency = 17, AnomalyScale = 18, AnomalyScaleX = 19, AnomalyScaleY = 20, AnomalyScaleZ = 21,
    Ior = 28,
  };
  static constexpr int kRealFields = 29;
  // The finish page's check boxes (SSCheck1 index).
  enum FinishBox { MetallicBox = 0, SpecularBox = 18, PhongBox = 19, DiffuseBox = 20, ReflectionBox = 21, RefractionBox = 22 };
  static constexpr std::array<int, 6> kFinishBoxes = {MetallicBox, SpecularBox, PhongBox, DiffuseBox, ReflectionBox, RefractionBox};
  // The name boxes (SText1 index).
  enum NameBox { CategoryBox = 0, SubCategoryBox = 1, DescriptionBox = 2 };
  // Swatches (ColourSample index): the plain colour, a segment's start and end.
  static constexpr int kSwatches = 3;
  // The combos (Combo1 index).
  enum Combo { PigmentCombo = 0, AnomalyCombo = 1 };
  // Command1: OK of each page 0..3, Cancel 4..7, Help 8..11.
  static constexpr int kButtons = 12;
  // Panel3d2, the tabs: 0..2 Information, 3..4 Pigment, 5..6 Anomaly, 7..8 Finish.
  static constexpr int kTabs = 9;
  static constexpr int kMaxLayers = LayerListRecord::kMaxLayers;

  // State word of a layer position.
  static constexpr std::uint16_t kSlotBits = 0x000F, kLayerRead = 0x0010, kPigmentPrepared = 0x0020,
                                 kAnomalyPrepared = 0x0040, kFinishPrepared = 0x0080, kPigmentChanged = 0x0200,
                                 kPigmentTransformChanged = 0x0400, kColourMapChanged = 0x0800,
                                 kAnomalyChanged = 0x1000, kAnomalyTransformChanged = 0x2000,
                                 kFinishChanged = 0x4000;
  // Part marks of a page: pigment 1 plain colour, 2 colour map and cycle,
  // 4 turbulence, 8 scale; anomaly 1 magnitude, frequency and phase, 8
  // scale; finish 1 every field. 31 is every part.
  static constexpr int kColourPart = 1, kMapPart = 2, kTurbulencePart = 4, kScalePart = 8, kAllParts = 31;

  // The frames whose visible and enabled states follow the generators.
  enum Frame {
    GeneralFrame, CycleFrame, TurbulenceFrame, AmountsFrame, SingleAmountFrame, AmountPlaceholder,
    IterationsFrame, IterationsPlaceholder, PigmentScaleFrame, PigmentUniformFrame, PigmentAxesFrame,
    FrequencyFrame, FrequencyPlaceholder, AnomalyScaleFrame, AnomalyUniformFrame, AnomalyAxesFrame,
    kFrames
  };
  struct FrameState {
    bool visible = true;
    bool enabled = true;
    bool operator==(const FrameState&) const = default;
  };

  struct Generator {
    std::string name;
    std::int32_t number = 0;  // the bit set the pages read; the low byte is stored
    bool operator==(const Generator&) const = default;
  };

  // The working copies of one opened layer.
  struct LayerSlot {
    MaterialLayerRecord layer;
    PigmentRecord pigment;
    ColourMapState colourMap;
    TextureTransformRecord pigmentTransform;
    int pigmentScaleMode = 0;  // 0 uniform, 1 non-uniform
    AnomalyRecord anomaly;
    TextureTransformRecord anomalyTransform;
    int anomalyScaleMode = 0;
    FinishRecord finish;
    // Made from the defaults, not read: the generator combo may choose.
    bool pigmentDefaulted = false, anomalyDefaulted = false;
  };

  static const FieldRule& IntRule(int field);
  static const FieldRule& RealRule(int field);
  static bool IntFieldUsed(int field) { return field >= 0 && field < kIntFields; }
  static bool RealFieldUsed(int field);

  explicit MaterialEditor(shell::AppState& state);

  // The form's load: the generator lists from the settings file's "Pigment
  // Generators" and "Anomaly Generators" sections, in file order. The first
  // opening loads; the lists then stay for the run.
  void Load();
  // Opening on material `material` of the database (0: a new one): the
  // header and layer list, the name parts, the dates, the layer rows, the
  // Information page. False (with a message) when they cannot be read.
  bool Open(std::int32_t database, std::int32_t material);

  // ---- The Information page -------------------------------------------------------
  void SetName(int box, const std::string& text);
  void SelectLayerRow(int row);
  // A double click on a row opens its layer on the Pigment page.
  void OpenLayer(int row);
  // The right button released over the layer list: the Layers popup.
  void LayerListPopup();
  // The popup's Insert and Delete.
  void mnuInsertLayer();
  void mnuDeleteLayer();

  // ---- Fields -------------------------------------------------------------------------
  // A character typed into a field whose text is liveText: Pass it to the
  // box, or not; a line feed applies the field.
  KeyAction FieldKey(FieldKind kind, int field, char32_t key, const std::string& liveText);
  // The apply rule: a text within the field's range becomes its value; then
  // the marks of its part. Range From and Range To move their stop.
  void ApplyField(FieldKind kind, int field, const std::string& text);
  void Spin(FieldKind kind, int field, bool up);
  void SetSwatchColour(int swatch, std::uint32_t colour);
  std::uint32_t SwatchColour(int swatch) const;

  // ---- Generators, boxes, options --------------------------------------------------
  // A row of a combo chosen (also when the page sets it).
  void ChooseGenerator(int combo, int row);
  void ClickFinishBox(int box, bool on);
  // "Uniform" (0) or "Non-uniform" (1) of the pigment (combo 0) or anomaly (1) scale.
  void ChooseScaleMode(int combo, int mode);

  // ---- The colour bar ---------------------------------------------------------------
  // Positions 0..10000 along the bar; -1 for a button other than the left.
  void BarClick(int position);
  void BarDoubleClick(int position);
  void SegmentSpin(bool up);

  // ---- Pages and buttons ------------------------------------------------------------
  void Tab(int tab);
  // A button; true when the dialog closes.
  bool Command(int button);

  // ---- The page routines ------------------------------------------------------------
  void ShowPigmentPage(int mask, int position);
  void ShowAnomalyPage(int mask, int position);
  void ShowFinishPage(int mask, int position);
  void ApplyPigmentPage(int mask, int position);
  void ApplyAnomalyPage(int mask, int position);
  void ApplyFinishPage(int mask, int position);
  // Writes every changed record of the material, children first, then the
  // layer list and the header. False (with a message) when a write failed:
  // the save stops there and no header or list names a record that is not
  // in the database.
  bool SaveMaterial();

  // ---- What the window shows --------------------------------------------------------
  Page page() const { return page_; }
  int layerCount() const { return list_.LayerCount; }
  int selectedRow() const { return selectedRow_; }
  int currentLayer() const { return current_; }
  const std::string& name(int box) const { return names_[static_cast<std::size_t>(box)]; }
  std::string CreatedText() const;
  std::string ChangedText() const;
  std::int16_t intValue(int field) const { return ints_[static_cast<std::size_t>(field)]; }
  double realValue(int field) const { return reals_[static_cast<std::size_t>(field)]; }
  std::string IntText(int field) const;
  std::string RealText(int field) const;
  bool IntFieldEnabled(int field) const;
  bool RealFieldEnabled(int field) const;
  bool finishBox(int box) const;
  int scaleMode(int combo) const;
  const std::vector<Generator>& generators(int combo) const { return generators_[static_cast<std::size_t>(combo & 1)]; }
  // The row the combo shows: -1 for none; generators(combo).size() for
  // "(unknown)", a generator the list does not hold, kept as stored.
  int comboRow(int combo) const { return comboRow_[static_cast<std::size_t>(combo & 1)]; }
  FrameState frame(Frame f) const;
  const ColourMapState* colourMap() const;
  bool segmentSpinEnabled() const;
  bool saved() const { return saved_; }
  std::int32_t database() const { return database_; }
  std::int32_t material() const { return material_; }
  std::uint16_t stateWord(int position) const { return words_[static_cast<std::size_t>(position - 1)]; }
  int partMarks(int page) const { return marks_[static_cast<std::size_t>(page - 1)]; }
  const LayerSlot* slotOf(int position) const;
  const MaterialHeader& header() const { return header_; }
  const LayerListRecord& layerList() const { return list_; }

  // The Layers popup: Insert 1, Delete 2, 0 dismissed. The program's pops
  // up frmPopupMenus at the mouse unless replaced.
  std::function<int()> layerPopup;

  // Days since 30 December 1899 (the fraction the time of day) and the
  // text a date shows as, "" for 0 (never set).
  static std::string SerialDateText(double serial);
  static double SerialDateNow();
  // A scale factor's magnitude held to 1e-7 .. 1e7.
  static double ClampScaleMagnitude(double v);
  // Multiplies the scale terms into the transform (mode 0 the first term
  // for every element, mode 1 one term per column), the inverse the
  // matching way (per row, so that the two stay inverses), and sets the
  // terms of both back to 1.
  static void ApplyTransformScale(TextureTransformRecord& transform, int mode);

 private:
  LayerSlot& slot(int position);
  int slotNumber(int position) const { return position >= 1 && position <= kMaxLayers ? stateWord(position) & kSlotBits : 0; }
  std::uint16_t& word(int position) { return words_[static_cast<std::size_t>(position - 1)]; }
  int& marks(int page) { return marks_[static_cast<std::size_t>(page - 1)]; }
  void openLayerAt(int position);
  void preparePigment(int position);
  void prepareAnomaly(int position);
  void prepareFinish(int position);
  void prepareTransform(std::int32_t& index, TextureTransformRecord& transform, const std::string& what);
  void showScale(const TextureTransformRecord& transform, int first);
  void applyScale(TextureTransformRecord& transform, int mode, int first);
  void showSegment();
  void commitSegment();
  void setComboFor(int combo, std::int32_t storedByte, bool defaulted);
  bool pageFor(int position) const;
  void markForField(FieldKind kind, int field);
  std::int32_t shownGenerator(int combo) const;
  void readFailed(const std::string& what);
  void setIntValue(int field, double value);

  shell::AppState& state_;
  bool loaded_ = false;
  std::array<std::vector<Generator>, 2> generators_;
  std::int32_t database_ = 0;
  std::int32_t material_ = 0;  // the header's index, 0 while a new material is not saved
  MaterialHeader header_;
  LayerListRecord list_;
  std::array<std::string, 3> names_;
  std::array<std::uint16_t, kMaxLayers> words_{};
  std::array<LayerSlot, kMaxLayers> slots_{};
  std::array<int, kMaxLayers> slotOwner_{};  // per slot, the layer position using it (0 free)
  std::array<std::int16_t, kIntFields> ints_{};
  std::array<double, kRealFields> reals_{};
  std::array<int, 3> marks_{};
  std::array<int, 2> comboRow_{-1, -1};
  std::array<bool, 23> boxes_{};
  int current_ = 0;
  int selectedRow_ = -1;
  Page page_ = Information;
  bool saved_ = false;
  bool inPopup_ = false;
};

// The editor of the running program.
MaterialEditor& MaterialEditorDialog();

// How the dialog is shown modally: its window unless a test installs a
// function that plays the user's part.
using MaterialEditorRunner = std::function<void(MaterialEditor&)>;
void SetMaterialEditorRunner(MaterialEditorRunner runner);
void RunMaterialEditorDialog(MaterialEditor& editor);

}  // namespace quillan::setup
