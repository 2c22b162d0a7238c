// Columns and bars: clustered, stacked and 100%, flat and as 3-D prisms.
#include <algorithm>
#include <cmath>

#include "host/chart/axes.h"
#include "host/chart/painters.h"

namespace host::chart {
namespace {

// A bar from category position c0 to c1 and value v0 to v1, from depth z0 to z1: the front
// face, and in 3-D the face at the high category side and the face at the value end.
void prism(Canvas& canvas, const CategoryFrame& frame, double c0, double c1, double v0, double v1,
           double z0, double z1, Color color, bool depth, bool horizontal) {
  const double lo = std::min(v0, v1), hi = std::max(v0, v1);
  const Color edge = outlineOf(color);
  const Point front[4] = {frame.at(c0, lo, z0), frame.at(c1, lo, z0), frame.at(c1, hi, z0),
                          frame.at(c0, hi, z0)};
  canvas.polygon(front, 4, color, &edge);
  if (!depth) return;
  const Point side[4] = {frame.at(c1, lo, z0), frame.at(c1, hi, z0), frame.at(c1, hi, z1),
                         frame.at(c1, lo, z1)};
  const Point end[4] = {frame.at(c0, hi, z0), frame.at(c1, hi, z0), frame.at(c1, hi, z1),
                        frame.at(c0, hi, z1)};
  // Light falls from above: the upward face is the light one, for bars the category side.
  canvas.polygon(side, 4, horizontal ? topFace(color) : sideFace(color), &edge);
  canvas.polygon(end, 4, horizontal ? sideFace(color) : topFace(color), &edge);
}

}  // namespace

void paintColumns(const PaintJob& job) {
  const ChartTypeInfo& type = *job.data.type;
  const bool horizontal = type.family == Family::Bar;
  const bool stacked = type.stacking != Stacking::None;
  const size_t rows = type.depthRows ? std::max<size_t>(1, job.data.series.size()) : 1;
  const double depthShare = !type.threeD     ? 0
                            : type.depthRows ? std::min(0.3, 0.08 * rows + 0.06)
                                             : 0.1;
  CategoryFrame frame(job.canvas, job.area, job.data.categories, job.data.low(), job.data.high(),
                      horizontal, type.stacking == Stacking::Percent, depthShare);
  frame.drawBackground(job.plotColor);

  const size_t n = job.data.categories.size();
  const size_t count = job.data.series.size();
  const double base = frame.baseline();
  // Back rows first, and within a row the categories in order, so nearer faces cover farther.
  for (size_t r = rows; r-- > 0;) {
    for (size_t c = 0; c < n; ++c) {
      for (size_t s = 0; s < count; ++s) {
        if (type.depthRows && s != r) continue;
        const SeriesData& series = job.data.series[s];
        const double top = series.tops[c], bottom = stacked ? series.bottoms[c] : base;
        if (!std::isfinite(top)) continue;
        double c0, c1, z0 = 0.2, z1 = 0.8;
        if (type.depthRows) {
          c0 = c + 0.2;
          c1 = c + 0.8;
          z0 = (r + 0.2) / rows;
          z1 = (r + 0.8) / rows;
        } else if (stacked) {
          c0 = c + 0.2;
          c1 = c + 0.8;
        } else {
          const double width = 0.7 / double(count);
          c0 = c + 0.15 + s * width;
          c1 = c0 + width;
        }
        prism(job.canvas, frame, c0, c1, std::clamp(bottom, frame.scale().min, frame.scale().max),
              std::clamp(top, frame.scale().min, frame.scale().max), z0, z1, series.color,
              type.threeD, horizontal);
      }
    }
  }
  frame.drawAxes();
}

}  // namespace host::chart
