// The set-up dialogs' shared rules: the busy guard, numeric fields, typed-over colours, units.
#include "field_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillan::setup {

namespace {

// Keeps the flag that marks a running set-up dialog, and turns typed text, spin steps and record
// values into values a field can hold. Typed characters are judged by FilterFieldKey() or, for
// colour fields, TypedOverKey(); ApplyFieldText() then parses, rounds and range-checks the text
// before it writes the value, and FieldText() formats it for display. The flag is the only state
// held here; the typed-over state belongs to the caller.
std::int16_t busy = 0;

std::int16_t hold16(long long v) {
  return static_cast<std::int16_t>(std::clamp<long long>(v, std::numeric_limits<std::int16_t>::min(),
                                                         std::numeric_limits<std::int16_t>::max()));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int16_t EditorBusy() { return busy; }

// Taking a flag that is already -1 changes nothing, so a refused caller has nothing to undo and
// must not release it.
std::int16_t TakeEditorBusy() {
  const std::int16_t before = busy;
  busy = -1;
  return before;
}

void ReleaseEditorBusy() { busy = 0; }

std::optional<std::int16_t> RoundToInt16(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // nearbyint rounds in the default mode: to nearest, halves to even.
  const double r = std::nearbyint(value);
  // The rounded value is tested, not the raw one: 32767.4 fits as 32767, while 32767.5 rounds to
  // 32768 and is refused.
  if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max()) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::int16_t RoundToInt16Saturated(double value) {
  // Caught first, because NaN < 0 is false and the last line would return 32767. Infinities do go
  // there and take the limit of their sign.
  if (std::isnan(value)) return 0;
  if (std::optional<std::int16_t> r = RoundToInt16(value)) return *r;
  return value < 0 ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int16_t>::max();
}

double SnapRealStep(double value, double step) {
  if (step == 0) return value;
  // The step is added first and the sum then snapped to a multiple. With step 0.5, 1.2 goes up to
  // 1.5 (1.7 / 0.5 + 0.5 = 3.9, floor 3); with -0.5 it goes down to 0.5.
  return step * std::floor((value + step) / step + 0.5);
}

std::int16_t StepInteger(std::int16_t value, std::int16_t step) {
  if (step == 0) return value;
  // Integer division truncates toward zero, as the rule wants.
  return hold16((static_cast<long long>(value) / step + 1) * step);
}

double ParseLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // Only a minus is copied, since from_chars does not accept a leading plus.
    if (text[i] == '-') number.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) number.push_back(text[i++]), ++digits;
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    while (i < text.size() && isDigit(text[i])) number.push_back(text[i++]), ++digits;
  }
  // Texts such as "-" or "." end here, so below this line number is never empty and front() is
  // valid.
  if (digits == 0) return 0;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    // Looks ahead with its own index, so an unfinished exponent is left out: "2e+" reads as 2,
    // "2E3" as 2000.
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) exponent.push_back(text[j++]);
      number += exponent;
    }
  }
  double v = 0;
  const char* first = number.data();
  if (number.front() == '-') ++first;
  auto [end, ec] = std::from_chars(first, number.data() + number.size(), v);
  if (ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
  else if (ec != std::errc()) return 0;
  (void)end;
  return number.front() == '-' ? -v : v;
}

std::string FormatPattern(double value, std::string_view pattern) {
  const std::size_t point = pattern.find('.');
  const std::string_view whole = pattern.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
  // Only zeros count here: a whole part longer than the pattern is shown in full, so 1234 in "##0"
  // gives "1234". For "0.0##" the figures are one whole digit and one to three decimals.
  const int minWhole = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
  const int maxFraction = static_cast<int>(fraction.size());
  int minFraction = 0;
  while (minFraction < maxFraction && fraction[static_cast<std::size_t>(minFraction)] == '0') ++minFraction;
  if (!std::isfinite(value)) value = 0;

  // The largest double has 309 whole digits, which leaves about 90 for the point and the decimals.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, maxFraction);
  std::string digits = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  std::string intPart = digits, fracPart;
  if (std::size_t p = digits.find('.'); p != std::string::npos) {
    intPart = digits.substr(0, p);
    fracPart = digits.substr(p + 1);
  }
  while (static_cast<int>(fracPart.size()) > minFraction && fracPart.back() == '0') fracPart.pop_back();
  // Removes every leading zero, even a lone "0"; the padding below puts back as many as the
  // pattern demands.
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
  if (static_cast<int>(intPart.size()) < minWhole) {
    intPart = std::string(static_cast<std::size_t>(minWhole) - intPart.size(), '0') + intPart;
  }

  // Judged on the rounded digits, so that -0.0004 in "0.0##" shows "0.0" and not "-0.0".
  const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                       fracPart.find_first_not_of('0') == std::string::npos;
  std::string out;
  if (value < 0 && !allZero) out.push_back('-');
  out.append(intPart);
  if (!fracPart.empty()) {
    out.push_back('.');
    out.append(fracPart);
  }
  return out;
}

KeyAction FilterFieldKey(FieldKind kind, char32_t key) {
  if (key == kLineFeed) return KeyAction::Apply;
  if (key == kBackspace || key == kDeleteChar || (key >= '0' && key <= '9')) return KeyAction::Pass;
  // Signs, point and exponent pass only in real fields, and only the capital E. A carriage return
  // is dropped in both kinds.
  if (kind == FieldKind::Real && (key == '+' || key == '-' || key == '.' || key == 'E')) return KeyAction::Pass;
  return KeyAction::Drop;
}

bool ApplyFieldText(const FieldRule& rule, std::string_view text, double& value) {
  if (text.empty()) return false;
  double v = ParseLeadingNumber(text);
  if (rule.kind == FieldKind::Integer) {
    // Rounding comes before the range test: with a maximum of 255, "255.4" is taken as 255, but
    // "255.5" becomes 256 and is refused.
    std::optional<std::int16_t> whole = RoundToInt16(v);
    if (!whole) return false;
    v = *whole;
  }
  if (!(v >= rule.min && v <= rule.max)) return false;
  value = v;
  return true;
}

bool ApplyFieldText(const FieldRule& rule, std::string_view text, std::int16_t& value) {
  double v = value;
  // The kind is forced to Integer whatever the rule says, so v comes back whole and within 16
  // bits.
  if (!ApplyFieldText(FieldRule{FieldKind::Integer, rule.min, rule.max, rule.step, rule.pattern}, text, v)) return false;
  value = static_cast<std::int16_t>(v);
  return true;
}

std::string FieldText(const FieldRule& rule, double value) { return FormatPattern(value, rule.pattern); }

void SpinField(const FieldRule& rule, bool up, double& value) {
  if (rule.kind == FieldKind::Integer) {
    std::int16_t v = RoundToInt16Saturated(value);
    // v is 16 bits wide, so this picks the integer overload and does not call itself.
    SpinField(rule, up, v);
    value = v;
    return;
  }
  // Held to the range after snapping, so a limit can be reached even when it is no multiple of the
  // step.
  value = std::clamp(SnapRealStep(value, up ? rule.step : -rule.step), rule.min, rule.max);
}

void SpinField(const FieldRule& rule, bool up, std::int16_t& value) {
  // A step that rounds to 0, such as 0.5, leaves the value unstepped.
  const std::int16_t step = RoundToInt16Saturated(rule.step);
  const std::int16_t v = StepInteger(value, up ? step : static_cast<std::int16_t>(-step));
  value = static_cast<std::int16_t>(std::clamp<double>(v, rule.min, rule.max));
}

double HoldToRange(const FieldRule& rule, double value) {
  // Comparisons with NaN are false, so clamp would hand it back unchanged.
  if (std::isnan(value)) return rule.min;
  return std::clamp(value, rule.min, rule.max);
}

void TypedOverFields::setFresh(int field, bool on) {
  // Shifting by a negative count or by 32 and more is undefined. This also makes kNone harmless
  // when the mouse is pressed before any key.
  if (field < 0 || field >= 32) return;
  if (on) freshMask |= 1u << field;
  else freshMask &= ~(1u << field);
}

std::optional<std::string> TypedOverKey(TypedOverFields& fields, int field, const std::string& text, std::int16_t value,
                                        char32_t key) {
  // Recorded even for keys that do nothing, as TypedOverMouseDown() refreshes the field named
  // here.
  fields.lastKeyField = field;
  if (key >= '0' && key <= '9') {
    const std::string digit(1, static_cast<char>(key));
    if (fields.fresh(field)) {
      fields.setFresh(field, false);
      return digit;
    }
    // Below three characters the digit is appended: 12 and "5" give "125". 25 and "7" give "257",
    // which the colour range then refuses, keeping 25. At three characters the digit starts a new
    // number.
    if (text.size() < 3) return FormatPattern(value * 10.0 + static_cast<double>(key - '0'), "##0");
    return digit;
  }
  if (key == kBackspace) {
    std::string shorter = text.empty() ? text : text.substr(0, text.size() - 1);
    // "0" rather than an empty text, because ApplyFieldText() would keep the old value for an
    // empty one.
    return shorter.empty() ? std::string("0") : shorter;
  }
  if (key == kCarriageReturn || key == kLineFeed) {
    // Enter leaves the text alone, but the next digit replaces it instead of being appended.
    fields.setFresh(field, true);
    return text;
  }
  return std::nullopt;
}

void TypedOverMouseDown(TypedOverFields& fields) { fields.setFresh(fields.lastKeyField, true); }

// Held only to 16 bits, not to 255: a record value of 2.0 gives 510.
std::int16_t ColourFromRecord(double x) { return RoundToInt16Saturated(255.0 * x); }
std::int16_t PercentFromRecord(double x) { return RoundToInt16Saturated(100.0 * x); }

// Red is the lowest byte: 0xC06000 splits into red 0, green 96 and blue 192.
Rgb SplitColourRef(std::uint32_t colour) {
  return {static_cast<std::int16_t>(colour & 0xFFu), static_cast<std::int16_t>(colour >> 8 & 0xFFu),
          static_cast<std::int16_t>(colour >> 16 & 0xFFu)};
}

std::uint32_t MakeColourRef(const Rgb& c) {
  // Clamped before the shifts, or a component of 300 or -1 would spill into its neighbours' bits.
  auto byte = [](std::int16_t v) { return static_cast<std::uint32_t>(std::clamp<int>(v, 0, 255)); };
  return byte(c.red) | byte(c.green) << 8 | byte(c.blue) << 16;
}

}  // namespace quillan::setup
