// Value scales, category labels and the category frame.
#include "host/chart/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host::chart {

// Lays out and draws the axes and background of a category chart. niceScale picks a round step and
// widens the bounds to it, and fitCategoryLabels decides whether labels lie level or turn and how
// many are drawn. The CategoryFrame constructor combines both to fix the plot rectangle, after
// which at() maps category, value and depth to screen points for all drawing here. drawBackground
// fills the plot, so it must run before drawAxes and the data.
std::vector<double> Scale::ticks() const {
  std::vector<double> out;
  const int count = int(std::lround((max - min) / step));
  for (int i = 0; i <= count && i <= 100; ++i) out.push_back(min + i * step);
  return out;
}

std::string Scale::label(double v) const {
  // Rounding noise around zero would otherwise print as "-0.0".
  if (std::fabs(v) < step * 1e-9) v = 0;
  int decimals = 0;
  // Counts how often the step must be multiplied by ten to become whole: 0.25, 2.5, 25 gives two
  // decimals, while 250 gives none. Six is the limit.
  for (double s = step; decimals < 6 && std::fabs(s - std::round(s)) > 1e-9 * std::max(1.0, s);
       s *= 10)
    ++decimals;
  char buf[64];
  if (std::fabs(v) >= 1e15)
    std::snprintf(buf, sizeof buf, "%.3g", v);
  else
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string text = buf;
  if (percent) text += "%";
  return text;
}

// With -7..12 and 8 ticks, raw is 2.375 and magnitude 1, so the step becomes 2.5 and the bounds
// round outwards to -7.5..12.5.
Scale niceScale(double lo, double hi, int maxTicks, bool includeZero) {
  Scale s;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return s;
  if (includeZero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  // A flat range would make raw zero and its logarithm infinite, so it is padded. With includeZero
  // only 0..0 gets here and becomes 0..1; without it, 5..5 becomes 4.5..5.5.
  if (hi - lo <= std::fabs(hi) * 1e-12) {
    const double pad = hi == 0 ? 1.0 : std::fabs(hi) * 0.1;
    if (!includeZero || hi < 0) lo -= pad;
    if (!includeZero || hi >= 0) hi += pad;
  }
  // Callers derive maxTicks from a pixel length, which can come to 0 for a small plot and would
  // divide by zero below.
  maxTicks = std::max(2, maxTicks);
  const double raw = (hi - lo) / maxTicks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double factor = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 2.5 ? 2.5 : norm <= 5 ? 5 : 10;
  s.step = factor * magnitude;
  // The 1e-9 nudges keep a bound that is already a multiple of the step from slipping a whole step
  // outwards through rounding error.
  s.min = std::floor(lo / s.step + 1e-9) * s.step;
  s.max = std::ceil(hi / s.step - 1e-9) * s.step;
  // Scale::fraction divides by max - min, so the two must differ.
  if (s.max <= s.min) s.max = s.min + s.step;
  return s;
}

CategoryLabels fitCategoryLabels(Canvas& canvas, const std::vector<std::string>& labels,
                                 double slot, double maxExtent) {
  CategoryLabels fit;
  double widest = 0, lineHeight = canvas.measure("Ag", kLabelFont).h;
  for (const auto& l : labels) widest = std::max(widest, canvas.measure(l, kLabelFont).w);
  if (widest <= slot - 4) {
    fit.maxWidth = slot - 2;
    fit.extent = lineHeight + 6;
    return fit;
  }
  // Turned by 45 degrees a label needs its line height over the sine along the axis.
  constexpr double kSin45 = 0.7071;
  fit.angle = 45;
  // With a line height of 14 this is about 21.8, so slots of 6 draw every 4th label and slots of
  // 28 draw each one.
  const double needed = lineHeight / kSin45 + 2;
  fit.every = slot > 0 ? size_t(std::max(1.0, std::ceil(needed / slot))) : labels.size();
  // Solves the extent formula of the next line for the width, so that extent stays within
  // maxExtent. The floor of 20 wins when space is very short, and extent may then exceed it.
  fit.maxWidth = std::max(20.0, std::min(widest, (maxExtent - lineHeight * kSin45 - 8) / kSin45));
  fit.extent = std::min(widest, fit.maxWidth) * kSin45 + lineHeight * kSin45 + 8;
  return fit;
}

// Tick label width depends on the scale, the scale on the plot size, and the plot size on both
// kinds of labels. The constructor breaks this circle with a provisional scale, then computes the
// scale again for the final plot. Canvas and categories are kept by reference and must outlive the
// frame.
CategoryFrame::CategoryFrame(Canvas& canvas, Rect area, const std::vector<std::string>& categories,
                             double lo, double hi, bool horizontal, bool percent, double depthShare)
    : canvas_(canvas), categories_(categories), horizontal_(horizontal) {
  const size_t n = std::max<size_t>(1, categories.size());
  const double depth = std::min(area.w, area.h) * depthShare;
  depthX_ = depth * 0.85;
  depthY_ = depth * 0.55;
  const double lineHeight = canvas.measure("Ag", kLabelFont).h;
  // Allows one tick per 36 units of height, or per 70 of width, where tick labels stand side by
  // side: 300 units of height give at most 8.
  auto scaleFor = [&](double length) {
    Scale s = percent ? Scale{0, 100, 20, true}
                      : niceScale(lo, hi, int(length / (horizontal ? 70 : 36)), true);
    if (percent && lo < 0) s.min = -100;
    // Headroom: the highest bar or point does not touch the top of the plot.
    if (!percent && std::isfinite(hi) && hi > 0 && s.max - hi < s.step * 0.05) s.max += s.step;
    return s;
  };
  auto widestTick = [&](const Scale& s) {
    double w = 0;
    for (double t : s.ticks()) w = std::max(w, canvas.measure(s.label(t), kLabelFont).w);
    return w;
  };

  if (!horizontal) {
    scale_ = scaleFor(area.h - 40);
    const double left = widestTick(scale_) + 10;
    plot_.x = area.x + left;
    plot_.w = std::max(10.0, area.w - left - depthX_ - 8);
    labels_ = fitCategoryLabels(canvas, categories, plot_.w / n, area.h * 0.3);
    // The topmost tick label is centred on its tick, so half a line must fit above the plot.
    plot_.y = area.y + depthY_ + lineHeight / 2 + 2;
    plot_.h = std::max(10.0, area.bottom() - labels_.extent - plot_.y);
    scale_ = scaleFor(plot_.h);
  } else {
    double widest = 0;
    for (const auto& c : categories) widest = std::max(widest, canvas.measure(c, kLabelFont).w);
    // drawAxes shortens the labels to this same width, so long names cannot take more than a
    // quarter of the area.
    categoryLabelWidth_ = std::min(widest, area.w * 0.25);
    plot_.x = area.x + categoryLabelWidth_ + 10;
    plot_.y = area.y + depthY_ + 4;
    plot_.h = std::max(10.0, area.h - depthY_ - 4 - lineHeight - 8);
    scale_ = scaleFor(area.w - plot_.x);
    // Tick labels are centred under their ticks, so the last one can reach half its width past the
    // plot.
    const double right = widestTick(scale_) / 2 + 6;
    plot_.w = std::max(10.0, area.right() - right - depthX_ - plot_.x);
    scale_ = scaleFor(plot_.w);
    // Bar labels are never turned, only thinned: a line height of 14 in slots of 5 draws every
    // third.
    labels_.every = size_t(std::max(1.0, std::ceil((lineHeight + 1) / (plot_.h / n))));
  }
}

double CategoryFrame::slot() const {
  const double n = double(std::max<size_t>(1, categories_.size()));
  return (horizontal_ ? plot_.h : plot_.w) / n;
}

double CategoryFrame::baseline() const { return std::clamp(0.0, scale_.min, scale_.max); }

Point CategoryFrame::at(double cat, double v, double z) const {
  // The fraction is not clamped, so a value outside the scale lands outside the plot.
  const double f = scale_.fraction(v);
  if (!horizontal_)
    return {plot_.x + cat * slot() + z * depthX_, plot_.bottom() - f * plot_.h - z * depthY_};
  return {plot_.x + f * plot_.w + z * depthX_, plot_.bottom() - cat * slot() - z * depthY_};
}

// Paints from back to front in overlapping order: side faces, back wall, gridlines, border. A
// later step covers an earlier one, so gridlines must follow the wall.
void CategoryFrame::drawBackground(Color plotColor) const {
  const double n = double(std::max<size_t>(1, categories_.size()));
  const bool depth = depthX_ > 0;
  if (depth) {
    // Floor (or the left wall of bars) first, then the back wall.
    const Color floor = plotColor.shade(-0.12);
    const Point f[4] = {at(0, scale_.min, 0), at(n, scale_.min, 0), at(n, scale_.min, 1),
                        at(0, scale_.min, 1)};
    const Point side[4] = {at(0, scale_.min, 0), at(0, scale_.max, 0), at(0, scale_.max, 1),
                           at(0, scale_.min, 1)};
    const Color edge = kGridColor;
    // The quad f lies at the scale minimum, which is the floor for columns but the left wall for
    // bars. The two quads swap so that the floor gets the darker shade either way.
    canvas_.polygon(horizontal_ ? side : f, 4, floor, &edge);
    canvas_.polygon(horizontal_ ? f : side, 4, plotColor.shade(-0.06), &edge);
  }
  const Point back[4] = {at(0, scale_.min, 1), at(n, scale_.min, 1), at(n, scale_.max, 1),
                         at(0, scale_.max, 1)};
  canvas_.polygon(back, 4, plotColor);
  for (double t : scale_.ticks()) {
    canvas_.line(at(0, t, 1), at(n, t, 1), kGridColor);
    if (depth) canvas_.line(at(0, t, 0), at(0, t, 1), kGridColor);
  }
  const Color edge = kAxisColor;
  // The outline is stroked directly because Canvas::polygon would fill over the gridlines.
  const Point border[4] = {back[0], back[1], back[2], back[3]};
  cairo_set_line_width(canvas_.cr(), 1.0);
  canvas_.setColor(edge);
  cairo_move_to(canvas_.cr(), border[0].x, border[0].y);
  for (int i = 1; i < 4; ++i) cairo_line_to(canvas_.cr(), border[i].x, border[i].y);
  cairo_close_path(canvas_.cr());
  cairo_stroke(canvas_.cr());
}

void CategoryFrame::drawAxes() const {
  const size_t n = categories_.size();
  // Without categories the frame still counts as one slot wide, so the axis line has a length,
  // while the label loop runs on n and draws nothing.
  const double nn = double(std::max<size_t>(1, n));
  // Value axis along the front left (columns) or front bottom (bars), with ticks and labels.
  canvas_.line(at(0, scale_.min), at(0, scale_.max), kAxisColor);
  canvas_.line(at(0, baseline()), at(nn, baseline()), kAxisColor);
  for (double t : scale_.ticks()) {
    const Point p = at(0, t);
    if (!horizontal_) {
      canvas_.line({p.x - 4, p.y}, p, kAxisColor);
      canvas_.text(scale_.label(t), {p.x - 6, p.y}, Anchor::Right, kLabelFont, kTextColor);
    } else {
      const Point q = {p.x, plot_.bottom()};
      canvas_.line(q, {q.x, q.y + 4}, kAxisColor);
      canvas_.text(scale_.label(t), {q.x, q.y + 5}, Anchor::Top, kLabelFont, kTextColor);
    }
  }
  // Category ticks between slots, labels under (or beside) the slot centres.
  for (size_t i = 0; i <= n; ++i) {
    const Point p = at(double(i), scale_.min);
    if (!horizontal_)
      canvas_.line(p, {p.x, p.y + 4}, kAxisColor);
    else
      canvas_.line({p.x - 4, p.y}, p, kAxisColor);
  }
  // Steps by labels_.every, so the first label is drawn and those between are left out.
  for (size_t i = 0; i < n; i += labels_.every) {
    const Point p = at(double(i) + 0.5, scale_.min);
    if (!horizontal_) {
      // A turned label is anchored at its end, so it runs from the slot centre down to the left,
      // into the space reserved by extent.
      if (labels_.angle == 0)
        canvas_.text(categories_[i], {p.x, p.y + 5}, Anchor::Top, kLabelFont, kTextColor, 0,
                     labels_.maxWidth);
      else
        canvas_.text(categories_[i], {p.x + 3, p.y + 5}, Anchor::TopRight, kLabelFont, kTextColor,
                     labels_.angle, labels_.maxWidth);
    } else {
      canvas_.text(categories_[i], {p.x - 6, p.y}, Anchor::Right, kLabelFont, kTextColor, 0,
                   categoryLabelWidth_);
    }
  }
}

}  // namespace host::chart
