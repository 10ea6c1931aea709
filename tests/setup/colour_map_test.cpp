// The colour map editor's state: the record round trip, inserts and deletes
// of stops, sharp edges, moves held between neighbours, damaged records, and
// any sequence of edits keeping a map the record can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour_map.h"

using namespace quillan;
using namespace quillan::setup;

namespace {

constexpr StopColour kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0}, kRed{255, 0, 0, 0}, kBlue{0, 0, 255, 0};

ColourMapRecord record(std::initializer_list<ColourStop> stops) {
  ColourMapRecord r;
  r.StopCount = static_cast<std::int16_t>(stops.size());
  std::size_t k = 0;
  for (const ColourStop& s : stops) r.Stops[k++] = s;
  return r;
}

std::vector<double> positions(const ColourMapRecord& r) {
  std::vector<double> p;
  for (int i = 0; i < r.StopCount; ++i) p.push_back(r.Stops[static_cast<std::size_t>(i)].Position);
  return p;
}

// Two states are the same map when their stops are.
void expectSameStops(const ColourMapState& a, const ColourMapState& b) {
  ASSERT_EQ(a.stopCount(), b.stopCount());
  for (int i = 1; i <= a.stopCount(); ++i) EXPECT_EQ(a.stop(i), b.stop(i)) << "stop " << i;
}

TEST(ColourMapState, DefaultMapIsOneSegmentThatCannotMove) {
  const ColourMapState map;
  ASSERT_TRUE(map.Valid());
  EXPECT_EQ(map.stopCount(), 2);
  EXPECT_EQ(map.segment(), 1);
  EXPECT_EQ(map.stop(1), (EditorStop{0, kBlack, kWhite}));
  EXPECT_EQ(map.stop(2).position, 10000);
  EXPECT_FALSE(map.FromMovable());
  EXPECT_FALSE(map.ToMovable());
  EXPECT_EQ(map.Build(), record({{0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}}));
}

TEST(ColourMapState, InsertAtTheMiddleIsGreyAndTheMapLooksTheSame) {
  ColourMapState map;
  const BarHit hit = map.HitTest(5000, ColourMapState::kDoubleClickTolerance);
  ASSERT_EQ(hit.action, BarHit::Insert);
  ASSERT_EQ(hit.stop, 1);
  ASSERT_TRUE(map.Insert(hit.stop, 5000));
  // 255 x 5000 / 10000 = 127.5 goes to the even 128.
  EXPECT_EQ(map.stop(2), (EditorStop{5000, {128, 128, 128, 0}, kWhite}));
  EXPECT_EQ(map.stop(1).end, (StopColour{128, 128, 128, 0}));
  EXPECT_EQ(map.segment(), 2);
  EXPECT_TRUE(map.FromMovable());
  const ColourMapRecord r = map.Build();
  EXPECT_EQ(positions(r), (std::vector<double>{0, 0.5, 1}));
  EXPECT_DOUBLE_EQ(r.Stops[1].Red, 128 / 255.0);
}

TEST(ColourMapState, ASharpEdgeIsTwoRecordStopsAndLoadsBack) {
  ColourMapState map;
  ASSERT_TRUE(map.Insert(1, 5000));
  map.SetSegment(1);
  // Segment 1 now ends in red while segment 2 starts in grey.
  map.CommitSegment(kBlack, kRed);
  const ColourMapRecord r = map.Build();
  EXPECT_EQ(positions(r), (std::vector<double>{0, 0.5, 0.5, 1}));
  EXPECT_EQ(r.Stops[1], (ColourStop{0.5, 1, 0, 0, 0}));
  EXPECT_EQ(map.RecordStopsNeeded(), 4);

  ColourMapState loaded;
  loaded.Load(r);
  expectSameStops(loaded, map);
  EXPECT_EQ(loaded.Build(), r);
}

TEST(ColourMapState, DoubleClicksOnStops) {
  struct Case {
    const char* what;
    std::vector<int> inserts;  // stops made first, each inside segment 1
    int click;
    BarHit::Action action;
    int stops;  // after the double click
  };
  const Case cases[] = {
      {"within 100 of a middle stop", {5000}, 5090, BarHit::Delete, 2},
      {"on the first stop", {5000}, 40, BarHit::None, 3},
      {"on the last stop", {5000}, 9950, BarHit::None, 3},
      {"with two stops only", {}, 9990, BarHit::None, 2},
  };
  for (const Case& c : cases) {
    ColourMapState map;
    for (int at : c.inserts) ASSERT_TRUE(map.Insert(1, at)) << c.what;
    const BarHit hit = map.HitTest(c.click, ColourMapState::kDoubleClickTolerance);
    EXPECT_EQ(hit.action, c.action) << c.what;
    if (hit.action == BarHit::Delete) {
      EXPECT_TRUE(map.Delete(hit.stop)) << c.what;
    }
    EXPECT_FALSE(map.Delete(1)) << c.what;
    EXPECT_FALSE(map.Delete(map.stopCount())) << c.what;
    EXPECT_EQ(map.stopCount(), c.stops) << c.what;
    EXPECT_TRUE(map.Valid()) << c.what;
  }
}

TEST(ColourMapState, DeletingAStopJoinsItsSegments) {
  ColourMapState map;
  ASSERT_TRUE(map.Insert(1, 5000));
  map.CommitSegment({10, 20, 30, 0}, kBlue);  // segment 2: 5000..10000
  ASSERT_TRUE(map.Delete(2));
  EXPECT_EQ(map.segment(), 1);
  EXPECT_EQ(map.stop(1).end, kBlue) << "segment 1 ends as segment 2 did";
  EXPECT_EQ(map.stop(2).position, 10000);
}

TEST(ColourMapState, MovesAreHeldBetweenTheNeighbours) {
  struct Case {
    bool from;
    int wanted, expected;
  };
  // Stops at 0, 3000, 6000, 10000; segment 2 (3000..6000) is current.
  const Case cases[] = {
      {true, 1000, 1000}, {true, 0, 1}, {true, 7000, 5999}, {false, 8000, 8000}, {false, 2000, 3001}, {false, 10000, 9999},
  };
  for (const Case& c : cases) {
    ColourMapState map;
    ASSERT_TRUE(map.Insert(1, 6000));
    ASSERT_TRUE(map.Insert(1, 3000));
    ASSERT_EQ(map.segment(), 2);
    const bool moved = c.from ? map.MoveFrom(static_cast<std::int16_t>(c.wanted))
                              : map.MoveTo(static_cast<std::int16_t>(c.wanted));
    EXPECT_TRUE(moved);
    EXPECT_EQ(map.stop(c.from ? 2 : 3).position, c.expected) << c.wanted;
    EXPECT_TRUE(map.Valid());
  }
  ColourMapState one;
  EXPECT_FALSE(one.MoveFrom(100)) << "the first stop stays at 0";
  EXPECT_FALSE(one.MoveTo(100)) << "the last stop stays at 10000";
}

TEST(ColourMapState, DamagedRecordsLoadAsWholeMaps) {
  struct Case {
    const char* what;
    ColourMapRecord in;
    std::vector<int> positions;  // of the editor stops
  };
  ColourMapRecord tooMany = record({});
  tooMany.StopCount = 30;
  for (std::size_t k = 0; k < tooMany.Stops.size(); ++k) tooMany.Stops[k] = {k / 23.0, 0.5, 0.5, 0.5, 0};
  ColourMapRecord full = record({});
  full.StopCount = 24;
  for (std::size_t k = 0; k < 24; ++k) full.Stops[k] = {0.1 + k * 0.03, 0, 0, 0, 0};
  const Case cases[] = {
      {"first stop past 0", record({{0.25, 1, 0, 0, 0}, {1, 0, 0, 1, 0}}), {0, 2500, 10000}},
      {"out of order", record({{0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}, {0.5, 1, 0, 0, 0}}), {0, 5000, 10000}},
      {"positions beyond 0..1 and not numbers", record({{-1, 0, 0, 0, 0}, {NAN, 1, 0, 0, 0}, {7, 1, 1, 1, 0}}), {0, 10000}},
      {"no stops", record({}), {0, 10000}},
      {"a count beyond the record", tooMany, {}},
      {"24 stops, none at the ends", full, {}},
  };
  for (const Case& c : cases) {
    ColourMapState map;
    map.Load(c.in);
    EXPECT_TRUE(map.Valid()) << c.what;
    EXPECT_LE(map.Build().StopCount, 24) << c.what;
    if (!c.positions.empty()) {
      std::vector<int> got;
      for (int i = 1; i <= map.stopCount(); ++i) got.push_back(map.stop(i).position);
      EXPECT_EQ(got, c.positions) << c.what;
    }
  }
  // A map that starts late keeps its first colour from 0.
  ColourMapState late;
  late.Load(record({{0.25, 1, 0, 0, 0}, {1, 0, 0, 1, 0}}));
  EXPECT_EQ(late.stop(1).start, kRed);
}

// Any sequence of clicks, inserts, deletes, moves and colour changes keeps a
// map the record can hold, and the record it builds loads back as the same
// map.
TEST(ColourMapState, AnyEditsKeepAMapTheRecordCanHold) {
  std::mt19937 random(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Few colours, so that equal and different neighbours both happen often.
  const StopColour palette[] = {kBlack, kWhite, kRed, kBlue, {0, 255, 0, 50}};
  auto colour = [&] { return palette[pick(0, 4)]; };
  int mostStops = 0, mostRecordStops = 0;
  for (int run = 0; run < 300; ++run) {
    ColourMapState map;
    for (int step = 0; step < 120; ++step) {
      const int c = pick(0, 10000);
      switch (pick(0, 5)) {
        case 0:
        case 1: {
          const BarHit hit = map.HitTest(c, ColourMapState::kDoubleClickTolerance);
          if (hit.action == BarHit::Insert) map.Insert(hit.stop, c);
          break;
        }
        case 2: {
          // Near a stop, where a double click deletes.
          const int near = map.stop(pick(1, map.stopCount())).position + pick(-99, 99);
          const BarHit hit = map.HitTest(near, ColourMapState::kDoubleClickTolerance);
          if (hit.action == BarHit::Delete) map.Delete(hit.stop);
          break;
        }
        case 3: map.CommitSegment(colour(), colour()); break;
        case 4:
          if (pick(0, 1) == 0) map.MoveFrom(static_cast<std::int16_t>(c));
          else map.MoveTo(static_cast<std::int16_t>(c));
          break;
        default:
          if (const int k = map.ClickedSegment(c)) map.SetSegment(k);
          break;
      }
      ASSERT_TRUE(map.Valid()) << "run " << run << " step " << step;
      const ColourMapRecord built = map.Build();
      ASSERT_EQ(built.StopCount, map.RecordStopsNeeded());
      for (int i = 1; i < built.StopCount; ++i) {
        ASSERT_LE(built.Stops[static_cast<std::size_t>(i - 1)].Position, built.Stops[static_cast<std::size_t>(i)].Position);
      }
      ColourMapState loaded;
      loaded.Load(built);
      expectSameStops(loaded, map);
      if (::testing::Test::HasFailure()) return;
      mostStops = std::max(mostStops, map.stopCount());
      mostRecordStops = std::max(mostRecordStops, map.RecordStopsNeeded());
    }
  }
  // The runs reached the record's limit, where the guards matter.
  EXPECT_EQ(mostRecordStops, 24);
  EXPECT_GE(mostStops, 12);
}

// Sharp edges made at both ends of segments stop at 24 record stops: a
// colour that would need a 25th is taken by the neighbouring segment.
TEST(ColourMapState, EdgesOnBothSidesNeverPassTheRecordLimit) {
  ColourMapState map;
  for (int k = 1; k <= 13; ++k) ASSERT_TRUE(map.Insert(k, 700 * k)) << k;
  ASSERT_EQ(map.stopCount(), 15);
  for (int k = 1; k < map.stopCount(); ++k) {
    map.SetSegment(k);
    // A start colour unlike the end of the segment before, an end colour
    // unlike the start of the one after.
    map.CommitSegment(k % 2 ? kRed : kBlue, k % 2 ? kWhite : kBlack);
    ASSERT_LE(map.RecordStopsNeeded(), 24) << k;
  }
  EXPECT_EQ(map.RecordStopsNeeded(), 24);
  EXPECT_EQ(map.FreeRecordStops(), 0);
  EXPECT_FALSE(map.Insert(1, 400)) << "no record stop is free";
  EXPECT_EQ(map.Build().StopCount, 24);
}

}  // namespace
