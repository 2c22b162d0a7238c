// The legend: one entry per series (per category for pies and doughnuts), on the right of the
// chart, in as many columns and as small a font as it takes to fit.
#pragma once

#include <string>
#include <vector>

#include "host/chart/canvas.h"

namespace host::chart {

struct LegendEntry {
  std::string caption;
  Color color;
  bool lineSwatch = false;  // a line (with the marker when markers is set) instead of a box
  bool markers = false;
  MarkerShape marker = MarkerShape::Square;
};

// Draws the legend at the right of area and returns what is left of the area for the plot.
// Entries that do not fit even in the smallest font are summed up in a last "(n more)" entry.
Rect drawLegend(Canvas& canvas, const std::vector<LegendEntry>& entries, Rect area);

}  // namespace host::chart
