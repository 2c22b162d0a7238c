// Axes of the charts: value scales with round steps, category labels that do not overlap, and
// the category frame (plot area, walls and floor of the 3-D types, gridlines, ticks, labels).
#pragma once

#include <string>
#include <vector>

#include "host/chart/canvas.h"

namespace host::chart {

inline constexpr Color kTextColor{0x33, 0x33, 0x33};
inline constexpr Color kAxisColor{0x55, 0x55, 0x55};
inline constexpr Color kGridColor{0xc8, 0xc8, 0xc8};
inline constexpr Font kLabelFont{8, false};

struct Scale {
  double min = 0, max = 1, step = 0.2;
  bool percent = false;

  double fraction(double v) const { return (v - min) / (max - min); }
  std::vector<double> ticks() const;
  std::string label(double v) const;
};

// A scale over lo..hi (widened to take in zero when includeZero) with at most maxTicks steps of
// 1, 2, 2.5 or 5 times a power of ten. Non-finite bounds give 0..1.
Scale niceScale(double lo, double hi, int maxTicks, bool includeZero);

// How category labels are placed below (or beside) their slots.
struct CategoryLabels {
  double angle = 0;     // degrees; 45 when horizontal labels would overlap
  size_t every = 1;     // every n-th label is drawn, so turned labels do not overlap either
  double maxWidth = 0;  // labels longer than this are shortened with an ellipsis
  double extent = 0;    // space the labels take below the axis
};

CategoryLabels fitCategoryLabels(Canvas& canvas, const std::vector<std::string>& labels,
                                 double slot, double maxExtent);

// The frame of the category types. Categories run along x (columns, lines, areas, stock) or
// up y (bars); depth runs up and to the right in the 3-D types.
class CategoryFrame {
 public:
  CategoryFrame(Canvas& canvas, Rect area, const std::vector<std::string>& categories, double lo,
                double hi, bool horizontal, bool percent, double depthShare);

  // Screen point of category position cat (0 at the first slot's start, n at the end), value v
  // and depth z (0 front, 1 back).
  Point at(double cat, double v, double z = 0) const;
  double slot() const;
  const Scale& scale() const { return scale_; }
  const Rect& plot() const { return plot_; }
  // The value where bars and areas start: zero, or the end of the scale nearest to it.
  double baseline() const;

  void drawBackground(Color plotColor) const;
  void drawAxes() const;

 private:
  Canvas& canvas_;
  const std::vector<std::string>& categories_;
  bool horizontal_;
  Rect plot_;
  Scale scale_;
  CategoryLabels labels_;
  double depthX_ = 0, depthY_ = 0;
  double categoryLabelWidth_ = 0;
};

// Shaded colours of the faces of a 3-D solid of colour c.
inline Color topFace(Color c) { return c.shade(0.25); }
inline Color sideFace(Color c) { return c.shade(-0.3); }

}  // namespace host::chart
