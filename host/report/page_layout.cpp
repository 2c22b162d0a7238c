// Shaping report text with pango and drawing laid-out pages with cairo.
#include "host/report/page_layout.h"

#include <cmath>

#include "host/core/text.h"

namespace host::report {

// Turns report text into pango layouts and draws finished pages on a cairo context. TextShaper
// owns one pango context and a cache of font descriptions, which shape() uses for each layout.
// LaidOutReport keeps the definition, the shaper and the pages; drawing reuses the stored layouts,
// except that page numbers are shaped while their page is drawn.
TextShaper::TextShaper(const ReportDefinition& def) : def_(def) {
  // The default font map is per thread, so runtimes on several threads do not share one.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  context_ = pango_font_map_create_context(map);
  // At 72 dots per inch one point equals one layout unit, so font sizes and item positions share a
  // scale.
  pango_cairo_context_set_resolution(context_, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  // Without hinting, text measures are not rounded to a device's pixel grid, so line breaks do not
  // depend on it.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
}

TextShaper::~TextShaper() {
  for (auto& [font, desc] : descriptions_) pango_font_description_free(desc);
  g_object_unref(context_);
}

// The cache is keyed by the font's address, so a ReportFont must neither move nor change after its
// first use. The shaper keeps ownership of the returned description.
PangoFontDescription* TextShaper::description(const ReportFont* font) {
  for (auto& [f, desc] : descriptions_)
    if (f == font) return desc;
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font->family.c_str());
  // Pango counts in 1/1024 of a unit: 10.5 points become 10752.
  pango_font_description_set_size(desc, int(std::lround(font->size * PANGO_SCALE)));
  pango_font_description_set_weight(desc, font->bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font->italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  descriptions_.emplace_back(font, desc);
  return desc;
}

LayoutPtr TextShaper::shape(std::string_view text, const ReportFont* font, double width,
                            Align align, bool wrap, double* height) {
  LayoutPtr layout(pango_layout_new(context_));
  PangoLayout* l = layout.get();
  pango_layout_set_font_description(l, description(font ? font : defaultFont()));
  pango_layout_set_width(l, int(std::lround(width * PANGO_SCALE)));
  pango_layout_set_alignment(l, align == Align::Left     ? PANGO_ALIGN_LEFT
                                : align == Align::Center ? PANGO_ALIGN_CENTER
                                                         : PANGO_ALIGN_RIGHT);
  // Wrapped text breaks between words, or inside a word too long for the line. Otherwise the text
  // stays on one line and is cut with an ellipsis at the width.
  if (wrap) {
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_single_paragraph_mode(l, TRUE);
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  }
  // Text is bytes; pango wants UTF-8, so invalid sequences are replaced rather than refused.
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    pango_layout_set_text(l, text.data(), int(text.size()));
  } else {
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    // The repaired copy is null-terminated, hence -1. The layout makes its own copy, so this one
    // can be freed.
    pango_layout_set_text(l, valid, -1);
    g_free(valid);
  }
  if (height) {
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    *height = double(h) / PANGO_SCALE;
  }
  return layout;
}

// The shaper is built from the member because the parameter has been moved from by then. This
// needs def_ to be declared before shaper_.
LaidOutReport::LaidOutReport(ReportDefinition def)
    : def_(std::move(def)), shaper_(std::make_unique<TextShaper>(def_)) {}

// The index is zero-based and must be below the page count; it is not checked here.
void LaidOutReport::drawPage(cairo_t* cr, size_t index) const {
  const LaidOutPage& page = pages_[index];
  for (const PlacedItem& it : page.items) {
    switch (it.kind) {
      case ItemKind::Text:
      case ItemKind::Field:
        cairo_move_to(cr, it.x, it.y);
        pango_cairo_show_layout(cr, it.layout.get());
        break;
      case ItemKind::PageNumber: {
        // The braces keep "{page}" from matching inside "{pages}". With index 0 of three pages,
        // "{page}/{pages}" becomes "1/3".
        std::string text = host::replaceAll(it.pageTemplate, "{page}", std::to_string(index + 1));
        text = host::replaceAll(text, "{pages}", std::to_string(pages_.size()));
        LayoutPtr layout = shaper_->shape(text, it.font, it.width, it.align, false, nullptr);
        cairo_move_to(cr, it.x, it.y);
        pango_cairo_show_layout(cr, layout.get());
        break;
      }
      case ItemKind::Line:
        // Width and height act as offsets to the end point, so a height of 0 gives a horizontal
        // line.
        cairo_set_line_width(cr, it.lineWidth);
        cairo_move_to(cr, it.x, it.y);
        cairo_line_to(cr, it.x + it.width, it.y + it.height);
        cairo_stroke(cr);
        break;
      case ItemKind::Box:
        cairo_set_line_width(cr, it.lineWidth);
        cairo_rectangle(cr, it.x, it.y, it.width, it.height);
        cairo_stroke(cr);
        break;
    }
  }
}

void LaidOutReport::draw(cairo_t* cr) const {
  // Set once for all pages; drawPage sets no colour, so a direct caller's current source applies.
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t i = 0; i < pages_.size(); ++i) {
    drawPage(cr, i);
    cairo_show_page(cr);
  }
}

}  // namespace host::report
