// The drawing surface of the chart painters: cairo paths and colours, pango text that is
// measured before it is placed, and markers.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string_view>

#include "host/chart/color.h"

namespace host::chart {

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

struct TextSize {
  double w = 0, h = 0;
};

struct Font {
  double size = 9;  // points at 72 dpi, so a point is a pixel
  bool bold = false;
};

enum class Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

enum class MarkerShape { Square, Diamond, Triangle, Circle, Cross, Plus };

class Canvas {
 public:
  explicit Canvas(cairo_t* cr);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }

  void setColor(Color c, double alpha = 1.0);
  void fillRect(const Rect& r, Color c);
  void strokeRect(const Rect& r, Color c, double width = 1.0);
  void line(Point a, Point b, Color c, double width = 1.0);
  // Fills the closed polygon and, when outline is set, strokes it.
  void polygon(const Point* points, size_t count, Color fill, const Color* outline = nullptr,
               double alpha = 1.0);
  void marker(Point at, MarkerShape shape, Color c, double size = 7.0);

  // Size of text in font; maxWidth > 0 ellipsizes it to that width.
  TextSize measure(std::string_view text, const Font& font, double maxWidth = 0);
  // Draws text with its anchor point at `at`, turned by angle degrees (counter-clockwise)
  // about that point.
  void text(std::string_view text, Point at, Anchor anchor, const Font& font, Color c,
            double angle = 0, double maxWidth = 0);

 private:
  void prepare(std::string_view text, const Font& font, double maxWidth);

  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription* font_;
  Font current_{0, false};
};

// The outline colour of a filled shape of colour c.
inline Color outlineOf(Color c) { return c.shade(-0.35); }

MarkerShape markerShapeFor(size_t seriesIndex);

}  // namespace host::chart
