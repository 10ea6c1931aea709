// Curves through four points and Bezier, B-spline and Catmull-Rom surface patches, their control points kept with them.
#include "commands.h"
#include "quillan/convert.h"
#include "quillan/curves.h"
#include "quillan/surface.h"

namespace quillan::wireframe {
namespace {

// Builds curves and surface patches as polyline meshes and attaches a copy of their control
// points, tagged with the kind, as extended data. MakeCurve and GridSurface do the work: each
// prepares one set of points for the kit's generator and one to keep, converts the result to a
// mesh and ends in PatchEntity. A control grid is indexed [column][row], while the flat arrays and
// lists run row by row. Point editing reads the kept points back with ReadPointList and rebuilds
// through MakeSurface or MakeCurve. TakeCurveForSurface fills the editor's grids one row at a time
// from existing curves.
constexpr int kSurfaceSteps = 21, kCatromSteps = 26;

// A poly_3d copy of a point, appended; false when memory ran out.
bool AppendPoint(list_hdr* list, const poly_3d& p, std::int32_t datatype) {
  poly_3d* q = tg_create_poly_3d();
  if (!q) return false;
  tg_set_poly_3d(p.x, p.y, p.z, p.seq, q);
  if (ll_add_list_item(list, LL_LAST, q, datatype)) return true;
  // Until it is linked the record belongs to nobody else, so a failed append has to release it.
  tg_purge_poly_3d(q);
  return false;
}

// Releases the records of a list of poly_3d items (whatever their datatype) and the list.
void ReleasePoints(list_hdr* list) {
  // Accepting null lets the failure paths below release lists that may never have been created.
  if (!list) return;
  while (list->first) tg_purge_poly_3d(static_cast<poly_3d*>(ll_delete_list_item(list, LL_FIRST, LL_FIRST)));
  ll_purge_list(list);
}

// The curve (or surface) polyline as an entity with its control points,
// drawn inverted; the lists are released when it cannot be made.
entity* PatchEntity(EditorController& editor, polyline_ent* mesh, double thickness, list_hdr* controls,
                    std::int32_t colour, const std::string& layer) {
  // The controls are used up on both paths: they go to the entity or are released, so callers must
  // not touch them afterwards.
  if (!mesh) {
    ReleasePoints(controls);
    return nullptr;
  }
  entity* ent = MakeEntity(TG_POLYLINE, mesh, thickness, colour, layer, controls);
  editor.DrawEntity(ent, kInvertMode);
  return ent;
}

}  // namespace

// Copies the points into two lists: control feeds the generator, ext stays with the entity. The
// caller keeps its own list, which may be the extended data of the entity being rebuilt.
entity* MakeCurve(EditorController& editor, std::int32_t kind, const list_hdr* points, std::int32_t colour,
                  const std::string& layer) {
  if (!points || points->count < TG_CURVE_MIN_POINTS) return nullptr;
  list_hdr* control = ll_create_list();
  list_hdr* ext = ll_create_list();
  bool whole = control && ext;
  for (const list_item* it = points->first; whole && it; it = it->next) {
    const auto* p = static_cast<const poly_3d*>(it->data);
    // An item without a record is skipped and does not count as a failure.
    if (!p) continue;
    // The Catmull-Rom curve runs through its ends when each comes four times.
    const int copies = kind == kCatromCurve && (it == points->first || it == points->last) ? 4 : 1;
    for (int k = 0; whole && k < copies; ++k) whole = AppendPoint(control, *p, TG_DT_POLY_3D);
    // Each point is kept once, without the repeats: four Catmull-Rom points give 4+1+1+4 = 10 in
    // control but 4 in ext. A rebuild from ext therefore starts from the real points and does not
    // pile up copies.
    whole = whole && AppendPoint(ext, *p, kind);
  }
  curve* rec = nullptr;
  if (whole) {
    switch (kind) {
      case kBezierCurve: rec = tg_def_ubezier_curve3d(control); break;
      case kBsplineCurve: rec = tg_def_ubspl_curve3d(control); break;
      case kCatromCurve: rec = tg_def_ucatrom_curve3d(control); break;
      default: break;
    }
  }
  // An unknown kind or a failed append also ends here, with both lists still owned by this
  // function.
  if (!rec) {
    ReleasePoints(control);
    ReleasePoints(ext);
    return nullptr;
  }
  // The mesh is taken from the evaluated curve, so this must come before the curve is purged.
  polyline_ent* mesh = tg_mk_ucurve3d(rec, 0.1) > 0 ? tg_convert_curve_to_polyline(editor.state().AreaHandle, rec)
                                                    : nullptr;
  tg_purge_curve(rec);  // with the control list it adopted
  return PatchEntity(editor, mesh, editor.state().Thickness, ext, colour, layer);
}

entity* MakeBezierCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                        const std::string& layer) {
  return MakeCurve(editor, kBezierCurve, points, colour, layer);
}
entity* MakeBsplineCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                         const std::string& layer) {
  return MakeCurve(editor, kBsplineCurve, points, colour, layer);
}
entity* MakeCatmullRomCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                            const std::string& layer) {
  return MakeCurve(editor, kCatromCurve, points, colour, layer);
}

// Flattens a grid row by row: column 2 of row 1 lands at 4 * 1 + 2 = 6.
std::array<double, 16> GridValues(const ControlGrid& grid) {
  std::array<double, 16> v{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v[static_cast<size_t>(4 * r + c)] = grid[c][r];
  return v;
}

// Writes the points in the same order as GridValues, with the row number 0 to 3 as each point's
// seq. ReadPointList relies on this order.
list_hdr* MakeControlPointList(const ControlGrid& x, const ControlGrid& y, const ControlGrid& z, std::int32_t kind) {
  list_hdr* list = ll_create_list();
  for (int r = 0; list && r < 4; ++r)
    for (int c = 0; list && c < 4; ++c)
      if (!AppendPoint(list, poly_3d{r, x[c][r], y[c][r], z[c][r]}, kind)) {
        ReleasePoints(list);
        list = nullptr;
      }
  return list;
}

// The reverse of MakeControlPointList. Under 16 items it returns false and leaves the grids
// untouched; items past the sixteenth are ignored.
bool ReadPointList(const list_hdr* list, ControlGrid& x, ControlGrid& y, ControlGrid& z) {
  if (!list || list->count < 16) return false;
  const list_item* it = list->first;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c, it = it->next) {
      const auto* p = static_cast<const poly_3d*>(it->data);
      // A missing record leaves its cell with the old value, and the loop still moves on to the
      // next item.
      if (!p) continue;
      x[c][r] = p->x, y[c][r] = p->y, z[c][r] = p->z;
    }
  return true;
}

list_hdr* CatmullRomGrid(const list_hdr* patches) {
  constexpr int kPoints = kCatromSteps * kCatromSteps;
  // The index formula below covers exactly 0 to 675, so any other count is refused.
  if (!patches || patches->count != kPoints) return nullptr;
  std::vector<const poly_3d*> at;
  at.reserve(kPoints);
  for (const list_item* it = patches->first; it; it = it->next) at.push_back(static_cast<const poly_3d*>(it->data));
  list_hdr* grid = ll_create_list();
  // The first patch row holds six rows of the grid, every later one five;
  // within a patch row, u (the grid's column) runs outer.
  for (int r = 0; grid && r < kCatromSteps; ++r)
    for (int c = 0; grid && c < kCatromSteps; ++c) {
      // Row 5, column 25 gives 5 + 150 = 155, the last point of the first patch row, and row 6,
      // column 0 gives 26 * 6 = 156, the next one. Row 7, column 2 gives 156 + 1 + 10 = 167.
      const int p = r <= 5 ? r + 6 * c : 26 * (5 * ((r - 1) / 5) + 1) + (r - 1) % 5 + 5 * c;
      if (!at[static_cast<size_t>(p)] || !AppendPoint(grid, *at[static_cast<size_t>(p)], TG_DT_POLY_3D)) {
        ReleasePoints(grid);
        grid = nullptr;
      }
    }
  return grid;
}

namespace {

entity* GridSurface(EditorController& editor, std::int32_t kind, const ControlGrid& x, const ControlGrid& y,
                    const ControlGrid& z, std::int32_t colour, const std::string& layer) {
  const std::array<double, 16> vx = GridValues(x), vy = GridValues(y), vz = GridValues(z);
  list_hdr* controls = MakeControlPointList(x, y, z, kind);
  list_hdr* grid = controls ? ll_create_list() : nullptr;
  if (!grid) {
    ReleasePoints(controls);
    return nullptr;
  }
  // Steps of 0.05 from 0 to 1 make 21 points each way; the count must match the grid handed to the
  // converter.
  int steps = kSurfaceSteps;
  // A kind that matches no branch keeps this result, so no mesh is made and the controls are
  // released.
  std::int32_t result = TG_SURF_BAD_ARGUMENT;
  if (kind == kBezierPatch) {
    result = tg_bezsurfpatch(vx.data(), vy.data(), vz.data(), grid, 0.05, 0.05);
  } else if (kind == kBsplinePatch) {
    result = tg_bsplinesurfpatch(vx.data(), vy.data(), vz.data(), 0.05, 0.05, grid);
  } else if (kind == kCatromPatch) {
    // Steps of 0.2 give five intervals per patch, and five patches sharing their edges give 5 * 5
    // + 1 = 26 points.
    steps = kCatromSteps;
    list_hdr* patches = ll_create_list();
    result = patches ? tg_catromsurface(controls, patches, 8, 8, 0.2, 0.2) : TG_SURF_NO_MEMORY;
    list_hdr* arranged = result == TG_SURF_OK ? CatmullRomGrid(patches) : nullptr;
    ReleasePoints(patches);
    ReleasePoints(grid);
    // The rearranged copy replaces the empty grid, so the release after the conversion covers all
    // three kinds.
    grid = arranged;
    if (!grid) result = TG_SURF_NO_MEMORY;
  }
  polyline_ent* mesh =
      result == TG_SURF_OK ? tg_convert_surface_to_polyline(editor.state().AreaHandle, grid, steps, steps) : nullptr;
  ReleasePoints(grid);
  return PatchEntity(editor, mesh, 0, controls, colour, layer);
}

}  // namespace

entity* MakeBezierSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                          const ControlGrid& z, std::int32_t colour, const std::string& layer) {
  return GridSurface(editor, kBezierPatch, x, y, z, colour, layer);
}
entity* MakeBsplineSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                           const ControlGrid& z, std::int32_t colour, const std::string& layer) {
  return GridSurface(editor, kBsplinePatch, x, y, z, colour, layer);
}
entity* MakeCatmullRomSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                              const ControlGrid& z, std::int32_t colour, const std::string& layer) {
  return GridSurface(editor, kCatromPatch, x, y, z, colour, layer);
}

// Builds from the grids held in the editor's state, which must be filled first, by ReadPointList
// or TakeCurveForSurface.
entity* MakeSurface(EditorController& editor, std::int32_t kind, std::int32_t colour, const std::string& layer) {
  const EditorState& s = editor.state();
  return GridSurface(editor, kind, s.ControlX, s.ControlY, s.ControlZ, colour, layer);
}

void TakeCurveForSurface(EditorController& editor, double x, double y, int row) {
  EditorState& s = editor.state();
  entity* picked = editor.PickEntity(x, y);
  // Curves and surfaces are polylines; an arc's three points are no curve.
  if (!picked || picked->entity_type != TG_POLYLINE || !picked->extdata || !picked->extdata->first) return;
  // Everything is checked before the first write, so a refused pick leaves the grids as they were.
  for (const list_item* it = picked->extdata->first; it; it = it->next)
    if (!it->data || !IsPointItemType(it->datatype)) return;
  if (row < 1 || row > 4) return;
  const list_item* it = picked->extdata->first;
  for (int i = 0; i < 4; ++i) {
    const auto* p = static_cast<const poly_3d*>(it->data);
    s.ControlX[i][row - 1] = p->x;
    s.ControlY[i][row - 1] = p->y;
    s.ControlZ[i][row - 1] = p->z;
    // A curve of fewer than four points starts over: A, B, C fills the row as A, B, C, A. Points
    // past the fourth are ignored.
    it = it->next ? it->next : picked->extdata->first;
  }
  // The curve goes last, after its points have been copied; every earlier return leaves it in
  // place.
  EraseEntityDeep(editor, picked);
}

}  // namespace quillan::wireframe
