// Record defaults, the material name rule, the view table and the program's
// copy of the render settings.
#include <numbers>
#include <stdexcept>

#include "quillan/setup_records.h"

namespace quillan::setup {

namespace {

// Fills new scene records with their starting values, builds and splits material names, and holds
// the view table and the current render settings. The name code works with 1-based positions in
// which 0 means no bar was found. mid and bar_from accept positions past the end, and the
// browser's split relies on that. The table and the settings are made on first use and handed out
// by reference, so a change made by one caller is seen by the next.
constexpr std::size_t kNameChars = MaterialHeader::kNameLength;

// The first n characters of a UTF-8 text (a character is one Latin-1 byte
// in the record, so the record's limit counts characters, not bytes).
std::string cut_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. For "aéb" and n = 2 the
    // cut falls before "b", after three bytes, so "é" is never split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string without_bars(std::string_view part) {
  std::string out;
  for (char c : part) {
    if (c != '|') out.push_back(c);
  }
  return out;
}

// Mid(s, start, count) with a 1-based start; empty beyond the end.
std::string mid(const std::string& s, long start, long count = -1) {
  if (start < 1 || static_cast<std::size_t>(start) > s.size() || count == 0) return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  return count < 0 ? s.substr(from) : s.substr(from, static_cast<std::size_t>(count));
}

// 1-based position of the first "|" at or after start, 0 for none.
long bar_from(const std::string& s, long start) {
  if (start < 1) start = 1;
  // Lets a caller search on from just after a bar that was the last character.
  if (static_cast<std::size_t>(start) > s.size()) return 0;
  const std::size_t at = s.find('|', static_cast<std::size_t>(start - 1));
  return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
}

}  // namespace

// ---- Initialisers ----------------------------------------------------------------

void InitMaterialHeader(MaterialHeader& r) {
  r = MaterialHeader{};
  // The text fields are blank-filled to their full length, so a name that was never set trims to
  // an empty one.
  r.Code.assign(MaterialHeader::kCodeLength, ' ');
  r.Name.assign(MaterialHeader::kNameLength, ' ');
}

void InitLayerList(LayerListRecord& r) {
  r = LayerListRecord{};
  r.SizeWord = static_cast<std::int16_t>(LayerListRecord::kDataBytes);
}

void InitPigment(PigmentRecord& r, std::int32_t generator) {
  r = PigmentRecord{};
  r.SizeWord = static_cast<std::int16_t>(PigmentRecord::kDataBytes);
  // Only the low byte is kept: generator 258 is stored as 2.
  r.Generator = static_cast<std::int16_t>(generator & 0xFF);
  r.Iterations = 6;
  r.CycleRate = 1.0;
  r.Size = 0.5;
  r.Scattering = 2.0;
  r.Red = r.Green = r.Blue = 0.5;
}

void InitAnomaly(AnomalyRecord& r, std::int32_t generator) {
  r = AnomalyRecord{};
  r.SizeWord = static_cast<std::int16_t>(AnomalyRecord::kDataBytes);
  r.Generator = static_cast<std::int16_t>(generator & 0xFF);
  r.Word6 = 6;
  r.Frequency = 1.0;
}

void InitFinish(FinishRecord& r) {
  r = FinishRecord{};
  r.SizeWord = static_cast<std::int16_t>(FinishRecord::kDataBytes);
  r.Flags = 73;  // metallic, 0x8, diffuse
  r.Ambient = 0.1;
  r.Diffuse = 0.6;
  r.DiffuseTightness = 1.0;
  r.Ior = 1.0;
  r.SpecularTightness = 20.0;
  r.PhongTightness = 40.0;
}

void InitTextureTransform(TextureTransformRecord& r) {
  r = TextureTransformRecord{};
  // Entries 0, 4 and 8 are the diagonal of a matrix with three entries to a row. Matrix and
  // inverse are set together so that they stay a pair.
  for (std::size_t k : {0u, 4u, 8u}) r.Matrix[k] = r.Inverse[k] = 1.0;
}

void InitColourMap(ColourMapRecord& r) {
  r = ColourMapRecord{};
  r.StopCount = 2;
  r.Stops[0] = {0.0, 0.0, 0.0, 0.0, 0.0};
  r.Stops[1] = {1.0, 1.0, 1.0, 1.0, 0.0};
}

void InitLightRecord(LightRecord& r) {
  r = LightRecord{};
  r.LightKind = LightRecord::kPoint;
  r.Colour = {1.0, 1.0, 1.0};
}

// Only the one bit changes and the other flags stay. A single amount that is not zero sets it,
// negative ones included.
void UpdateTurbulenceFlag(PigmentRecord& r) {
  const bool turbulence = r.Amount != 0 || r.AmountX != 0 || r.AmountY != 0 || r.AmountZ != 0;
  r.Flags = static_cast<std::int16_t>(turbulence ? (r.Flags | PigmentRecord::kTurbulence)
                                                 : (r.Flags & ~PigmentRecord::kTurbulence));
}

// 45 degrees is stored as about 2578.31, and LightAngleFromRecord turns that back into 45; the two
// must remain inverses.
double LightAngleToRecord(double degrees) { return degrees * 180.0 / std::numbers::pi; }
double LightAngleFromRecord(double stored) { return stored * std::numbers::pi / 180.0; }

// ---- Material names ---------------------------------------------------------------

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string MakeMaterialName(std::string_view category, std::string_view sub_category, std::string_view description) {
  // Bars are removed before joining and the cut comes last, so the two separators count towards
  // the limit and a very long category can push out the later parts.
  return cut_chars(without_bars(category) + "|" + without_bars(sub_category) + "|" + without_bars(description), kNameChars);
}

MaterialNameParts SplitMaterialNameEditor(std::string_view name) {
  const std::string s = TrimBlanks(name);
  const long p1 = bar_from(s, 1);
  const long p2 = p1 > 0 ? bar_from(s, p1 + 1) : 0;
  MaterialNameParts parts;
  // p1 is 0 without a bar and 1 when the name begins with one; neither leaves a category. A name
  // without bars is therefore not taken as a category here.
  parts.Category = p1 < 2 ? std::string(kUndefined) : mid(s, 1, p1 - 1);
  // Without a second bar p2 is 0 and the difference is not positive. For "a||c" it is 3 - 2 = 1,
  // an empty part.
  parts.SubCategory = p2 - p1 < 2 ? std::string(kUndefined) : mid(s, p1 + 1, p2 - p1 - 1);
  parts.Description = p2 < 2 ? std::string(kUndefined) : mid(s, p2 + 1);
  return parts;
}

MaterialNameParts SplitMaterialNameBrowser(std::string_view name) {
  const std::string s = TrimBlanks(name);
  const long end = static_cast<long>(s.size());
  long p1 = bar_from(s, 1);
  // Missing bars are placed past the end so that the same three mid calls serve every name.
  // "Steel" gets p1 = 6 and p2 = 7: the category is characters 1 to 5 and the other parts start
  // beyond the text. "a|b" gets p1 = 2 and p2 = 5, and substr stops at the end.
  if (p1 == 0) p1 = end + 1;
  long p2 = bar_from(s, p1 + 1);
  if (p2 == 0) p2 = end + 2;
  return {mid(s, 1, p1 - 1), mid(s, p1 + 1, p2 - p1 - 1), mid(s, p2 + 1)};
}

std::string MaterialListText(std::string_view name) {
  const std::string s(name);
  const long p1 = bar_from(s, 1);
  const long p2 = p1 > 0 ? bar_from(s, p1 + 1) : 0;
  return TrimBlanks(p2 > 0 ? mid(s, p2 + 1) : s);
}

// ---- View table and render settings --------------------------------------------------

namespace {
std::array<ViewEntry, kViewCount>& views() {
  static std::array<ViewEntry, kViewCount> table;
  return table;
}
}  // namespace

ViewEntry& ViewTable(int view) {
  if (view < 1 || view > kViewCount) throw std::out_of_range("view " + std::to_string(view) + " is not 1..4");
  return views()[static_cast<std::size_t>(view - 1)];
}

// The camera records stay as last read; index 0 is what marks a view as having no camera.
void ClearViewTable() {
  for (ViewEntry& v : views()) {
    v.ViewCameraIndex = 0;
    v.ViewCaption.clear();
  }
}

void SetViewCamera(int view, std::int32_t camera_index, const CameraRecord& camera) {
  // The lookup comes first, so a view number out of range throws before anything is changed.
  ViewEntry& v = ViewTable(view);
  v.ViewCameraIndex = camera_index;
  v.ViewCaption = TrimBlanks(camera.Name);
  v.ViewCamera = camera;
}

RenderSettingsRecord& CurrentRenderSettings() {
  static RenderSettingsRecord settings;
  return settings;
}

}  // namespace quillan::setup
