#pragma once
// A straight line fitted by least squares to points (x, y) that come in the
// order of x, the older points weighing less: a point weighs e times less
// each `memory` later. This is how an audio stream's frames are mapped to the
// steady clock (x: seconds, y: frames ahead of the nominal rate): the slope
// is the device's true rate, the long memory keeps the line still when
// single points scatter.
//
// The slope leans on the slope learnt before (a device keeps its rate) until
// the points outweigh it; once the points span `learnSpan` their slope is
// the one learnt. A point further than `reach` off the line counts as if it
// lay `reach` off, so that one wild point moves the line by a small part of
// `reach` at most, however wild it is.
//
// Pure arithmetic.

#include <limits>

class WeightedLineFit {
 public:
  struct Settings {
    double memory;       // in units of x
    double priorWeight;  // how firmly the slope leans: weight x (units of x)^2
    double learnSpan;    // in units of x
    double reach = std::numeric_limits<double>::infinity();  // in units of y
  };
  // y = y0 + slope (x - x0).
  struct Line {
    double x0 = 0;
    double y0 = 0;
    double slope = 0;
    double At(double x) const { return y0 + slope * (x - x0); }
  };

  explicit WeightedLineFit(Settings settings) : settings_(settings) {}

  // Forgets every point; the slope learnt stays.
  void Restart();
  bool Empty() const { return sums_.w == 0; }
  // Adds the point (x, y), counting `weight` points, at `now` (the x of the
  // newest point, or a later moment): the points before weigh as much less
  // as the time since the last addition says.
  void Add(double x, double y, double now, double weight = 1);
  // The line fitted; with no point, through (0, 0) at the slope learnt.
  const Line& Current() const { return line_; }
  double LearntSlope() const { return learntSlope_; }
  // The points since the restart span learnSpan: their slope is learnt.
  bool Learnt() const { return !Empty() && sums_.lastNow - sums_.firstNow >= settings_.learnSpan; }

 private:
  // Exponentially weighted sums for the least-squares line.
  struct Sums {
    double w = 0, wx = 0, wxx = 0, wy = 0, wxy = 0;
    double firstNow = 0, lastNow = 0;
  };

  Settings settings_;
  Sums sums_;
  Line line_;
  double learntSlope_ = 0;
};
