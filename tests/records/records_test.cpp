// Set-up records: field offsets, byte round trips, defaults, material names, the view table.
#include <gtest/gtest.h>

#include <numbers>
#include <random>
#include <vector>

#include "quillan/setup_records.h"

using namespace quillan;
using namespace quillan::setup;
using namespace quillan::bytes;

namespace {

// The buffer starts as zeros, so a byte that encode leaves alone reads as 0.
template <class Record>
std::vector<std::uint8_t> encoded(const Record& r) {
  std::vector<std::uint8_t> d(Record::kDataBytes, 0);
  r.encode(d.data());
  return d;
}

// A field as it lies in the record data: offset, width, value.
struct Field {
  std::size_t offset;
  char type;  // 'h' i16, 'i' i32, 'd' f64
  // A double holds every 16-bit and 32-bit integer exactly, so one member serves all three types.
  double value;
};

// Only the listed offsets are checked; a field left out of the list goes unnoticed here. Doubles
// are compared exactly, which works because they are stored and read back without arithmetic.
void expect_fields(const char* record, const std::vector<std::uint8_t>& d, std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    const double got = f.type == 'h' ? get_i16(d.data(), f.offset) : f.type == 'i' ? get_i32(d.data(), f.offset) : get_f64(d.data(), f.offset);
    EXPECT_EQ(got, f.value) << record << " at " << f.offset;
  }
}

// ---- Layouts -------------------------------------------------------------------

TEST(RecordLayouts, FieldsLieAtTheirOffsets) {
  // Nearly every field gets a value of its own, so two swapped fields would show. The layout is
  // packed: the four-byte index at 56 is followed by a double at 60, not at the next multiple of
  // eight. The last double starts at 108 and ends at 116, the value in SizeWord.
  PigmentRecord p;
  p.SizeWord = 116, p.Generator = 3, p.Flags = 0x4000, p.Iterations = 6, p.GeneratorByte = 7, p.TransformIndex = 12;
  p.Amount = 1.5, p.CycleRate = 2.5, p.CycleStart = 3.5, p.Size = 4.5, p.Scattering = 5.5, p.ColourMapIndex = 56;
  p.Red = 0.25, p.Green = 0.5, p.Blue = 0.75, p.Filter = 0.125, p.AmountX = -1, p.AmountY = -0.5, p.AmountZ = 0.0625;
  expect_fields("pigment", encoded(p),
                {{0, 'h', 116}, {2, 'h', 3}, {4, 'h', 0x4000}, {6, 'h', 6}, {8, 'i', 7}, {12, 'i', 12}, {16, 'd', 1.5},
                 {24, 'd', 2.5}, {32, 'd', 3.5}, {40, 'd', 4.5}, {48, 'd', 5.5}, {56, 'i', 56}, {60, 'd', 0.25},
                 {68, 'd', 0.5}, {76, 'd', 0.75}, {84, 'd', 0.125}, {92, 'd', -1}, {100, 'd', -0.5}, {108, 'd', 0.0625}});

  AnomalyRecord a;
  // Word4 is set to 0 but not listed below. The last double ends at 32 + 8 = 40, which is again
  // the SizeWord.
  a.SizeWord = 40, a.Generator = 2, a.Word4 = 0, a.Word6 = 6, a.GeneratorByte = 9, a.TransformIndex = 4;
  a.Magnitude = 50, a.Frequency = 3, a.Phase = 0.25;
  expect_fields("anomaly", encoded(a),
                {{0, 'h', 40}, {2, 'h', 2}, {6, 'h', 6}, {8, 'i', 9}, {12, 'i', 4}, {16, 'd', 50}, {24, 'd', 3}, {32, 'd', 0.25}});

  FinishRecord f;
  f.SizeWord = 96, f.Flags = 0x249, f.Reflection = 0.1, f.Ambient = 0.2, f.Diffuse = 0.3, f.DiffuseTightness = 0.4;
  f.Ior = 1.5, f.Refraction = 0.6, f.Specular = 0.7, f.SpecularTightness = 20, f.Phong = 0.9, f.PhongTightness = 40;
  f.Pitting = 0.05;
  expect_fields("finish", encoded(f),
                {{0, 'h', 96}, {4, 'h', 0x249}, {8, 'd', 0.1}, {16, 'd', 0.2}, {24, 'd', 0.3}, {32, 'd', 0.4}, {40, 'd', 1.5},
                 {48, 'd', 0.6}, {56, 'd', 0.7}, {64, 'd', 20}, {72, 'd', 0.9}, {80, 'd', 40}, {88, 'd', 0.05}});

  MaterialHeader h;
  // The texts are padded with blanks to fixed widths: OAK gets five to fill 8 characters, and the
  // 12 characters of the name get 108 to fill 120.
  h.Created = 45000.5, h.Changed = 45001.25, h.LayerListIndex = 17, h.Code = "OAK", h.Name = "Wood|Oak|Old";
  const auto hd = encoded(h);
  expect_fields("header", hd, {{0, 'd', 45000.5}, {8, 'd', 45001.25}, {16, 'i', 17}});
  EXPECT_EQ(get_text(hd.data(), 20, 8), "OAK     ");
  EXPECT_EQ(get_text(hd.data(), 28, 120), "Wood|Oak|Old" + std::string(108, ' '));

  LayerListRecord l;
  // All eight slots are written although LayerCount says 3. Slot k lies at 8 + 4 * k, so the last
  // is at 36 and the record ends at 40.
  l.SizeWord = 40, l.LayerCount = 3, l.LayerIndices = {5, 6, 7, 8, 9, 10, 11, 12};
  expect_fields("layer list", encoded(l), {{0, 'h', 40}, {6, 'h', 3}, {8, 'i', 5}, {12, 'i', 6}, {36, 'i', 12}});

  expect_fields("material layer", encoded(MaterialLayerRecord{21, 22, 23}), {{0, 'i', 21}, {4, 'i', 22}, {8, 'i', 23}});

  TextureTransformRecord t;
  // Matrix element k holds k + 1 at offset 8 * k, so the 9 is found at 64. The inverse starts
  // after twelve doubles, at 96, and its last element, -12, lies at 96 + 88 = 184.
  for (std::size_t k = 0; k < 12; ++k) t.Matrix[k] = static_cast<double>(k) + 1, t.Inverse[k] = -static_cast<double>(k) - 1;
  expect_fields("transform", encoded(t), {{0, 'd', 1}, {64, 'd', 9}, {88, 'd', 12}, {96, 'd', -1}, {184, 'd', -12}});

  ColourMapRecord c;
  // Stops are five doubles, 40 bytes, and start at 8 because the count at 0 is followed by unused
  // space. Stop 1 therefore lies at 48 and stop 23 at 8 + 920 = 928.
  c.StopCount = 24;
  c.Stops[1] = {0.5, 0.1, 0.2, 0.3, 0.4};
  c.Stops[23] = {1, 0.9, 0.8, 0.7, 0.6};
  expect_fields("colour map", encoded(c),
                {{0, 'h', 24}, {48, 'd', 0.5}, {56, 'd', 0.1}, {64, 'd', 0.2}, {72, 'd', 0.3}, {80, 'd', 0.4},
                 {8 + 40 * 23, 'd', 1}, {8 + 40 * 23 + 32, 'd', 0.6}});

  LightRecord li;
  li.LightKind = LightRecord::kSpot, li.Colour = {0.1, 0.2, 0.3}, li.Position = {1, 2, 3}, li.Direction = {0, 0, -1};
  // The two angles are 30 and 40 multiplied by 180 / pi and rounded, the same scale that
  // LightAngleToRecord applies.
  li.Cone = 1718.87, li.FallOff = 2291.83, li.Smooth = 50, li.TargetDistance = 12.5;
  // The light's offsets are given in the message: data offset = message offset - 28.
  expect_fields("light", encoded(li),
                {{28 - 28, 'i', 2048}, {32 - 28, 'd', 0.1}, {48 - 28, 'd', 0.3}, {64 - 28, 'd', 1}, {80 - 28, 'd', 3},
                 {104 - 28, 'd', -1}, {120 - 28, 'd', 1718.87}, {128 - 28, 'd', 2291.83}, {136 - 28, 'h', 50},
                 {140 - 28, 'd', 12.5}});

  CameraRecord cam;
  // The name takes the first 32 bytes, blank padded. Each vector after it takes three doubles, 24
  // bytes, so Position is at 32, Target at 56 and so on up to Right at 128, whose third part lies
  // at 144.
  cam.Name = "Top", cam.Position = {1, 2, 3}, cam.Target = {4, 5, 6}, cam.Direction = {7, 8, 9};
  cam.Up = {10, 11, 12}, cam.Right = {13, 14, 15}, cam.FocalFactor = 1.2, cam.Magnification = 16;
  const auto cd = encoded(cam);
  EXPECT_EQ(get_text(cd.data(), 0, 32), "Top" + std::string(29, ' '));
  expect_fields("camera", cd,
                {{32, 'd', 1}, {56, 'd', 4}, {80, 'd', 7}, {104, 'd', 10}, {128, 'd', 13}, {144, 'd', 15}, {152, 'd', 1.2},
                 {160, 'd', 16}});

  RenderSettingsRecord r;
  // Height is stored before width, at 84 and 86, and the unequal values 480 and 640 would show a
  // swap.
  r.CameraIndex = 4, r.SceneMin = {-1, -2, -3}, r.SceneMax = {1, 2, 3}, r.ImageFormat = 2, r.ImageHeight = 480;
  r.ImageWidth = 640, r.OptimizeFlags = 4 | 512, r.SizePreset = 3, r.SizePresetSquare = 9, r.Noise = 0.1;
  r.AntiAlias = 0.2, r.AtmosphereIor = 1.3, r.FogDistance = -4, r.FogColour = {0.4, 0.5, 0.6};
  // Slots 0 and 26 are filled whatever LightCount says; the second pins the four-byte spacing, at
  // 236 + 4 * 26 = 340.
  r.Background = {0.7, 0.8, 0.9}, r.Ambient = 0.35, r.LightCount = 2, r.LightIndices[0] = 5, r.LightIndices[26] = 27;
  expect_fields("render settings", encoded(r),
                {{28 - 28, 'i', 4}, {56 - 28, 'd', -1}, {80 - 28, 'd', 1}, {96 - 28, 'd', 3}, {108 - 28, 'i', 2},
                 {112 - 28, 'h', 480}, {114 - 28, 'h', 640}, {128 - 28, 'i', 516}, {132 - 28, 'i', 3}, {136 - 28, 'i', 9},
                 {140 - 28, 'd', 0.1}, {164 - 28, 'd', 0.2}, {172 - 28, 'd', 1.3}, {180 - 28, 'd', -4},
                 {188 - 28, 'd', 0.4}, {220 - 28, 'd', 0.7}, {236 - 28, 'd', 0.9}, {252 - 28, 'd', 0.35},
                 {260 - 28, 'i', 2}, {264 - 28, 'i', 5}, {264 - 28 + 4 * 26, 'i', 27}});

  ObjectRecord o;
  o.MaterialIndex = 33;
  expect_fields("object", encoded(o), {{20, 'i', 33}});
}

// Every byte has a field: bytes read and written back are the same bytes,
// spares and unused stops included.
template <class Record>
void expect_bytes_survive(std::mt19937& random) {
  // Random bytes give doubles of any bit pattern, NaN among them, and texts with any byte value.
  // The comparison is made on bytes because a NaN is not equal to itself.
  std::vector<std::uint8_t> d(Record::kDataBytes);
  for (auto& b : d) b = static_cast<std::uint8_t>(random());
  EXPECT_EQ(encoded(Record::decode(d.data())), d) << Record::kRecordType << "/" << Record::kKind;
}

TEST(RecordLayouts, EveryByteSurvivesAReadAndWrite) {
  // The fixed seed repeats the same bytes on every run, so a failure can be reproduced. The one
  // generator is passed on by reference, which gives each type and each round fresh bytes.
  std::mt19937 random(20240601);
  for (int round = 0; round < 20; ++round) {
    expect_bytes_survive<ObjectRecord>(random);
    expect_bytes_survive<RenderSettingsRecord>(random);
    expect_bytes_survive<CameraRecord>(random);
    expect_bytes_survive<LightRecord>(random);
    expect_bytes_survive<MaterialHeader>(random);
    expect_bytes_survive<LayerListRecord>(random);
    expect_bytes_survive<MaterialLayerRecord>(random);
    expect_bytes_survive<PigmentRecord>(random);
    expect_bytes_survive<AnomalyRecord>(random);
    expect_bytes_survive<FinishRecord>(random);
    expect_bytes_survive<TextureTransformRecord>(random);
    expect_bytes_survive<ColourMapRecord>(random);
  }
}

// ---- Initialisers -----------------------------------------------------------------

// A record whose every byte is 0x5A, so an initialiser must set each field.
template <class Record>
Record filled_garbage() {
  // Going through decode puts the pattern into the members themselves. In the texts it reads as
  // the letter Z, so a name that is not blanked shows up too.
  std::vector<std::uint8_t> d(Record::kDataBytes, 0x5A);
  return Record::decode(d.data());
}

// The whole default record, written field by field into zeros.
template <class Record>
void expect_default(const Record& r, std::initializer_list<Field> fields, const char* text = nullptr) {
  // The expected data starts as zeros, so a field missing from the list is required to be zero,
  // spare bytes included.
  std::vector<std::uint8_t> d(Record::kDataBytes, 0);
  for (const Field& f : fields) {
    if (f.type == 'h') put_i16(d.data(), f.offset, static_cast<std::int16_t>(f.value));
    if (f.type == 'i') put_i32(d.data(), f.offset, static_cast<std::int32_t>(f.value));
    if (f.type == 'd') put_f64(d.data(), f.offset, f.value);
  }
  // The text argument is only a switch, its wording is not used. The 128 blanks from offset 20
  // cover the 8-character code and the 120-character name of a MaterialHeader, so it suits no
  // other record.
  if (text) std::memset(d.data() + 20, ' ', 128);
  EXPECT_EQ(encoded(r), d) << Record::kRecordType << "/" << Record::kKind;
}

TEST(RecordDefaults, InitialisersGiveTheDefaultRecords) {
  PigmentRecord p = filled_garbage<PigmentRecord>();
  // Of 0x105 only the low byte, 5, is expected as the generator at offset 2; GeneratorByte at 8 is
  // not listed and so must be zero.
  InitPigment(p, 0x105);
  expect_default(p, {{0, 'h', 116}, {2, 'h', 5}, {6, 'h', 6}, {24, 'd', 1}, {40, 'd', 0.5}, {48, 'd', 2},
                     {60, 'd', 0.5}, {68, 'd', 0.5}, {76, 'd', 0.5}});

  AnomalyRecord a = filled_garbage<AnomalyRecord>();
  // Frequency starts at 1, while Magnitude and Phase must be zero.
  InitAnomaly(a, 3);
  expect_default(a, {{0, 'h', 40}, {2, 'h', 3}, {6, 'h', 6}, {24, 'd', 1}});

  FinishRecord f = filled_garbage<FinishRecord>();
  // The tightness values 20 and 40 are set although Specular and Phong, at 56 and 72, start at
  // zero.
  InitFinish(f);
  expect_default(f, {{0, 'h', 96}, {4, 'h', 73}, {16, 'd', 0.1}, {24, 'd', 0.6}, {32, 'd', 1}, {40, 'd', 1},
                     {64, 'd', 20}, {80, 'd', 40}});

  TextureTransformRecord t = filled_garbage<TextureTransformRecord>();
  // Both matrices start as the identity: elements 0, 4 and 8 are 1, at 0, 32 and 64, and again
  // from 96 for the inverse. The last three elements of each stay zero.
  InitTextureTransform(t);
  expect_default(t, {{0, 'd', 1}, {32, 'd', 1}, {64, 'd', 1}, {96, 'd', 1}, {128, 'd', 1}, {160, 'd', 1}});

  ColourMapRecord c = filled_garbage<ColourMapRecord>();
  // Stop 0 is all zeros and so needs no entry; the entries from 48 on are stop 1.
  InitColourMap(c);  // black at 0, white at 1
  expect_default(c, {{0, 'h', 2}, {48, 'd', 1}, {56, 'd', 1}, {64, 'd', 1}, {72, 'd', 1}});

  LayerListRecord l = filled_garbage<LayerListRecord>();
  InitLayerList(l);
  expect_default(l, {{0, 'h', 40}});

  MaterialHeader h = filled_garbage<MaterialHeader>();
  // No numbers are listed, so both times and the layer list index must come out as zero.
  InitMaterialHeader(h);
  expect_default(h, {}, "blank code and name");

  LightRecord li = filled_garbage<LightRecord>();
  // Only the colour is set, to 1 in all three parts; kind, position, direction and angles must be
  // zero.
  InitLightRecord(li);
  expect_default(li, {{4, 'd', 1}, {12, 'd', 1}, {20, 'd', 1}});
}

// Bit 0x4000 must be set when at least one of the four amounts is not zero, negative ones
// included, and cleared otherwise. The other bits stay: 0x4001 with all amounts at zero becomes
// 0x0001.
TEST(RecordDefaults, TurbulenceFlagFollowsTheAmounts) {
  struct Case {
    double amount, x, y, z;
    std::int16_t before, after;
  } cases[] = {
      {0, 0, 0, 0, 0x4001, 0x0001}, {0.5, 0, 0, 0, 0x0001, 0x4001}, {0, 0, -0.1, 0, 0, 0x4000},
      {0, 0, 0, 1, 0, 0x4000},      {0, 0.2, 0, 0, 0x4000, 0x4000},
  };
  for (const Case& c : cases) {
    PigmentRecord p;
    p.Amount = c.amount, p.AmountX = c.x, p.AmountY = c.y, p.AmountZ = c.z, p.Flags = c.before;
    UpdateTurbulenceFlag(p);
    EXPECT_EQ(p.Flags, c.after) << c.amount << " " << c.x << " " << c.y << " " << c.z;
  }
}

TEST(RecordDefaults, LightAnglesKeepTheirStoredUnit) {
  // For 30 the stored value is about 1718.87. The second check takes it back through the inverse
  // function.
  EXPECT_DOUBLE_EQ(LightAngleToRecord(30), 30 * 180 / std::numbers::pi);
  EXPECT_DOUBLE_EQ(LightAngleFromRecord(LightAngleToRecord(30)), 30);
}

// ---- Material names -------------------------------------------------------------------

TEST(MaterialNames, TheEditorSplitsAtTheFirstTwoBars) {
  // A part counts only when a bar closes it, so "Wood|Oak" gives Wood and two undefined parts.
  // After the second bar the rest is taken whole: "a|b|c|d" ends in "c|d", and nothing after it
  // gives an empty text, not the undefined mark.
  const std::string u(kUndefined);
  struct Case {
    const char* name;
    MaterialNameParts parts;
  } cases[] = {
      {"Wood|Oak|Light grain", {"Wood", "Oak", "Light grain"}},
      {"   Wood|Oak|Light   ", {"Wood", "Oak", "Light"}},
      {"Plain name", {u, u, u}},
      {"Wood||Varnished", {"Wood", u, "Varnished"}},
      {"|Oak|x", {u, "Oak", "x"}},
      {"Wood|Oak", {"Wood", u, u}},
      {"Wood|Oak|", {"Wood", "Oak", ""}},
      {"a|b|c|d", {"a", "b", "c|d"}},
      {"", {u, u, u}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMaterialNameEditor(c.name), c.parts) << c.name;
}

// Unlike the editor's split, missing parts come back empty, and a part without a closing bar is
// kept: "Wood|Oak" gives Wood, Oak and an empty description.
TEST(MaterialNames, TheBrowserReadsANameWithoutBarsAsCategory) {
  struct Case {
    const char* name;
    MaterialNameParts parts;
  } cases[] = {
      {"Wood|Oak|Light grain", {"Wood", "Oak", "Light grain"}},
      {"Plain name   ", {"Plain name", "", ""}},
      {"Wood||Varnished", {"Wood", "", "Varnished"}},
      {"Wood|Oak", {"Wood", "Oak", ""}},
      {"|Oak|x", {"", "Oak", "x"}},
      {"", {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMaterialNameBrowser(c.name), c.parts) << c.name;
}

TEST(MaterialNames, MakingAndListingNames) {
  const std::string u(kUndefined);
  EXPECT_EQ(MakeMaterialName(u, u, u), "(undefined)|(undefined)|(undefined)");
  // Bars inside a part are dropped and nothing takes their place, which is why two blanks remain
  // between Brushed and dull.
  EXPECT_EQ(MakeMaterialName("Metal|s", "Steel", "Brushed | dull"), "Metals|Steel|Brushed  dull") << "a typed bar cannot move the split";
  // Three parts of 50 and two bars make 152 characters. The cut at 120 falls in the description
  // and leaves 18 of its letters.
  const std::string long_name = MakeMaterialName(std::string(50, 'c'), std::string(50, 's'), std::string(50, 'd'));
  EXPECT_EQ(long_name.size(), 120u);
  EXPECT_EQ(long_name.substr(0, 52), std::string(50, 'c') + "|s");
  // Characters, not bytes: 120 accented letters are 240 bytes of program text.
  std::string accents;
  // Each letter is two bytes of UTF-8, and 130 of them exceed the limit before the first bar is
  // reached.
  for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";
  const std::string cut = MakeMaterialName(accents, "", "");
  EXPECT_EQ(cut.size(), 240u);
  // Converting to one byte per character shows that the cut did not split a letter.
  EXPECT_EQ(utf8_to_latin1(cut), std::string(120, '\xE9'));

  struct Case {
    const char* name;
    const char* listed;
  } cases[] = {{"Wood|Oak|  Light grain   ", "Light grain"}, {"  Plain name ", "Plain name"}, {"Wood|Oak", "Wood|Oak"}, {"a||", ""}};
  // The listed text is what follows the second bar, trimmed. Without a second bar the whole name
  // is shown, so "Wood|Oak" stays as it is, while "a||" lists as empty.
  for (const Case& c : cases) EXPECT_EQ(MaterialListText(c.name), c.listed) << c.name;
}

// ---- View table -------------------------------------------------------------------------

TEST(ViewTable, CaptionsAreTrimmedNamesAndCameraRecordsKeepThem) {
  CameraRecord camera;
  // Two blanks, ten letters and twenty blanks fill the 32 characters a camera name has in its
  // record.
  camera.Name = "  Front view" + std::string(20, ' ');
  camera.Magnification = 2;
  SetViewCamera(3, 7, camera);
  EXPECT_EQ(ViewTable(3).ViewCameraIndex, 7);
  EXPECT_EQ(ViewTable(3).ViewCaption, "Front view");
  // Trimming touches only the caption; the stored camera keeps its blanks, so its record can be
  // written back unchanged.
  EXPECT_EQ(ViewTable(3).ViewCamera.Name, camera.Name);
  EXPECT_EQ(ViewTable(3).ViewCamera.Magnification, 2);

  // Clearing must reset the index to 0 and empty the caption of a view that was just filled.
  ClearViewTable();
  EXPECT_EQ(ViewTable(3).ViewCameraIndex, 0);
  EXPECT_EQ(ViewTable(3).ViewCaption, "");
  // Numbers outside the table must throw and not reach a neighbouring entry; 0 is refused, so
  // views do not count from zero.
  EXPECT_THROW(ViewTable(0), std::out_of_range);
  EXPECT_THROW(ViewTable(5), std::out_of_range);

  // The value is written through the result of one call and read through another, which works only
  // if both refer to the same object.
  CurrentRenderSettings().ImageHeight = 480;
  EXPECT_EQ(CurrentRenderSettings().ImageHeight, 480) << "one copy for the program";
}

}  // namespace
