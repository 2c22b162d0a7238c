// Resolving a chart's series for drawing: categories, colours and stacks.
#include "host/chart/chart_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace host::chart {
namespace {

// Turns a chart's series into arrays of equal length that can be indexed by category. resolveChart
// settles the categories, pads short series with NaN and fills in captions and colours. It then
// has stack build running bottoms and tops, or lets unstacked values rise from zero. low and high
// scan those bottoms and tops, so they need a resolved ChartData.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Positive and negative values pile up separately, away from zero: 3, -2 and 4 in one category
// span 0 to 3, 0 to -2 and 3 to 7. A missing value keeps its NaN ends and leaves both sums alone.
void stack(ChartData& data, Stacking stacking) {
  const size_t n = data.categories.size();
  std::vector<double> positive(n, 0.0), negative(n, 0.0), total(n, 0.0);
  if (stacking == Stacking::Percent) {
    for (const auto& s : data.series)
      for (size_t c = 0; c < n; ++c)
        if (std::isfinite(s.values[c])) total[c] += std::fabs(s.values[c]);
  }
  for (auto& s : data.series) {
    s.bottoms.assign(n, kMissing);
    s.tops.assign(n, kMissing);
    for (size_t c = 0; c < n; ++c) {
      double v = s.values[c];
      if (!std::isfinite(v)) continue;
      // Shares are of the sum of absolute values, so 30 and -10 become 75 and -25. A category
      // totalling zero gives 0 instead of dividing by it.
      if (stacking == Stacking::Percent) v = total[c] > 0 ? v / total[c] * 100.0 : 0.0;
      double& base = v < 0 ? negative[c] : positive[c];
      s.bottoms[c] = base;
      base += v;
      s.tops[c] = base;
    }
  }
}

}  // namespace

ChartData resolveChart(const Chart& chart) {
  ChartData data;
  data.type = &chart.typeInfo();
  for (const auto& s : chart.seriesList())
    if (s.categories.size() > data.categories.size()) data.categories = s.categories;
  size_t points = data.categories.size();
  // The count covers the longest series too, which is what makes the copy into d.values fit.
  for (const auto& s : chart.seriesList()) points = std::max(points, s.values.size());
  // Values without categories are numbered.
  for (size_t i = data.categories.size(); i < points; ++i)
    data.categories.push_back(std::to_string(i + 1));

  size_t index = 0;
  for (const auto& s : chart.seriesList()) {
    SeriesData& d = data.series.emplace_back();
    d.caption = s.caption.empty() ? "Series" + std::to_string(index + 1) : s.caption;
    d.color = s.color ? *s.color : paletteColor(index);
    d.values.assign(points, kMissing);
    std::copy(s.values.begin(), s.values.end(), d.values.begin());
    ++index;
  }
  if (data.type->stacking != Stacking::None) {
    stack(data, data.type->stacking);
  } else {
    for (auto& s : data.series) {
      // The zero bottoms also count in low and high, so unstacked values of 5 to 9 give a low of
      // 0.
      s.bottoms.assign(points, 0.0);
      s.tops = s.values;
    }
  }
  return data;
}

double ChartData::low() const {
  // Comparing with NaN is false, so the negated test accepts the first finite value.
  double lo = kMissing;
  for (const auto& s : series)
    for (size_t c = 0; c < s.tops.size(); ++c)
      for (double v : {s.tops[c], s.bottoms[c]})
        if (std::isfinite(v) && !(v >= lo)) lo = v;
  return lo;
}

double ChartData::high() const {
  double hi = kMissing;
  for (const auto& s : series)
    for (size_t c = 0; c < s.tops.size(); ++c)
      for (double v : {s.tops[c], s.bottoms[c]})
        if (std::isfinite(v) && !(v <= hi)) hi = v;
  return hi;
}

std::vector<double> numericCategories(const std::vector<std::string>& categories, bool* numbered) {
  if (numbered) *numbered = false;
  std::vector<double> xs;
  xs.reserve(categories.size());
  for (const auto& c : categories) {
    const char* begin = c.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    // One label that is not a finite number renumbers the whole list: "10", "x", "30" gives 1, 2,
    // 3.
    if (c.empty() || end == begin || *end != '\0' || !std::isfinite(v)) {
      xs.clear();
      for (size_t i = 0; i < categories.size(); ++i) xs.push_back(double(i + 1));
      if (numbered) *numbered = true;
      return xs;
    }
    xs.push_back(v);
  }
  return xs;
}

}  // namespace host::chart
