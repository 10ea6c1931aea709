// The scene box, twip rounding and the figures shared by the lights and camera editors.
#include "editor_geometry.h"

#include <algorithm>
#include <cmath>

#include "quillan/scene_access.h"

namespace quillan::setup {

// Works out the scene's centre and half-extents from the render settings, and builds the figures
// that TwipCanvas later paints. The Draw functions append to a Drawing, leaving hidden shapes out;
// the canvas paints in list order, so what is appended later lies on top. Cube edges and plane
// pictures are plain geometry in twips, with y growing downward. Nothing is kept between calls.
bool ReadSceneBox(std::int32_t database, SceneBox& box) {
  RenderSettingsRecord settings;
  std::int32_t index = 1;
  if (shell::AccessRenderSettings(command::Get, database, index, settings) != SceneStatus::Done) return false;
  SceneBox b;
  for (std::size_t i = 0; i < 3; ++i) {
    b.centre[i] = (settings.SceneMin[i] + settings.SceneMax[i]) / 2;
    b.halfExtent[i] = (settings.SceneMax[i] - settings.SceneMin[i]) / 2;
    // A box that is not a number would make every view a guess.
    if (!std::isfinite(b.centre[i]) || !std::isfinite(b.halfExtent[i])) b.centre[i] = b.halfExtent[i] = 0;
  }
  b.largest = std::max({b.halfExtent[0], b.halfExtent[1], b.halfExtent[2]});
  box = b;
  return true;
}

int RoundTwips(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double kLimit = 1e8;
  // The clamp must come before the conversion: 1e12 would not fit an int, 100000000 does. Halves
  // go away from zero, so -2.5 gives -3.
  return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// The count is tested before it grows, so the loop stops at the lead byte of character n + 1 and
// no character is split: "éa" with n = 1 stops at byte 2.
std::string FirstCharacters(std::string_view utf8, std::size_t n) {
  std::size_t characters = 0, end = 0;
  for (; end < utf8.size(); ++end) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0u) != 0x80u && characters++ == n) break;
  }
  return std::string(utf8.substr(0, end));
}

std::string PaddedName(std::string_view utf8, std::size_t n) {
  std::string name = FirstCharacters(utf8, n);
  std::size_t characters = 0;
  for (unsigned char c : name) characters += (c & 0xC0u) != 0x80u;
  // FirstCharacters() leaves at most n characters, so this difference cannot wrap below zero.
  return name + std::string(n - characters, ' ');
}

void Draw(Drawing& d, const LineShape& line, std::uint32_t colour, bool dashed) {
  if (line.visible) d.push_back({Figure::Kind::Line, line.from, line.to, colour, dashed, {}});
}

void Draw(Drawing& d, const BoxShape& box, Figure::Kind kind, std::uint32_t colour, bool dashed) {
  if (box.visible) d.push_back({kind, {box.left, box.top}, {box.width, box.height}, colour, dashed, {}});
}

void DrawText(Drawing& d, TwipPoint at, const std::string& text, std::uint32_t colour) {
  d.push_back({Figure::Kind::Text, at, {}, colour, false, text});
}

std::vector<LineShape> CubeEdges(TwipPoint corner, int edge) {
  const int x0 = corner.x, y0 = corner.y, x1 = x0 + edge, y1 = y0 - edge, back = edge / 2;
  const TwipPoint front[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<LineShape> edges;
  // Each pass adds a front edge, its twin on the back face and the connector from corner a: 4 x 3
  // = 12 edges.
  for (int i = 0; i < 4; ++i) {
    const TwipPoint a = front[i], b = front[(i + 1) % 4];
    edges.push_back({a, b, true});
    edges.push_back({{a.x + back, a.y - back}, {b.x + back, b.y - back}, true});
    edges.push_back({a, {a.x + back, a.y - back}, true});
  }
  return edges;
}

Drawing PlanePicture(int plane) {
  std::vector<TwipPoint> p;
  switch (plane) {
    case 0: p = {{30, 30}, {210, 30}, {210, 210}, {30, 210}}; break;
    case 1: p = {{30, 170}, {150, 170}, {210, 70}, {90, 70}}; break;
    default: p = {{60, 210}, {60, 90}, {180, 30}, {180, 150}}; break;
  }
  Drawing d;
  for (std::size_t i = 0; i < p.size(); ++i) Draw(d, LineShape{p[i], p[(i + 1) % p.size()], true}, kBlack);
  return d;
}

}  // namespace quillan::setup
