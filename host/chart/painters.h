// The painters of the chart families. Each draws one chart's data into its area (title and
// legend already placed) on a plot area of the given colour.
#pragma once

#include <vector>

#include "host/chart/canvas.h"
#include "host/chart/chart_data.h"

namespace host::chart {

struct PaintJob {
  Canvas& canvas;
  const ChartData& data;
  Rect area;
  Color plotColor;
};

void paintColumns(const PaintJob& job);  // columns and bars, flat and 3-D
void paintLines(const PaintJob& job);    // lines, flat and 3-D
void paintAreas(const PaintJob& job);    // areas, flat and 3-D
void paintStock(const PaintJob& job);
void paintPies(const PaintJob& job);     // pies and doughnuts, flat and 3-D
void paintScatter(const PaintJob& job);  // scatter and bubble
void paintRadar(const PaintJob& job);
void paintPolar(const PaintJob& job);

// Adds a path through the points to the canvas: straight, or a curve through every point
// (Catmull-Rom turned into Bezier segments). closed joins the last point to the first.
void tracePath(cairo_t* cr, const std::vector<Point>& points, bool smooth, bool closed = false);

// The runs of consecutive finite values of a series, as [first, last] index pairs.
std::vector<std::pair<size_t, size_t>> finiteRuns(const std::vector<double>& values);

}  // namespace host::chart
