// The chart-type list: numbers, names and the drawing traits of each type.
#include "host/chart/chart_type.h"

#include <array>

namespace host::chart {
namespace {

using F = Family;
using S = Stacking;

// The values fill ChartTypeInfo by position, so their order must match the field order in the
// struct. The true is lines, which the whole line family has; filled, exploded, threeD and
// depthRows keep their false defaults.
constexpr ChartTypeInfo line(int id, std::string_view name, S stacking, bool markers, bool smooth) {
  return {id, name, F::Line, stacking, markers, true, smooth};
}

// Unlike line(), this lets a type turn lines off, as ScatterMarkers, PolarMarkers and Bubble do.
// Stacking is fixed at None, so a stacked type can't be built with it.
constexpr ChartTypeInfo xy(int id, std::string_view name, F family, bool markers, bool lines,
                           bool smooth, bool filled) {
  return {id, name, family, S::None, markers, lines, smooth, filled};
}

// The run of literals sets markers false, lines true, then smooth, filled and exploded false and
// threeD true, ahead of depthRows. A field inserted in the middle of the struct would shift these
// bools without a compile error, since they all have the same type.
constexpr ChartTypeInfo depth(int id, std::string_view name, F family, S stacking,
                              bool rows = false) {
  return {id, name, family, stacking, false, true, false, false, false, true, rows};
}

// A position here is not a type number: LineStacked stands at position 7 but has id 8. Look up by
// number through kByNumber and use this order only for listing. Too many rows fail to compile, but
// a missing row leaves a zeroed element at the end whose id is 0, and byNumber() would then let it
// take the place of ColumnClustered. PieExploded3D is written out because depth() has no parameter
// for exploded.
constexpr std::array<ChartTypeInfo, kChartTypeCount> kList = {{
    {0, "ColumnClustered", F::Column},
    {1, "ColumnStacked", F::Column, S::Stacked},
    {2, "ColumnStacked100", F::Column, S::Percent},
    {3, "BarClustered", F::Bar},
    {4, "BarStacked", F::Bar, S::Stacked},
    {5, "BarStacked100", F::Bar, S::Percent},
    line(6, "Line", S::None, false, false),
    line(8, "LineStacked", S::Stacked, false, false),
    line(10, "LineStacked100", S::Percent, false, false),
    line(7, "LineMarkers", S::None, true, false),
    line(9, "LineStackedMarkers", S::Stacked, true, false),
    line(11, "LineStacked100Markers", S::Percent, true, false),
    line(12, "SmoothLine", S::None, false, true),
    line(14, "SmoothLineStacked", S::Stacked, false, true),
    line(16, "SmoothLineStacked100", S::Percent, false, true),
    line(13, "SmoothLineMarkers", S::None, true, true),
    line(15, "SmoothLineStackedMarkers", S::Stacked, true, true),
    line(17, "SmoothLineStacked100Markers", S::Percent, true, true),
    {18, "Pie", F::Pie},
    {19, "PieExploded", F::Pie, S::None, false, true, false, false, true},
    {20, "PieStacked", F::Pie, S::Stacked},
    xy(21, "ScatterMarkers", F::Scatter, true, false, false, false),
    xy(25, "ScatterLine", F::Scatter, false, true, false, false),
    xy(24, "ScatterLineMarkers", F::Scatter, true, true, false, false),
    xy(26, "ScatterLineFilled", F::Scatter, false, true, false, true),
    xy(23, "ScatterSmoothLine", F::Scatter, false, true, true, false),
    xy(22, "ScatterSmoothLineMarkers", F::Scatter, true, true, true, false),
    xy(27, "Bubble", F::Bubble, false, false, false, true),
    xy(28, "BubbleLine", F::Bubble, false, true, false, false),
    {29, "Area", F::Area, S::None, false, true, false, true},
    {30, "AreaStacked", F::Area, S::Stacked, false, true, false, true},
    {31, "AreaStacked100", F::Area, S::Percent, false, true, false, true},
    {32, "Doughnut", F::Doughnut},
    {33, "DoughnutExploded", F::Doughnut, S::None, false, true, false, false, true},
    xy(34, "RadarLine", F::Radar, false, true, false, false),
    xy(35, "RadarLineMarkers", F::Radar, true, true, false, false),
    xy(36, "RadarLineFilled", F::Radar, false, true, false, true),
    xy(37, "RadarSmoothLine", F::Radar, false, true, true, false),
    xy(38, "RadarSmoothLineMarkers", F::Radar, true, true, true, false),
    {39, "StockHLC", F::Stock},
    {40, "StockOHLC", F::Stock},
    xy(41, "PolarMarkers", F::Polar, true, false, false, false),
    xy(42, "PolarLine", F::Polar, false, true, false, false),
    xy(43, "PolarLineMarkers", F::Polar, true, true, false, false),
    xy(44, "PolarSmoothLine", F::Polar, false, true, true, false),
    xy(45, "PolarSmoothLineMarkers", F::Polar, true, true, true, false),
    depth(46, "Column3D", F::Column, S::None, true),
    depth(47, "ColumnClustered3D", F::Column, S::None),
    depth(48, "ColumnStacked3D", F::Column, S::Stacked),
    depth(49, "ColumnStacked1003D", F::Column, S::Percent),
    depth(50, "Bar3D", F::Bar, S::None, true),
    depth(51, "BarClustered3D", F::Bar, S::None),
    depth(52, "BarStacked3D", F::Bar, S::Stacked),
    depth(53, "BarStacked1003D", F::Bar, S::Percent),
    depth(54, "Line3D", F::Line, S::None, true),
    depth(55, "LineOverlapped3D", F::Line, S::None),
    depth(56, "LineStacked3D", F::Line, S::Stacked),
    depth(57, "LineStacked1003D", F::Line, S::Percent),
    depth(58, "Pie3D", F::Pie, S::None),
    {59, "PieExploded3D", F::Pie, S::None, false, true, false, false, true, true},
    depth(60, "Area3D", F::Area, S::None, true),
    depth(61, "AreaOverlapped3D", F::Area, S::None),
    depth(62, "AreaStacked3D", F::Area, S::Stacked),
    depth(63, "AreaStacked1003D", F::Area, S::Percent),
}};

// Turns list order into number order by storing the address of each row under its id, so slot 8
// points to the row at position 7. If two rows had the same id, the later one would win and the
// unused number would stay null.
constexpr std::array<const ChartTypeInfo*, kChartTypeCount> byNumber() {
  std::array<const ChartTypeInfo*, kChartTypeCount> index{};
  for (const auto& info : kList) index[size_t(info.id)] = &info;
  return index;
}

// Being constexpr, the index is built at compile time, so it needs no start-up order and an id
// beyond the array stops the build. The pointers stay valid because kList has static storage.
constexpr auto kByNumber = byNumber();

}  // namespace

// The span views kList itself, so it stays valid for the whole run and its elements have the same
// addresses that chartTypeInfo() returns.
std::span<const ChartTypeInfo> chartTypeList() { return kList; }

// The range is checked on the signed id before the cast; -1 as size_t would become a huge index.
// Callers must handle null for numbers outside the list.
const ChartTypeInfo* chartTypeInfo(int id) {
  return id >= 0 && id < kChartTypeCount ? kByNumber[size_t(id)] : nullptr;
}

}  // namespace host::chart
