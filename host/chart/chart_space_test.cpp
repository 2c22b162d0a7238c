// The chart space drawn and exported: every type renders as a GIF of the asked size with a
// palette and a picture on it; series colours reach the picture; bad input is refused.
#include "host/chart/chart_space.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace host::chart {
namespace {

// Renders chart spaces through their public interface and reads the GIF or PNG back with gd, so
// that real pixels are judged. For the drawing tests, fill builds a chart with three series, and
// inspect boils a decoded GIF down to its size, palette size, set of colours and share of
// non-white pixels. Other tests cover refused input and clearing, and Gallery writes files only
// when its environment variable is set.
struct GdImageDeleter {
  void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Image = std::unique_ptr<gdImage, GdImageDeleter>;

// The gd function takes a non-const pointer, hence the cast. Bytes that do not decode give a null
// Image.
Image decode(const std::string& gif) {
  return Image(gdImageCreateFromGifPtr(int(gif.size()), const_cast<char*>(gif.data())));
}

struct Picture {
  int width = 0, height = 0, paletteSize = 0;
  std::set<int> colorsUsed;  // 0xRRGGBB
  double inkShare = 0;       // share of pixels that are not white
};

Picture inspect(const std::string& gif) {
  Picture p;
  Image im = decode(gif);
  // An undecodable GIF yields a Picture of zeros, so the caller's expectations fail instead of the
  // test crashing.
  if (!im) return p;
  p.width = gdImageSX(im.get());
  p.height = gdImageSY(im.get());
  p.paletteSize = gdImageColorsTotal(im.get());
  long ink = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int i = gdImageGetPixel(im.get(), x, y);
      // Packs the palette colour to match the literals in the tests: red 0x8b with no green or
      // blue gives 0x8b0000.
      const int rgb = (gdImageRed(im.get(), i) << 16) | (gdImageGreen(im.get(), i) << 8) |
                      gdImageBlue(im.get(), i);
      p.colorsUsed.insert(rgb);
      if (rgb != 0xffffff) ++ink;
    }
  p.inkShare = double(ink) / (double(p.width) * p.height);
  return p;
}

// A chart of the members-by-city kind: a label field and three value series.
void fill(ChartSpace& space, int type, size_t points = 6) {
  Error error;
  space.hasTitle = true;
  space.titleCaption = "Members by city";
  space.titleBold = true;
  Chart& chart = space.addChart();
  // A failed ASSERT leaves only this helper; the calling test carries on with a half-filled space.
  ASSERT_TRUE(chart.setType(type, error)) << error.message;
  chart.hasLegend = true;
  ASSERT_TRUE(chart.setPlotAreaColor("lightyellow", error));
  const char* colors[] = {"darkred", "darkblue", "darkgreen"};
  const char* captions[] = {"Members", "Active", "Paying"};
  std::vector<std::string> cities = {"Berlin",    "Hamburg",   "Munich",  "Cologne",
                                     "Frankfurt", "Stuttgart", "Leipzig", "Dresden"};
  std::vector<std::string> labels;
  // The eight cities repeat. Above 24 points they get a round number to stay distinct, so point 8
  // is "Berlin 2"; up to 24 it is simply "Berlin" again.
  for (size_t i = 0; i < points; ++i)
    labels.push_back(cities[i % cities.size()] +
                     (points > 24 ? " " + std::to_string(i / cities.size() + 1) : ""));
  // The formula gives repeatable, uneven values that are all positive. The first series starts 11,
  // 18, 14 and stays within 11 to 21, while the third stays within 3 to 13.
  for (int s = 0; s < 3; ++s) {
    Series& series = chart.addSeries();
    series.caption = captions[s];
    ASSERT_TRUE(series.setColor(colors[s], error));
    series.categories = labels;
    for (size_t i = 0; i < points; ++i)
      series.values.push_back(double((i * 7 + s * 5) % 11 + 3 + (2 - s) * 4));
  }
}

TEST(ChartSpaceTest, EveryTypeExportsADecodableGifWithAPicture) {
  for (const auto& type : chartTypeList()) {
    ChartSpace space;
    fill(space, type.id);
    Error error;
    const std::string gif = space.gifBytes(750, 480, error);
    ASSERT_FALSE(gif.empty()) << type.name << ": " << error.message;
    EXPECT_EQ(gif.substr(0, 3), "GIF") << type.name;
    const Picture p = inspect(gif);
    EXPECT_EQ(p.width, 750) << type.name;
    EXPECT_EQ(p.height, 480) << type.name;
    // The lower bound catches a picture reduced to a handful of colours; 256 is the most a GIF
    // palette can hold.
    EXPECT_GT(p.paletteSize, 8) << type.name;
    EXPECT_LE(p.paletteSize, 256) << type.name;
    // Of the 360000 pixels, more than 18000 must not be white.
    EXPECT_GT(p.inkShare, 0.05) << type.name << " is nearly blank";
    EXPECT_GT(p.colorsUsed.size(), 8u) << type.name;
  }
}

TEST(ChartSpaceTest, SeriesAndPlotColoursAreDrawnExactly) {
  ChartSpace space;
  fill(space, 0);
  Error error;
  const Picture p = inspect(space.gifBytes(750, 480, error));
  // The three series colours set by fill, then its light yellow plot area. Looking for exact
  // values means the palette reduction must not shift these colours.
  for (int rgb : {0x8b0000, 0x00008b, 0x006400, 0xffffe0})
    EXPECT_TRUE(p.colorsUsed.count(rgb)) << std::hex << rgb;
}

// The GIF shows the drawn picture: pixel for pixel against the PNG of the same chart, nearly
// every pixel within the 15-bit bins' rounding, whatever palette index each colour got.
TEST(ChartSpaceTest, GifPixelsMatchTheDrawnPicture) {
  for (int type : {0, 1, 47}) {
    ChartSpace space;
    fill(space, type, 24);
    sys::TestDir dir;
    Error error;
    // The PNG keeps full colour and serves as the reference. The GIF below is drawn afresh from
    // the same space, so the comparison also relies on drawing being repeatable.
    ASSERT_TRUE(space.exportPicture(dir / "a.png", "png", 750, 480, error));
    const std::string png = *sys::readFile(dir / "a.png");
    Image drawn(gdImageCreateFromPngPtr(int(png.size()), const_cast<char*>(png.data())));
    Image gif = decode(space.gifBytes(750, 480, error));
    ASSERT_TRUE(drawn && gif);
    long off = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 750; ++x) {
        // The PNG pixel is read as a true colour, while the GIF pixel is an index that has to be
        // looked up in its palette.
        const int a = gdImageGetTrueColorPixel(drawn.get(), x, y);
        const int i = gdImageGetPixel(gif.get(), x, y);
        const int d = std::max({std::abs(gdTrueColorGetRed(a) - gdImageRed(gif.get(), i)),
                                std::abs(gdTrueColorGetGreen(a) - gdImageGreen(gif.get(), i)),
                                std::abs(gdTrueColorGetBlue(a) - gdImageBlue(gif.get(), i))});
        // Five bits per channel make bins 8 levels wide, so a difference of up to 8 in the worst
        // channel counts as rounding.
        if (d > 8) ++off;
      }
    // Allows fewer than 1800 of the 360000 pixels to be off, half a percent.
    EXPECT_LT(off, 750 * 480 / 200) << "type " << type << ": " << off << " pixels off";
  }
}

TEST(ChartSpaceTest, PiesColourTheirSlicesByCategory) {
  // No series colour is set and the legend is off by default, so the colours found must come from
  // the slices themselves.
  ChartSpace space;
  Error error;
  Chart& chart = space.addChart();
  ASSERT_TRUE(chart.setType(18, error));
  Series& s = chart.addSeries();
  s.categories = {"a", "b", "c"};
  s.values = {1, 2, 3};
  const Picture p = inspect(space.gifBytes(300, 200, error));
  // Palette entries 0, 1, 2: darkred, darkblue, darkgreen.
  for (int rgb : {0x8b0000, 0x00008b, 0x006400})
    EXPECT_TRUE(p.colorsUsed.count(rgb)) << std::hex << rgb;
}

TEST(ChartSpaceTest, ManyPointsAndEmptyChartsStillDraw) {
  ChartSpace many;
  // With 200 points the labels run up to "Dresden 25", far more than fit side by side.
  fill(many, 0, 200);
  Error error;
  EXPECT_GT(inspect(many.gifBytes(750, 480, error)).inkShare, 0.05);
  // A chart without series has no categories and a NaN value range, and must still give a picture
  // of the asked size.
  ChartSpace empty;
  empty.addChart();
  const Picture blank = inspect(empty.gifBytes(100, 80, error));
  EXPECT_EQ(blank.width, 100);
  // Without any chart the renderer stops after the white ground, which still makes a valid GIF.
  ChartSpace none;
  EXPECT_EQ(inspect(none.gifBytes(40, 30, error)).height, 30);
}

TEST(ChartSpaceTest, BadInputIsRefusedAndChangesNothing) {
  ChartSpace space;
  Error error;
  Chart& chart = space.addChart();
  // Starts from a type other than the default 0, so the check below can tell a kept type from a
  // reset one.
  ASSERT_TRUE(chart.setType(32, error));
  EXPECT_FALSE(chart.setType(64, error));
  EXPECT_NE(error.message.find("0 to 63"), std::string::npos) << error.message;
  EXPECT_EQ(chart.type(), 32);

  Series& s = chart.addSeries();
  // Colour names are accepted in mixed case, as are the hex digits further down.
  ASSERT_TRUE(s.setColor("DarkRed", error));
  EXPECT_FALSE(s.setColor("reddish", error));
  EXPECT_NE(error.message.find("reddish"), std::string::npos);
  EXPECT_EQ(*s.color, (Color{0x8b, 0, 0}));
  ASSERT_TRUE(s.setColor("#0a0B0c", error));
  EXPECT_EQ(*s.color, (Color{0x0a, 0x0b, 0x0c}));
  EXPECT_FALSE(chart.setPlotAreaColor("#12345", error));

  sys::TestDir dir;
  const std::string path = dir / "IMGx.gif";
  // The size and the format are refused before anything is written, which the exists check below
  // confirms.
  EXPECT_FALSE(space.exportPicture(path, "gif", 0, 480, error));
  EXPECT_NE(error.message.find("out of range"), std::string::npos);
  EXPECT_FALSE(space.exportPicture(path, "jpeg", 100, 100, error));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Here the picture itself is fine, but the folder is missing, so it is the write that fails.
  EXPECT_FALSE(space.exportPicture(dir / "no/such.gif", "gif", 10, 10, error));
  // The same path works once the input is good, and the upper-case format shows that case is
  // ignored.
  ASSERT_TRUE(space.exportPicture(path, "GIF", 120, 90, error)) << error.message;
  EXPECT_EQ(inspect(*sys::readFile(path)).width, 120);
}

TEST(ChartSpaceTest, ClearEmptiesTheSpace) {
  ChartSpace space;
  fill(space, 1);
  space.clear();
  EXPECT_TRUE(space.charts().empty());
  EXPECT_FALSE(space.hasTitle);
  // An index that was valid before clearing now gives null.
  EXPECT_EQ(space.chart(0), nullptr);
}

// With VARNEX_CHART_GALLERY set to a folder, writes every type as PNG and GIF there, to be
// looked at.
TEST(ChartSpaceTest, Gallery) {
  const char* folder = std::getenv("VARNEX_CHART_GALLERY");
  if (!folder) GTEST_SKIP() << "VARNEX_CHART_GALLERY is not set";
  for (const auto& type : chartTypeList()) {
    ChartSpace space;
    // 24 is the largest count that still leaves the city names without numbers.
    fill(space, type.id, type.id == 0 ? 24 : 8);
    Error error;
    const std::string base =
        std::string(folder) + "/" + std::to_string(type.id) + "_" + std::string(type.name);
    EXPECT_TRUE(space.exportPicture(base + ".png", "png", 750, 480, error)) << error.message;
    EXPECT_TRUE(space.exportPicture(base + ".gif", "gif", 750, 480, error)) << error.message;
  }
  // Crowded: many categories for the axis labels, many slices for the legend.
  for (auto [type, points] : {std::pair{0, 120}, std::pair{18, 40}}) {
    ChartSpace space;
    // Both counts are above 24, so the labels are numbered and distinct: 40 points end at "Dresden
    // 5", 120 at "Dresden 15".
    fill(space, type, size_t(points));
    Error error;
    EXPECT_TRUE(space.exportPicture(
        std::string(folder) + "/crowded_" + std::to_string(type) + ".gif", "gif", 750, 480, error));
  }
}

}  // namespace
}  // namespace host::chart
