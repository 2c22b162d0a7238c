// The chart-type list: every number once, in the list's order, with the traits its name says.
#include "host/chart/chart_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host::chart {
namespace {

// With the size fixed at 64, no id repeated, the smallest 0 and the largest 63, no number in
// between can be missing.
TEST(ChartTypeTest, ListHoldsEveryNumberOnceInItsOrder) {
  const auto list = chartTypeList();
  // ASSERT rather than EXPECT, because the later checks index into the list and take its front and
  // back.
  ASSERT_EQ(list.size(), size_t(kChartTypeCount));
  std::set<int> ids;
  for (const auto& t : list) {
    EXPECT_TRUE(ids.insert(t.id).second) << t.name;
    // Compares addresses, not contents: the lookup must lead to the very row in the list.
    EXPECT_EQ(chartTypeInfo(t.id), &t);
  }
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 63);
  EXPECT_EQ(list.front().name, "ColumnClustered");
  EXPECT_EQ(list.back().name, "AreaStacked1003D");
  // The list's order is not number order.
  EXPECT_EQ(list[6].name, "Line");
  EXPECT_EQ(list[7].name, "LineStacked");
  EXPECT_EQ(list[7].id, 8);
  // The two numbers just outside the range, one on each side.
  EXPECT_EQ(chartTypeInfo(-1), nullptr);
  EXPECT_EQ(chartTypeInfo(64), nullptr);
}

TEST(ChartTypeTest, TraitsFollowTheNames) {
  for (const auto& t : chartTypeList()) {
    const std::string name(t.name);
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    EXPECT_EQ(t.threeD, has("3D")) << name;
    EXPECT_EQ(t.exploded, has("Exploded")) << name;
    EXPECT_EQ(t.smooth, has("Smooth")) << name;
    // Stacked100 has to be tested first, since such a name also contains Stacked and would
    // otherwise count as plain stacking.
    const Stacking stacking = has("Stacked100") ? Stacking::Percent
                              : has("Stacked")  ? Stacking::Stacked
                                                : Stacking::None;
    EXPECT_EQ(t.stacking, stacking) << name;
    EXPECT_EQ(t.markers, has("Markers")) << name;
  }
  EXPECT_EQ(chartTypeInfo(3)->family, Family::Bar);
  EXPECT_EQ(chartTypeInfo(51)->family, Family::Bar);
  EXPECT_EQ(chartTypeInfo(32)->family, Family::Doughnut);
  // Types 46 and 47 are both unstacked 3-D columns; depthRows is the trait that tells them apart.
  EXPECT_TRUE(chartTypeInfo(46)->depthRows);
  EXPECT_FALSE(chartTypeInfo(47)->depthRows);
}

}  // namespace
}  // namespace host::chart
