// Conversions of solids, face lists, grids, polygons and curves into POLYLINE
// geometry records whose vertex list holds VERTEX entities.
#include "quillan/convert.h"

#include <array>
#include <memory>
#include <optional>

#include "internal.h"
#include "quillan/vertex_numbers.hpp"

using namespace quillan;
using namespace quillan::ent;

namespace {

using FaceNumbers = std::array<int32_t, 4>;

// What every VERTEX entity of one conversion starts from: the initial
// header with the store's current colour, layer and line type, and the
// initial vertex record.  Copying them spares applying the defaults field by
// field for each of the many vertices of a mesh.
struct VertexStyle {
  entity header;
  vertex_ent vertex;
};

VertexStyle style_of(const data_area& area) noexcept {
  VertexStyle style;
  tg_init_entity(&style.header);
  tg_init_vertex_ent(&style.vertex);
  if (area.hdr != nullptr) {
    tg_set_entity_color(&style.header, area.hdr->cecolor);  // kept at BYLAYER when not a colour
    tg_set_entity_layer(&style.header, area.hdr->clayer);
    tg_set_entity_line_style(&style.header, area.hdr->celtype);
  }
  style.header.entity_type = TG_VERTEX;
  return style;
}

std::optional<pnt_3d> point_of(const void* data, int32_t datatype) noexcept {
  if (data == nullptr) return std::nullopt;
  switch (datatype) {
    case TG_DT_PNT_2D: {
      const auto* p = static_cast<const pnt_2d*>(data);
      return pnt_3d{p->x, p->y, 0.0};
    }
    case TG_DT_PNT_3D: return *static_cast<const pnt_3d*>(data);
    case TG_DT_POLY_2D: {
      const auto* p = static_cast<const poly_2d*>(data);
      return pnt_3d{p->x, p->y, 0.0};
    }
    case TG_DT_POLY_3D: {
      const auto* p = static_cast<const poly_3d*>(data);
      return pnt_3d{p->x, p->y, p->z};
    }
    default: return std::nullopt;
  }
}

// Appends one VERTEX entity; false when memory ran out, and then nothing of
// it is left behind.
bool append_vertex(polyline_ent& pl, const VertexStyle& style, const pnt_3d& point,
                   int32_t flags, const FaceNumbers& numbers) noexcept {
  auto* ent = make_record<entity>("tg_create_entity");
  if (ent == nullptr) return false;
  auto* v = make_record<vertex_ent>("tg_create_vertex_ent");
  if (v == nullptr) {
    tg_purge_base_entity(ent);
    return false;
  }
  *ent = style.header;
  *v = style.vertex;
  v->point = point;
  v->flags = flags;
  std::memcpy(v->index, numbers.data(), sizeof v->index);
  ent->geometry = v;
  if (!ll_add_list_item(pl.vertices, LL_LAST, ent, TG_DT_VERTEX)) {
    tg_purge_entity(ent);
    return false;
  }
  return true;
}

// A polyline under construction, released unless it is taken.
class PolylineBuild {
 public:
  PolylineBuild(const data_area& area, int32_t flags) noexcept : style_(style_of(area)) {
    pl_ = tg_create_polyline_ent();
    if (pl_ == nullptr) return;
    pl_->vertices = ll_create_list();
    if (pl_->vertices == nullptr) {
      tg_purge_polyline_ent(pl_);
      pl_ = nullptr;
      return;
    }
    pl_->flags = flags;
    pl_->vertices_follow = 1;
  }
  ~PolylineBuild() { tg_purge_polyline_ent(pl_); }
  PolylineBuild(const PolylineBuild&) = delete;
  PolylineBuild& operator=(const PolylineBuild&) = delete;

  explicit operator bool() const noexcept { return pl_ != nullptr; }
  polyline_ent& record() noexcept { return *pl_; }

  // One vertex per item of the list, all with the same flags; false for an
  // item that is no point or when memory ran out.
  bool add_points(const list_hdr& points, int32_t flags) noexcept {
    static constexpr FaceNumbers kNoCorners{};
    for (const list_item* it = points.first; it; it = it->next) {
      const std::optional<pnt_3d> p = point_of(it->data, it->datatype);
      if (!p || !append_vertex(*pl_, style_, *p, flags, kNoCorners)) return false;
    }
    return true;
  }

  bool add_face(const FaceNumbers& numbers) noexcept {
    return append_vertex(*pl_, style_, pnt_3d{0, 0, 0}, TG_VERTEX_FACE, numbers);
  }

  polyline_ent* take() noexcept {
    polyline_ent* pl = pl_;
    pl_ = nullptr;
    return pl;
  }

 private:
  VertexStyle style_;
  polyline_ent* pl_ = nullptr;
};

bool has_items(const list_hdr* list) noexcept { return list != nullptr && list->first != nullptr; }

// The face numbers of a kit solid's face: index + 1, negated for a hidden
// edge; none when a corner lies outside the solid's points.
std::optional<FaceNumbers> solid_face_numbers(const polyface_3d& face, int32_t points) noexcept {
  const std::optional<std::array<PolyfaceCorner, 4>> corners = polyface_corners(face);
  if (!corners) return std::nullopt;
  FaceNumbers numbers{};
  for (int32_t k = 0; k < face.nverts; ++k) {
    if (face.index[k] >= points) return std::nullopt;
    numbers[k] = (*corners)[k].number;
  }
  return numbers;
}

// The face numbers of a caller's face, as stored (1-based, signed); none when
// a corner names no point of the list.
std::optional<FaceNumbers> stored_face_numbers(const polyface_3d& face, int32_t points) noexcept {
  if (face.nverts < 3 || face.nverts > 4) return std::nullopt;
  FaceNumbers numbers{};
  for (int32_t k = 0; k < face.nverts; ++k) {
    const PolyfaceCorner corner{face.index[k]};
    const std::optional<SolidCorner> vertex = to_solid(corner);
    if (!vertex || vertex->vertex >= points) return std::nullopt;
    numbers[k] = corner.number;
  }
  return numbers;
}

// Polyface form: every point, then every face by the numbering given.
template <class Numbering>
polyline_ent* polyface(data_area* area, const list_hdr* points, const list_hdr* faces,
                       Numbering numbering, const char* name) noexcept {
  if (area == nullptr || !has_items(points) || !has_items(faces)) return nullptr;
  // Every face is numbered and checked before the first vertex is made.
  struct Free {
    void operator()(void* block) const noexcept { kern_free(block); }
  };
  const auto face_count = static_cast<size_t>(faces->count);
  std::unique_ptr<FaceNumbers[], Free> numbers(
      static_cast<FaceNumbers*>(kern_alloc(face_count * sizeof(FaceNumbers))));
  if (numbers == nullptr) {
    tg_memerr(name);
    return nullptr;
  }
  size_t f = 0;
  for (const list_item* it = faces->first; it && f < face_count; it = it->next, ++f) {
    if (it->datatype != TG_DT_POLYFACE_3D || it->data == nullptr) return nullptr;
    const std::optional<FaceNumbers> n =
        numbering(*static_cast<const polyface_3d*>(it->data), points->count);
    if (!n) return nullptr;
    numbers[f] = *n;
  }
  PolylineBuild build(*area, TG_PLINE_POLYFACE);
  if (!build || !build.add_points(*points, TG_VERTEX_POLYFACE)) return nullptr;
  for (size_t i = 0; i < f; ++i)
    if (!build.add_face(numbers[i])) return nullptr;
  return build.take();
}

// Polyline form: every point with the flags of its first item's kind.
polyline_ent* point_polyline(data_area* area, const list_hdr* points, int32_t polyline_flags,
                             int32_t vertex_flags) noexcept {
  if (area == nullptr || !has_items(points)) return nullptr;
  PolylineBuild build(*area, polyline_flags);
  if (!build || !build.add_points(*points, vertex_flags)) return nullptr;
  return build.take();
}

}  // namespace

extern "C" {

int32_t tg_add_pnts_polyline(data_area* area, list_hdr* list, polyline_ent* pl,
                             int32_t flags) noexcept {
  if (area == nullptr || pl == nullptr || list == nullptr || list->current == nullptr) return 0;
  const std::optional<pnt_3d> p = point_of(list->current->data, list->current->datatype);
  if (!p) return 0;
  if (pl->vertices == nullptr && (pl->vertices = ll_create_list()) == nullptr) return 0;
  if (!append_vertex(*pl, style_of(*area), *p, flags, FaceNumbers{})) {
    // A polyline with a vertex missing is no mesh: none of them stays.
    tg_clear_entity_list(pl->vertices);
    return 0;
  }
  pl->vertices_follow = 1;
  return 1;
}

polyline_ent* tg_convert_solid_to_polyline(data_area* area, const solid* rec) noexcept {
  if (rec == nullptr) return nullptr;
  return polyface(area, rec->vertex_list, rec->face_list, solid_face_numbers,
                  "tg_convert_solid_to_polyline");
}

polyline_ent* tg_convert_lists_to_polyline(data_area* area, list_hdr* vertices,
                                           list_hdr* faces) noexcept {
  return polyface(area, vertices, faces, stored_face_numbers, "tg_convert_lists_to_polyline");
}

polyline_ent* tg_convert_surface_to_polyline(data_area* area, list_hdr* points, int32_t m,
                                             int32_t n) noexcept {
  if (!has_items(points)) return nullptr;
  const int32_t first = points->first->datatype;
  if (first != TG_DT_PNT_3D && first != TG_DT_POLY_3D) return nullptr;
  // A grid whose counts do not match its points would be read past its end.
  if (m < 1 || n < 1 || int64_t{m} * n != points->count) return nullptr;
  polyline_ent* pl = point_polyline(area, points, TG_PLINE_MESH, TG_VERTEX_MESH);
  if (pl) {
    pl->m_count = m;
    pl->n_count = n;
  }
  return pl;
}

polyline_ent* tg_convert_polygon_to_polyline(data_area* area, list_hdr* points) noexcept {
  if (!has_items(points)) return nullptr;
  switch (points->first->datatype) {
    case TG_DT_PNT_2D:
    case TG_DT_POLY_2D: return point_polyline(area, points, 0, 0);
    case TG_DT_PNT_3D:
    case TG_DT_POLY_3D: return point_polyline(area, points, 0, TG_VERTEX_3D);
    default: return nullptr;
  }
}

polyline_ent* tg_convert_curve_to_polyline(data_area* area, const curve* rec) noexcept {
  if (rec == nullptr) return nullptr;
  const list_hdr* points = has_items(rec->eval_pnts) ? rec->eval_pnts : rec->ctrl_pnts;
  if (!has_items(points)) return nullptr;
  const int32_t flags = points->first->datatype == TG_DT_POLY_3D ? TG_VERTEX_3D : 0;
  return point_polyline(area, points, 0, flags);
}

}  // extern "C"
