// The chart space: charts with their series, a title, and export as a picture.
//
// Contract:
// - A chart space holds charts in the order they were added; chart(0) is the first. Clearing
//   removes every chart and the title. References to charts and series stay valid until the
//   space is cleared (they live in deques).
// - Series data is literal: categories as text, values as numbers (NaN for a missing value,
//   which draws as a gap). A series shorter than the categories of the chart leaves its
//   remaining points missing.
// - Colours are set by name or "#RRGGBB"; an unknown colour is refused with an error and leaves
//   the colour as it was. A type outside 0 to 63 is refused the same way.
// - exportPicture draws every chart (one above the other when there are several) and writes a
//   GIF (or PNG) of the given size. A failed export leaves no file behind.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/chart/chart_type.h"
#include "host/chart/color.h"
#include "host/core/error.h"

namespace host::chart {

class Series {
 public:
  std::string caption;
  std::optional<Color> color;  // none: the palette colour of its position
  std::vector<std::string> categories;
  std::vector<double> values;

  bool setColor(std::string_view name, Error& error);
};

class Chart {
 public:
  bool setType(int type, Error& error);
  int type() const { return type_; }
  const ChartTypeInfo& typeInfo() const { return *chartTypeInfo(type_); }

  bool hasLegend = false;
  std::optional<Color> plotAreaColor;  // none: white

  bool setPlotAreaColor(std::string_view name, Error& error);

  Series& addSeries() { return series_.emplace_back(); }
  // Series index (from 0), or null past the last.
  Series* series(size_t index) { return index < series_.size() ? &series_[index] : nullptr; }
  const std::deque<Series>& seriesList() const { return series_; }

 private:
  int type_ = 0;
  std::deque<Series> series_;
};

// Largest picture exportPicture draws, either way.
inline constexpr int kMaxPictureSide = 8000;

class ChartSpace {
 public:
  // Whether the drawing engine can start here (a canvas and a font); false with error set.
  static bool engineAvailable(Error& error);

  bool hasTitle = false;
  std::string titleCaption;
  bool titleBold = false;

  Chart& addChart() { return charts_.emplace_back(); }
  Chart* chart(size_t index) { return index < charts_.size() ? &charts_[index] : nullptr; }
  const std::deque<Chart>& charts() const { return charts_; }
  void clear();

  // Writes the picture in format "gif" or "png" (any case), width x height pixels (1 to
  // kMaxPictureSide). False with error set when the format or size is refused or the file
  // cannot be written.
  bool exportPicture(const std::string& path, std::string_view format, int width, int height,
                     Error& error) const;
  // The picture as GIF bytes; empty with error set on failure.
  std::string gifBytes(int width, int height, Error& error) const;

 private:
  std::deque<Chart> charts_;
};

}  // namespace host::chart
