// Scene sources: the text form of scene databases, read into records and written back.
#include "scene_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "quillan/ray/generators.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"

namespace quillan::data {
namespace {

// ---- Lines and values ----------------------------------------------------------

struct Statement {
  // The line's first token, quoted or not. It stays empty for a blank line or a pure comment, and
  // parseSceneSource skips such a statement.
  std::string keyword;
  std::vector<std::string> words;                  // bare words and quoted texts, in order
  std::vector<std::pair<std::string, std::string>> pairs;  // key=value, in order
};

// Thrown by fail() and caught only in parseSceneSource, which puts the file name and line number
// in front of the text. It has no standard base class, so a catch of std::exception would miss it.
class Failure {
 public:
  std::string text;
};

// Being noreturn lets value-returning helpers such as generator() end in a call to it without a
// return statement.
[[noreturn]] void fail(const std::string& text) { throw Failure{text}; }

// Cuts one line into tokens, left to right. For example, light spot "Key = left" cone=30 # note
// gives the keyword light, the words spot and Key = left, and the pair cone/30.
Statement split(const std::string& line) {
  Statement s;
  std::size_t i = 0;
  bool first = true;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // Only a '#' outside quotes reaches this test, because the quoted branch below jumps past its
    // closing quote. A '#' directly after a bare token also ends the line's content.
    if (line[i] == '#') break;
    std::string token;
    bool quoted = false;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) fail("a text has no closing quote");
      token = line.substr(i + 1, end - i - 1);
      quoted = true;
      i = end + 1;
    } else {
      // A bare token ends at white space, so a key=value pair cannot hold a space. A quote inside
      // it is an ordinary character.
      const std::size_t end = line.find_first_of(" \t\r#", i);
      token = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? line.size() : end;
    }
    if (first) {
      s.keyword = token;
      first = false;
    } else if (const std::size_t eq = token.find('='); !quoted && eq != std::string::npos) {
      // The split is at the first '=', so any later one belongs to the value. Quoted tokens never
      // become pairs, which lets names contain '='.
      s.pairs.emplace_back(token.substr(0, eq), token.substr(eq + 1));
    } else {
      s.words.push_back(token);
    }
  }
  return s;
}

// from_chars ignores the locale and stops at the first character it cannot use, so the whole text
// must be consumed: "1.5x", " 2", "+2" and an empty text all fail. It does accept "inf" and "nan",
// hence the isfinite test.
double number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v)) fail("'" + text + "' is not a number");
  return v;
}

// Reads a comma-separated list. Each piece goes through number(), so an empty piece as in "1,,2"
// or after a trailing comma is an error, and the result always has at least one element.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    out.push_back(number(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The same list with its length checked against least and most, both inclusive. Callers index the
// result directly, so these bounds are what keeps their v[i] in range.
std::vector<double> numbers(const std::string& key, const std::string& text, std::size_t least, std::size_t most) {
  std::vector<double> v = numbers(text);
  if (v.size() < least || v.size() > most)
    fail(key + " takes " + (least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most)) +
         " numbers");
  return v;
}

quillan::Vec3 triple(const std::string& key, const std::string& text) {
  const auto v = numbers(key, text, 3, 3);
  return {v[0], v[1], v[2]};
}

double single(const std::string& key, const std::string& text) { return numbers(key, text, 1, 1)[0]; }

// Checks every key of a statement against the ones it takes.
void allowOnly(const Statement& s, std::initializer_list<const char*> keys) {
  // Looks at the pairs only; bare words are left to the caller. Called before a statement's values
  // are used, it keeps the key chains in the Parser from silently ignoring a misspelt key.
  for (const auto& [key, value] : s.pairs)
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
      fail(s.keyword + " has no setting '" + key + "'");
}

// Keeps letters and digits only, in lower case, so "Blue-Agate", "blue agate" and "BLUEAGATE" all
// compare equal. The casts to unsigned char are needed because isalnum and tolower are undefined
// for negative values.
std::string normalised(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// Returns the first entry whose normalised name matches, as a reference into the caller's table,
// so the table must outlive its use. When nothing matches, the error lists the table's names.
const ray::GeneratorEntry& generator(const std::vector<ray::GeneratorEntry>& table, const std::string& name,
                                     const char* what) {
  for (const auto& g : table)
    if (normalised(g.name) == normalised(name)) return g;
  std::string known;
  for (const auto& g : table) known += (known.empty() ? "" : ", ") + std::string(g.name);
  fail("no " + std::string(what) + " generator '" + name + "' (there are: " + known + ")");
}

// ---- Vectors and transforms -------------------------------------------------------

using V = quillan::Vec3;
V sub(V a, V b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V cross(V a, V b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double length(V a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// Scales a vector to length 1, or fails with the name in what. The test is written as !(l > 1e-12)
// so that a NaN length is refused along with a zero one.
V unit(V a, const char* what) {
  const double l = length(a);
  if (!(l > 1e-12)) fail(std::string(what) + " has no direction");
  return {a[0] / l, a[1] / l, a[2] / l};
}

using M = std::array<double, 9>;  // row r, column c at 3r + c; points are row vectors
// With row vectors the product applies a first and b second: p * (a * b) equals (p * a) * b. The
// order of arguments in transformFrom depends on this.
M multiply(const M& a, const M& b) {
  M out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return out;
}
// Axis 0, 1 or 2 is x, y or z, and i and j are the two axes that follow it cyclically. For axis 2
// and 90 degrees, i = 0 and j = 1, so the row vector (1, 0, 0) becomes (0, 1, 0): positive angles
// turn x towards y.
M rotation(int axis, double degrees) {
  const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  M m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  m[3 * i + i] = c;
  m[3 * i + j] = s;
  m[3 * j + i] = -s;
  m[3 * j + j] = c;
  return m;
}

// Texture to object: scale, then the rotations; the inverse undoes them in
// the other order. The record's scale terms (9..11) stay 0, which readers
// take as 1, as in the records the editor starts from.
std::optional<TextureTransformRecord> transformFrom(const Statement& s) {
  V scale{1, 1, 1}, turn{0, 0, 0};
  bool any = false;
  for (const auto& [key, value] : s.pairs) {
    if (key == "scale") {
      const auto v = numbers(key, value, 1, 3);
      scale = v.size() == 1 ? V{v[0], v[0], v[0]} : V{v[0], v[1], v[2]};
      for (double x : scale)
        if (!(std::fabs(x) > 1e-9)) fail("a scale of 0 has no inverse");
      any = true;
    } else if (key == "rotate") {
      turn = triple(key, value);
      any = true;
    }
  }
  // Without scale or rotate there is no transform at all; writeSceneSource then adds no transform
  // record and leaves the pigment's or anomaly's TransformIndex as its Init function set it.
  if (!any) return std::nullopt;
  // The turns are applied about x, then y, then z, since the leftmost factor meets a row vector
  // first.
  const M r = multiply(multiply(rotation(0, turn[0]), rotation(1, turn[1])), rotation(2, turn[2]));
  const M sc{scale[0], 0, 0, 0, scale[1], 0, 0, 0, scale[2]};
  const M inv{1 / scale[0], 0, 0, 0, 1 / scale[1], 0, 0, 0, 1 / scale[2]};
  M rt{};
  // A rotation's inverse is its transpose, so no general matrix inversion is needed; rt is r with
  // rows and columns exchanged.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rt[3 * i + j] = r[3 * j + i];
  // The product of forward and backward is sc * r * rt * inv, which collapses to the identity.
  // With scale=2 and no rotation, forward has 2 on its diagonal and backward 0.5.
  const M forward = multiply(sc, r), backward = multiply(rt, inv);
  TextureTransformRecord t;
  setup::InitTextureTransform(t);
  std::copy(forward.begin(), forward.end(), t.Matrix.begin());
  std::copy(backward.begin(), backward.end(), t.Inverse.begin());
  return t;
}

// ---- Statements -------------------------------------------------------------------

class Parser {
 public:
  SceneSource out;

  // Statements act on what came before: layer adds to the last material, and pigment, map, anomaly
  // and finish change that material's last layer. Cameras, lights, objects and settings do not
  // close the material, so its parts may continue after them.
  void statement(const Statement& s) {
    const std::string& k = s.keyword;
    if (k == "date") return date(s);
    if (k == "material") return material(s);
    if (k == "layer") return layer(s);
    if (k == "pigment") return pigment(s);
    if (k == "map") return map(s);
    if (k == "anomaly") return anomaly(s);
    if (k == "finish") return finish(s);
    if (k == "settings") return settings(s);
    if (k == "camera") return camera(s);
    if (k == "light") return light(s);
    if (k == "sphere" || k == "plane" || k == "box") return object(s);
    fail("unknown statement '" + k + "'");
  }

  // Has to be called once after the last statement, since the final material has no following one
  // to close it. Object materials are checked only here, so an object may name a material that the
  // source defines further down.
  void end() {
    closeMaterial();
    std::set<std::string> codes;
    for (const auto& m : out.materials) codes.insert(m.code);
    for (const auto& o : out.objects)
      if (!o.material.empty() && !codes.count(o.material)) fail("no material " + o.material + " for an object");
  }

 private:
  // The pointer goes into out.materials and is good only until the next material is appended,
  // which may move the vector's storage. Fetch it anew for each statement.
  SourceMaterial* current() {
    if (out.materials.empty() || closed_) fail("a layer part outside a material");
    return &out.materials.back();
  }
  SourceLayer& currentLayer() {
    SourceMaterial* m = current();
    if (m->layers.empty()) fail("a layer part before the material's first 'layer'");
    return m->layers.back();
  }
  // Checks that can be made only when a material is complete: it has a layer, and each pattern
  // pigment got its map. It does nothing when no material is open, so material() can call it
  // before the first one.
  void closeMaterial() {
    if (out.materials.empty() || closed_) return;
    const SourceMaterial& m = out.materials.back();
    if (m.layers.empty()) fail("material " + m.code + " has no layer");
    for (const SourceLayer& l : m.layers)
      if (l.pigment.Generator != ray::kPlainColour && !l.map) fail("a pattern of material " + m.code + " has no map");
    closed_ = true;
  }

  // Turns the date into a day count for the Created and Changed fields of every material header.
  // The range checks matter because the month feeds the arithmetic below.
  void date(const Statement& s) {
    if (s.words.size() != 1) fail("date takes YYYY-MM-DD");
    int y = 0, mo = 0, d = 0;
    if (std::sscanf(s.words[0].c_str(), "%d-%d-%d", &y, &mo, &d) != 3 || mo < 1 || mo > 12 || d < 1 || d > 31)
      fail("date takes YYYY-MM-DD");
    // Days since 1899-12-30 (the civil-from-days count of 1970-01-01 is 25569).
    const int yy = y - (mo <= 2);
    // Years are grouped in 400-year eras of 146097 days. Subtracting 399 first makes the
    // truncating division round down for negative years, so yoe stays within 0 to 399.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Days since 1 March. Starting the year there puts the leap day at its end, so month lengths
    // need no leap case: for 1 January, (153 * 10 + 2) / 5 + 0 = 306.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, yy is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 = 0, which leaves 25569.
    out.date = static_cast<double>(era * 146097 + doe - 719468) + 25569.0;
  }

  // Closes the previous material, then opens a new one. A fault in the previous material is
  // therefore reported with the line of this statement.
  void material(const Statement& s) {
    closeMaterial();
    if (s.words.size() != 2 || !s.pairs.empty()) fail("material takes a code and a quoted name");
    SourceMaterial m;
    m.code = s.words[0];
    m.name = s.words[1];
    if (m.code.size() > MaterialHeader::kCodeLength) fail("material code " + m.code + " is longer than 8");
    if (m.name.size() > MaterialHeader::kNameLength) fail("material name is longer than 120");
    // Two bars make exactly three parts, as in "Stone|Granite|Rough grey". The parts themselves
    // may be empty.
    if (std::count(m.name.begin(), m.name.end(), '|') != 2) fail("material name needs category|sub-category|description");
    // Codes must be unique because objects refer to materials by code and writeSceneSource keys
    // its header indices by it; a second use would overwrite the first index.
    for (const auto& other : out.materials) {
      if (other.code == m.code) fail("material code " + m.code + " is used twice");
      if (other.name == m.name) fail("material name " + m.name + " is used twice");
    }
    out.materials.push_back(std::move(m));
    closed_ = false;
  }

  void layer(const Statement& s) {
    SourceMaterial* m = current();
    if (!s.words.empty() || !s.pairs.empty()) fail("layer takes nothing");
    // This limit also bounds the LayerCount with which writeSceneSource indexes LayerIndices.
    if (m->layers.size() == LayerListRecord::kMaxLayers) fail("a material has at most 8 layers");
    SourceLayer l;
    // A layer begins complete, with a plain colour pigment and a default finish, so every part
    // statement is optional. The plain generator also makes map() refuse a map that comes before
    // its pattern.
    setup::InitPigment(l.pigment, ray::kPlainColour);
    l.pigment.GeneratorByte = ray::kPlainColour;
    setup::InitFinish(l.finish);
    m->layers.push_back(l);
    // The one-of-each rule is per layer, so the record of parts starts empty again.
    seen_.clear();
  }

  // insert() reports false when the part is already there, which makes the second pigment, anomaly
  // or finish of a layer an error. map does not call this, as its stops may be spread over several
  // statements.
  void once(const char* part) {
    if (!seen_.insert(part).second) fail(std::string("a layer has one ") + part);
  }

  void pigment(const Statement& s) {
    SourceLayer& l = currentLayer();
    once("pigment");
    if (s.words.size() != 1) fail("pigment takes a generator name");
    const ray::GeneratorEntry& g = generator(ray::pigmentGenerators(), s.words[0], "pigment");
    allowOnly(s, {"colour", "filter", "cycle", "turbulence", "iterations", "size", "scattering", "scale", "rotate"});
    PigmentRecord& p = l.pigment;
    // Starts again from the defaults for this generator, replacing the plain colour that layer()
    // put in. It must come before the loop, or it would wipe the values just read.
    setup::InitPigment(p, g.number);
    p.GeneratorByte = g.number & 0xFF;
    // Bits 16 and 17 of the generator number select where turbulence goes: the value 1 means the
    // separate X, Y and Z amounts, anything else the single Amount.
    const int amountKind = (g.number >> 16) & 3;
    for (const auto& [key, value] : s.pairs) {
      if (key == "colour") {
        const auto v = numbers(key, value, 3, 4);
        p.Red = v[0], p.Green = v[1], p.Blue = v[2];
        if (v.size() == 4) p.Filter = v[3];
      } else if (key == "filter") {
        p.Filter = single(key, value);
      } else if (key == "cycle") {
        const auto v = numbers(key, value, 1, 2);
        p.CycleRate = v[0];
        if (v.size() == 2) p.CycleStart = v[1];
      } else if (key == "turbulence") {
        if (!(g.number & ray::kGeneratorTurbulence)) fail(std::string(g.name) + " takes no turbulence");
        const auto v = numbers(key, value, 1, amountKind == 1 ? 3 : 1);
        if (amountKind == 1) {
          p.AmountX = v[0];
          p.AmountY = v.size() == 3 ? v[1] : v[0];
          p.AmountZ = v.size() == 3 ? v[2] : v[0];
        } else {
          p.Amount = v[0];
        }
      } else if (key == "iterations") {
        // Clamped first, then cut to a whole number: 12 becomes 9, 0 becomes 1 and 3.7 becomes 3.
        // Out-of-range values are adjusted here, not refused.
        p.Iterations = static_cast<std::int16_t>(std::clamp(single(key, value), 1.0, 9.0));
      } else if (key == "size") {
        p.Size = single(key, value);
      } else if (key == "scattering") {
        p.Scattering = single(key, value);
      }
    }
    // Called after the loop, when the turbulence amounts have their final values.
    setup::UpdateTurbulenceFlag(p);
    // The scale and rotate keys pass allowOnly but are skipped by the loop, because transformFrom
    // picks them out of the same statement.
    l.pigmentTransform = transformFrom(s);
  }

  void map(const Statement& s) {
    SourceLayer& l = currentLayer();
    if (l.pigment.Generator == ray::kPlainColour) fail("a map belongs after a pattern pigment");
    if (!s.words.empty() || s.pairs.empty()) fail("map takes position=r,g,b[,filter] stops");
    // Only the first map statement of a layer creates the map; later ones append, so a long map
    // can be split over several lines. The count is set to 0 so that only stops from the source
    // are counted.
    if (!l.map) {
      l.map.emplace();
      setup::InitColourMap(*l.map);
      l.map->StopCount = 0;
    }
    ColourMapRecord& m = *l.map;
    for (const auto& [key, value] : s.pairs) {
      if (m.StopCount == static_cast<std::int16_t>(ColourMapRecord::kMaxStops)) fail("a map has at most 24 stops");
      // Here the key of each pair is itself a number: 0.25=1,0,0 puts red at position 0.25.
      const double at = number(key);
      const auto c = numbers("a stop", value, 3, 4);
      if (at < 0 || at > 1) fail("stop positions run from 0 to 1");
      // Equal positions pass, so 0.5=1,0,0 0.5=0,0,1 gives two colours at one point. The
      // comparison uses the last stored stop and therefore holds across map statements too.
      if (m.StopCount > 0 && at < m.Stops[static_cast<std::size_t>(m.StopCount - 1)].Position)
        fail("stops go from the start of the map to its end");
      m.Stops[static_cast<std::size_t>(m.StopCount++)] = {at, c[0], c[1], c[2], c.size() == 4 ? c[3] : 0.0};
    }
  }

  void anomaly(const Statement& s) {
    SourceLayer& l = currentLayer();
    once("anomaly");
    if (s.words.size() != 1) fail("anomaly takes a generator name");
    const ray::GeneratorEntry& g = generator(ray::anomalyGenerators(), s.words[0], "anomaly");
    allowOnly(s, {"magnitude", "frequency", "phase", "scale", "rotate"});
    AnomalyRecord a;
    setup::InitAnomaly(a, g.number);
    a.GeneratorByte = g.number & 0xFF;
    for (const auto& [key, value] : s.pairs) {
      if (key == "magnitude") a.Magnitude = single(key, value);
      if (key == "frequency") a.Frequency = single(key, value);
      if (key == "phase") a.Phase = single(key, value);
    }
    // Stored only once fully read. A layer without this statement keeps an empty optional, and
    // writeSceneSource then writes no anomaly record for it.
    l.anomaly = a;
    l.anomalyTransform = transformFrom(s);
  }

  void finish(const Statement& s) {
    SourceLayer& l = currentLayer();
    once("finish");
    allowOnly(s, {"ambient", "diffuse", "specular", "phong", "reflection", "refraction", "ior", "pitting"});
    FinishRecord& f = l.finish;
    setup::InitFinish(f);
    // As the editor saves a finish: each effect's bit from its value.
    std::int16_t flags = 0;
    for (const std::string& w : s.words) {
      if (w != "metallic") fail("finish has no setting '" + w + "'");
      flags |= FinishRecord::kMetallic;
    }
    // A finish statement that gives no diffuse value must not keep the default one, since its flag
    // bit would be missing and value and flag would disagree.
    f.Diffuse = 0;
    for (const auto& [key, value] : s.pairs) {
      if (key == "ambient") {
        f.Ambient = single(key, value);
      } else if (key == "diffuse") {
        const auto v = numbers(key, value, 1, 2);
        f.Diffuse = v[0];
        if (v.size() == 2) f.DiffuseTightness = v[1];
        if (f.Diffuse > 0) flags |= FinishRecord::kDiffuse;
      } else if (key == "specular") {
        const auto v = numbers(key, value, 1, 2);
        f.Specular = v[0];
        if (v.size() == 2) f.SpecularTightness = v[1];
        if (f.Specular > 0) flags |= FinishRecord::kSpecular;
      } else if (key == "phong") {
        const auto v = numbers(key, value, 1, 2);
        f.Phong = v[0];
        if (v.size() == 2) f.PhongTightness = v[1];
        if (f.Phong > 0) flags |= FinishRecord::kPhong;
      } else if (key == "reflection") {
        f.Reflection = single(key, value);
        // Full and partial reflection have separate bits: 0.3 sets the partial one, 1 or more the
        // full one, and 0 neither. Refraction follows the same scheme.
        if (f.Reflection >= 1) flags |= FinishRecord::kFullReflection;
        else if (f.Reflection > 0) flags |= FinishRecord::kPartialReflection;
      } else if (key == "refraction") {
        f.Refraction = single(key, value);
        if (f.Refraction >= 1) flags |= FinishRecord::kFullRefraction;
        else if (f.Refraction > 0) flags |= FinishRecord::kPartialRefraction;
      } else if (key == "ior") {
        f.Ior = single(key, value);
      } else if (key == "pitting") {
        f.Pitting = single(key, value);
      }
    }
    // Replaces the whole flag word, so no bit from InitFinish survives.
    f.Flags = flags;
  }

  void settings(const Statement& s) {
    if (out.settings) fail("one settings statement");
    allowOnly(s, {"width", "height", "camera", "ambient", "background", "antialias", "noise", "ior", "fog",
                  "fogcolour", "optimize", "lights"});
    RenderSettingsRecord r;
    // Camera and light numbers in the settings count from 1 in source order. They are checked in
    // writeSceneSource rather than here, because the cameras and lights may follow this statement.
    r.CameraIndex = 1;
    r.ImageWidth = 160;
    r.ImageHeight = 120;
    r.SizePreset = r.SizePresetSquare = 1;
    r.AtmosphereIor = 1;
    r.Ambient = 1;
    for (const auto& [key, value] : s.pairs) {
      if (key == "width" || key == "height") {
        const double v = single(key, value);
        // The upper limit keeps the value well inside 16 bits for the cast below, which drops any
        // fraction.
        if (v < 32 || v > 4096) fail("image sizes run from 32 to 4096");
        (key == "width" ? r.ImageWidth : r.ImageHeight) = static_cast<std::int16_t>(v);
      } else if (key == "camera") {
        r.CameraIndex = static_cast<std::int32_t>(single(key, value));
      } else if (key == "ambient") {
        r.Ambient = single(key, value);
      } else if (key == "background") {
        r.Background = triple(key, value);
      } else if (key == "antialias") {
        r.AntiAlias = single(key, value);
      } else if (key == "noise") {
        r.Noise = single(key, value);
      } else if (key == "ior") {
        r.AtmosphereIor = single(key, value);
      } else if (key == "fog") {
        r.FogDistance = single(key, value);
      } else if (key == "fogcolour") {
        r.FogColour = triple(key, value);
      } else if (key == "optimize") {
        r.OptimizeFlags = static_cast<std::int32_t>(single(key, value));
      } else if (key == "lights") {
        const auto v = numbers(key, value, 1, RenderSettingsRecord::kMaxLights);
        r.LightCount = static_cast<std::int32_t>(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) r.LightIndices[i] = static_cast<std::int32_t>(v[i]);
      }
    }
    out.settings = r;
  }

  void camera(const Statement& s) {
    if (s.words.size() != 1) fail("camera takes a quoted name");
    allowOnly(s, {"position", "target", "up", "focal", "magnification"});
    CameraRecord c;
    c.Name = s.words[0];
    // Names have a fixed width: shorter ones are filled up with spaces and longer ones cut at
    // kNameLength.
    c.Name.resize(kNameLength, ' ');
    c.FocalFactor = 1;
    c.Magnification = 1;
    V up{0, 0, 1};
    for (const auto& [key, value] : s.pairs) {
      if (key == "position") c.Position = triple(key, value);
      if (key == "target") c.Target = triple(key, value);
      if (key == "up") up = triple(key, value);
      if (key == "focal") c.FocalFactor = single(key, value);
      if (key == "magnification") c.Magnification = single(key, value);
    }
    // The camera editor's frame: Right = Up x Direction.
    c.Direction = unit(sub(c.Target, c.Position), "the camera");
    // Fails when up is parallel to the view direction, as their cross product is then zero.
    // Looking along (0, 1, 0) with up (0, 0, 1), Right becomes (-1, 0, 0) and Up, recomputed
    // below, (0, 0, 1).
    c.Right = unit(cross(up, c.Direction), "the camera's up");
    // Recomputed from the other two axes, so the stored frame is orthogonal even when the given up
    // is only roughly upright.
    c.Up = unit(cross(c.Direction, c.Right), "the camera's up");
    out.cameras.push_back(c);
  }

  void light(const Statement& s) {
    if (s.words.size() != 2) fail("light takes point, spot or infinite and a quoted name");
    allowOnly(s, {"colour", "position", "target", "cone", "falloff", "smooth"});
    LightRecord l;
    setup::InitLightRecord(l);
    const std::string& kind = s.words[0];
    if (kind == "point") l.LightKind = LightRecord::kPoint;
    else if (kind == "spot") l.LightKind = LightRecord::kSpot;
    else if (kind == "infinite") l.LightKind = LightRecord::kInfinite;
    else fail("a light is point, spot or infinite");
    V target{0, 0, 0};
    for (const auto& [key, value] : s.pairs) {
      if (key == "colour") l.Colour = triple(key, value);
      if (key == "position") l.Position = triple(key, value);
      if (key == "target") target = triple(key, value);
      if (key == "cone") l.Cone = setup::LightAngleToRecord(single(key, value));
      if (key == "falloff") l.FallOff = setup::LightAngleToRecord(single(key, value));
      if (key == "smooth") l.Smooth = static_cast<std::int16_t>(single(key, value));
    }
    // Done after the loop because position and target may come in either order. Spot and infinite
    // lights need the two to differ; point lights skip this and keep the direction set by
    // InitLightRecord.
    if (l.LightKind != LightRecord::kPoint) {
      l.Direction = unit(sub(target, l.Position), "the light");
      l.TargetDistance = length(sub(target, l.Position));
    }
    // The name travels beside the record, and writeSceneSource stores it with put_name under the
    // index the record receives.
    out.lights.emplace_back(s.words[1], l);
  }

  void object(const Statement& s) {
    SourceObject o;
    SceneInstance& in = o.instance;
    // Sphere, plane and box all become face meshes, and sceneBox relies on that when it takes the
    // geometry out of the variant.
    in.TypeCode = instance_type::FaceMesh;
    FaceMeshGeometry g;
    const auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
      MeshFace f;
      f.VertexCount = 4;
      f.Vertices = {a, b, c, d};
      g.Faces.push_back(f);
    };
    // Elements 9 to 11 hold the translation for row vectors, as sceneBox reads them. Spheres and
    // planes are built around the origin and moved this way; a box has its corners directly in its
    // vertices.
    const auto at = [&](V p) {
      in.ObjectMatrix.m[9] = p[0], in.ObjectMatrix.m[10] = p[1], in.ObjectMatrix.m[11] = p[2];
    };
    for (const auto& [key, value] : s.pairs)
      if (key == "material") o.material = value;
    if (s.keyword == "sphere") {
      allowOnly(s, {"centre", "radius", "bands", "segments", "material"});
      double radius = 1;
      int bands = 24, segments = 32;
      for (const auto& [key, value] : s.pairs) {
        if (key == "centre") at(triple(key, value));
        if (key == "radius") radius = single(key, value);
        if (key == "bands") bands = static_cast<int>(single(key, value));
        if (key == "segments") segments = static_cast<int>(single(key, value));
      }
      if (bands < 2 || segments < 3 || bands > 512 || segments > 512) fail("a sphere takes 2 to 512 bands and 3 to 512 segments");
      // Counter-clockwise from outside, triangles at the poles.
      g.Vertices.push_back({0, 0, radius});
      // Only the rings between the poles are made, each pole being a single vertex. The defaults
      // of 24 bands and 32 segments give 23 * 32 + 2 = 738 vertices.
      for (int i = 1; i < bands; ++i)
        for (int j = 0; j < segments; ++j) {
          const double th = std::numbers::pi * i / bands, ph = 2 * std::numbers::pi * j / segments;
          g.Vertices.push_back({radius * std::sin(th) * std::cos(ph), radius * std::sin(th) * std::sin(ph), radius * std::cos(th)});
        }
      g.Vertices.push_back({0, 0, -radius});
      const auto south = static_cast<std::uint32_t>(g.Vertices.size() - 1);
      // Vertex 0 is the north pole, so ring 1 begins at index 1. The modulo joins the last segment
      // to the first: with 32 segments, ring(2, 32) is 33, the same as ring(2, 0).
      const auto ring = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * segments + j % segments); };
      for (int j = 0; j < segments; ++j) {
        MeshFace top;
        // The fourth entry is filler: unlike quad, this leaves VertexCount at its default.
        top.Vertices = {0, ring(1, j), ring(1, j + 1), 0};
        g.Faces.push_back(top);
        // With 2 bands there is one ring and this loop does not run; the sphere is then made of
        // pole triangles alone.
        for (int i = 1; i + 1 < bands; ++i) quad(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
        MeshFace bottom;
        // The ring vertices come in the reverse order of the top triangle, because this face is
        // seen from below.
        bottom.Vertices = {south, ring(bands - 1, j + 1), ring(bands - 1, j), 0};
        g.Faces.push_back(bottom);
      }
    } else if (s.keyword == "plane") {
      allowOnly(s, {"centre", "size", "material"});
      double w = 10, d = 10;
      for (const auto& [key, value] : s.pairs) {
        if (key == "centre") at(triple(key, value));
        if (key == "size") {
          const auto v = numbers(key, value, 2, 2);
          w = v[0], d = v[1];
        }
      }
      g.Vertices = {{-w / 2, -d / 2, 0}, {w / 2, -d / 2, 0}, {w / 2, d / 2, 0}, {-w / 2, d / 2, 0}};
      // Counter-clockwise seen from above, so the plane faces +z.
      quad(0, 1, 2, 3);
    } else {
      allowOnly(s, {"lo", "hi", "material"});
      V lo{0, 0, 0}, hi{1, 1, 1};
      for (const auto& [key, value] : s.pairs) {
        if (key == "lo") lo = triple(key, value);
        if (key == "hi") hi = triple(key, value);
      }
      // The bits of i choose the corner: 1 for x, 2 for y, 4 for z. Corner 5 is therefore hi x, lo
      // y, hi z.
      for (int i = 0; i < 8; ++i) g.Vertices.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
      // The six faces run lo z, hi z, lo y, hi y, lo x, hi x, each counter-clockwise from outside.
      // That winding relies on lo lying below hi on each axis.
      quad(0, 2, 3, 1);
      quad(4, 5, 7, 6);
      quad(0, 1, 5, 4);
      quad(2, 6, 7, 3);
      quad(0, 4, 6, 2);
      quad(1, 3, 7, 5);
    }
    in.Geometry = std::move(g);
    out.objects.push_back(std::move(o));
  }

  bool closed_ = true;
  std::set<std::string> seen_;  // parts of the current layer
};

// World-space box of every object, for the settings' scene box.
void sceneBox(const std::vector<SourceObject>& objects, V& lo, V& hi) {
  // The box starts inside out so that the first vertex sets both ends. With no objects it would
  // stay that way, which is why the caller skips the call for an empty list.
  lo = {1e300, 1e300, 1e300};
  hi = {-1e300, -1e300, -1e300};
  for (const auto& o : objects) {
    const auto& m = o.instance.ObjectMatrix.m;
    for (const Point3& p : std::get<FaceMeshGeometry>(o.instance.Geometry).Vertices) {
      const V w{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], w[k]);
        hi[k] = std::max(hi[k], w[k]);
      }
    }
  }
}

}  // namespace

// Reads line by line and stops at the first fault, returning nullopt with error set to file:line:
// text. On success error is left untouched.
std::optional<SceneSource> parseSceneSource(const std::string& text, const std::string& fileName, std::string& error) {
  Parser parser;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      ++number;
      const Statement s = split(line);
      if (!s.keyword.empty()) parser.statement(s);
    }
    // Faults found here concern the source as a whole and are reported with the number of its last
    // line.
    parser.end();
  } catch (const Failure& f) {
    error = fileName + ":" + std::to_string(number) + ": " + f.text;
    return std::nullopt;
  }
  return std::move(parser.out);
}

// Adds all records in one batch: materials, lights, cameras, settings, then objects. A false
// return leaves before the commit with error set, and database() in the tool then deletes the
// partial file.
bool writeSceneSource(const SceneSource& source, scene::Database& db, std::string& error) {
  // Keeps the first error text only, so error should be empty on entry; otherwise the older text
  // would hide the database's message.
  const auto check = [&](SceneStatus st) {
    if (st != SceneStatus::Done && error.empty()) error = db.last_error();
    return st == SceneStatus::Done;
  };
  scene::Database::Batch batch(db);
  if (!check(batch.status())) return false;
  std::map<std::string, std::int32_t> headers;
  for (const SourceMaterial& m : source.materials) {
    // Children first, so that every index names a record that exists.
    LayerListRecord list;
    setup::InitLayerList(list);
    for (const SourceLayer& l : m.layers) {
      // A copy, because the source is const and the indices of the map and transform are filled in
      // as those records are added.
      PigmentRecord p = l.pigment;
      if (l.map && !check(db.add_record(*l.map, p.ColourMapIndex))) return false;
      std::uint8_t t[kTransformBytes];
      if (l.pigmentTransform) {
        l.pigmentTransform->encode(t);
        if (!check(db.add_transform(record_kind::TextureTransform, t, p.TransformIndex))) return false;
      }
      MaterialLayerRecord layer;
      if (!check(db.add_record(p, layer.PigmentIndex))) return false;
      if (l.anomaly) {
        AnomalyRecord a = *l.anomaly;
        if (l.anomalyTransform) {
          l.anomalyTransform->encode(t);
          if (!check(db.add_transform(record_kind::TextureTransform, t, a.TransformIndex))) return false;
        }
        if (!check(db.add_record(a, layer.AnomalyIndex))) return false;
      }
      if (!check(db.add_record(l.finish, layer.FinishIndex))) return false;
      // The layer's index goes straight into the next free slot of the list, and the count is
      // raised only once the record is stored.
      if (!check(db.add_record(layer, list.LayerIndices[static_cast<std::size_t>(list.LayerCount)]))) return false;
      ++list.LayerCount;
    }
    MaterialHeader h;
    setup::InitMaterialHeader(h);
    h.Created = h.Changed = source.date;
    h.Code = m.code;
    h.Name = m.name;
    if (!check(db.add_record(list, h.LayerListIndex))) return false;
    // operator[] creates the entry for this code and add_record fills in its index, which the
    // objects look up at the end.
    if (!check(db.add_record(h, headers[m.code]))) return false;
  }
  for (const auto& [name, light] : source.lights) {
    std::int32_t index = 0;
    if (!check(db.add_record(light, index)) || !check(db.put_name(record_type::Light, index, name))) return false;
  }
  for (const CameraRecord& c : source.cameras) {
    std::int32_t index = 0;
    if (!check(db.add_record(c, index))) return false;
  }
  if (source.settings) {
    RenderSettingsRecord r = *source.settings;
    // The number is stored as given, so it has to be one the cameras added above received. A
    // source with settings therefore needs at least one camera.
    if (r.CameraIndex < 1 || r.CameraIndex > static_cast<std::int32_t>(source.cameras.size())) {
      error = "the settings name camera " + std::to_string(r.CameraIndex) + ", which the source does not have";
      return false;
    }
    for (std::int32_t k = 0; k < r.LightCount; ++k) {
      const std::int32_t i = r.LightIndices[static_cast<std::size_t>(k)];
      if (i < 1 || i > static_cast<std::int32_t>(source.lights.size())) {
        error = "the settings name light " + std::to_string(i) + ", which the source does not have";
        return false;
      }
    }
    if (!source.objects.empty()) sceneBox(source.objects, r.SceneMin, r.SceneMax);
    std::int32_t index = 0;
    if (!check(db.add_record(r, index))) return false;
  }
  for (const SourceObject& o : source.objects) {
    ObjectRecord record;
    // at() throws for an unknown code, which Parser::end has already ruled out for a parsed
    // source. An object without a material keeps the record's default index.
    if (!o.material.empty()) record.MaterialIndex = headers.at(o.material);
    std::int32_t index = 0;
    if (!check(db.add_object(record, o.instance, index))) return false;
  }
  return check(batch.commit());
}

}  // namespace quillan::data
