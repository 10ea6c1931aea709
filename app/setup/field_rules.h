// The rules every set-up dialog shares: one dialog at a time, the numeric
// fields (key filters, applying a typed text, display patterns, spin steps),
// the typed-over colour fields, the unit conversions between dialog and
// record, and the dialogs' help context ids. No widgets here: the dialogs'
// controllers call these, and the widgets only show the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillan::setup {

// ---- One set-up dialog at a time -------------------------------------------------
// 0 while no set-up dialog runs, -1 while one does. A re-entry guard against
// events during a modal dialog, not a lock.
std::int16_t EditorBusy();
// Returns the previous value and sets the flag to -1.
std::int16_t TakeEditorBusy();
void ReleaseEditorBusy();

// An entry procedure's hold on the flag: taken at its first step, released
// at its last (however the entry leaves). When another dialog runs, taken()
// is false and the entry returns at once; the flag then stays as it was.
class EditorBusyGuard {
 public:
  EditorBusyGuard() : taken_(TakeEditorBusy() == 0) {}
  ~EditorBusyGuard() {
    if (taken_) ReleaseEditorBusy();
  }
  EditorBusyGuard(const EditorBusyGuard&) = delete;
  EditorBusyGuard& operator=(const EditorBusyGuard&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_;
};

// A dialog that opens another set-up dialog while it is shown hands the flag
// over for the inner entry's run and owns it again afterwards.
class EditorBusyHandOver {
 public:
  EditorBusyHandOver() { ReleaseEditorBusy(); }
  ~EditorBusyHandOver() { TakeEditorBusy(); }
  EditorBusyHandOver(const EditorBusyHandOver&) = delete;
  EditorBusyHandOver& operator=(const EditorBusyHandOver&) = delete;
};

// ---- Numbers -------------------------------------------------------------------------
// Nearest whole number, halves to the even neighbour; nullopt when the result
// does not fit a 16-bit integer (or the value is not finite).
std::optional<std::int16_t> RoundToInt16(double value);
// The same, held to the 16-bit range.
std::int16_t RoundToInt16Saturated(double value);

// step x floor((value + step) / step + 0.5); a negative step steps down.
double SnapRealStep(double value, double step);
// (value div step + 1) x step, div truncating toward zero; a negative step
// steps down. The result is held to the 16-bit range.
std::int16_t StepInteger(std::int16_t value, std::int16_t step);

// The longest leading decimal number of text (blanks before it skipped):
// optional sign, digits, point, exponent. 0 when the text starts with none.
double ParseLeadingNumber(std::string_view text);

// value in a display pattern: "0" a digit always shown, "#" a digit shown
// only when significant, "." the point ("##0", "#0.000", "0.0##", ...).
std::string FormatPattern(double value, std::string_view pattern);

// ---- Numeric fields ------------------------------------------------------------------
enum class FieldKind { Integer, Real };

struct FieldRule {
  FieldKind kind = FieldKind::Integer;
  double min = 0;
  double max = 0;
  double step = 1;  // of the spin button beside the field
  const char* pattern = "##0";
};

// What a typed character does in a field.
enum class KeyAction {
  Pass,   // goes into the text box
  Apply,  // applies the field and is dropped (line feed, Ctrl+Enter)
  Drop,   // is dropped
};
inline constexpr char32_t kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13, kDeleteChar = 127;
KeyAction FilterFieldKey(FieldKind kind, char32_t key);

// Applies a typed text to a field's value: an empty text keeps the value;
// otherwise its leading number (rounded for integer fields) becomes the value
// when it lies within the field's range and, for an integer field, fits 16
// bits. Returns whether the value was taken. The caller rewrites the text
// from the value in every case (FieldText).
bool ApplyFieldText(const FieldRule& rule, std::string_view text, double& value);
bool ApplyFieldText(const FieldRule& rule, std::string_view text, std::int16_t& value);
std::string FieldText(const FieldRule& rule, double value);

// One step of the field's spin button, held to the field's range.
void SpinField(const FieldRule& rule, bool up, double& value);
void SpinField(const FieldRule& rule, bool up, std::int16_t& value);

// A value read from a record, held to the field's range so the dialog only
// ever shows values it can store.
double HoldToRange(const FieldRule& rule, double value);

// ---- Typed-over colour fields --------------------------------------------------------
// Colour component fields are typed over: every key applies at once, within
// 0..255. The dialog keeps one of these per group of colour fields.
struct TypedOverFields {
  static constexpr int kNone = -1;
  int lastKeyField = kNone;  // the field that last received a key
  std::uint32_t freshMask = 0;  // bit i: field i starts afresh at its next digit

  bool fresh(int field) const { return field >= 0 && field < 32 && (freshMask >> field & 1u) != 0; }
  void setFresh(int field, bool on);
};

// The key typed into colour field `field` whose text is `text` and value
// `value` (0..255). Returns the text to apply (then ApplyFieldText with the
// colour range), or nullopt when the key does nothing. The key itself never
// reaches the text box.
std::optional<std::string> TypedOverKey(TypedOverFields& fields, int field, const std::string& text, std::int16_t value,
                                        char32_t key);
// A mouse button pressed on any colour field of the dialog: the field that
// last received a key starts afresh.
void TypedOverMouseDown(TypedOverFields& fields);

inline constexpr FieldRule kColourField{FieldKind::Integer, 0, 255, 1, "##0"};

// ---- Units between dialog and record ---------------------------------------------
// Colour components: 0..255 in the dialog, 0..1 in the record.
inline double ColourToRecord(std::int16_t v) { return v / 255.0; }
std::int16_t ColourFromRecord(double x);
// Percentages: 0..100 in the dialog, 0..1 in the record.
inline double PercentToRecord(std::int16_t v) { return v / 100.0; }
std::int16_t PercentFromRecord(double x);

// A colour value 0x00BBGGRR and its components.
struct Rgb {
  std::int16_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb SplitColourRef(std::uint32_t colour);
std::uint32_t MakeColourRef(const Rgb& c);

// ---- Help --------------------------------------------------------------------------
namespace help_context {
inline constexpr int kMaterialEditor = 1007, kMaterialLibrary = 1006, kLightsEditor = 1009, kCameraEditor = 1015,
                     kCameraViews = 1002, kRenderingOptions = 1031;
}

}  // namespace quillan::setup
