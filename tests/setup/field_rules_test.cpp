// The rules every set-up dialog shares: key filters, applying typed texts,
// display patterns, spin steps, rounding, typed-over colour fields, the
// busy guard.
#include <gtest/gtest.h>

#include <cmath>

#include "field_rules.h"

using namespace quillan::setup;

namespace {

// The parts of a rule are the kind, the lowest and highest value, the spin step and the display
// pattern.
constexpr FieldRule kColour = kColourField;
constexpr FieldRule kWide{FieldKind::Integer, 0, 100000, 1, "####0"};
constexpr FieldRule kIor{FieldKind::Real, 1, 5, 0.1, "0.0##"};
constexpr FieldRule kHalfStep{FieldKind::Real, 0, 10, 0.5, "#0.0"};
constexpr FieldRule kFog{FieldKind::Real, -5, 5, 0.01, "#0.000"};
constexpr FieldRule kFive{FieldKind::Integer, 0, 100, 5, "##0"};
constexpr FieldRule kSize{FieldKind::Integer, 32, 4096, 1, "###0"};

TEST(FieldRules, KeyFilters) {
  struct Case {
    char32_t key;
    KeyAction integer, real;
  };
  // Backspace (8) and Delete (127) pass for both kinds. A real field also lets through the point,
  // the signs and a capital E, but not a small e, although ParseLeadingNumber reads both.
  const Case cases[] = {
      {'7', KeyAction::Pass, KeyAction::Pass},   {'0', KeyAction::Pass, KeyAction::Pass},
      {8, KeyAction::Pass, KeyAction::Pass},     {127, KeyAction::Pass, KeyAction::Pass},
      {'.', KeyAction::Drop, KeyAction::Pass},   {'-', KeyAction::Drop, KeyAction::Pass},
      {'+', KeyAction::Drop, KeyAction::Pass},   {'E', KeyAction::Drop, KeyAction::Pass},
      {'e', KeyAction::Drop, KeyAction::Drop},   {'a', KeyAction::Drop, KeyAction::Drop},
      {' ', KeyAction::Drop, KeyAction::Drop},   {',', KeyAction::Drop, KeyAction::Drop},
      {10, KeyAction::Apply, KeyAction::Apply},  {13, KeyAction::Drop, KeyAction::Drop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilterFieldKey(FieldKind::Integer, c.key), c.integer) << "key " << static_cast<int>(c.key);
    EXPECT_EQ(FilterFieldKey(FieldKind::Real, c.key), c.real) << "key " << static_cast<int>(c.key);
  }
}

TEST(FieldRules, LeadingNumbers) {
  struct Case {
    const char* text;
    double value;
  };
  // The longest number at the start counts and the rest is ignored; without one the result is 0.
  // An exponent needs digits, so "1E" is 1, and a second sign or point ends the number: "1.2.3" is
  // 1.2.
  const Case cases[] = {{"12abc", 12}, {"abc", 0},    {"", 0},       {"-.5", -0.5}, {"+3", 3},
                        {"1E3", 1000}, {"1E", 1},     {"1e-2x", 0.01}, {".", 0},    {"  7", 7},
                        {"--1", 0},    {"1.2.3", 1.2}, {"E5", 0},     {"2E+2", 200}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

// A typed text is taken only inside the field's range; the field then shows
// its value in the field's pattern, taken or not.
TEST(FieldRules, ApplyingTexts) {
  struct Case {
    const FieldRule* rule;
    const char* text;
    double before;
    bool taken;
    double after;
    const char* shown;
  };
  // An empty text is refused, but "abc" is taken as 0, since it has no leading number and 0 is in
  // range. Whole-number fields round halves to even, so 127.5 gives 128 and 2.5 gives 2. 70000 is
  // refused although kWide goes up to 100000, because it does not fit in 16 bits. Real fields keep
  // all digits: 2.34567 is stored whole and shown as 2.346.
  const Case cases[] = {
      {&kColour, "300", 17, false, 17, "17"},     {&kColour, "255", 17, true, 255, "255"},
      {&kColour, "12abc", 17, true, 12, "12"},    {&kColour, "", 17, false, 17, "17"},
      {&kColour, "abc", 17, true, 0, "0"},        {&kColour, "-3", 17, false, 17, "17"},
      {&kColour, "127.5", 0, true, 128, "128"},   {&kColour, "2.5", 0, true, 2, "2"},
      {&kColour, "0.5", 9, true, 0, "0"},         {&kWide, "70000", 5, false, 5, "5"},
      {&kWide, "32767", 5, true, 32767, "32767"}, {&kSize, "5000", 640, false, 640, "640"},
      {&kSize, "31", 640, false, 640, "640"},     {&kSize, "32", 640, true, 32, "32"},
      {&kIor, "1.25", 1, true, 1.25, "1.25"},     {&kIor, "6", 1.5, false, 1.5, "1.5"},
      {&kIor, "2E1", 1.5, false, 1.5, "1.5"},     {&kIor, "4.E", 1.5, true, 4, "4.0"},
      {&kIor, "2.34567", 1, true, 2.34567, "2.346"}, {&kFog, "-5", 0, true, -5, "-5.000"},
      {&kFog, "-5.001", 0, false, 0, "0.000"},
  };
  for (const Case& c : cases) {
    double value = c.before;
    EXPECT_EQ(ApplyFieldText(*c.rule, c.text, value), c.taken) << c.text;
    EXPECT_DOUBLE_EQ(value, c.after) << c.text;
    EXPECT_EQ(FieldText(*c.rule, value), c.shown) << c.text;
  }
  std::int16_t small = 40;
  EXPECT_TRUE(ApplyFieldText(kColour, "41", small));
  EXPECT_EQ(small, 41);
}

TEST(FieldRules, DisplayPatterns) {
  struct Case {
    double value;
    const char* pattern;
    const char* text;
  };
  // A 0 in the pattern forces a digit and a # shows one if needed, so 0 with "###" is empty. A
  // value that rounds to zero loses its minus sign, and halves go to the even digit: 0.25 gives
  // 0.2 and 0.75 gives 0.8.
  const Case cases[] = {
      {17, "##0", "17"},          {0, "##0", "0"},           {0, "###", ""},
      {4096, "###0", "4096"},     {3.2, "#0.0", "3.2"},      {7, "#0.000", "7.000"},
      {-0.5, "#0.000", "-0.500"}, {-0.0001, "#0.000", "0.000"}, {1, "0.0##", "1.0"},
      {1.25, "0.0##", "1.25"},    {12.5, "##0.0###", "12.5"}, {0.123456789, "#0.0#######", "0.12345679"},
      {0.25, "#0.0", "0.2"},      {0.75, "#0.0", "0.8"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPattern(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(FieldRules, SpinSteps) {
  struct Case {
    const FieldRule* rule;
    double value;
    bool up;
    double result;
  };
  // A step moves the value and brings it down to a multiple of the step: 17 with step 5 goes up to
  // 22 and so to 20, or down to 12 and so to 10. At the ends of the range the value stays there.
  const Case cases[] = {
      {&kHalfStep, 3.2, true, 3.5},  {&kHalfStep, 3.2, false, 2.5}, {&kHalfStep, 10, true, 10},
      {&kHalfStep, 0.2, false, 0},   {&kIor, 5, true, 5},           {&kIor, 1.0, true, 1.1},
      {&kFog, -5, false, -5},        {&kFive, 17, true, 20},        {&kFive, 17, false, 10},
      {&kFive, 15, false, 10},       {&kFive, 3, false, 0},         {&kFive, 100, true, 100},
      {&kSize, 32, false, 32},       {&kSize, 640, true, 641},      {&kSize, 640, false, 639},
      {&kSize, 4096, true, 4096},
  };
  for (const Case& c : cases) {
    double value = c.value;
    SpinField(*c.rule, c.up, value);
    // Compared with a tolerance because steps such as 0.1 have no exact binary value.
    EXPECT_NEAR(value, c.result, 1e-12) << c.value << (c.up ? " up" : " down");
  }
  EXPECT_EQ(StepInteger(-7, 5), 0);
  EXPECT_EQ(StepInteger(32767, 1), 32767);
  EXPECT_DOUBLE_EQ(SnapRealStep(3.2, 0.5), 3.5);
}

TEST(FieldRules, RoundingHalvesToEven) {
  EXPECT_EQ(RoundToInt16(127.5), 128);
  EXPECT_EQ(RoundToInt16(0.5), 0);
  EXPECT_EQ(RoundToInt16(1.5), 2);
  EXPECT_EQ(RoundToInt16(-2.5), -2);
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  // The range is checked after rounding: 32767.5 rounds to 32768, which does not fit, while
  // -32768.5 rounds to the even -32768, which does.
  EXPECT_EQ(RoundToInt16(32767.5), std::nullopt);
  EXPECT_EQ(RoundToInt16(-32768.5), -32768);
  EXPECT_EQ(RoundToInt16(std::nan("")), std::nullopt);
  EXPECT_EQ(RoundToInt16Saturated(1e9), 32767);
  EXPECT_EQ(ColourFromRecord(0.5), 128);
  EXPECT_EQ(ColourFromRecord(1.0), 255);
  // 0.125 is 12.5 percent, and the half goes to the even 12.
  EXPECT_EQ(PercentFromRecord(0.125), 12);
  EXPECT_DOUBLE_EQ(ColourToRecord(51), 0.2);
  EXPECT_DOUBLE_EQ(PercentToRecord(25), 0.25);
}

// Each key applies at once: a digit extends the value, a third digit
// starts over, Enter makes the field start afresh at its next digit.
TEST(FieldRules, TypedOverColourFields) {
  struct Step {
    char32_t key;
    const char* shown;
  };
  // Starting from 25, the 6 would make 256, which is out of range, so 25 stays and the next 5
  // still extends it to 255. That has three digits, so 7 starts over. After Enter (13) the 42 is
  // still shown, but 9 replaces it.
  const Step steps[] = {{'6', "25"},  {'5', "255"}, {'7', "7"}, {8, "0"},  {'4', "4"}, {'2', "42"},
                        {13, "42"},   {'9', "9"},   {'x', "9"}, {10, "9"}, {8, "0"},   {'3', "3"}};
  TypedOverFields fields;
  std::int16_t value = 25;
  for (const Step& s : steps) {
    // TypedOverKey just proposes a text and ApplyFieldText checks its range and changes the value.
    // No text means that the key leaves the value alone.
    std::optional<std::string> text = TypedOverKey(fields, 1, FieldText(kColour, value), value, s.key);
    if (text) ApplyFieldText(kColour, *text, value);
    EXPECT_EQ(FieldText(kColour, value), s.shown) << "after key " << static_cast<int>(s.key);
  }
  // A mouse press marks afresh the field that last had a key, whichever
  // field is pressed.
  fields = {};
  value = 25;
  (void)TypedOverKey(fields, 2, "25", value, 'x');
  // The call names no field. Field 2 is marked because the x before it, though not a digit, made
  // it the last field to have a key.
  TypedOverMouseDown(fields);
  EXPECT_TRUE(fields.fresh(2));
  EXPECT_FALSE(fields.fresh(1));
  // The first digit replaces 25 and uses up the fresh mark, so the second 7 extends the text to
  // 77.
  EXPECT_EQ(TypedOverKey(fields, 2, "25", value, '7'), "7");
  EXPECT_EQ(TypedOverKey(fields, 2, "7", 7, '7'), "77");
}

TEST(FieldRules, ColourValues) {
  // Red is in the lowest byte and blue in the third, so the hexadecimal digits read in the reverse
  // order of the Rgb parts.
  EXPECT_EQ(SplitColourRef(0x00336699u), (Rgb{0x99, 0x66, 0x33}));
  EXPECT_EQ(MakeColourRef({0x99, 0x66, 0x33}), 0x00336699u);
  // Parts outside 0 to 255 are held to the nearest end: 300 becomes 255 and -4 becomes 0.
  EXPECT_EQ(MakeColourRef({300, -4, 255}), 0x00FF00FFu);
}

TEST(FieldRules, OneDialogAtATime) {
  ASSERT_EQ(EditorBusy(), 0);
  // Returns the state from before the call: 0 means the caller now holds the flag, -1 that it was
  // already held. The flag outlives the test, so it has to be released at the end.
  EXPECT_EQ(TakeEditorBusy(), 0);
  EXPECT_EQ(EditorBusy(), -1);
  EXPECT_EQ(TakeEditorBusy(), -1);
  ReleaseEditorBusy();
  EXPECT_EQ(EditorBusy(), 0);
}

TEST(FieldRules, TheGuardHoldsTheFlagForItsScopeAndLeavesAnotherOwnersAlone) {
  {
    const EditorBusyGuard outer;
    EXPECT_TRUE(outer.taken());
    {
      // A second entry while a dialog runs: not taken, and its end does not
      // free the flag the first one holds.
      const EditorBusyGuard inner;
      EXPECT_FALSE(inner.taken());
    }
    EXPECT_EQ(EditorBusy(), -1);
    {
      // An inner dialog's run: the flag is free for it, then held again.
      const EditorBusyHandOver handOver;
      // The hand-over is declared before the inner guard, so on leaving the scope the guard frees
      // the flag first and the hand-over then sets it again for the outer dialog.
      EXPECT_EQ(EditorBusy(), 0);
      const EditorBusyGuard innerDialog;
      EXPECT_TRUE(innerDialog.taken());
    }
    EXPECT_EQ(EditorBusy(), -1);
  }
  EXPECT_EQ(EditorBusy(), 0);
}

}  // namespace
