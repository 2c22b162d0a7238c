// Scatter and bubble charts: x from the categories (their numbers, or 1, 2, 3, ...), y from the
// values, both on value axes.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "host/chart/axes.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// Paints scatter and bubble charts. paintScatter reduces the data to the ranges of its finite
// points, layoutXY turns these into an XYFrame, and drawXYFrame paints grid and labels from it
// before the data goes on. XYFrame::at maps values to canvas points for grid and data alike, so
// they stay aligned; it measures y up from the plot's bottom because canvas y grows downwards.
// names is borrowed and must outlive the frame.
struct XYFrame {
  Rect plot;
  Scale x, y;
  const std::vector<std::string>* names = nullptr;  // x labels when the categories are no numbers
  Point at(double vx, double vy) const {
    return {plot.x + x.fraction(vx) * plot.w, plot.bottom() - y.fraction(vy) * plot.h};
  }
};

// A range widened by a twentieth of its width each way, so that no point sits on the frame.
std::pair<double, double> padded(double lo, double hi) {
  // 10 to 30 becomes 9 to 31. Equal ends give no margin, so a single point reaches niceScale with
  // a range of zero width.
  const double margin = (hi - lo) * 0.05;
  return {lo - margin, hi + margin};
}

XYFrame layoutXY(Canvas& canvas, Rect area, double xlo, double xhi, double ylo, double yhi,
                 double pad, const std::vector<std::string>* names) {
  XYFrame f;
  f.names = names;
  std::tie(xlo, xhi) = padded(xlo, xhi);
  std::tie(ylo, yhi) = padded(ylo, yhi);
  const double lineHeight = canvas.measure("Ag", kLabelFont).h;
  // A provisional scale, used only to measure label widths. The plot's height depends on the
  // category labels, these on the plot's width, and that on the y labels; the final y scale
  // follows once the height is known.
  f.y = niceScale(ylo, yhi, int((area.h - 40) / 36), false);
  double widest = 0;
  for (double t : f.y.ticks())
    widest = std::max(widest, canvas.measure(f.y.label(t), kLabelFont).w);
  f.plot = {area.x + widest + 10, area.y + lineHeight / 2 + 2 + pad, 0, 0};
  f.plot.w = std::max(10.0, area.right() - f.plot.x - 14 - pad);
  const double labels =
      names ? fitCategoryLabels(canvas, *names,
                                f.plot.w / double(std::max<size_t>(1, names->size())), area.h * 0.3)
                  .extent
            : lineHeight + 10;
  f.plot.h = std::max(10.0, area.bottom() - labels - f.plot.y - pad);
  // With names the x range passed in is ignored and each name gets one unit centred on its number:
  // four names span 0.5 to 4.5, which leaves half a unit free at either end.
  f.x = names ? Scale{0.5, names->size() + 0.5, 1} : niceScale(xlo, xhi, int(f.plot.w / 70), false);
  f.y = niceScale(ylo, yhi, int(f.plot.h / 36), false);
  return f;
}

void drawXYFrame(Canvas& canvas, const XYFrame& f, Color plotColor) {
  canvas.fillRect(f.plot, plotColor);
  for (double t : f.y.ticks()) {
    const Point p = f.at(f.x.min, t);
    canvas.line(p, {f.plot.right(), p.y}, kGridColor);
    canvas.line({p.x - 4, p.y}, p, kAxisColor);
    canvas.text(f.y.label(t), {p.x - 6, p.y}, Anchor::Right, kLabelFont, kTextColor);
  }
  if (f.names) {
    // Named points: a tick and the name at each, thinned or turned as on the category axis.
    const std::vector<std::string>& names = *f.names;
    const CategoryLabels fit = fitCategoryLabels(
        canvas, names, f.plot.w / double(std::max<size_t>(1, names.size())), f.plot.h * 0.3);
    for (size_t i = 0; i < names.size(); ++i) {
      const Point p = f.at(double(i + 1), f.y.min);
      canvas.line(p, {p.x, f.plot.y}, kGridColor);
      canvas.line(p, {p.x, p.y + 4}, kAxisColor);
      // Thinning drops only the text; the grid line and tick above are drawn for each name. With
      // every at 3, names 0, 3, 6, ... are written.
      if (i % fit.every) continue;
      if (fit.angle == 0)
        canvas.text(names[i], {p.x, p.y + 5}, Anchor::Top, kLabelFont, kTextColor, 0, fit.maxWidth);
      else
        canvas.text(names[i], {p.x + 3, p.y + 5}, Anchor::TopRight, kLabelFont, kTextColor,
                    fit.angle, fit.maxWidth);
    }
  } else {
    for (double t : f.x.ticks()) {
      const Point p = f.at(t, f.y.min);
      canvas.line(p, {p.x, f.plot.y}, kGridColor);
      canvas.line(p, {p.x, p.y + 4}, kAxisColor);
      canvas.text(f.x.label(t), {p.x, p.y + 5}, Anchor::Top, kLabelFont, kTextColor);
    }
  }
  // Drawn last so that the frame covers the ends of the grid lines.
  canvas.strokeRect(f.plot, kAxisColor);
}

}  // namespace

void paintScatter(const PaintJob& job) {
  const ChartTypeInfo& type = *job.data.type;
  const bool bubble = type.family == Family::Bubble;
  bool numbered = false;
  const std::vector<double> xs = numericCategories(job.data.categories, &numbered);
  double xlo = NAN, xhi = NAN, ylo = NAN, yhi = NAN, largest = 0;
  for (const auto& s : job.data.series)
    for (size_t i = 0; i < xs.size(); ++i) {
      // Each series needs a value for every entry of xs. A point with a non-finite value doesn't
      // widen the x range either.
      const double v = s.values[i];
      if (!std::isfinite(v)) continue;
      xlo = std::isnan(xlo) ? xs[i] : std::min(xlo, xs[i]);
      xhi = std::isnan(xhi) ? xs[i] : std::max(xhi, xs[i]);
      ylo = std::isnan(ylo) ? v : std::min(ylo, v);
      yhi = std::isnan(yhi) ? v : std::max(yhi, v);
      largest = std::max(largest, std::fabs(v));
    }
  // A 600 by 480 area gives a largest radius of 40, and layoutXY then keeps 24 free as padding.
  const double maxBubble = bubble ? std::min(job.area.w, job.area.h) / 12 : 0;
  XYFrame f = layoutXY(job.canvas, job.area, xlo, xhi, ylo, yhi, maxBubble * 0.6,
                       numbered ? &job.data.categories : nullptr);
  drawXYFrame(job.canvas, f, job.plotColor);
  cairo_t* cr = job.canvas.cr();
  cairo_save(cr);
  cairo_rectangle(cr, f.plot.x, f.plot.y, f.plot.w, f.plot.h);
  // Bubbles may reach past the frame, so they aren't clipped. The rectangle then remains as the
  // current path, and the cairo_new_path below drops it before anything is painted.
  if (!bubble) cairo_clip(cr);
  cairo_new_path(cr);
  for (size_t s = 0; s < job.data.series.size(); ++s) {
    const SeriesData& series = job.data.series[s];
    for (auto [first, last] : finiteRuns(series.values)) {
      std::vector<Point> points;
      for (size_t i = first; i <= last; ++i) points.push_back(f.at(xs[i], series.values[i]));
      if (type.filled && !bubble) {
        // The area closes down to zero, or to the nearest end of the scale when zero is outside
        // it: a scale from 20 to 80 uses 20, one from -80 to -20 uses -20.
        const double base = std::clamp(0.0, f.y.min, f.y.max);
        cairo_new_path(cr);
        tracePath(cr, points, type.smooth);
        cairo_line_to(cr, points.back().x, f.at(0, base).y);
        cairo_line_to(cr, points.front().x, f.at(0, base).y);
        cairo_close_path(cr);
        job.canvas.setColor(series.color, 0.55);
        cairo_fill(cr);
      }
      if (type.lines) {
        cairo_new_path(cr);
        tracePath(cr, points, type.smooth);
        job.canvas.setColor(series.color);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
      }
      if (bubble) {
        for (size_t i = first; i <= last; ++i) {
          // The root makes a bubble's area, not its radius, follow the value: with largest 100 and
          // maxBubble 40, a value of 25 gets radius 20. The check on largest avoids dividing by
          // zero when all values are zero.
          const double r =
              largest > 0 ? std::sqrt(std::fabs(series.values[i]) / largest) * maxBubble : 0;
          // points holds just this run, so its index starts at first.
          const Point p = points[i - first];
          cairo_new_path(cr);
          cairo_arc(cr, p.x, p.y, std::max(2.0, r), 0, 2 * M_PI);
          job.canvas.setColor(series.color, type.filled ? 0.7 : 0.25);
          cairo_fill_preserve(cr);
          job.canvas.setColor(outlineOf(series.color));
          cairo_set_line_width(cr, 1.0);
          cairo_stroke(cr);
        }
      } else if (type.markers) {
        for (const Point& p : points) job.canvas.marker(p, markerShapeFor(s), series.color);
      }
    }
  }
  // Lifts the clip, which would otherwise limit later drawing on this canvas.
  cairo_restore(cr);
}

}  // namespace host::chart
