// The chart space drawn: title, legends, and each chart handed to its family's painter.
#include "host/chart/chart_renderer.h"

#include <algorithm>

#include "host/chart/axes.h"
#include "host/chart/chart_space.h"
#include "host/chart/legend.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// Lays the chart space out from the top down and hands each chart to a painter. renderChartSpace
// takes the title's height off the area, splits the rest into equal bands and calls paintChart for
// each. That resolves the data, lets the legend take its part of the band and picks the painter by
// family. legendOf lists categories in palette colours for pies and doughnuts, and series in their
// own colours otherwise.
std::vector<LegendEntry> legendOf(const ChartData& data) {
  std::vector<LegendEntry> entries;
  const Family family = data.type->family;
  if (family == Family::Pie || family == Family::Doughnut) {
    for (size_t c = 0; c < data.categories.size(); ++c)
      entries.push_back({data.categories[c], paletteColor(c)});
    return entries;
  }
  const bool lineFamily = family == Family::Line || family == Family::Scatter ||
                          family == Family::Radar || family == Family::Polar;
  for (size_t s = 0; s < data.series.size(); ++s) {
    const auto& series = data.series[s];
    entries.push_back({series.caption, series.color, lineFamily && !data.type->threeD,
                       data.type->markers, markerShapeFor(s)});
  }
  return entries;
}

void paintChart(Canvas& canvas, const Chart& chart, Rect area) {
  const ChartData data = resolveChart(chart);
  // The legend goes first because the area it returns is what the painter gets.
  if (chart.hasLegend) area = drawLegend(canvas, legendOf(data), area);
  const Color plot = chart.plotAreaColor ? *chart.plotAreaColor : Color{255, 255, 255};
  const PaintJob job{canvas, data, area, plot};
  switch (data.type->family) {
    case Family::Column:
    case Family::Bar:
      paintColumns(job);
      break;
    case Family::Line:
      paintLines(job);
      break;
    case Family::Area:
      paintAreas(job);
      break;
    case Family::Stock:
      paintStock(job);
      break;
    case Family::Pie:
    case Family::Doughnut:
      paintPies(job);
      break;
    case Family::Scatter:
    case Family::Bubble:
      paintScatter(job);
      break;
    case Family::Radar:
      paintRadar(job);
      break;
    case Family::Polar:
      paintPolar(job);
      break;
  }
}

}  // namespace

void renderChartSpace(const ChartSpace& space, cairo_t* cr, int width, int height) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Canvas canvas(cr);
  // A margin of 6 pixels on each side: 750 x 480 leaves 738 x 468.
  Rect area{6, 6, width - 12.0, height - 12.0};
  if (space.hasTitle && !space.titleCaption.empty()) {
    const Font font{13, space.titleBold};
    // Measured with the same width limit as it is drawn with, so the height taken off below fits
    // the shortened title.
    const TextSize size = canvas.measure(space.titleCaption, font, area.w);
    canvas.text(space.titleCaption, {area.x + area.w / 2, area.y}, Anchor::Top, font, kTextColor, 0,
                area.w);
    area.y += size.h + 6;
    area.h -= size.h + 6;
  }
  const auto& charts = space.charts();
  // A 20 x 20 picture leaves 8 x 8 here and stays plain white. Returning on no charts also keeps
  // the division below from dividing by zero.
  if (charts.empty() || area.h < 10 || area.w < 10) return;
  const double each = area.h / double(charts.size());
  for (size_t i = 0; i < charts.size(); ++i)
    paintChart(canvas, charts[i], {area.x, area.y + i * each, area.w, each});
}

}  // namespace host::chart
