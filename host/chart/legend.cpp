// Legend layout and drawing.
#include "host/chart/legend.h"

#include <algorithm>
#include <cmath>

#include "host/chart/axes.h"

namespace host::chart {
namespace {

// A column is the swatch, a gap, the text and another gap wide; kPad is the margin inside the box
// on all four sides.
constexpr double kSwatch = 10, kLineSwatch = 22, kGap = 5, kPad = 6;

struct LegendLayout {
  Font font;
  size_t shown = 0, columns = 1, rows = 0;
  double rowHeight = 0, columnWidth = 0, textWidth = 0;
  double width() const { return columns * columnWidth + 2 * kPad; }
  double height() const { return rows * rowHeight + 2 * kPad; }
};

}  // namespace

// Without entries nothing is drawn and the plot keeps the full area.
Rect drawLegend(Canvas& canvas, const std::vector<LegendEntry>& entries, Rect area) {
  if (entries.empty()) return area;
  const double maxWidth = area.w * 0.3, maxHeight = area.h - 8;
  // One line entry widens the swatch for all entries, so the captions start at the same x.
  const double swatch =
      std::any_of(entries.begin(), entries.end(), [](auto& e) { return e.lineSwatch; })
          ? kLineSwatch
          : kSwatch;
  LegendLayout fit;
  // Sizes are tried from large to small and the first that fits ends the loop.
  for (double size : {9.0, 8.0, 7.0, 6.0}) {
    fit = {};
    fit.font = {size, false};
    fit.rowHeight = canvas.measure("Ag", fit.font).h + 3;
    double widest = 0;
    for (const auto& e : entries) widest = std::max(widest, canvas.measure(e.caption, fit.font).w);
    // At least one row, which also keeps the division below from dividing by zero.
    const size_t rowsFit =
        size_t(std::max(1.0, std::floor((maxHeight - 2 * kPad) / fit.rowHeight)));
    // Rounded up: 20 entries with room for 12 rows need 31 / 12 = 2 columns.
    fit.columns = (entries.size() + rowsFit - 1) / rowsFit;
    fit.textWidth = std::min(widest, (maxWidth - 2 * kPad) / fit.columns - swatch - 2 * kGap);
    fit.shown = entries.size();
    // A size is accepted when the text gets 40 pixels or when the widest caption fits uncut, even
    // if that is less than 40.
    if (fit.textWidth >= 40 || fit.textWidth >= widest) {
      fit.columnWidth = swatch + fit.textWidth + 2 * kGap;
      // Spreads the entries evenly: 20 in 2 columns take 10 rows, not 12.
      fit.rows = (entries.size() + fit.columns - 1) / fit.columns;
      break;
    }
    if (size > 6.0) continue;
    // Smallest font and still too many: as many columns of 40 pixels of text as fit.
    fit.textWidth = std::min(widest, 40.0);
    fit.columnWidth = swatch + fit.textWidth + 2 * kGap;
    fit.columns = size_t(std::max(1.0, std::floor((maxWidth - 2 * kPad) / fit.columnWidth)));
    fit.rows = rowsFit;
    fit.shown = std::min(entries.size(), fit.columns * rowsFit);
  }

  Rect box{area.right() - fit.width() - 4, area.y + (area.h - fit.height()) / 2, fit.width(),
           fit.height()};
  canvas.fillRect(box, {255, 255, 255});
  canvas.strokeRect(box, kGridColor.shade(-0.2));
  for (size_t i = 0; i < fit.shown; ++i) {
    // Entries run down a column before the next one starts.
    const size_t column = i / fit.rows, row = i % fit.rows;
    const double x = box.x + kPad + column * fit.columnWidth;
    const double cy = box.y + kPad + row * fit.rowHeight + fit.rowHeight / 2;
    const LegendEntry& e = entries[i];
    if (e.lineSwatch) {
      canvas.line({x, cy}, {x + swatch, cy}, e.color, 2.0);
      if (e.markers) canvas.marker({x + swatch / 2, cy}, e.marker, e.color, 6);
    } else {
      const Rect sw{x + (swatch - kSwatch) / 2, cy - kSwatch / 2, kSwatch, kSwatch};
      canvas.fillRect(sw, e.color);
      canvas.strokeRect(sw, outlineOf(e.color));
    }
    std::string caption = e.caption;
    // The last place is given up for the summary, so its own entry counts as hidden: 30 entries
    // with 24 places show 23 captions and "(7 more)".
    if (i + 1 == fit.shown && fit.shown < entries.size())
      caption = "(" + std::to_string(entries.size() - fit.shown + 1) + " more)";
    canvas.text(caption, {x + swatch + kGap, cy}, Anchor::Left, fit.font, kTextColor, 0,
                fit.textWidth);
  }
  // Leaves 6 pixels before the box, and a width of at least 10 however wide the legend is.
  return {area.x, area.y, std::max(10.0, box.x - area.x - 6), area.h};
}

}  // namespace host::chart
