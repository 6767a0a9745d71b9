/*
 * Keeps running sums instead of the points, so each addition costs the same however many came
 * before. The line passes through the weighted mean.
 */
#include "platform/sound/WeightedLineFit.h"

#include <algorithm>
#include <cmath>

void WeightedLineFit::Restart() {
  sums_ = Sums{};
  line_ = Line{0, 0, learntSlope_};
}

void WeightedLineFit::Add(double x, double y, double now, double weight) {
  Sums& s = sums_;
  if (Empty()) {
    s.firstNow = now;
  } else {
    // Measured against the line as it was before this point.
    y = std::clamp(y, line_.At(x) - settings_.reach, line_.At(x) + settings_.reach);
    const double keep = std::exp(-(now - s.lastNow) / settings_.memory);
    s.w *= keep;
    s.wx *= keep;
    s.wxx *= keep;
    s.wy *= keep;
    s.wxy *= keep;
  }
  s.lastNow = now;
  s.w += weight;
  s.wx += weight * x;
  s.wxx += weight * x * x;
  s.wy += weight * y;
  s.wxy += weight * x * y;
  const double mx = s.wx / s.w;
  const double my = s.wy / s.w;
  const double sxx = std::max(0.0, s.wxx - s.w * mx * mx);
  const double sxy = s.wxy - s.w * mx * my;
  // With a single point both sums are about zero, leaving the learnt slope; a positive priorWeight
  // prevents division by zero.
  const double slope = (sxy + settings_.priorWeight * learntSlope_) / (sxx + settings_.priorWeight);
  line_ = Line{mx, my, slope};
  if (Learnt()) learntSlope_ = slope;
}
