// Pies (flat, exploded, 3-D, one pie per series for the stacked pie) and doughnuts (one ring
// per series), coloured by category, with the share of each large enough slice written on it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/chart/axes.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// Paints pies and doughnuts with cairo. paintPies picks the layout: a doughnut nests the series as
// rings in one area, a stacked pie gives each series its own box, and other pies show the first
// series. Both drawing functions take their angles from slicesOf and their outlines from
// sectorPath, so slices start at twelve o'clock and run clockwise in both. drawPie finishes its
// slices before it writes labels, so no slice covers a percentage.
constexpr double kTwoPi = 2 * M_PI;
constexpr double kTilt = 0.55;  // height over width of a 3-D pie

struct Slice {
  size_t category;
  double start, end, share;
};

// A share is the magnitude of a value over the sum of magnitudes, so a negative value takes as
// much room as its positive twin: 1, -1 and 2 give 0.25, 0.25 and 0.5. Zero and non-finite values
// get no slice, but category keeps the original index, so the colours of later slices don't shift.
std::vector<Slice> slicesOf(const SeriesData& series) {
  double total = 0;
  for (double v : series.values)
    if (std::isfinite(v)) total += std::fabs(v);
  std::vector<Slice> slices;
  // Guards the division by total below. On an empty list drawPie strokes a bare outline, while
  // drawDoughnut leaves the ring blank.
  if (total <= 0) return slices;
  double angle = -M_PI / 2;  // from twelve o'clock, clockwise
  for (size_t c = 0; c < series.values.size(); ++c) {
    const double v = series.values[c];
    if (!std::isfinite(v) || v == 0) continue;
    const double share = std::fabs(v) / total;
    slices.push_back({c, angle, angle + share * kTwoPi, share});
    angle += share * kTwoPi;
  }
  return slices;
}

std::string percentText(double share) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", share * 100);
  return buf;
}

// The path of a ring sector (inner 0: a pie slice) around c, squeezed vertically by tilt.
void sectorPath(cairo_t* cr, Point c, double outer, double inner, double a0, double a1,
                double tilt) {
  cairo_save(cr);
  cairo_translate(cr, c.x, c.y);
  cairo_scale(cr, 1.0, tilt);
  cairo_new_path(cr);
  // A pie slice starts at the centre because cairo_arc draws a line from the current point to the
  // start of the arc, which gives the first straight edge. A ring sector returns along the inner
  // arc instead.
  if (inner <= 0) {
    cairo_move_to(cr, 0, 0);
    cairo_arc(cr, 0, 0, outer, a0, a1);
  } else {
    cairo_arc(cr, 0, 0, outer, a0, a1);
    cairo_arc_negative(cr, 0, 0, inner, a1, a0);
  }
  cairo_close_path(cr);
  // Restoring drops the scale but keeps the path, so the caller's stroke has an even width around
  // a tilted pie.
  cairo_restore(cr);
}

// The visible outer wall of a 3-D slice between a0 and a1: the part facing the viewer, where
// the angle lies between 0 and pi (screen y grows downwards).
void wallPath(cairo_t* cr, Point c, double r, double a0, double a1, double depth) {
  // The inner fmod keeps the sign of a negative angle; adding a turn and folding again brings it
  // into 0 to 2 pi, so -pi/2 becomes 3 pi/2.
  auto wrap = [](double a) { return std::fmod(std::fmod(a, kTwoPi) + kTwoPi, kTwoPi); };
  double s = wrap(a0), e = s + (a1 - a0);
  cairo_new_path(cr);
  // s lies within the first turn but e may reach into the second, so the front half is tested in
  // both. A lone full slice has s = 1.5 pi and e = 3.5 pi: the first pass is empty and the second
  // yields 2 pi to 3 pi.
  for (double turn = 0; turn <= kTwoPi; turn += kTwoPi) {
    const double from = std::max(s, turn), to = std::min(e, turn + M_PI);
    if (to <= from) continue;
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, 1.0, kTilt);
    cairo_arc(cr, 0, 0, r, from, to);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y + depth);
    cairo_scale(cr, 1.0, kTilt);
    cairo_arc_negative(cr, 0, 0, r, to, from);
    cairo_restore(cr);
    cairo_close_path(cr);
  }
}

void drawPie(Canvas& canvas, const SeriesData& series, Rect box, const ChartTypeInfo& type) {
  cairo_t* cr = canvas.cr();
  const std::vector<Slice> slices = slicesOf(series);
  const double tilt = type.threeD ? kTilt : 1.0;
  double radius = std::min(box.w, box.h / tilt) / 2 * 0.85;
  const double depth = type.threeD ? radius * 0.18 : 0;
  // The wall takes depth from the height, so the radius is bounded again by what remains. A 200 by
  // 110 box first gives radius 85 and depth 15.3, then a radius of about 77.5.
  if (type.threeD) radius = std::min(radius, (box.h - depth) / tilt / 2 * 0.9);
  const double offset = type.exploded ? radius * 0.1 : 0;
  // Slices move outwards by offset, so the radius gives up the same amount to keep the exploded
  // pie within its former extent.
  radius -= offset;
  const Point centre{box.x + box.w / 2, box.y + (box.h - depth) / 2};
  if (slices.empty()) {
    sectorPath(cr, centre, radius, 0, 0, kTwoPi, tilt);
    canvas.setColor(kGridColor);
    cairo_stroke(cr);
    return;
  }
  auto centreOf = [&](const Slice& s) {
    const double mid = (s.start + s.end) / 2;
    return Point{centre.x + std::cos(mid) * offset, centre.y + std::sin(mid) * offset * tilt};
  };
  std::vector<const Slice*> order;
  for (const Slice& s : slices) order.push_back(&s);
  if (type.threeD)  // back slices first, so the walls in front cover them
    std::sort(order.begin(), order.end(), [](const Slice* a, const Slice* b) {
      return std::sin((a->start + a->end) / 2) < std::sin((b->start + b->end) / 2);
    });
  for (const Slice* s : order) {
    const Color color = paletteColor(s->category);
    const Point c = centreOf(*s);
    if (type.threeD) {
      wallPath(cr, c, radius, s->start, s->end, depth);
      canvas.setColor(sideFace(color));
      cairo_fill_preserve(cr);
      canvas.setColor(outlineOf(color));
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
    }
    sectorPath(cr, c, radius, 0, s->start, s->end, tilt);
    canvas.setColor(color);
    cairo_fill_preserve(cr);
    canvas.setColor(outlineOf(color));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  for (const Slice& s : slices) {
    if (s.share < 0.04) continue;
    const double mid = (s.start + s.end) / 2;
    const Point c = centreOf(s);
    const Point at{c.x + std::cos(mid) * radius * 0.62, c.y + std::sin(mid) * radius * 0.62 * tilt};
    const Color color = paletteColor(s.category);
    // Weighted brightness from 0 to 255; text is white below 140. Pure red gives 76.5 and gets
    // white, pure yellow gives about 227 and gets kTextColor.
    const bool dark = color.r * 0.3 + color.g * 0.59 + color.b * 0.11 < 140;
    canvas.text(percentText(s.share), at, Anchor::Center, kLabelFont,
                dark ? Color{255, 255, 255} : kTextColor);
  }
}

void drawDoughnut(Canvas& canvas, const ChartData& data, Rect box, const ChartTypeInfo& type) {
  cairo_t* cr = canvas.cr();
  const size_t rings = std::max<size_t>(1, data.series.size());
  double outer = std::min(box.w, box.h) / 2 * 0.9;
  const double offset = type.exploded ? outer * 0.08 : 0;
  outer -= offset;
  // The first series is the innermost ring. With outer 100 and two series the hole is 35 and each
  // ring 32.5 wide; rings is at least 1, so a chart without series doesn't divide by zero.
  const double hole = outer * 0.35, width = (outer - hole) / double(rings);
  const Point centre{box.x + box.w / 2, box.y + box.h / 2};
  for (size_t r = 0; r < data.series.size(); ++r) {
    const double inner = hole + r * width, rim = inner + width;
    const bool outermost = r + 1 == data.series.size();
    for (const Slice& s : slicesOf(data.series[r])) {
      // Only the outermost ring explodes, as an inner slice would move into the ring around it.
      const double mid = (s.start + s.end) / 2, shift = outermost ? offset : 0;
      const Point c{centre.x + std::cos(mid) * shift, centre.y + std::sin(mid) * shift};
      const Color color = paletteColor(s.category);
      sectorPath(cr, c, rim, inner, s.start, s.end, 1.0);
      canvas.setColor(color);
      cairo_fill_preserve(cr);
      canvas.setColor({255, 255, 255});
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      if (s.share >= 0.05 && width >= 16) {
        const double at = (inner + rim) / 2;
        const bool dark = color.r * 0.3 + color.g * 0.59 + color.b * 0.11 < 140;
        canvas.text(percentText(s.share), {c.x + std::cos(mid) * at, c.y + std::sin(mid) * at},
                    Anchor::Center, kLabelFont, dark ? Color{255, 255, 255} : kTextColor);
      }
    }
  }
}

}  // namespace

void paintPies(const PaintJob& job) {
  const ChartTypeInfo& type = *job.data.type;
  if (type.family == Family::Doughnut) {
    drawDoughnut(job.canvas, job.data, job.area, type);
    return;
  }
  if (job.data.series.empty()) return;
  // The stacked pie draws one pie per series side by side; the others the first series.
  const size_t pies = type.stacking == Stacking::Stacked ? job.data.series.size() : 1;
  const double w = job.area.w / double(pies);
  for (size_t i = 0; i < pies; ++i) {
    Rect box{job.area.x + i * w, job.area.y, w, job.area.h};
    if (pies > 1) {
      const double captionHeight = job.canvas.measure("Ag", kLabelFont).h + 4;
      // The caption needs the full box's bottom edge, so it is placed before box.h shrinks to keep
      // the pie clear of it.
      job.canvas.text(job.data.series[i].caption, {box.x + w / 2, box.bottom()}, Anchor::Bottom,
                      kLabelFont, kTextColor, 0, w - 4);
      box.h -= captionHeight;
    }
    drawPie(job.canvas, job.data.series[i], box, type);
  }
}

}  // namespace host::chart
