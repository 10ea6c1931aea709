// Release-12 stand-ins for the entities of later releases: polylines through their points, texts for an MTEXT.
#include "r12_forms.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "quillan/dxf_curves.h"
#include "quillan/kern_list.hpp"

namespace quillan::dxf {

namespace {

// Curves go out finer than the viewers draw them: other programs zoom in further.
constexpr int kWrittenChordsPerTurn = 64;
// The distance of two lines of an MTEXT, in text heights.
constexpr double kLineSpacing = 5.0 / 3.0;

template <class T>
T* made(T* rec) {
  if (rec == nullptr) throw Failure(TG_DXF_NO_MEMORY, 0, "no memory");
  return rec;
}

// A new entity of the type, without geometry yet, on the source's layer,
// line type and colour.
EntityPtr like(const entity& src, int32_t type) {
  EntityPtr e(made(tg_create_entity()));
  e->entity_type = type;
  std::memcpy(e->layer, src.layer, TG_NAME_LEN);
  std::memcpy(e->ltype, src.ltype, TG_NAME_LEN);
  e->color = src.color;
  e->paper_space = src.paper_space;
  e->ltype_scale = src.ltype_scale;
  return e;
}

// A 3-D polyline through the points, closed or open; none for fewer than two.
void polyline3d(const entity& src, const std::vector<pnt_3d>& points, bool closed, std::vector<EntityPtr>& out) {
  if (points.size() < 2) return;
  EntityPtr e = like(src, TG_POLYLINE);
  auto* pl = made(tg_create_polyline_ent());
  e->geometry = pl;
  pl->flags = TG_PLINE_3D | (closed ? TG_PLINE_CLOSED : 0);
  pl->vertices = made(ll_create_list());
  pl->vertices_follow = 1;
  for (const pnt_3d& p : points) {
    EntityPtr ve = like(src, TG_VERTEX);
    auto* v = made(tg_create_vertex_ent());
    ve->geometry = v;
    v->point = p;
    v->flags = TG_VERTEX_3D;
    if (!ll_add_list_item(pl->vertices, LL_LAST, ve.get(), TG_DT_VERTEX)) throw Failure(TG_DXF_NO_MEMORY, 0, "no memory");
    ve.release();
  }
  out.push_back(std::move(e));
}

pnt_3d plus(const pnt_3d& a, const pnt_3d& b, double s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
double dot(const pnt_3d& a, const pnt_3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One TEXT a line of an MTEXT, placed and justified as its attachment
// point says, lines a text height and two thirds apart.
void texts_of(const entity& src, std::vector<EntityPtr>& out) {
  const auto& m = *static_cast<const mtext_ent*>(src.geometry);
  const std::vector<std::string> lines = mtext_lines(mtext_text(m));
  const Axes ocs = ocs_axes(src.extrusion);
  // The text's direction: its x direction when it has one, else its
  // rotation (radians) in the plane.
  double angle = m.rotation;
  const double dx = dot(m.x_dir, ocs.x), dy = dot(m.x_dir, ocs.y);
  if (dx != 0 || dy != 0) angle = std::atan2(dy, dx);
  if (!std::isfinite(angle)) angle = 0;
  const double height = m.height > 0 && std::isfinite(m.height) ? m.height : 0.2;
  const int attach = m.attach >= 1 && m.attach <= 9 ? m.attach : 1;
  const int column = (attach - 1) % 3, row = (attach - 1) / 3;  // left, centre, right; top, middle, bottom
  // The insertion point in the object coordinates TEXT is placed in.
  const pnt_3d at{dot(m.insert, ocs.x), dot(m.insert, ocs.y), dot(m.insert, ocs.z)};
  const pnt_3d down{std::sin(angle), -std::cos(angle), 0};
  const double n = static_cast<double>(lines.size());
  const double first = row == 0 ? 0 : row == 1 ? -(n - 1) / 2 : -(n - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    EntityPtr e = like(src, TG_TEXT);
    auto* t = made(tg_create_text_ent());
    e->geometry = t;
    std::memcpy(e->extrusion, src.extrusion, sizeof e->extrusion);
    const pnt_3d p = plus(at, down, (first + static_cast<double>(i)) * kLineSpacing * height);
    t->insert = p;
    t->align = p;
    t->height = height;
    t->rotation = angle * 180 / std::numbers::pi;
    t->h_justify = column;
    t->v_justify = 3 - row;
    if (m.style[0]) std::memcpy(t->style, m.style, TG_NAME_LEN);
    t->text = made(tg_create_char_array(static_cast<int32_t>(lines[i].size())));
    std::memcpy(t->text, lines[i].c_str(), lines[i].size() + 1);
    out.push_back(std::move(e));
  }
}

}  // namespace

R12Form r12_form(const entity& e, std::vector<EntityPtr>& out) {
  if (e.geometry == nullptr) return R12Form::None;
  bool closed = false;
  switch (e.entity_type) {
    case TG_ELLIPSE:
      polyline3d(e, ellipse_points(*static_cast<const ellipse_ent*>(e.geometry), e.extrusion, kWrittenChordsPerTurn, closed),
                 closed, out);
      break;
    case TG_SPLINE:
      polyline3d(e, spline_points(*static_cast<const spline_ent*>(e.geometry), kWrittenChordsPerTurn, closed), closed,
                 out);
      break;
    case TG_LEADER: polyline3d(e, leader_points(*static_cast<const leader_ent*>(e.geometry)), false, out); break;
    case TG_MLINE:
      for (const std::vector<pnt_3d>& line : mline_elements(*static_cast<const mline_ent*>(e.geometry), closed))
        polyline3d(e, line, closed, out);
      break;
    case TG_MTEXT: texts_of(e, out); break;
    case TG_RAY:
    case TG_XLINE:
    case TG_TOLERANCE:
    case TG_VIEWPORT:
    case TG_IMAGE: return R12Form::None;
    default:
      // A VERTEX or ATTRIB has a form only below its POLYLINE or INSERT.
      for (const EntityKind& k : kR12Kinds)
        if (k.type == e.entity_type) return R12Form::AsIs;
      return e.entity_type == TG_3DLINE ? R12Form::AsIs : R12Form::None;
  }
  return out.empty() ? R12Form::None : R12Form::Converted;
}

const char* kind_name(int32_t type) {
  for (const EntityKind& k : kReadKinds)
    if (k.type == type) return k.name;
  if (type == TG_3DLINE) return "3DLINE";
  if (type == TG_ATTRIB) return "ATTRIB";
  if (type == TG_VERTEX) return "VERTEX";
  return "";
}

}  // namespace quillan::dxf
