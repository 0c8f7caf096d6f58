// Animation time: ticks of 1/4800 second, and intervals of validity.
#pragma once

#include "hostapi.h"
#include <algorithm>
#include <climits>

using TimeValue = int;

constexpr int TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NEG_INFINITY = INT_MIN;
constexpr TimeValue TIME_POS_INFINITY = INT_MAX;

inline double TicksToSec(TimeValue t) { return double(t) / TIME_TICKSPERSEC; }
inline TimeValue SecToTicks(double s) { return TimeValue(s * TIME_TICKSPERSEC); }

// The time of a frame; false when it does not fit in a TimeValue (the two infinities are
// markers, not times).
inline bool FrameToTime(long long frame, int ticksPerFrame, TimeValue& t) {
  const long long ticks = frame * ticksPerFrame;
  if (ticks <= TIME_NEG_INFINITY || ticks >= TIME_POS_INFINITY) return false;
  t = TimeValue(ticks);
  return true;
}
// The largest frame number whose time fits at that many ticks a frame (the smallest is its
// negative).
constexpr int LastFrameThatFits(int ticksPerFrame) {
  return ticksPerFrame > 0 ? (TIME_POS_INFINITY - 1) / ticksPerFrame : 0;
}

// A closed range of time. The empty interval starts and ends at negative infinity.
class Interval {
 public:
  constexpr Interval() : start_(TIME_NEG_INFINITY), end_(TIME_NEG_INFINITY) {}
  constexpr Interval(TimeValue start, TimeValue end) : start_(start), end_(end) {}

  constexpr TimeValue Start() const { return start_; }
  constexpr TimeValue End() const { return end_; }
  void Set(TimeValue start, TimeValue end) { start_ = start; end_ = end; }
  void SetStart(TimeValue t) { start_ = t; }
  void SetEnd(TimeValue t) { end_ = t; }
  void SetInfinite() { start_ = TIME_NEG_INFINITY; end_ = TIME_POS_INFINITY; }
  void SetEmpty() { start_ = end_ = TIME_NEG_INFINITY; }
  void SetInstant(TimeValue t) { start_ = end_ = t; }

  constexpr bool Empty() const {
    return (start_ == TIME_NEG_INFINITY && end_ == TIME_NEG_INFINITY) || end_ < start_;
  }
  constexpr bool IsInfinite() const {
    return start_ == TIME_NEG_INFINITY && end_ == TIME_POS_INFINITY;
  }
  constexpr bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
  constexpr bool Contains(const Interval& i) const {
    return i.Empty() || (!Empty() && start_ <= i.start_ && i.end_ <= end_);
  }

  // Intersection; disjoint intervals give the empty interval.
  Interval operator&(const Interval& o) const {
    if (Empty() || o.Empty()) return Interval();
    Interval r(std::max(start_, o.start_), std::min(end_, o.end_));
    return r.end_ < r.start_ ? Interval() : r;
  }
  Interval& operator&=(const Interval& o) { return *this = *this & o; }
  constexpr bool operator==(const Interval& o) const {
    return (Empty() && o.Empty()) || (start_ == o.start_ && end_ == o.end_);
  }

 private:
  TimeValue start_, end_;
};

constexpr Interval FOREVER(TIME_NEG_INFINITY, TIME_POS_INFINITY);
constexpr Interval NEVER(TIME_NEG_INFINITY, TIME_NEG_INFINITY);
