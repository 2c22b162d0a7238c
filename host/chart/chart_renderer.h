// Draws a chart space onto a cairo context: white ground, the title, then each chart with its
// legend, the charts one above the other.
#pragma once

#include <cairo.h>

namespace host::chart {

class ChartSpace;

void renderChartSpace(const ChartSpace& space, cairo_t* cr, int width, int height);

}  // namespace host::chart
