// The drawing commands by their click sequences: lines, circles, arcs, the volumes, the surface of revolution and its dialog.
#include "drawing_testing.h"

namespace quillan::wireframe::testing {
namespace {

// Compares both ends in the order x1, y1, z1, x2, y2, z2. The number in a failure message counts
// in that order, so field 5 is the second end's z.
void ExpectLine(const entity* e, std::array<double, 6> want, const char* what) {
  const line_ent& l = LineOf(e);
  const double got[6] = {l.x1, l.y1, l.z1, l.x2, l.y2, l.z2};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " field " << k;
}

// The first line climbs from z 0 to 5. From then on each line starts at the height the last one
// reached, so the second line is level.
TEST(Lines, ThreeClicksAndCCloseTheChainAndFinishZCarriesOn) {
  Drawing d;
  d.box(5, "5");  // Finish Z
  d.controller.MainToolButton(11);
  d.click(1, 1);
  d.move(2, 2);
  d.click(4, 1);
  d.click(4, 4);
  d.key('C');
  EXPECT_EQ(d.drawn(TG_LINE).size(), 2u) << "upper-case C closes nothing";
  d.key('c');
  const std::vector<entity*> lines = d.drawn(TG_LINE);
  ASSERT_EQ(lines.size(), 3u);
  ExpectLine(lines[0], {1, 1, 0, 4, 1, 5}, "first line rises from Start Z to Finish Z");
  ExpectLine(lines[1], {4, 1, 5, 4, 4, 5}, "second line");
  // The closing line runs from the chain's first click to its last and lies wholly at z 5,
  // although the chain began at z 0.
  ExpectLine(lines[2], {1, 1, 5, 4, 4, 5}, "closing line");
  for (const entity* l : lines) {
    EXPECT_EQ(l->color, TG_BYLAYER);
    EXPECT_STREQ(l->ltype, "CONTINUOUS");
  }
  EXPECT_EQ(d.s().StartZ, 5) << "later commands start at 5";
  EXPECT_EQ(d.s().ClickState, 1);
  d.controller.SetLayerOn("CROSS", false);
  d.controller.Refresh();
  // Both samples are midpoints, of the first and the second line. Layer CROSS is off and the
  // drawing repainted, so its ink cannot stand in for theirs.
  EXPECT_NE(d.at_world(2.5, 1), kWhite);
  EXPECT_NE(d.at_world(4, 2.5), kWhite);
}

TEST(Lines, EscMidChainKeepsTheFinishedLinesAndNothingElse) {
  Drawing d;
  d.controller.MainToolButton(11);
  d.controller.SetLayerOn("CROSS", false);
  d.click(1, 1);
  d.click(3, 1);
  d.move(5, 5);
  ASSERT_NE(d.s().TempEntity, nullptr);
  // 27 is the Escape character. The first line was finished by the second click and stays; the
  // rubber line from (3, 1) to (5, 5) has to go.
  d.key(27);
  EXPECT_EQ(d.drawn().size(), 1u);
  EXPECT_EQ(d.s().TempEntity, nullptr);
  // (4, 3) is the midpoint of that rubber line.
  EXPECT_EQ(d.at_world(4, 3), kWhite) << "the rubber line's image went with it";
}

TEST(Circles, TheRadiusIsTheThreeDimensionalDistance) {
  Drawing d;
  d.box(5, "3");
  d.controller.MainToolButton(12);
  d.click(6, 4.5);
  d.move(8, 4.5);
  d.click(10, 4.5);
  const std::vector<entity*> circles = d.drawn(TG_CIRCLE);
  ASSERT_EQ(circles.size(), 1u);
  const auto* c = static_cast<const circle_ent*>(circles[0]->geometry);
  // The radius is the square root of 4 * 4 + 3 * 3, since the second point lies at Finish Z 3 and
  // the centre at 0.
  EXPECT_DOUBLE_EQ(c->radius, 5) << "4 across and 3 up";
  EXPECT_EQ(c->cz, 0);
}

TEST(Arcs, AnglesRunCounterClockwiseFromTheSecondPoint) {
  struct Case {
    double x3, y3, end;
    const char* what;
  };
  // The last case sits 0.001 below the start at radius 2, about 0.03 degrees clockwise, which must
  // read as 359.97 and not as a small negative angle.
  for (const Case& c : {Case{6, 6.5, 90, "a quarter turn"}, Case{6, 4.5, 0, "a third point on the centre"},
                        Case{8, 4.5 - 1e-3, 359.97, "just clockwise of the second: nearly a full circle"}}) {
    Drawing d;
    d.box(4, "2");
    d.controller.MainToolButton(10);
    d.controller.SetLayerOn("CROSS", false);
    d.click(6, 4.5);
    // The image is taken after the centre click, so that the move alone is being compared.
    const QImage before = d.buffer();
    d.move(7, 7);
    EXPECT_EQ(d.buffer(), before) << "nothing shows between the first and second click";
    d.click(8, 4.5);
    d.move(7, 7);
    d.click(c.x3, c.y3);
    const std::vector<entity*> arcs = d.drawn(TG_ARC);
    ASSERT_EQ(arcs.size(), 1u) << c.what;
    const auto* a = static_cast<const arc_ent*>(arcs[0]->geometry);
    // The second click fixes the radius, and the third gives only a direction: even on the centre
    // it leaves the radius at 2.
    EXPECT_DOUBLE_EQ(a->radius, 2) << c.what;
    EXPECT_NEAR(a->start_angle, 0, 1e-9) << c.what;
    EXPECT_NEAR(a->end_angle, c.end, 0.01) << c.what;
    const std::vector<ExtPoint> points = ExtPoints(arcs[0]);
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(points[i].type, TG_DT_POLY_3D);
      EXPECT_EQ(points[i].seq, i);
    }
    EXPECT_EQ(points[1].z, 2) << "the second point lies at Start Z";
    EXPECT_EQ(points[2].x, c.x3);
  }
}

// ---- Volumes -----------------------------------------------------------------

struct Drag {
  // Where the drag ends in the plane, and the text typed into Finish Z.
  double x2, y2;
  const char* finish_z;
};

TEST(Volumes, EverySolidIsClosedAndWoundOutwardsWhicheverWayItIsDragged) {
  // Measured from the first click at (6, 4.5), the drags reach all four quadrants, two of them
  // upwards and two downwards.
  const Drag drags[] = {{8, 6, "2"}, {4, 3, "2"}, {8, 3, "-2"}, {4, 6, "-2"}};
  for (int button = 0; button < 6; ++button) {
    for (const Drag& drag : drags) {
      Drawing d;
      d.box(8, "8");
      d.box(9, "6");
      d.box(5, drag.finish_z);
      d.controller.VolumeButton(button);
      d.click(6, 4.5);
      // The torus takes three clicks, for centre, ring and tube, so it needs this extra one before
      // the shared last click.
      if (d.s().VolumeKind == kTorus) d.click(7.5, 4.5);
      // The move brings up a rubber band before the last click; the count of one below shows that
      // it does not stay behind as a second solid.
      d.move(7, 5);
      d.click(drag.x2, drag.y2);
      const std::vector<entity*> solids = d.drawn(TG_POLYLINE);
      const std::string what = "button " + std::to_string(button) + " to " + std::to_string(drag.x2) + "," +
                               std::to_string(drag.y2) + " z " + drag.finish_z;
      ASSERT_EQ(solids.size(), 1u) << what;
      EXPECT_EQ(solids[0]->extdata, nullptr) << what;
      const SolidCheck c = CheckSolid(solids[0]);
      EXPECT_TRUE(c.valid) << what;
      EXPECT_TRUE(c.closed) << what;
      // Winding decides the sign of the volume, so a solid turned inside out fails here even when
      // it is closed.
      EXPECT_GT(c.volume, 1e-3) << what;
    }
  }
}

// The same drag of 2 means different things: for the cone and the sphere it is the radius, giving
// a width of 4, while for the cylinder it is the diameter, giving 2.
TEST(Volumes, SizesComeFromTheDrag) {
  struct Case {
    int button;
    double width, zmin, zmax;
    const char* what;
  };
  // Dragged 2 units to the right, Finish Z 3.
  for (const Case& c : {Case{2, 4, 0, 3, "cone: base radius 2"}, Case{5, 2, 0, 3, "cylinder: radius 1"},
                        Case{3, 4, -2, 2, "sphere: radius 2, the second z not used"},
                        Case{0, 2, 0, 3, "block: the two corners"}}) {
    Drawing d;
    d.box(5, "3");
    d.controller.VolumeButton(c.button);
    d.click(5, 4.5);
    d.click(7, 4.5);
    const std::vector<entity*> solids = d.drawn(TG_POLYLINE);
    ASSERT_EQ(solids.size(), 1u) << c.what;
    const rect_3d b = VertexBox(solids[0]);
    EXPECT_NEAR(b.xmax - b.xmin, c.width, 1e-9) << c.what;
    EXPECT_NEAR(b.zmin, c.zmin, 1e-9) << c.what;
    EXPECT_NEAR(b.zmax, c.zmax, 1e-9) << c.what;
  }
  // A block from (1, 1) to (3, 2): flat at Finish Z 0, downwards at -2.
  for (const char* z : {"0", "-2"}) {
    Drawing d;
    d.box(5, z);
    d.controller.VolumeButton(0);
    d.click(1, 1);
    d.click(3, 2);
    // at(0) throws when no block was stored, which ends the test instead of reading past the end.
    const rect_3d b = VertexBox(d.drawn(TG_POLYLINE).at(0));
    EXPECT_EQ(b.zmin, std::stod(z));
    EXPECT_EQ(b.zmax, 0);
    EXPECT_EQ(b.xmin, 1);
    EXPECT_EQ(b.ymax, 2);
  }
}

TEST(Volumes, TheRubberBandFollowsTheFaceCountsAndEscLeavesNothing) {
  Drawing d;
  d.box(8, "7");
  d.box(9, "5");
  d.controller.VolumeButton(3);
  // Must be off for the last check, which expects a buffer without any ink.
  d.controller.SetLayerOn("CROSS", false);
  d.click(6, 4.5);
  d.move(7, 4.5);
  ASSERT_NE(d.s().TempEntity, nullptr);
  EXPECT_EQ(d.drawn().size(), 0u) << "the rubber sphere is not in the store";
  // Five bands have four rings between them, and each pole is one point: 7 * 4 + 2 = 30.
  EXPECT_EQ(CheckSolid(d.s().TempEntity).points, 7u * 4 + 2) << "7 points a ring, 5 bands";
  EXPECT_NE(Inked(d.buffer()), 0);
  d.key(27);
  EXPECT_EQ(d.s().TempEntity, nullptr);
  EXPECT_EQ(d.drawn().size(), 0u);
  EXPECT_EQ(Inked(d.buffer()), 0);
}

// ---- Surface of revolution ------------------------------------------------------

struct Revolution : Drawing {
  Revolution() {
    axis = AddLine(controller, 6, 1, 6, 8, "DRAWAREA");
    ui.revolution = [this] {
      std::array<std::string, 3> texts{points, "360", "12"};
      for (int f = 0; f < 3; ++f) RevolutionFieldChanged(s(), f, texts[f]);
      return RevolutionDialogOk(controller, texts);
    };
    controller.SurfaceButton(3);
  }
  entity* axis = nullptr;
  // The number of profile clicks: with 4, the fourth one ends the profile and builds the solid.
  std::string points = "4";
};

TEST(RevolutionCommand, TheProfileTakesItsClicksThenTheJoiningLinesGo) {
  Revolution r;
  r.click(8, 8);  // empty space: still waiting for an axis
  EXPECT_EQ(r.ui.revolutionDialogs, 0);
  r.click(6, 4.5);
  EXPECT_EQ(r.ui.revolutionDialogs, 1);
  EXPECT_TRUE(r.controller.IsLayerOn("CROSS"));
  // A profile from the axis out and back to it sweeps a closed solid.
  r.click(6, 2);
  r.click(7.5, 3);
  r.click(7.5, 5);
  // Each profile click after the first adds one joining line to the store, so three clicks make
  // two.
  EXPECT_EQ(r.drawn(TG_LINE).size(), 3u) << "the axis and two joining lines";
  EXPECT_EQ(r.drawn(TG_LINE)[1]->color, 0);
  // The fourth click completes the profile: the solid is built and the joining lines leave the
  // store, with only the axis remaining.
  r.click(6, 6);
  const std::vector<entity*> lines = r.drawn(TG_LINE);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], r.axis);
  const std::vector<entity*> solids = r.drawn(TG_POLYLINE);
  ASSERT_EQ(solids.size(), 1u);
  const SolidCheck c = CheckSolid(solids[0]);
  // A point on the axis does not move as it turns and counts once, while the two at x 7.5 give 12
  // each, 26 in all.
  EXPECT_EQ(c.points, 2u + 2 * 12) << "two points on the axis, two more in twelve steps";
  EXPECT_TRUE(c.closed);
  EXPECT_GT(c.volume, 0);
  EXPECT_EQ(r.s().ProfileList, nullptr);
  EXPECT_EQ(r.s().ProfileLines, nullptr);
  EXPECT_EQ(r.s().ClickState, 1);
}

TEST(RevolutionCommand, EscMidProfileLeavesNoJoiningLines) {
  Revolution r;
  r.click(6, 4.5);
  r.click(7, 2);
  r.click(8, 3);
  // The axis and the one line joining the two profile clicks.
  ASSERT_EQ(r.drawn(TG_LINE).size(), 2u);
  r.key(27);
  EXPECT_EQ(r.drawn().size(), 1u) << "the axis alone";
  EXPECT_EQ(r.s().ProfileList, nullptr);
  EXPECT_EQ(r.s().ProfileLines, nullptr);
}

TEST(RevolutionCommand, ACircleOrACancelledDialogLeavesItWaitingForAnAxis) {
  Revolution r;
  circle_ent* g = tg_create_circle_ent();
  tg_set_circle_ent(3, 4.5, 0, 1, g);
  r.controller.AddToStore(MakeEntity(TG_CIRCLE, g, 0, TG_BYLAYER, "DRAWAREA"));
  // This lands on the circle's edge, 1 from its centre, so an entity is hit but is no line to turn
  // about.
  r.click(4, 4.5);
  EXPECT_EQ(r.ui.revolutionDialogs, 0);
  r.ui.revolution = [] { return false; };
  r.click(6, 4.5);
  EXPECT_EQ(r.ui.revolutionDialogs, 1);
  EXPECT_EQ(r.s().ClickState, 1);
  EXPECT_TRUE(r.s().SorCancelled);
}

TEST(RevolutionDialog, AnglesFoldIntoATurnAndBadValuesAreRefused) {
  struct Case {
    std::string points, angle, faces;
    bool ok;
    std::string angle_after;
  };
  // Whole turns are taken off, so 450 becomes 90 and 720 becomes 0, yet an empty angle becomes 360
  // and stays a full turn. Four is the least accepted for both points and faces.
  for (const Case& c : {Case{"10", "450", "30", true, "90"}, Case{"10", "720", "30", true, "0"},
                        Case{"10", "", "30", true, "360"}, Case{"4", "45", "4", true, "45"},
                        Case{"10", "-5", "30", false, "-5"}, Case{"3", "360", "30", false, "360"},
                        Case{"10", "360", "3", false, "360"}, Case{"many", "360", "30", false, "360"},
                        Case{"40000", "360", "30", false, "360"}}) {
    Drawing d;
    std::array<std::string, 3> texts{c.points, c.angle, c.faces};
    EXPECT_EQ(RevolutionDialogOk(d.controller, texts), c.ok) << c.points << " " << c.angle << " " << c.faces;
    // The texts are changed in place: an accepted angle comes back folded, a refused one as it was
    // typed.
    EXPECT_EQ(texts[kRevolutionAngle], c.angle_after);
    EXPECT_EQ(d.ui.messages.size(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(d.ui.messages.back(), "Error in values entered");
    } else {
      EXPECT_EQ(d.s().SorAngle, std::stoi(c.angle_after));
    }
  }
}

}  // namespace
}  // namespace quillan::wireframe::testing
