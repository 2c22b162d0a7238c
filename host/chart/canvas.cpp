// Canvas: cairo drawing and pango text for the chart painters.
#include "host/chart/canvas.h"

#include <cmath>
#include <string>

namespace host::chart {

// Wraps a cairo context for the chart painters, drawing shapes with cairo and text with Pango. The
// context belongs to the caller and must stay valid while drawing, whereas the layout and font
// description are owned here. One layout serves all text: prepare() loads it with string, font and
// width, measure() reads its size, and text() draws what measure() has just left in it. No other
// text may be prepared between those last two steps.
Canvas::Canvas(cairo_t* cr) : cr_(cr) {
  // Unhinted metrics: hinted glyph advances drift apart in text that is turned.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_set_font_options(cr_, options);
  // cairo_set_font_options took a copy, so this one can be freed.
  cairo_font_options_destroy(options);
  layout_ = pango_cairo_create_layout(cr_);
  font_ = pango_font_description_from_string("Sans 9");
  // Line breaks inside a label must not split it into several lines.
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
}

Canvas::~Canvas() {
  pango_font_description_free(font_);
  g_object_unref(layout_);
}

void Canvas::setColor(Color c, double alpha) {
  if (alpha >= 1.0)
    cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  else
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void Canvas::fillRect(const Rect& r, Color c) {
  setColor(c);
  cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
  cairo_fill(cr_);
}

// Insetting by half a unit centres a one-wide line on whole pixels and keeps it inside r: x 10 and
// width 20 stroke from 10.5 to 29.5, covering pixels 10 to 29.
void Canvas::strokeRect(const Rect& r, Color c, double width) {
  setColor(c);
  cairo_set_line_width(cr_, width);
  cairo_rectangle(cr_, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
  cairo_stroke(cr_);
}

void Canvas::line(Point a, Point b, Color c, double width) {
  setColor(c);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  cairo_stroke(cr_);
}

// Draws nothing for fewer than two points. The alpha given applies to the fill, not to the
// outline.
void Canvas::polygon(const Point* points, size_t count, Color fill, const Color* outline,
                     double alpha) {
  if (count < 2) return;
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < count; ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  cairo_close_path(cr_);
  setColor(fill, alpha);
  if (!outline) {
    cairo_fill(cr_);
    return;
  }
  // A plain cairo_fill would clear the path and leave nothing for the outline to stroke.
  cairo_fill_preserve(cr_);
  setColor(*outline);
  cairo_set_line_width(cr_, 1.0);
  cairo_stroke(cr_);
}

void Canvas::marker(Point at, MarkerShape shape, Color c, double size) {
  const double h = size / 2;
  const Color edge = outlineOf(c);
  // cairo_arc joins itself to a current point with a line, so a leftover path would show up on
  // circles.
  cairo_new_path(cr_);
  switch (shape) {
    case MarkerShape::Square:
      cairo_rectangle(cr_, at.x - h, at.y - h, size, size);
      break;
    case MarkerShape::Diamond:
      cairo_move_to(cr_, at.x, at.y - h - 1);
      cairo_line_to(cr_, at.x + h + 1, at.y);
      cairo_line_to(cr_, at.x, at.y + h + 1);
      cairo_line_to(cr_, at.x - h - 1, at.y);
      cairo_close_path(cr_);
      break;
    case MarkerShape::Triangle:
      cairo_move_to(cr_, at.x, at.y - h - 1);
      cairo_line_to(cr_, at.x + h + 1, at.y + h);
      cairo_line_to(cr_, at.x - h - 1, at.y + h);
      cairo_close_path(cr_);
      break;
    case MarkerShape::Circle:
      cairo_arc(cr_, at.x, at.y, h + 0.5, 0, 2 * M_PI);
      break;
    case MarkerShape::Cross:
    case MarkerShape::Plus: {
      // Cross and Plus have no area to fill, so they are stroked in the series colour and return
      // before the shared fill and edge code.
      const bool cross = shape == MarkerShape::Cross;
      setColor(c);
      cairo_set_line_width(cr_, 2.0);
      if (cross) {
        cairo_move_to(cr_, at.x - h, at.y - h);
        cairo_line_to(cr_, at.x + h, at.y + h);
        cairo_move_to(cr_, at.x + h, at.y - h);
        cairo_line_to(cr_, at.x - h, at.y + h);
      } else {
        cairo_move_to(cr_, at.x - h - 1, at.y);
        cairo_line_to(cr_, at.x + h + 1, at.y);
        cairo_move_to(cr_, at.x, at.y - h - 1);
        cairo_line_to(cr_, at.x, at.y + h + 1);
      }
      cairo_stroke(cr_);
      return;
    }
  }
  setColor(c);
  cairo_fill_preserve(cr_);
  setColor(edge);
  cairo_set_line_width(cr_, 1.0);
  cairo_stroke(cr_);
}

// Loads the shared layout. Each call sets width, ellipsis and text again, since the previous
// call's values remain in the layout; the font is set only when it differs from current_.
void Canvas::prepare(std::string_view text, const Font& font, double maxWidth) {
  if (font.size != current_.size || font.bold != current_.bold) {
    // Turns points into pixels at 96 per inch, 8 becoming about 10.7, in Pango's scaled units.
    pango_font_description_set_absolute_size(font_, font.size * PANGO_SCALE * 1.333);
    pango_font_description_set_weight(font_, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, font_);
    current_ = font;
  }
  if (maxWidth > 0) {
    pango_layout_set_width(layout_, int(maxWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  } else {
    pango_layout_set_width(layout_, -1);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
  }
  // Pango takes UTF-8 only; text in another encoding is drawn byte for byte as Latin-1.
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    pango_layout_set_text(layout_, text.data(), int(text.size()));
  } else {
    gchar* converted = g_convert(text.data(), gssize(text.size()), "UTF-8", "ISO-8859-1", nullptr,
                                 nullptr, nullptr);
    // If the conversion fails, an empty text replaces the previous string. Pango copies the text,
    // so the buffer can be freed at once, and g_free accepts null.
    pango_layout_set_text(layout_, converted ? converted : "", -1);
    g_free(converted);
  }
}

// Empty text gives a zero size and leaves the layout untouched.
TextSize Canvas::measure(std::string_view text, const Font& font, double maxWidth) {
  if (text.empty()) return {};
  prepare(text, font, maxWidth);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout_, &w, &h);
  return {double(w), double(h)};
}

void Canvas::text(std::string_view text, Point at, Anchor anchor, const Font& font, Color c,
                  double angle, double maxWidth) {
  if (text.empty()) return;
  // Besides giving the size for the anchor offsets, this call loads the layout that is drawn
  // below.
  const TextSize size = measure(text, font, maxWidth);
  double dx = 0, dy = 0;
  switch (anchor) {
    case Anchor::TopLeft:
      break;
    case Anchor::Top:
      dx = -size.w / 2;
      break;
    case Anchor::TopRight:
      dx = -size.w;
      break;
    case Anchor::Left:
      dy = -size.h / 2;
      break;
    case Anchor::Center:
      dx = -size.w / 2;
      dy = -size.h / 2;
      break;
    case Anchor::Right:
      dx = -size.w;
      dy = -size.h / 2;
      break;
    case Anchor::BottomLeft:
      dy = -size.h;
      break;
    case Anchor::Bottom:
      dx = -size.w / 2;
      dy = -size.h;
      break;
    case Anchor::BottomRight:
      dx = -size.w;
      dy = -size.h;
      break;
  }
  cairo_save(cr_);
  cairo_translate(cr_, at.x, at.y);
  // Turning after the translation makes the anchor point the pivot, and the offsets then follow
  // the turned text. cairo turns clockwise on a downward y axis, so the minus sign makes a
  // positive angle rise to the right.
  if (angle != 0) cairo_rotate(cr_, -angle * M_PI / 180.0);
  cairo_move_to(cr_, std::round(dx), std::round(dy));
  setColor(c);
  pango_cairo_show_layout(cr_, layout_);
  cairo_restore(cr_);
}

// Shapes repeat after the sixth series: index 7 gives 7 % 6 = 1, a square again.
MarkerShape markerShapeFor(size_t seriesIndex) {
  static constexpr MarkerShape kShapes[] = {MarkerShape::Diamond,  MarkerShape::Square,
                                            MarkerShape::Triangle, MarkerShape::Cross,
                                            MarkerShape::Circle,   MarkerShape::Plus};
  return kShapes[seriesIndex % std::size(kShapes)];
}

}  // namespace host::chart
