// Radar charts (one spoke per category) and polar charts (angle from the category, radius from
// the value).
#include <algorithm>
#include <cmath>

#include "host/chart/axes.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// Paints radar and polar charts on a common geometry: polarPoint turns degrees and a radius into a
// canvas point, and anchorAround picks the text anchor for a label at the same angle. Both
// painters fix the radius and centre first, then the scale, and draw background, grid and labels
// before the series, so data lies on top. strokeSeries draws the points for both. They differ on
// gaps: radar puts a non-finite value at the scale's minimum, while polar breaks the line there.
Point polarPoint(Point c, double radius, double degrees) {
  const double a = (degrees - 90) * M_PI / 180;  // 0 degrees at twelve o'clock, clockwise
  return {c.x + std::cos(a) * radius, c.y + std::sin(a) * radius};
}

// Folds the angle into 0 up to 360, then anchors the label by the side nearest the circle so that
// its text grows outwards. At 90 degrees Left lets the text run to the right; -30 folds to 330 and
// gives BottomRight.
Anchor anchorAround(double degrees) {
  const double d = std::fmod(std::fmod(degrees, 360) + 360, 360);
  if (d < 20 || d > 340) return Anchor::Bottom;
  if (d < 160) return d < 60 ? Anchor::BottomLeft : d < 120 ? Anchor::Left : Anchor::TopLeft;
  if (d <= 200) return Anchor::Top;
  return d < 240 ? Anchor::TopRight : d < 300 ? Anchor::Right : Anchor::BottomRight;
}

void strokeSeries(Canvas& canvas, const std::vector<Point>& points, const SeriesData& series,
                  size_t index, const ChartTypeInfo& type, bool closed) {
  cairo_t* cr = canvas.cr();
  if (type.filled) {
    cairo_new_path(cr);
    // The fill closes whatever the caller asked for, while the line below follows closed. It comes
    // first so that line and markers stay on top.
    tracePath(cr, points, type.smooth, true);
    canvas.setColor(series.color, 0.45);
    cairo_fill(cr);
  }
  if (type.lines) {
    cairo_new_path(cr);
    tracePath(cr, points, type.smooth, closed);
    canvas.setColor(series.color);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
  }
  if (type.markers)
    for (const Point& p : points) canvas.marker(p, markerShapeFor(index), series.color);
}

}  // namespace

void paintRadar(const PaintJob& job) {
  const auto& cats = job.data.categories;
  // At least 1, because spoke divides by n even when there are no categories.
  const size_t n = std::max<size_t>(1, cats.size());
  double widest = 0;
  for (const auto& c : cats) widest = std::max(widest, job.canvas.measure(c, kLabelFont).w);
  // Long names may take at most a fifth of the width on each side; the same limit is passed on
  // when the names are drawn.
  widest = std::min(widest, job.area.w * 0.2);
  const double lineHeight = job.canvas.measure("Ag", kLabelFont).h;
  // Keeps room for names at the sides and a text line above and below. A 400 by 300 area with
  // widest 60 and lineHeight 14 allows 132 across and 130 down, so the radius is 130.
  const double radius =
      std::max(10.0, std::min(job.area.w / 2 - widest - 8, job.area.h / 2 - lineHeight - 6));
  const Point centre{job.area.x + job.area.w / 2, job.area.y + job.area.h / 2};
  // NaN stands for no value seen yet; starting from 0 would force zero into the range. Without
  // finite values both reach niceScale as NaN.
  double lo = NAN, hi = NAN;
  for (const auto& s : job.data.series)
    for (double v : s.values)
      if (std::isfinite(v)) {
        lo = std::isnan(lo) ? v : std::min(lo, v);
        hi = std::isnan(hi) ? v : std::max(hi, v);
      }
  const Scale scale = niceScale(lo, hi, std::max(2, int(radius / 30)), true);
  auto spoke = [&](size_t i) { return 360.0 * double(i) / double(n); };
  auto pointOf = [&](size_t i, double v) {
    return polarPoint(centre, std::clamp(scale.fraction(v), 0.0, 1.0) * radius, spoke(i));
  };

  std::vector<Point> rim;
  for (size_t i = 0; i < n; ++i) rim.push_back(pointOf(i, scale.max));
  job.canvas.polygon(rim.data(), rim.size(), job.plotColor);
  for (double t : scale.ticks()) {
    std::vector<Point> ring;
    for (size_t i = 0; i < n; ++i) ring.push_back(pointOf(i, t));
    cairo_new_path(job.canvas.cr());
    tracePath(job.canvas.cr(), ring, false, true);
    job.canvas.setColor(kGridColor);
    cairo_set_line_width(job.canvas.cr(), 1.0);
    cairo_stroke(job.canvas.cr());
  }
  for (size_t i = 0; i < n; ++i) {
    job.canvas.line(centre, rim[i], kAxisColor);
    if (i < cats.size())
      job.canvas.text(cats[i], polarPoint(centre, radius + 6, spoke(i)), anchorAround(spoke(i)),
                      kLabelFont, kTextColor, 0, widest);
  }
  // The value labels run along the first spoke, in a pass after the spokes so that no spoke is
  // drawn over them.
  for (double t : scale.ticks()) {
    const Point p = pointOf(0, t);
    job.canvas.text(scale.label(t), {p.x - 4, p.y}, Anchor::Right, kLabelFont, kTextColor);
  }
  for (size_t s = 0; s < job.data.series.size(); ++s) {
    const SeriesData& series = job.data.series[s];
    std::vector<Point> points;
    // Each series must hold at least as many values as there are categories, since the index isn't
    // checked.
    for (size_t i = 0; i < cats.size(); ++i)
      points.push_back(pointOf(i, std::isfinite(series.values[i]) ? series.values[i] : scale.min));
    strokeSeries(job.canvas, points, series, s, *job.data.type, true);
  }
}

void paintPolar(const PaintJob& job) {
  const auto& cats = job.data.categories;
  const double lineHeight = job.canvas.measure("Ag", kLabelFont).h;
  const double radius = std::max(10.0, std::min(job.area.w, job.area.h) / 2 - lineHeight - 14);
  const Point centre{job.area.x + job.area.w / 2, job.area.y + job.area.h / 2};
  // Angles: the categories in degrees when they are numbers, else spread round the circle.
  std::vector<double> angles = numericCategories(cats);
  // Angles that are exactly 1, 2, 3, ... count as positions, not degrees, and are spread evenly:
  // four of them land at 0, 90, 180 and 270. Categories 30, 60, 90 fail the test and stay as
  // degrees.
  bool numbered = true;
  for (size_t i = 0; i < angles.size(); ++i) numbered = numbered && angles[i] == double(i + 1);
  if (numbered)
    for (size_t i = 0; i < angles.size(); ++i)
      angles[i] = 360.0 * double(i) / double(angles.size());
  // The scale covers magnitudes from zero, as a negative value is drawn at its absolute size on
  // its own angle.
  double hi = 0;
  for (const auto& s : job.data.series)
    for (double v : s.values)
      if (std::isfinite(v)) hi = std::max(hi, std::fabs(v));
  const Scale scale = niceScale(0, hi, std::max(2, int(radius / 30)), true);
  cairo_t* cr = job.canvas.cr();
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * M_PI);
  job.canvas.setColor(job.plotColor);
  cairo_fill(cr);
  for (double t : scale.ticks()) {
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, scale.fraction(t) * radius, 0, 2 * M_PI);
    job.canvas.setColor(t == scale.max ? kAxisColor : kGridColor);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    if (t > 0)
      job.canvas.text(scale.label(t), {centre.x + 3, centre.y - scale.fraction(t) * radius},
                      Anchor::TopLeft, kLabelFont, kTextColor);
  }
  for (int d = 0; d < 360; d += 30) {
    job.canvas.line(centre, polarPoint(centre, radius, d), kGridColor);
    job.canvas.text(std::to_string(d) + "\xC2\xB0", polarPoint(centre, radius + 4, d),
                    anchorAround(d), kLabelFont, kTextColor);
  }
  for (size_t s = 0; s < job.data.series.size(); ++s) {
    const SeriesData& series = job.data.series[s];
    for (auto [first, last] : finiteRuns(series.values)) {
      std::vector<Point> points;
      for (size_t i = first; i <= last; ++i)
        points.push_back(
            polarPoint(centre, scale.fraction(std::fabs(series.values[i])) * radius, angles[i]));
      strokeSeries(job.canvas, points, series, s, *job.data.type, false);
    }
  }
}

}  // namespace host::chart
