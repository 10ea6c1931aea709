// What the lights editor and the camera editor share: the scene box of the
// project's render settings, a few vector operations, and the figures their
// views are drawn with. Everything is in twips with y downward, as the
// editors' views measure it; the windows map twips to pixels in one place
// (editor_widgets.h). No widgets here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillan/scene_records.h"

namespace quillan::setup {

// ---- Scene box ------------------------------------------------------------------
struct SceneBox {
  Vec3 centre{};  // (SceneMin + SceneMax) / 2
  Vec3 halfExtent{};  // (SceneMax - SceneMin) / 2 per axis
  double largest = 0;  // the largest half-extent, H
};

// Reads render settings 1 of the database. False (the box left as it was)
// when the record cannot be read; the reason is in RouteLastError().
bool ReadSceneBox(std::int32_t database, SceneBox& box);

// ---- Vectors, result first --------------------------------------------------------
inline void VecSub(Vec3& r, const Vec3& a, const Vec3& b) { r = {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double VecDot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void VecScale(Vec3& r, const Vec3& a, double f) { r = {a[0] * f, a[1] * f, a[2] * f}; }

// The nearest whole number of twips, held to a range no drawing leaves
// (a point far outside the views must not overflow); 0 for a value that is
// not a number.
int RoundTwips(double value);

// The first n characters of a UTF-8 text (a name field holds 32), and the
// same blank-padded to n characters.
std::string FirstCharacters(std::string_view utf8, std::size_t n);
std::string PaddedName(std::string_view utf8, std::size_t n);

// ---- Figures ----------------------------------------------------------------------
struct TwipPoint {
  int x = 0, y = 0;
  bool operator==(const TwipPoint&) const = default;
};

// A line of a view, as its two ends.
struct LineShape {
  TwipPoint from, to;
  bool visible = false;
  bool operator==(const LineShape&) const = default;
};

// A marker, a rectangle or an ellipse of a view, as its bounding box.
struct BoxShape {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  TwipPoint centre() const { return {left + width / 2, top + height / 2}; }
  // A box of the size centred on the point.
  static BoxShape centredOn(TwipPoint p, int width, int height, bool visible = true) {
    return {p.x - width / 2, p.y - height / 2, width, height, visible};
  }
  bool operator==(const BoxShape&) const = default;
};

// One thing to draw.
struct Figure {
  enum class Kind { Line, Rectangle, FilledRectangle, Ellipse, FilledEllipse, Text };
  Kind kind = Kind::Line;
  // A line's ends (a, b); for the others the box (left, top, width, height)
  // in a.x, a.y, b.x, b.y; a text's top-left corner in a.
  TwipPoint a, b;
  std::uint32_t colour = 0;  // 0x00BBGGRR
  bool dashed = false;
  std::string text;
};
using Drawing = std::vector<Figure>;

inline constexpr std::uint32_t kBlack = 0x000000, kMarkGrey = 0xE0E0E0, kOutlineGrey = 0x808080, kFieldBlue = 0xC06000;

// Appends a shape when it is visible.
void Draw(Drawing& d, const LineShape& line, std::uint32_t colour, bool dashed = false);
void Draw(Drawing& d, const BoxShape& box, Figure::Kind kind, std::uint32_t colour, bool dashed = false);
void DrawText(Drawing& d, TwipPoint at, const std::string& text, std::uint32_t colour = kBlack);

// The twelve edges of the sketches' oblique cube: edge `edge`, the front
// face's bottom-left corner at `corner`, the back face half an edge right
// and up.
std::vector<LineShape> CubeEdges(TwipPoint corner, int edge);

// The small pictures of the three planes beside the views' captions, in a
// 240 x 240 box: 0 a square, 1 a flat parallelogram, 2 an upright one.
Drawing PlanePicture(int plane);

}  // namespace quillan::setup
