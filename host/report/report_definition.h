// ReportDefinition: a report definition file read into memory (the format is in docs/reports.md).
//
// All lengths are held in points (1/72 inch), whatever unit the file writes them in. Loading
// checks everything that can be checked without the data: structure, names, fonts, formats;
// expressions are compiled later by the engine against the host language.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "host/core/error.h"

namespace host::report {

enum class Align { Left, Center, Right };

struct ReportFont {
  std::string name;  // the id items refer to
  std::string family = "DejaVu Sans";
  double size = 9;  // points
  bool bold = false;
  bool italic = false;
};

enum class ItemKind { Text, Field, PageNumber, Line, Box };

// One thing drawn in a band, positioned relative to the band's top-left corner.
struct BandItem {
  ItemKind kind = ItemKind::Text;
  double x = 0, y = 0, width = 0, height = 0;
  std::string text;        // Text: the literal; PageNumber: template with {page} and {pages}
  std::string expression;  // Field: host expression evaluated per record
  std::string format;      // Field: number or date format, empty for the default text form
  std::string font;        // font id; empty means the definition's default font
  Align align = Align::Left;
  bool wrap = false;       // Field/Text: wrap within width and let the band grow
  double lineWidth = 0.5;  // Line/Box
  int sourceLine = 0;      // line of the element in the file, for messages
};

struct Band {
  std::string name;  // "title", "pageHeader", "detail", "group 'city' header", ... for messages
  bool present = false;
  double height = 0;
  std::vector<BandItem> items;
};

struct ReportGroup {
  std::string name;
  std::string expression;
  bool newPage = false;        // start every group on a new page
  bool reprintHeader = false;  // repeat the header at the top of a page the group continues on
  Band header;
  Band footer;
};

enum class Calc { Value, Sum, Count, Average, Min, Max };

// A report variable: computed over the records printed, reset at the end of a scope.
struct ReportVariable {
  std::string name;
  std::string expression;  // unused for Count
  Calc calc = Calc::Sum;
  std::string reset = "report";  // "report", "page" or the name of a group
};

struct ReportDefinition {
  std::string path;  // the file it was read from ("" for text)
  std::string title;
  double pageWidth = 595.28, pageHeight = 841.89;  // A4 portrait
  double marginLeft = 42.52, marginRight = 42.52, marginTop = 42.52, marginBottom = 42.52;
  std::vector<ReportFont> fonts;  // fonts[0] is the default font
  std::vector<ReportVariable> variables;
  Band titleBand;
  Band pageHeader;
  std::vector<ReportGroup> groups;  // outermost first
  Band detail;
  Band pageFooter;
  Band summary;
  bool titleOnOwnPage = false;
  bool summaryOnOwnPage = false;

  const ReportFont* findFont(std::string_view name) const;
  double contentWidth() const { return pageWidth - marginLeft - marginRight; }
};

struct DefinitionResult {
  std::optional<ReportDefinition> definition;
  host::Error error;
};

// Reads a definition file. A file that is missing, is not well-formed XML, or breaks a rule of
// the format gives an error whose message names the file, the line and (where there is one) the
// band; error.details holds the path.
DefinitionResult loadReportDefinition(std::string_view path);
// The same for definition text; path is used in messages only.
DefinitionResult parseReportDefinition(std::string_view text, std::string_view path);

}  // namespace host::report
