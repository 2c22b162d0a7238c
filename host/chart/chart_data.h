// A chart's series resolved for drawing: one value per category, colours filled in, and the
// stacked bottoms and tops of the stacking types.
#pragma once

#include <string>
#include <vector>

#include "host/chart/chart_space.h"

namespace host::chart {

struct SeriesData {
  std::string caption;
  Color color;
  std::vector<double> values;  // one per category; NaN where missing
  // Where the series is drawn along the value axis: values for unstacked types, cumulative
  // sums (percentages of the category total for the 100% types) for the stacked ones.
  std::vector<double> bottoms, tops;
};

struct ChartData {
  const ChartTypeInfo* type = nullptr;
  std::vector<std::string> categories;
  std::vector<SeriesData> series;

  // The lowest and highest value drawn (tops and bottoms); NaN when there is none.
  double low() const;
  double high() const;
};

ChartData resolveChart(const Chart& chart);

// The series' values as numbers when every category reads as one (scatter and polar x values),
// else 1, 2, 3, ... (numbered set to true).
std::vector<double> numericCategories(const std::vector<std::string>& categories,
                                      bool* numbered = nullptr);

}  // namespace host::chart
