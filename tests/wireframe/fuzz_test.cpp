// A seeded random run of clicks, moves, keys, tool changes, popup choices, dialog answers and file loads and saves over every command, then a check that the store is whole.
#include <cstdlib>
#include <random>
#include <set>

#include "drawing_testing.h"
#include "quillan/store_checks.hpp"
#include "temp_folder.h"

namespace quillan::wireframe::testing {
namespace {

// Pixels of the drawing layer's entities in the view shown (the top
// quadrant of all four), so that picks find something.
std::vector<std::pair<double, double>> Targets(const Drawing& d, bool markers_only) {
  std::vector<std::pair<double, double>> out;
  const EditorState& s = d.s_const();
  const std::string view = s.CurrentViewName == "ALLVIEW" ? "TOPVIEW" : s.CurrentViewName;
  const int32_t id = tg_get_vport_id(s.DrawingHandle, view.c_str());
  auto add = [&](double x, double y, double z) {
    double px = 0, py = 0;
    // A result other than 0 means the point has no pixel in this viewport, so it is dropped and
    // the list can be shorter than the number of entities drawn.
    if (tg_world_to_pixel(s.DrawingHandle, id, x, y, z, &px, &py) == 0) out.emplace_back(px, py);
  };
  for (const entity* e : d.drawn()) {
    // The casts below read the geometry unchecked, so entities without any are passed over first.
    // With markers_only set, just the points are left, which is what a point edit shows as its
    // markers.
    if (!e->geometry || (markers_only && e->entity_type != TG_POINT)) continue;
    switch (e->entity_type) {
      case TG_LINE: add(LineOf(e).x1, LineOf(e).y1, LineOf(e).z1); break;
      case TG_CIRCLE: {
        const auto* c = static_cast<const circle_ent*>(e->geometry);
        // A pick has to hit the outline, not the centre, so the point at angle 0 is taken: a
        // circle about (8, 6) of radius 1 gives (9, 6).
        add(c->cx + c->radius, c->cy, c->cz);
        break;
      }
      case TG_POINT: {
        const auto* p = static_cast<const pnt_ent*>(e->geometry);
        add(p->x, p->y, p->z);
        break;
      }
      case TG_POLYLINE: {
        const std::vector<pnt_3d> v = VertexPoints(e);
        // One vertex is enough to pick the whole polyline. An empty one has no front() to read and
        // gives no target.
        if (!v.empty()) add(v.front().x, v.front().y, v.front().z);
        break;
      }
      default: break;
    }
  }
  return out;
}

// Where the store and the state disagree, as a text; "" when they agree.
std::string Faults(const Drawing& d) {
  const EditorState& s = d.s_const();
  // The text starts with what the index check finds, and each check below appends to it, so one
  // failure reports all the faults found at once.
  std::string fault = ent::store_index_fault(*s.AreaHandle);
  // Entities are compared by address: two list items holding the same pointer are a fault even
  // when every other property of the store holds.
  std::set<const void*> seen;
  for (const list_item* it = s.AreaHandle->entities->first; it; it = it->next)
    if (!seen.insert(it->data).second) fault += " an entity is listed twice;";
  // Every INSERT places a block that exists, in the store and in blocks.
  auto placed = [&](const list_hdr* list) {
    // A null list counts as an empty one, since a block need not have a list of members.
    for (const list_item* it = list ? list->first : nullptr; it; it = it->next) {
      const auto* e = static_cast<const entity*>(it->data);
      if (e && e->entity_type == TG_INSERT &&
          !tg_find_block(s.AreaHandle, static_cast<const insert_ent*>(e->geometry)->block))
        fault += std::string(" an INSERT of the missing block ") + static_cast<const insert_ent*>(e->geometry)->block + ";";
    }
  };
  placed(s.AreaHandle->entities);
  // Groups nest, so a block's members can be INSERTs too. Every block stands in this one list, so
  // going through it once covers all depths without recursion.
  for (const list_item* it = s.AreaHandle->blocks ? s.AreaHandle->blocks->first : nullptr; it; it = it->next)
    placed(static_cast<const block_ent*>(it->data)->entities);
  return fault;
}

TEST(Fuzz, RandomClicksKeysAndToolsLeaveTheStoreWhole) {
  constexpr int kEvents = 12000;
  // A fixed seed in CI; QUILLAN_FUZZ_SEED tries another.
  const char* seed = std::getenv("QUILLAN_FUZZ_SEED");
  // Text that is no number reads as seed 0, which is still a valid run. All randomness comes from
  // this one generator, so adding, removing or reordering a single draw changes every event after
  // it.
  std::mt19937 rng(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240613u);
  // Gives 0 to n - 1. The remainder by 0 is undefined, so n must be above 0, and callers that pass
  // a container's size test it for empty first.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  Drawing d(240, 180);
  // Answers the revolution dialog with 4 to 6, 45 to 405 in steps of 45, and 4 to 11. The values
  // in the braces are evaluated from left to right, which keeps the order of the draws fixed.
  d.ui.revolution = [&] {
    std::array<std::string, 3> texts{std::to_string(4 + pick(3)), std::to_string(45 * (1 + pick(9))),
                                     std::to_string(4 + pick(8))};
    // Each text goes through its field's change handler before OK, as it would when typed. One
    // time in five the short circuit skips OK and the dialog counts as cancelled.
    for (int f = 0; f < 3; ++f) RevolutionFieldChanged(d.s(), f, texts[f]);
    return chance(0.8) && RevolutionDialogOk(d.controller, texts);
  };
  // The grouping popup's choices, frmMCR's answers, and one file that Save
  // writes and Load reads.
  quillan::testing::TempFolder dir;
  d.ui.savePath = d.ui.openPath = dir.file("fuzz.dxf");
  // Whole, negative, fractional and non-numeric texts and an empty one. The draws use pick(10), so
  // that number must follow the length of this list.
  const char* const values[] = {"0", "1", "-1", "2.5", "x", "", "3", "7", "12", "-4"};
  std::map<std::string, int> counts;
  d.ui.during_popup = [&] {
    // Adding stands here twice so that it is half of all choices; groups would otherwise be broken
    // about as often as they are filled.
    const int choices[] = {kNewGroup, kAddToGroup, kAddToGroup, kBreakGroup};
    d.controller.GroupingMenu(choices[pick(4)]);
    // Now and then another group of the menu is chosen.
    if (chance(0.3) && !d.ui.groupItems.empty()) {
      // Map iterators cannot jump, hence std::advance; the test for empty above keeps pick from
      // getting 0.
      auto it = d.ui.groupItems.begin();
      std::advance(it, pick(static_cast<int>(d.ui.groupItems.size())));
      d.s().CurrentGroupName = it->second;
    }
    ++counts["popup"];
  };
  d.ui.copyRotate = [&] {
    // Mostly 0 to 360 in steps of 45, otherwise one of the odd texts, which McrOk may refuse.
    d.s().McrDegrees = chance(0.7) ? std::to_string(45 * pick(9)) : values[pick(10)];
    d.s().McrCopies = std::to_string(pick(5));
    // Runs from -1 to 2, where -1 means that no axis is chosen and OK is refused.
    d.s().McrAxis = pick(4) - 1;
    const bool ok = chance(0.8) && McrOk(d.controller);
    if (ok) ++counts["copy rotate"];
    return ok;
  };
  const char* const views[] = {"TOPVIEWONLY", "SIDEXVIEWONLY", "SIDEYVIEWONLY", "PERSPECTVIEWONLY", "ALLVIEW"};
  // (type, datatype of the extended data) of what the drawing held.
  std::set<std::pair<int, int>> made;
  for (int event = 0; event < kEvents; ++event) {
    // One draw settles the event by its range: 35 in 100 are moves, 40 clicks, 6 keys, 15 tools
    // and boxes, 2 the input dialog and 2 a change of mode or a refresh.
    const int what = pick(100);
    if (what < 35) {
      // The drawing is 240 by 180 pixels; x runs from -10 to 249 and y from -10 to 189, so the
      // cursor also leaves it on every side.
      d.controller.EditorMouseMove(0, pick(260) - 10, pick(200) - 10);
      ++counts["move"];
    } else if (what < 75) {
      // During a point edit the markers are the likelier targets.
      const std::vector<std::pair<double, double>> targets = Targets(d, d.s().EditPending && chance(0.6));
      if (!targets.empty() && chance(0.5)) {
        const auto [x, y] = targets[static_cast<size_t>(pick(static_cast<int>(targets.size())))];
        // The offset of up to one pixel each way makes picks land beside an entity as well as on
        // it.
        d.controller.EditorMouseDown(chance(0.9) ? 1 : 2, x + pick(3) - 1, y + pick(3) - 1);
      } else {
        d.controller.EditorMouseDown(chance(0.95) ? 1 : 2, pick(240), pick(180));
      }
      ++counts["click"];
    } else if (what < 81) {
      // 27 is Esc and 13 is Enter.
      const int keys[] = {'c', 'C', 27, 'x', 13};
      d.key(keys[pick(5)]);
      ++counts["key"];
    } else if (what < 96) {
      switch (pick(8)) {
        case 0: d.controller.MainToolButton(pick(13)); break;
        case 1: d.controller.VolumeButton(pick(6)); break;
        case 2: {
          const int choice = pick(3);
          // An empty optional is a dialog left without an answer; the three outcomes are equally
          // likely.
          d.ui.surfaceInput = choice == 0 ? std::optional<bool>() : std::optional<bool>(choice == 1);
          d.controller.SurfaceButton(pick(4));
          break;
        }
        case 3: d.controller.CurveButton(pick(3)); break;
        case 4: d.controller.EditButton(pick(8)); break;
        case 5: d.controller.GridButton(pick(4)); break;
        case 6: d.controller.ViewButton(views[pick(5)]); break;
        default: {
          // Face counts stay small (a full run would otherwise be slow), the
          // z boxes take anything.
          const int box = 4 + pick(6);
          // The box is one of 4 to 9. Boxes 8 and 9 get -1 to 12, so counts too small to make a
          // shape are tried as well.
          d.box(box, box >= 8 ? std::to_string(pick(14) - 1) : values[pick(10)]);
        }
      }
      ++counts["tool"];
    } else if (what < 98) {
      std::array<std::string, kInputBoxes> texts;
      for (int i = 0; i < kInputBoxes; ++i)
        texts[static_cast<size_t>(i)] = chance(0.9) ? InitialInputText(i) : values[pick(10)];
      ReadInputBoxes(d.s(), texts);
      InputDialogOk(d.controller);
      ++counts["input"];
    } else {
      // Leaving and entering again can fall in the middle of a drag, an edit or a half-made curve,
      // whatever the events before it left pending.
      if (chance(0.5)) {
        d.controller.LeaveEditorMode();
        d.controller.EnterEditorMode();
      } else {
        d.controller.Refresh();
      }
      ++counts["mode"];
    }
    // Checking every thousandth event narrows a fault down to the thousand before it. The
    // assertion ends the run there, as later events would only work on a broken store.
    if (event % 1000 == 0) {
      ASSERT_EQ(Faults(d), "") << "after event " << event;
    }
    if (d.s().EditPending) ++counts[d.s().ClickState >= 3 ? "point drag" : "point edit"];
    // A sample at every 50th event, 240 in all. A kind of entity that is made and erased between
    // two samples is not recorded.
    if (event % 50 == 0)
      for (const entity* e : d.drawn())
        made.insert({e->entity_type, e->extdata && e->extdata->first ? e->extdata->first->datatype : 0});
  }
  // Esc ends whatever the last event left pending; the lists and markers expected to be gone below
  // depend on it.
  d.key(27);
  EXPECT_EQ(Faults(d), "");
  const EditorState& s = d.s();
  // Each pointer the state still holds must be null or lead to an entity in the store; one kept
  // after its entity was erased fails here.
  for (const entity* held : {s.TempEntity, s.RubberLine, s.PickedEntity, s.EditedEntity, s.GrabbedMarker})
    EXPECT_TRUE(held == nullptr || d.controller.InStore(held));
  EXPECT_EQ(s.MarkerList, nullptr);
  EXPECT_EQ(s.ProfileList, nullptr);
  EXPECT_EQ(s.ProfileLines, nullptr);
  EXPECT_EQ(s.CurvePointList, nullptr);
  EXPECT_FALSE(s.EditPending);
  EXPECT_EQ(d.markers(), 0);
  for (const entity* e : d.drawn()) EXPECT_NE(e->color, TG_BYBLOCK) << "a joining line of a profile stayed";
  // Every kind of event happened and every kind of entity was made.
  for (const char* kind : {"move", "click", "key", "tool", "input", "mode", "point edit", "point drag", "popup",
                           "copy rotate"})
    EXPECT_GT(counts[kind], 0) << kind;
  // The second number is the datatype of the first extended data item, or 0 for an entity without
  // any. Whether every kind turns up depends on the sequence of draws, so a change to the events
  // above can make one go missing.
  for (const std::pair<int, int> kind : {std::pair{TG_LINE, 0}, {TG_CIRCLE, 0}, {TG_ARC, TG_DT_POLY_3D},
                                         {TG_POLYLINE, 0}, {TG_POLYLINE, TG_DT_BEZIER_CURVE},
                                         {TG_POLYLINE, TG_DT_BSPLINE_CURVE}, {TG_POLYLINE, TG_DT_CATROM_CURVE},
                                         {TG_POLYLINE, TG_DT_BEZIER_SURF}, {TG_POLYLINE, TG_DT_BSPLINE_SURF},
                                         {TG_POLYLINE, TG_DT_CATROM_SURF}, {TG_INSERT, 0}})
    EXPECT_TRUE(made.count(kind)) << "type " << kind.first << " kind " << kind.second;
}

}  // namespace
}  // namespace quillan::wireframe::testing
