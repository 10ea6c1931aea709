// The colour map of a pigment as the material editor edits it: a bar of
// stops from 0 to 10000, each stop with the colour that starts its segment
// and the colour that ends it. Where a segment's end colour differs from the
// next one's start colour the map has a sharp edge, two record stops at one
// position. No widgets here: the editor's window draws the bar from this
// state and hands its clicks to it.
//
// What holds after every operation (Valid() checks it):
//  - 2 <= n <= 24; stop 1 sits at 0, stop n at 10000, the positions rise
//    strictly, so the record's positions are sorted;
//  - the last stop's start and end colours are equal;
//  - the record needs n stops plus one per sharp edge, never more than 24;
//  - 1 <= d < n: the current segment is one of the map's.
#pragma once

#include <array>
#include <cstdint>

#include "quillan/scene_records.h"

namespace quillan::setup {

// A colour as the editor shows it: red, green, blue 0..255, filter 0..100.
struct StopColour {
  std::int16_t red = 0, green = 0, blue = 0, filter = 0;
  bool operator==(const StopColour&) const = default;
};

struct EditorStop {
  std::int16_t position = 0;  // 0..10000
  StopColour start;           // at the start of the segment from this stop
  StopColour end;             // at its end, just before the next stop
  bool operator==(const EditorStop&) const = default;
};

// What a click at a bar position finds.
struct BarHit {
  enum Action { None, Insert, Delete };
  int stop = 0;  // 1-based; 0 when the click found nothing
  Action action = None;
};

class ColourMapState {
 public:
  static constexpr int kMaxStops = static_cast<int>(ColourMapRecord::kMaxStops);
  static constexpr std::int16_t kEnd = 10000;
  // Hit tolerances of a click and of a double click, in bar units.
  static constexpr int kClickTolerance = 1, kDoubleClickTolerance = 100;

  // The default map: black at 0 to white at 10000.
  ColourMapState();

  // Record to state. A damaged record is made whole: positions held to
  // 0..1 and sorted, colours held to their ranges, a map that does not start
  // at 0 or end at 1 gets a stop there in the colour of its end (or, with no
  // room left, its end stop moves there), an empty one becomes the default.
  void Load(const ColourMapRecord& record);
  // State to record: each stop, plus a second stop at the next position
  // where a segment's end colour differs from the next start colour.
  ColourMapRecord Build() const;

  int stopCount() const { return n_; }
  // Stop i, 1-based.
  const EditorStop& stop(int i) const { return stops_[static_cast<std::size_t>(i - 1)]; }
  int segment() const { return d_; }
  // Record stops the map needs, and how many more the record could take.
  int RecordStopsNeeded() const;
  int FreeRecordStops() const { return kMaxStops - RecordStopsNeeded(); }
  bool Valid() const;

  // The current segment's colours as the fields hold them go into its
  // stops. A new sharp edge at either end of the segment is made only while
  // the record has room; without room the neighbouring segment takes the
  // colour instead, so the map needs no more than 24 stops.
  void CommitSegment(const StopColour& start, const StopColour& end);
  // Segment k becomes current (the caller commits the current one first).
  void SetSegment(int k);
  // "Range From" moves stop d, "Range To" stop d + 1: held strictly
  // between the stops beside it. The first and last stop never move; false
  // when nothing moved.
  bool MoveFrom(std::int16_t position);
  bool MoveTo(std::int16_t position);
  // Whether "Range From" and "Range To" may move their stop.
  bool FromMovable() const { return d_ > 1; }
  bool ToMovable() const { return d_ + 1 < n_; }

  // The stop or segment at bar position c (0..10000), scanning from the
  // last stop down: within the tolerance of a stop, on it (Delete when the
  // map has more than two stops and it is not the first or the last); past
  // it, in its segment (Insert while fewer than 24 stops exist). A position
  // beyond the last stop, or below 0, finds nothing.
  BarHit HitTest(int c, int tolerance) const;
  // The segment a click at c selects: the one under it, 0 for none.
  int ClickedSegment(int c) const;
  // A stop at c inside segment k, in the colour the map has there, so that
  // the map looks the same; it becomes the current segment's first stop.
  // Refused (false) with 24 stops, with no free record stop, or when c is
  // not inside the segment. The caller commits the current segment first.
  bool Insert(int k, int c);
  // Deletes stop k (not the first or the last, and only while more than two
  // exist); segment k - 1 becomes current and ends as segment k ended.
  bool Delete(int k);

 private:
  EditorStop& at(int i) { return stops_[static_cast<std::size_t>(i - 1)]; }
  bool edgeAfter(int i) const { return i >= 1 && i < n_ && stop(i).end != stop(i + 1).start; }

  std::array<EditorStop, kMaxStops> stops_{};
  int n_ = 2;
  int d_ = 1;
};

}  // namespace quillan::setup
