// The chart-type list of the chart space: 64 types numbered 0 to 63, and what each one draws.
#pragma once

#include <span>
#include <string_view>

namespace host::chart {

// The shape a type draws; variants differ in stacking, markers, smoothing and depth.
enum class Family { Column, Bar, Line, Area, Pie, Doughnut, Scatter, Bubble, Radar, Stock, Polar };

enum class Stacking { None, Stacked, Percent };

struct ChartTypeInfo {
  int id;
  std::string_view name;
  Family family;
  Stacking stacking = Stacking::None;
  bool markers = false;    // a marker on every point
  bool lines = true;       // points joined by lines (scatter, polar, radar, bubble)
  bool smooth = false;     // joined by curves
  bool filled = false;     // the area under or inside the line filled
  bool exploded = false;   // pie and doughnut slices pulled apart
  bool threeD = false;     // drawn with depth
  bool depthRows = false;  // 3-D with one depth row per series instead of side by side
};

inline constexpr int kChartTypeCount = 64;

// Every type, in the order of the list (not in number order: Line 6 comes before LineMarkers 7
// after LineStacked100 10, as the list has it).
std::span<const ChartTypeInfo> chartTypeList();

// The type numbered id, or null when id is not one of 0 to 63.
const ChartTypeInfo* chartTypeInfo(int id);

}  // namespace host::chart
