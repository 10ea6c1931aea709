// The pigment and anomaly generators: numbers, settings lines, patterns and colour maps.
#include "quillan/ray/generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace quillan::ray;

TEST(Generators, NumbersFollowTheEditorsBitLayout) {
  const auto& pigments = pigmentGenerators();
  const auto& anomalies = anomalyGenerators();
  ASSERT_FALSE(pigments.empty());
  ASSERT_FALSE(anomalies.empty());
  // The editor falls back to the first entry: the plain colour and no anomaly.
  EXPECT_EQ(pigments.front().number, kPlainColour);
  EXPECT_EQ(anomalies.front().number, 0);

  const int pigmentBits = 0xFF | kGeneratorTurbulence | kGeneratorScale | kGeneratorIterations | (3 << 16);
  std::set<int> lowBytes;
  std::set<std::string_view> names;
  for (const auto& g : pigments) {
    SCOPED_TRACE(std::string(g.name));
    EXPECT_TRUE(lowBytes.insert(g.number & 0xFF).second) << "low byte used twice";
    EXPECT_TRUE(names.insert(g.name).second);
    EXPECT_NE(g.number & 0xFF, 0);
    EXPECT_EQ(g.number & ~pigmentBits, 0);
    // Amount fields only make sense where the turbulence frame is enabled.
    if ((g.number >> 16) & 3) {
      EXPECT_TRUE(g.number & kGeneratorTurbulence);
    }
    if (g.number != kPlainColour) {
      EXPECT_NE(g.number & 0xFF, kPlainColour);
    }
  }
  lowBytes.clear();
  for (const auto& g : anomalies) {
    SCOPED_TRACE(std::string(g.name));
    EXPECT_TRUE(lowBytes.insert(g.number & 0xFF).second) << "low byte used twice";
    EXPECT_EQ(g.number & ~(0xFF | kAnomalyScale | kAnomalyFrequency), 0);
  }
  for (const char* required : {"Plain Colour", "Gradient", "Checker", "Marble", "Wood", "Granite", "Clouds",
                               "Rings", "Radial", "Spots"})
    EXPECT_TRUE(names.count(required)) << required;
}

TEST(Generators, SettingsLinesParseBackToTheTable) {
  // The editor takes the text before the first "=" as the name and the
  // leading number after it as the generator number.
  const struct {
    std::vector<std::string> lines;
    const std::vector<GeneratorEntry>& entries;
  } sections[] = {{pigmentGeneratorLines(), pigmentGenerators()},
                  {anomalyGeneratorLines(), anomalyGenerators()}};
  for (const auto& s : sections) {
    ASSERT_EQ(s.lines.size(), s.entries.size());
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      const std::string& line = s.lines[i];
      const auto eq = line.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      EXPECT_EQ(line.substr(0, eq), s.entries[i].name);
      EXPECT_EQ(std::stol(line.substr(eq + 1)), s.entries[i].number);
    }
  }
}

TEST(Generators, EveryPatternVariesWithinItsColourMap) {
  // Red at 0 to blue at 1: every colour of the map has red + blue = 1.
  const ColourMap redToBlue{{{0, 1, 0, 0, 0}, {1, 0, 0, 1, 0}}};
  for (const auto& g : pigmentGenerators()) {
    if (g.number == kPlainColour) continue;
    SCOPED_TRACE(std::string(g.name));
    Pigment p;
    p.Generator = g.number & 0xFF;
    p.Map = redToBlue;
    std::set<int> seen;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) {
          const Vec3 at{0.37 * i - 1.1, 0.41 * j - 1.3, 0.29 * k - 0.7};
          const PigmentSample s = samplePigment(p, at);
          EXPECT_NEAR(s.colour.r + s.colour.b, 1.0, 1e-5);
          EXPECT_EQ(s.colour.g, 0.0);
          seen.insert(static_cast<int>(s.colour.r * 20));
        }
    EXPECT_GE(seen.size(), 2u) << "the pattern is constant";
  }
}

TEST(Generators, ColourMapLookup) {
  // Black to red, a sharp edge to blue at the middle, then to white.
  const ColourMap sharp{{{0, 0, 0, 0, 0}, {0.5, 1, 0, 0, 0.4}, {0.5, 0, 0, 1, 0}, {1, 1, 1, 1, 1}}};
  const struct {
    const ColourMap map;
    double u;
    Rgb colour;
    double filter;
  } cases[] = {
      {ColourMap{}, 0, {0, 0, 0}, 0},
      {ColourMap{}, 0.25, {0.25, 0.25, 0.25}, 0},
      {ColourMap{}, 1, {1, 1, 1}, 0},
      {sharp, 0.25, {0.5, 0, 0}, 0.2},
      {sharp, 0.5, {1, 0, 0}, 0.4},  // the edge belongs to the segment on its left
      {sharp, 0.5 + 1e-6, {0, 0, 1}, 0},
      {sharp, 0.75, {0.5, 0.5, 1}, 0.5},
      {ColourMap{{{0.2, 0, 1, 0, 0}, {0.8, 0, 0, 1, 0}}}, 0.1, {0, 1, 0}, 0},  // before the first stop
      {ColourMap{{{0.2, 0, 1, 0, 0}, {0.8, 0, 0, 1, 0}}}, 0.9, {0, 0, 1}, 0},  // after the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    const PigmentSample s = sampleColourMap(c.map, c.u);
    EXPECT_NEAR(s.colour.r, c.colour.r, 1e-5);
    EXPECT_NEAR(s.colour.g, c.colour.g, 1e-5);
    EXPECT_NEAR(s.colour.b, c.colour.b, 1e-5);
    EXPECT_NEAR(s.filter, c.filter, 1e-5);
  }
}

TEST(Generators, CycleTransformAndTurbulence) {
  // Gradient along z on the default map: the map's value is the grey level.
  const auto grey = [](const std::function<void(Pigment&)>& change, Vec3 at) {
    Pigment p;
    p.Generator = 2;
    change(p);
    return samplePigment(p, at).colour.r;
  };
  const struct {
    const char* name;
    std::function<void(Pigment&)> change;
    Vec3 at;
    double expected;
  } cases[] = {
      {"plain gradient", [](Pigment&) {}, {0, 0, 0.3}, 0.3},
      {"repeats past one", [](Pigment&) {}, {0, 0, 1.3}, 0.3},
      {"cycle rate", [](Pigment& p) { p.CycleRate = 2; }, {0, 0, 0.3}, 0.6},
      {"cycle rate wraps", [](Pigment& p) { p.CycleRate = 2; }, {0, 0, 0.7}, 0.4},
      {"cycle start", [](Pigment& p) { p.CycleStart = 0.25; }, {0, 0, 0.3}, 0.55},
      {"inverse transform", [](Pigment& p) {
         p.Transform = TextureTransform{};
         p.Transform->Inverse = {0, 0, 0.5, 0, 1, 0, 1, 0, 0, 0, 0, 0};  // x becomes half z
       },
       {0.8, 0, 0}, 0.4},
      {"inverse scale terms", [](Pigment& p) {
         p.Transform = TextureTransform{};
         p.Transform->Inverse[11] = 0.5;
       },
       {0, 0, 0.8}, 0.4},
      {"the editor's default pair uses its identity inverse", [](Pigment& p) {
         p.Transform = TextureTransform{};
         p.Transform->Matrix = {468, 0, 0, 0, 468, 0, 0, 0, 468, 1, 1, 1};
       },
       {0, 0, 0.3}, 0.3},
      {"turbulence amounts without the flag do nothing", [](Pigment& p) { p.AmountZ = 1; }, {0.3, 0.2, 0.3}, 0.3},
      {"pigment switched to plain colour", [](Pigment& p) { p.Generator = 1; }, {0, 0, 0.3}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(grey(c.change, c.at), c.expected, 1e-5);
  }
  // With the flag and an amount, turbulence moves the pattern.
  int moved = 0;
  for (int i = 0; i < 20; ++i) {
    const Vec3 at{0.13 * i + 0.05, 0.07 * i + 0.11, 0.03 * i + 0.2};
    const double plain = grey([](Pigment&) {}, at);
    const double turbulent = grey(
        [](Pigment& p) {
          p.Flags = kPigmentTurbulence;
          p.AmountZ = 0.5;
        },
        at);
    moved += std::fabs(plain - turbulent) > 0.01;
  }
  EXPECT_GT(moved, 10);
}

}  // namespace

namespace {

TEST(Generators, CheckerIsSteadyOnACellBoundary) {
  // A floor at z = 0 lands on either side of the boundary by rounding alone;
  // it must still show one colour per square.
  Pigment p;
  p.Generator = 3;
  for (const double z : {-1e-6, -1e-7, 0.0, 1e-7, 1e-6}) {
    SCOPED_TRACE(z);
    EXPECT_EQ(samplePigment(p, {0.5, 0.5, z}).colour.r, samplePigment(p, {0.5, 0.5, 0}).colour.r);
    EXPECT_NE(samplePigment(p, {1.5, 0.5, z}).colour.r, samplePigment(p, {0.5, 0.5, z}).colour.r);
  }
}

}  // namespace
