// LaidOutReport: the pages of a report run as positioned text and lines, ready to be drawn on
// any cairo surface (PDF, PostScript, an image for checking).
//
// Text is shaped with pango once, when the report is laid out; drawing only places the shaped
// layouts. Page numbers with the total number of pages are the one thing shaped at drawing
// time, since the total is known only when every page exists.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "host/core/error.h"
#include "host/report/report_definition.h"

namespace host::report {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

struct PlacedItem {
  ItemKind kind = ItemKind::Text;
  double x = 0, y = 0, width = 0, height = 0;  // page coordinates in points
  LayoutPtr layout;                            // Text and Field
  std::string pageTemplate;                    // PageNumber: "{page}" and "{pages}"
  const ReportFont* font = nullptr;            // PageNumber
  Align align = Align::Left;                   // PageNumber
  double lineWidth = 0;                        // Line and Box
};

struct LaidOutPage {
  std::vector<PlacedItem> items;
};

// Shapes text with the fonts of one definition. Lengths are points: the pango context runs at
// 72 dpi with unhinted metrics, so what is measured is what a PDF or PostScript page shows.
class TextShaper {
 public:
  explicit TextShaper(const ReportDefinition& def);
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // A layout of text in a box of the given width; wrapped text breaks at words, other text
  // stays on one line and ends in an ellipsis where it is too wide. *height gets the height
  // of the shaped text.
  LayoutPtr shape(std::string_view text, const ReportFont* font, double width, Align align,
                  bool wrap, double* height);
  const ReportFont* defaultFont() const { return &def_.fonts.front(); }

 private:
  PangoFontDescription* description(const ReportFont* font);
  const ReportDefinition& def_;
  PangoContext* context_ = nullptr;
  std::vector<std::pair<const ReportFont*, PangoFontDescription*>> descriptions_;
};

class LaidOutReport {
 public:
  // The report keeps its own copy of the definition: placed items refer to its fonts.
  explicit LaidOutReport(ReportDefinition def);
  const ReportDefinition& definition() const { return def_; }
  double pageWidth() const { return def_.pageWidth; }
  double pageHeight() const { return def_.pageHeight; }
  const std::string& title() const { return def_.title; }
  std::vector<LaidOutPage>& pages() { return pages_; }
  const std::vector<LaidOutPage>& pages() const { return pages_; }
  TextShaper& shaper() { return *shaper_; }

  // Draws every page on the surface's context, ending each with cairo_show_page. The surface
  // must have the report's page size.
  void draw(cairo_t* cr) const;
  // Draws one page (0-based) without ending it; used for checking pictures.
  void drawPage(cairo_t* cr, size_t index) const;

 private:
  ReportDefinition def_;
  std::unique_ptr<TextShaper> shaper_;
  std::vector<LaidOutPage> pages_;
};

}  // namespace host::report
