// The sample wireframes: a table with four chairs, a house, and solids on a floor.
#include "dxf_samples.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "quillan/convert.hpp"
#include "quillan/dxf.h"
#include "quillan/primitives.h"

namespace quillan::samples {

namespace {

// A store being filled, and its drawing's extents.
class Drawing {
 public:
  Drawing() : area_(tg_create_data_area()) {}
  ~Drawing() { tg_purge_data_area(area_); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  bool ok() const { return area_ != nullptr && ok_; }

  void add(solid* body) {
    if (!body) {
      ok_ = false;
      return;
    }
    grow(body->xmin, body->ymin, body->zmin);
    grow(body->xmax, body->ymax, body->zmax);
    entity* e = make_polyface_entity(area_, body);
    if (!e) {
      tg_purge_solid(body);
      ok_ = false;
      return;
    }
    if (!tg_update_entity_list(area_, TG_ADD, e)) ok_ = false;
  }
  // A box from its lower corner and sizes.
  void box(double x, double y, double z, double dx, double dy, double dz) {
    const pnt_3d centre{x + dx / 2, y + dy / 2, z + dz / 2};
    add(tg_block_pnts(&centre, dy, dz, dx));
  }
  // A gable roof over x0..x1, y0..y1 from height z, the ridge along x.
  void roof(double x0, double y0, double x1, double y1, double z, double rise) {
    const double ym = (y0 + y1) / 2;
    const double points[6][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, {x0, ym, z + rise}, {x1, ym, z + rise}};
    const int32_t faces[5][4] = {{1, 4, 3, 2}, {1, 2, 6, 5}, {3, 4, 5, 6}, {1, 5, 4, 0}, {2, 3, 6, 0}};
    list_hdr* vertices = ll_create_list();
    list_hdr* faceList = ll_create_list();
    for (const auto& p : points) {
      pnt_3d* v = tg_create_pnt_3d();
      *v = {p[0], p[1], p[2]};
      ll_add_list_item(vertices, LL_LAST, v, TG_DT_PNT_3D);
      grow(p[0], p[1], p[2]);
    }
    int32_t number = 1;
    for (const auto& f : faces) {
      polyface_3d* face = tg_create_polyface_3d();
      const int32_t n = f[3] == 0 ? 3 : 4;
      const int32_t edges[4] = {0, 0, 0, 0};
      const vector_3d none{};
      tg_set_polyface_3d(number++, n, f, edges, &none, face);
      ll_add_list_item(faceList, LL_LAST, face, TG_DT_POLYFACE_3D);
    }
    polyline_ent* mesh = tg_convert_lists_to_polyline(area_, vertices, faceList);
    // The lists stay the caller's: their records go with them.
    tg_purge_polygon(vertices);
    while (ll_get_list_count(faceList) > 0) {
      tg_purge_polyface_3d(static_cast<polyface_3d*>(ll_delete_list_item(faceList, 0, 0)));
    }
    ll_purge_list(faceList);
    if (!mesh) {
      ok_ = false;
      return;
    }
    entity* e = tg_create_entity();
    tg_set_entity_color(e, tg_get_sys_color(area_));
    tg_set_entity_geometry(e, TG_POLYLINE, mesh);
    if (!tg_update_entity_list(area_, TG_ADD, e)) ok_ = false;
  }

  bool write(const std::string& path, std::string& error) {
    if (!ok()) {
      error = "the drawing for " + path + " could not be built";
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      area_->hdr->extmin[i] = min_[i];
      area_->hdr->extmax[i] = max_[i];
    }
    const dxf::Result r = dxf::write_file(*area_, {}, path.c_str());
    if (!r) error = path + ": " + r.message;
    return static_cast<bool>(r);
  }

 private:
  void grow(double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      min_[i] = std::min(min_[i], v[i]);
      max_[i] = std::max(max_[i], v[i]);
    }
  }

  data_area* area_;
  bool ok_ = true;
  double min_[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
  double max_[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::lowest()};
};

// Four legs under a top at (x, y) of size w x d, legs t thick and h high.
void legs(Drawing& d, double x, double y, double w, double depth, double t, double h) {
  for (double lx : {x, x + w - t}) {
    for (double ly : {y, y + depth - t}) d.box(lx, ly, 0, t, t, h);
  }
}

void chair(Drawing& d, double x, double y, bool backAtHighY) {
  const double s = 0.45, seat = 0.45;
  legs(d, x, y, s, s, 0.04, seat);
  d.box(x, y, seat, s, s, 0.05);
  d.box(x, backAtHighY ? y + s - 0.05 : y, seat + 0.05, s, 0.05, 0.45);
}

// A new project's one light sits in the middle of the drawing's box, and
// its four cameras look from the front (-y), the side (+x), above, and
// from above the front right. So each sample keeps its middle open: the
// furniture, the house and the solids stand in the back left half, where
// the faces the cameras see are the ones turned to the light, and a tall
// thing among them (a lamp's cord, a chimney, a pillar) lifts the middle
// of the box above the tops the cameras look down on. Shadows fall away
// from the cameras, behind what casts them.

bool tableAndChairs(const std::string& path, std::string& error) {
  Drawing d;
  d.box(-2.2, -2.0, -0.05, 4.4, 4.0, 0.05);  // floor
  const double x = -1.55, y = -0.2;         // the table top's front left corner
  legs(d, x, y, 1.6, 0.9, 0.06, 0.72);
  d.box(x, y, 0.72, 1.6, 0.9, 0.04);  // table top
  chair(d, x + 0.2, y - 0.5, false);
  chair(d, x + 0.95, y - 0.5, false);
  chair(d, x + 0.2, y + 0.95, true);
  chair(d, x + 0.95, y + 0.95, true);
  // The lamp over the table, hung from a cord that reaches up to the ceiling.
  const pnt_3d shade{x + 0.8, y + 0.45, 1.8};
  d.add(tg_cone_pnts(&shade, 0.5, 0.5, 0.3, 24));
  d.box(x + 0.79, y + 0.44, 2.05, 0.02, 0.02, 0.75);  // cord
  return d.write(path, error);
}

bool house(const std::string& path, std::string& error) {
  Drawing d;
  d.box(-6, -5, -0.1, 12, 10, 0.1);  // ground
  const double x = -5.5, y = 0.9;    // the walls' front left corner
  d.box(x, y, 0, 4.4, 3.4, 2.6);     // walls
  d.roof(x - 0.3, y - 0.3, x + 4.7, y + 3.7, 2.6, 1.5);
  d.box(x + 3.2, y + 0.6, 3.0, 0.5, 0.5, 2.2);  // chimney
  d.box(x + 1.75, y - 0.05, 0, 0.9, 0.05, 2.0);  // door
  for (double wx : {x + 0.45, x + 3.05}) d.box(wx, y - 0.05, 1.0, 0.9, 0.05, 0.9);  // front windows
  d.box(x + 4.4, y + 1.1, 1.0, 0.05, 1.2, 0.9);  // side window
  d.box(x + 1.4, y - 3.0, -0.05, 1.6, 2.95, 0.05);  // path to the door
  return d.write(path, error);
}

bool solidsOnAFloor(const std::string& path, std::string& error) {
  Drawing d;
  d.box(-5, -3.5, -0.2, 10, 7, 0.2);  // floor
  const pnt_3d ball{-3.4, -1.2, 1};
  d.add(tg_sphere_pnts(&ball, 1, 24, 12));
  const pnt_3d ring{-3.2, 1.9, 0.4};
  d.add(tg_toruspnts(&ring, 1.0, 0.4, 24, 12));
  const pnt_3d cone{-0.6, 2.3, 0};
  d.add(tg_cone_pnts(&cone, 1.8, 1.8, 2.4, 24));
  const pnt_3d peak{1.6, 2.4, 0};
  d.add(tg_pyramidpnts(&peak, 1.6, 1.6));
  int32_t segments = 24;
  const pnt_3d drum{3.6, 2.2, 0.9};
  d.add(tg_cylinder_pnts(&drum, 1.4, 1.4, 1.8, &segments));
  d.box(-4.2, -3.2, 0, 1.2, 1.2, 1.2);
  // A pillar at the back corner.
  d.box(-4.8, 2.9, 0, 0.5, 0.5, 5.0);
  const pnt_3d top{-4.55, 3.15, 5.0};
  d.add(tg_pyramidpnts(&top, 0.5, 0.5));
  return d.write(path, error);
}

}  // namespace

bool WriteLitStage(const std::string& path, std::string& error) {
  Drawing d;
  d.box(-2, -1.5, -0.05, 4, 3, 0.05);  // floor
  for (double x : {-1.9, 1.6}) {
    for (double y : {-1.4, 1.1}) d.box(x, y, 0, 0.3, 0.3, 2.5);  // posts
  }
  return d.write(path, error);
}

namespace {

struct Sample {
  const char* name;
  bool (*write)(const std::string&, std::string&);
};
constexpr Sample kSamples[] = {{"TABLE.DXF", tableAndChairs}, {"HOUSE.DXF", house}, {"SOLIDS.DXF", solidsOnAFloor}};

}  // namespace

std::vector<std::string> SampleNames() {
  std::vector<std::string> names;
  for (const Sample& s : kSamples) names.push_back(s.name);
  return names;
}

bool WriteSamples(const std::string& folder, std::string& error) {
  for (const Sample& s : kSamples) {
    if (!s.write(folder + "/" + s.name, error)) return false;
  }
  return true;
}

}  // namespace quillan::samples
