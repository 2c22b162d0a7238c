// Value scales and the fitting of category labels.
#include "host/chart/axes.h"
#include "host/chart/legend.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include <string>
#include <vector>

namespace host::chart {
namespace {

// Checks the number and layout side of the charts: steps and bounds from niceScale, tick label
// text, the turning and thinning of category labels, and the room a legend leaves. The scale tests
// are pure arithmetic, while the others need the fixture's Canvas, because text sizes come from
// the installed fonts. For that reason they compare against bounds instead of exact sizes.
TEST(ScaleTest, RoundStepsThatCoverTheRange) {
  // The rows cover zero inside, below and above the data, a single value, an all-zero range and a
  // scale without zero. For 0..1234 with 5 ticks, raw is 246.8, so the step is 250 and the top
  // 1250.
  struct Case {
    double lo, hi;
    int ticks;
    bool zero;
    double min, max, step;
  } cases[] = {
      {3, 97, 10, true, 0, 100, 10},      {0, 1234, 5, true, 0, 1250, 250},
      {-7, 12, 8, true, -7.5, 12.5, 2.5}, {5, 5, 5, true, 0, 5, 1},
      {0, 0, 5, true, 0, 1, 0.2},         {0.013, 0.048, 4, false, 0.01, 0.05, 0.01},
      {-40, -10, 3, true, -40, 0, 20},
  };
  for (const auto& c : cases) {
    const Scale s = niceScale(c.lo, c.hi, c.ticks, c.zero);
    EXPECT_DOUBLE_EQ(s.min, c.min) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(s.max, c.max) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(s.step, c.step) << c.lo << ".." << c.hi;
  }
  // NaN bounds must fall back to the default scale, whose span is 1.
  const Scale none = niceScale(NAN, NAN, 5, true);
  EXPECT_DOUBLE_EQ(none.max - none.min, 1);
}

TEST(ScaleTest, LabelsShowTheDecimalsOfTheStep) {
  Scale s{0, 1, 0.25};
  EXPECT_EQ(s.label(0.5), "0.50");
  EXPECT_EQ(Scale({0, 100, 20}).label(40), "40");
  EXPECT_EQ(Scale({0, 100, 20, true}).label(40), "40%");
  // Guards the snap to zero; without it the text would be "-0.0".
  EXPECT_EQ(Scale({-1, 1, 0.5}).label(-1e-17), "0.0");
}

// Members initialise in declaration order, so surface_, cr_ and canvas_ must keep theirs: each is
// built from the one before.
class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10)),
        cr_(cairo_create(surface_)),
        canvas_(cr_) {}
  // canvas_ is destroyed after this body runs, which works because its destructor frees its Pango
  // objects and does not use cr_.
  ~CanvasTest() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_surface_t* surface_;
  cairo_t* cr_;
  Canvas canvas_;
};

TEST_F(CanvasTest, ShortLabelsStayLevelLongOnesTurnAndThin) {
  const std::vector<std::string> short_labels = {"1", "2", "3"};
  CategoryLabels level = fitCategoryLabels(canvas_, short_labels, 60, 100);
  EXPECT_EQ(level.angle, 0);
  EXPECT_EQ(level.every, 1u);

  std::vector<std::string> cities;
  for (int i = 0; i < 24; ++i) cities.push_back("Neustadt an der Weinstrasse " + std::to_string(i));
  CategoryLabels turned = fitCategoryLabels(canvas_, cities, 28, 120);
  EXPECT_EQ(turned.angle, 45);
  EXPECT_EQ(turned.every, 1u) << "a turned label needs about its line height";
  EXPECT_LE(turned.extent, 120.0) << "the labels keep to the space they were given";

  // Same labels in slots of 6: too narrow for a line height even when turned, so some must be
  // skipped.
  CategoryLabels thinned = fitCategoryLabels(canvas_, cities, 6, 120);
  EXPECT_EQ(thinned.angle, 45);
  EXPECT_GE(thinned.every, 3u);
  // Drawn labels are at least a line height apart along the axis.
  const double lineHeight = canvas_.measure("Ag", kLabelFont).h;
  EXPECT_GE(thinned.every * 6 * 0.7071, lineHeight);
}

TEST_F(CanvasTest, LegendKeepsToAThirdOfTheWidthWhateverItHolds) {
  const Rect area{0, 0, 750, 480};
  std::vector<LegendEntry> few = {{"Members", {139, 0, 0}}, {"Active", {0, 0, 139}}};
  const Rect beside = drawLegend(canvas_, few, area);
  EXPECT_GT(beside.w, 600);
  EXPECT_LT(beside.w, 740);
  for (size_t count : {30, 200, 2000}) {
    std::vector<LegendEntry> many;
    for (size_t i = 0; i < count; ++i)
      many.push_back({"Neustadt an der Weinstrasse, district " + std::to_string(i), {0, 0, 0}});
    // The returned rectangle is what remains for the plot. At least 68% of the width must be left,
    // 510 of 750, and the full height.
    const Rect rest = drawLegend(canvas_, many, area);
    EXPECT_GE(rest.w, area.w * 0.68) << count << " entries";
    EXPECT_EQ(rest.h, area.h);
  }
  // An empty legend must take no width.
  EXPECT_EQ(drawLegend(canvas_, {}, area).w, area.w);
}

}  // namespace
}  // namespace host::chart
