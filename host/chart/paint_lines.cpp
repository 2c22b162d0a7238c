// Lines (straight, smooth, with markers, stacked), areas and stock charts on the category
// frame; the 3-D variants as ribbons and slabs in depth.
#include <algorithm>
#include <cmath>

#include "host/chart/axes.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// Share of the plot given to depth. With rows it grows per series, 0.14 for one and 0.22 for two,
// and reaches the cap of 0.3 at three; no series counts as one.
double depthShareOf(const ChartTypeInfo& type, size_t series) {
  if (!type.threeD) return 0;
  return type.depthRows ? std::min(0.3, 0.08 * std::max<size_t>(1, series) + 0.06) : 0.12;
}

// Depth range of series s: its own row, or one shared slab.
std::pair<double, double> depthOf(const ChartTypeInfo& type, size_t s, size_t count) {
  // Each row keeps 0.15 of its depth free at both ends, so neighbours don't touch: series 1 of 4
  // runs from 1.15 / 4 = 0.2875 to 1.85 / 4 = 0.4625.
  if (!type.depthRows) return {0.15, 0.85};
  const double rows = double(std::max<size_t>(1, count));
  return {(s + 0.15) / rows, (s + 0.85) / rows};
}

// Order in which the series are drawn: back rows first in 3-D with rows, else in order.
std::vector<size_t> drawOrder(const ChartTypeInfo& type, size_t count) {
  // Three series in rows give 2, 1, 0, because series 0 lies in front. Otherwise the order is 0,
  // 1, 2 and later series paint over earlier ones.
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = type.depthRows ? count - 1 - i : i;
  return order;
}

}  // namespace

// Both ends of a pair are inclusive: 1, NaN, 2, 3 gives (0, 0) and (2, 3). Callers draw each run
// by itself, so a missing value leaves a gap instead of being bridged. Empty or wholly non-finite
// input gives no runs.
std::vector<std::pair<size_t, size_t>> finiteRuns(const std::vector<double>& values) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < values.size();) {
    if (!std::isfinite(values[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < values.size() && std::isfinite(values[j + 1])) ++j;
    runs.emplace_back(i, j);
    i = j + 1;
  }
  return runs;
}

// Only adds to the current cairo path; clearing an earlier path before and stroking or filling
// after are up to the caller.
void tracePath(cairo_t* cr, const std::vector<Point>& p, bool smooth, bool closed) {
  if (p.empty()) return;
  cairo_move_to(cr, p[0].x, p[0].y);
  const size_t n = p.size();
  // With fewer than three points there is nothing to bend, so straight segments do.
  if (!smooth || n < 3) {
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y);
    if (closed) cairo_close_path(cr);
    return;
  }
  // Takes a signed index because the first segment asks for point -1. A closed path wraps round,
  // so -1 of 5 becomes 4; an open one repeats its end point. The extra + n is needed since % keeps
  // the negative sign.
  auto point = [&](long i) {
    if (closed) return p[size_t((i % long(n) + long(n)) % long(n))];
    return p[size_t(std::clamp(i, 0L, long(n) - 1))];
  };
  // A closed path has one more segment, from the last point back to the first.
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Point p0 = point(long(i) - 1), p1 = point(long(i)), p2 = point(long(i) + 1),
                p3 = point(long(i) + 2);
    // A Catmull-Rom spline written as Bezier curves: each control point lies a sixth of the
    // distance between the neighbours away from its end, so the curve passes through every point
    // and joins without a kink. For x of 0, 10, 20 and 30 the middle segment has its controls at
    // 13.33 and 16.67.
    cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                   p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
  }
  if (closed) cairo_close_path(cr);
}

void paintLines(const PaintJob& job) {
  const ChartTypeInfo& type = *job.data.type;
  const size_t count = job.data.series.size();
  CategoryFrame frame(job.canvas, job.area, job.data.categories, job.data.low(), job.data.high(),
                      false, type.stacking == Stacking::Percent, depthShareOf(type, count));
  frame.drawBackground(job.plotColor);
  cairo_t* cr = job.canvas.cr();
  const Scale& scale = frame.scale();
  // Keeps values inside the scale. It wouldn't turn NaN into a number, so it relies on finiteRuns
  // having removed the gaps.
  auto clampValue = [&](double v) { return std::clamp(v, scale.min, scale.max); };

  for (size_t s : drawOrder(type, count)) {
    const SeriesData& series = job.data.series[s];
    for (auto [first, last] : finiteRuns(series.tops)) {
      if (type.threeD) {
        const auto [z0, z1] = depthOf(type, s, count);
        const Color edge = outlineOf(series.color);
        // Stops before last because each ribbon joins c to c + 1; the 0.5 puts the points at the
        // centres of their slots.
        for (size_t c = first; c < last; ++c) {
          const double a = clampValue(series.tops[c]), b = clampValue(series.tops[c + 1]);
          const Point ribbon[4] = {frame.at(c + 0.5, a, z0), frame.at(c + 1.5, b, z0),
                                   frame.at(c + 1.5, b, z1), frame.at(c + 0.5, a, z1)};
          // Rising and level pieces get the lighter top colour and falling ones the plain colour,
          // which shows the slope.
          job.canvas.polygon(ribbon, 4, b >= a ? topFace(series.color) : series.color, &edge);
        }
        // A lone point has no neighbour to form a ribbon with, so it becomes a line running
        // through the depth.
        if (first == last) {
          const double a = clampValue(series.tops[first]);
          job.canvas.line(frame.at(first + 0.5, a, z0), frame.at(first + 0.5, a, z1), series.color,
                          3);
        }
        continue;
      }
      std::vector<Point> points;
      for (size_t c = first; c <= last; ++c)
        points.push_back(frame.at(c + 0.5, clampValue(series.tops[c])));
      // Drops any path left on the context, which the stroke would otherwise draw too.
      cairo_new_path(cr);
      tracePath(cr, points, type.smooth);
      job.canvas.setColor(series.color);
      cairo_set_line_width(cr, 2.0);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
      // Drawn after the stroke so that the markers cover the line; the shape depends on the series
      // index.
      if (type.markers)
        for (const Point& p : points) job.canvas.marker(p, markerShapeFor(s), series.color);
    }
  }
  // The axes come last and so lie over the series.
  frame.drawAxes();
}

void paintAreas(const PaintJob& job) {
  const ChartTypeInfo& type = *job.data.type;
  const size_t count = job.data.series.size();
  const bool stacked = type.stacking != Stacking::None;
  CategoryFrame frame(job.canvas, job.area, job.data.categories, job.data.low(), job.data.high(),
                      false, type.stacking == Stacking::Percent, depthShareOf(type, count));
  frame.drawBackground(job.plotColor);
  const Scale& scale = frame.scale();
  auto clampValue = [&](double v) { return std::clamp(v, scale.min, scale.max); };
  const size_t n = job.data.categories.size();
  // Areas reach from the first slot's centre to the last's; one category fills its slot.
  auto position = [n](size_t c) { return n == 1 ? double(c) + (c == 0 ? 0.0 : 1.0) : c + 0.5; };

  for (size_t s : drawOrder(type, count)) {
    const SeriesData& series = job.data.series[s];
    const Color edge = outlineOf(series.color);
    for (auto [first, last] : finiteRuns(series.tops)) {
      std::vector<double> xs, tops, bottoms;
      for (size_t c = first; c <= last; ++c) {
        xs.push_back(position(c));
        tops.push_back(clampValue(series.tops[c]));
        // A stacked area starts at its own lower edge, an unstacked one at the baseline.
        bottoms.push_back(clampValue(stacked ? series.bottoms[c] : frame.baseline()));
      }
      // One point has no width, so it is doubled into two equal ends, 0.1 and 0.9 into the slot.
      // The loops below then need no special case.
      if (xs.size() == 1) {  // a single point spans its slot
        xs = {first + 0.1, first + 0.9};
        tops.push_back(tops[0]);
        bottoms.push_back(bottoms[0]);
      }
      const auto [z0, z1] = type.threeD ? depthOf(type, s, count) : std::pair{0.0, 0.0};
      if (type.threeD) {
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
          const Point top[4] = {frame.at(xs[i], tops[i], z0), frame.at(xs[i + 1], tops[i + 1], z0),
                                frame.at(xs[i + 1], tops[i + 1], z1), frame.at(xs[i], tops[i], z1)};
          job.canvas.polygon(top, 4, topFace(series.color), &edge);
        }
        // The side face is drawn only at the run's last position, the end that is seen.
        const size_t e = xs.size() - 1;
        const Point end[4] = {frame.at(xs[e], bottoms[e], z0), frame.at(xs[e], tops[e], z0),
                              frame.at(xs[e], tops[e], z1), frame.at(xs[e], bottoms[e], z1)};
        job.canvas.polygon(end, 4, sideFace(series.color), &edge);
      }
      // The front face is painted after the top and end faces, as it is the nearest. The tops go
      // left to right and the bottoms come back right to left, so the outline runs round the area
      // instead of crossing itself.
      std::vector<Point> outline;
      for (size_t i = 0; i < xs.size(); ++i) outline.push_back(frame.at(xs[i], tops[i], z0));
      for (size_t i = xs.size(); i-- > 0;) outline.push_back(frame.at(xs[i], bottoms[i], z0));
      job.canvas.polygon(outline.data(), outline.size(), series.color, &edge);
    }
  }
  frame.drawAxes();
}

// Both stock types have the same traits, so the type number decides which series plays which part.
void paintStock(const PaintJob& job) {
  // HLC: high, low, close from series 1 to 3; OHLC: open, high, low, close from series 1 to 4.
  const bool open = job.data.type->id == 40;
  const auto& all = job.data.series;
  // Gives null for a series the data lacks, so an incomplete chart still draws the parts it has.
  auto seriesAt = [&](size_t i) -> const SeriesData* { return i < all.size() ? &all[i] : nullptr; };
  const SeriesData* opening = open ? seriesAt(0) : nullptr;
  const SeriesData* high = seriesAt(open ? 1 : 0);
  const SeriesData* low = seriesAt(open ? 2 : 1);
  const SeriesData* close = seriesAt(open ? 3 : 2);
  double lo = job.data.low(), hi = job.data.high();
  CategoryFrame frame(job.canvas, job.area, job.data.categories, lo, hi, false, false, 0);
  frame.drawBackground(job.plotColor);
  const Color stroke = high ? high->color : Color{0, 0, 0};
  // Three tenths of a slot, at most 8: a slot of 20 gives ticks of 6, which keeps neighbouring
  // categories apart.
  const double tick = std::min(8.0, frame.slot() * 0.3);
  for (size_t c = 0; c < job.data.categories.size(); ++c) {
    // An absent series reads as NAN, so one isfinite test covers both a missing series and a
    // missing value. It indexes by category, so a series needs a value slot for each one.
    auto value = [c](const SeriesData* s) { return s ? s->values[c] : NAN; };
    const double h = value(high), l = value(low), cl = value(close), op = value(opening);
    if (std::isfinite(h) && std::isfinite(l))
      job.canvas.line(frame.at(c + 0.5, h), frame.at(c + 0.5, l), stroke, 2);
    else if (std::isfinite(h))
      job.canvas.marker(frame.at(c + 0.5, h), MarkerShape::Diamond, stroke, 5);
    // A finite value also proves that close isn't null, so its colour can be read. The closing
    // tick points right and the opening tick below points left.
    if (std::isfinite(cl)) {
      const Point p = frame.at(c + 0.5, cl);
      job.canvas.line(p, {p.x + tick, p.y}, close->color, 2);
    }
    if (std::isfinite(op)) {
      const Point p = frame.at(c + 0.5, op);
      job.canvas.line({p.x - tick, p.y}, p, opening->color, 2);
    }
  }
  frame.drawAxes();
}

}  // namespace host::chart
