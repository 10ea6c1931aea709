// The colour map editor's state: loading and building the record, segments, moves, inserts and deletes of stops.
#include "colour_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "field_rules.h"

namespace quillan::setup {

namespace {

std::int16_t component(double x, double scale, int max) {
  if (!std::isfinite(x)) return 0;
  return static_cast<std::int16_t>(std::clamp<int>(RoundToInt16Saturated(scale * x), 0, max));
}

StopColour colourOf(const ColourStop& s) {
  return {component(s.Red, 255, 255), component(s.Green, 255, 255), component(s.Blue, 255, 255),
          component(s.Filter, 100, 100)};
}

ColourStop recordStop(std::int16_t position, const StopColour& c) {
  return {position / 10000.0, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.filter / 100.0};
}

struct Loaded {
  std::int16_t u;
  StopColour c;
};

}  // namespace

ColourMapState::ColourMapState() {
  ColourMapRecord r;
  r.StopCount = 2;
  r.Stops[0] = {0, 0, 0, 0, 0};
  r.Stops[1] = {1, 1, 1, 1, 0};
  Load(r);
}

void ColourMapState::Load(const ColourMapRecord& record) {
  const int count = std::clamp<int>(record.StopCount, 0, kMaxStops);
  std::vector<Loaded> in;
  for (int i = 0; i < count; ++i) {
    const ColourStop& s = record.Stops[static_cast<std::size_t>(i)];
    const double p = std::isfinite(s.Position) ? std::clamp(s.Position, 0.0, 1.0) : 0.0;
    in.push_back({static_cast<std::int16_t>(std::nearbyint(p * kEnd)), colourOf(s)});
  }
  if (in.empty()) {
    // Nothing to keep: the default map.
    in = {{0, {0, 0, 0, 0}}, {kEnd, {255, 255, 255, 0}}};
  }
  // Stops out of order are put in order (a stable sort keeps the two stops
  // of a sharp edge as they were).
  std::stable_sort(in.begin(), in.end(), [](const Loaded& a, const Loaded& b) { return a.u < b.u; });
  // The map shows its end colours beyond its ends: a stop at 0 and at 10000
  // in those colours keeps the look; without room the end stop moves.
  if (in.front().u != 0) {
    if (static_cast<int>(in.size()) < kMaxStops) in.insert(in.begin(), {0, in.front().c});
    else in.front().u = 0;
  }
  if (in.back().u != kEnd) {
    if (static_cast<int>(in.size()) < kMaxStops) in.push_back({kEnd, in.back().c});
    else in.back().u = kEnd;
  }

  // A new position starts a stop and ends the one before with its colour;
  // an equal one (a sharp edge) gives the stop its start colour.
  n_ = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i == 0 || in[i].u != in[i - 1].u) {
      if (n_ > 0) at(n_).end = in[i].c;
      ++n_;
      at(n_) = {in[i].u, in[i].c, in[i].c};
    } else {
      at(n_).start = in[i].c;
    }
  }
  at(n_).end = at(n_).start;
  // A record of three stops or more at one position needs fewer stops here
  // than it had; n is at least 2, since 0 and 10000 are both there.
  for (int i = n_ + 1; i <= kMaxStops; ++i) at(i) = {};
  d_ = 1;
}

ColourMapRecord ColourMapState::Build() const {
  ColourMapRecord r;
  std::size_t k = 0;
  for (int i = 1; i <= n_ && k < ColourMapRecord::kMaxStops; ++i) {
    r.Stops[k++] = recordStop(stop(i).position, stop(i).start);
    if (edgeAfter(i) && k < ColourMapRecord::kMaxStops) r.Stops[k++] = recordStop(stop(i + 1).position, stop(i).end);
  }
  r.StopCount = static_cast<std::int16_t>(k);
  return r;
}

int ColourMapState::RecordStopsNeeded() const {
  int needed = n_;
  for (int i = 1; i < n_; ++i) needed += edgeAfter(i) ? 1 : 0;
  return needed;
}

bool ColourMapState::Valid() const {
  if (n_ < 2 || n_ > kMaxStops || d_ < 1 || d_ >= n_) return false;
  if (stop(1).position != 0 || stop(n_).position != kEnd) return false;
  for (int i = 1; i < n_; ++i) {
    if (stop(i).position >= stop(i + 1).position) return false;
  }
  return stop(n_).start == stop(n_).end && RecordStopsNeeded() <= kMaxStops;
}

void ColourMapState::CommitSegment(const StopColour& start, const StopColour& end) {
  const int d = d_;
  const bool edgeBefore = edgeAfter(d - 1), edgeAfterD = edgeAfter(d);
  at(d).start = start;
  at(d).end = end;
  if (d + 1 == n_) {
    // The last stop holds the colour the map ends with.
    at(n_).start = at(n_).end = end;
  } else if (!edgeAfterD && edgeAfter(d) && RecordStopsNeeded() > kMaxStops) {
    // No record stop is free for the edge: the next segment starts with
    // this one's end colour.
    at(d + 1).start = end;
  }
  // The same at the segment's start: the previous segment then ends with
  // this one's start colour.
  if (!edgeBefore && edgeAfter(d - 1) && RecordStopsNeeded() > kMaxStops) at(d - 1).end = start;
}

void ColourMapState::SetSegment(int k) {
  if (k >= 1 && k < n_) d_ = k;
}

bool ColourMapState::MoveFrom(std::int16_t position) {
  if (!FromMovable()) return false;
  const int lo = stop(d_ - 1).position + 1, hi = stop(d_ + 1).position - 1;
  const std::int16_t p = static_cast<std::int16_t>(std::clamp<int>(position, lo, hi));
  if (p == stop(d_).position) return false;
  at(d_).position = p;
  return true;
}

bool ColourMapState::MoveTo(std::int16_t position) {
  if (!ToMovable()) return false;
  const int lo = stop(d_).position + 1, hi = stop(d_ + 2).position - 1;
  const std::int16_t p = static_cast<std::int16_t>(std::clamp<int>(position, lo, hi));
  if (p == stop(d_ + 1).position) return false;
  at(d_ + 1).position = p;
  return true;
}

BarHit ColourMapState::HitTest(int c, int tolerance) const {
  if (c < 0 || c > kEnd) return {};
  for (int k = n_; k >= 1; --k) {
    const int b = c - stop(k).position;
    if (b >= -tolerance && b < tolerance) {
      const bool deletable = n_ > 2 && k > 1 && k < n_;
      return {k, deletable ? BarHit::Delete : BarHit::None};
    }
    if (b > tolerance) {
      if (k == n_) return {};
      return {k, n_ < kMaxStops ? BarHit::Insert : BarHit::None};
    }
  }
  return {};
}

int ColourMapState::ClickedSegment(int c) const {
  const BarHit hit = HitTest(c, kClickTolerance);
  // A click on the last stop, or past it, is in no segment.
  return hit.stop >= 1 && hit.stop < n_ ? hit.stop : 0;
}

bool ColourMapState::Insert(int k, int c) {
  if (k < 1 || k >= n_ || n_ >= kMaxStops || FreeRecordStops() < 1) return false;
  const int from = stop(k).position, to = stop(k + 1).position;
  if (c <= from || c >= to) return false;
  const StopColour s = stop(k).start, e = stop(k).end;
  // The colour the segment has at c, halves to even; the span is never 0
  // (positions rise strictly), and the result stays within the two colours.
  const double t = static_cast<double>(c - from) / static_cast<double>(to - from);
  auto mix = [t](std::int16_t a, std::int16_t b) {
    const double v = a + std::nearbyint(t * (b - a));
    return static_cast<std::int16_t>(std::clamp<double>(v, std::min(a, b), std::max(a, b)));
  };
  const StopColour middle{mix(s.red, e.red), mix(s.green, e.green), mix(s.blue, e.blue), mix(s.filter, e.filter)};
  for (int i = n_; i > k; --i) at(i + 1) = stop(i);
  ++n_;
  at(k + 1) = {static_cast<std::int16_t>(c), middle, e};
  at(k).end = middle;
  d_ = k + 1;
  return true;
}

bool ColourMapState::Delete(int k) {
  if (n_ <= 2 || k <= 1 || k >= n_) return false;
  at(k - 1).end = stop(k).end;
  for (int i = k; i < n_; ++i) at(i) = stop(i + 1);
  at(n_) = {};
  --n_;
  d_ = k - 1;
  return true;
}

}  // namespace quillan::setup
