// Reads report definition files (XML, documented in docs/reports.md) with pugixml.
#include "host/report/report_definition.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host/core/text.h"
#include "host/report/report_errors.h"
#include "host/report/value_format.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace host::report {
namespace {

// Turns report definition XML into a ReportDefinition whose lengths are in points, or into an
// error that names the file and, when known, the line. The parser reads pages first, then fonts,
// then bands, variables and groups in file order, because band items are checked against the page
// width and the font ids. A broken rule throws a DefinitionFault, which parseReportDefinition
// turns into the result's error, so no half-read definition gets out. loadReportDefinition reads
// the file and hands its text to the same parser.
struct PageSize {
  const char* name;
  double width, height;  // points, portrait
};
// readPage searches this by name, ignoring case. Sizes are portrait only; readPage swaps the sides
// for landscape. A4 is 210 mm wide: 210 / 25.4 * 72 = 595.28 points.
constexpr PageSize kPageSizes[] = {
    {"A3", 841.89, 1190.55}, {"A4", 595.28, 841.89}, {"A5", 419.53, 595.28},
    {"Letter", 612, 792},    {"Legal", 612, 1008},
};

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed because std::tolower is undefined for negative char values other than EOF.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

// Thrown inside the parser only; turned into a host::Error at its boundary.
struct DefinitionFault {
  std::string message;
  // Zero when the position is unknown; the final message then leaves the line out.
  int line;
};

// State of a single parse. def_ points at a local of parse(), so the read functions may run only
// during that call, and unit_ must be set before a length is read. text_ and path_ are views: the
// caller's strings must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::string_view path) : text_(text), path_(path) {}

  // The first broken rule throws and ends the parse, so a file with several mistakes reports one
  // at a time.
  ReportDefinition parse() {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text_.data(), text_.size(), pugi::parse_default);
    if (!r)
      throw DefinitionFault{std::string("not well-formed XML: ") + r.description(),
                            lineOf(r.offset)};
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "report")
      throw DefinitionFault{
          "the root element must be <report>, not <" + std::string(root.name()) + ">",
          lineOf(root)};
    ReportDefinition def;
    def.path = std::string(path_);
    checkAttributes(root, {"title", "units"});
    def.title = root.attribute("title").value();
    std::string units = root.attribute("units").as_string("mm");
    // Factor from the report's unit to points, at 72 points to the inch: 1 mm is 72 / 25.4 =
    // 2.8346 points. length() applies it to numbers without a suffix.
    if (units == "mm")
      unit_ = 72.0 / 25.4;
    else if (units == "cm")
      unit_ = 72.0 / 2.54;
    else if (units == "in")
      unit_ = 72.0;
    else if (units == "pt")
      unit_ = 1.0;
    else
      throw DefinitionFault{"units must be mm, cm, in or pt, not '" + units + "'", lineOf(root)};
    def_ = &def;

    // Page and fonts first: bands are checked against them.
    for (pugi::xml_node n : root.children("page")) readPage(n);
    for (pugi::xml_node n : root.children("font")) readFont(n);
    // Keeps the rule that fonts[0] exists, since items without a font use it. Fonts must be
    // complete before bands are read, because readItem looks up ids at once.
    if (def.fonts.empty()) def.fonts.push_back(ReportFont{"default"});

    // Names of the elements that may appear only once. Variables and groups may repeat, and the
    // file order of the groups becomes their nesting, outermost first.
    std::set<std::string> seen;
    for (pugi::xml_node n : root.children()) {
      // Text directly under the root is skipped, not rejected.
      if (n.type() != pugi::node_element) continue;
      std::string name = n.name();
      if (name == "page" || name == "font") continue;
      if (name != "variable" && name != "group" && !seen.insert(name).second)
        throw DefinitionFault{"<" + name + "> appears more than once", lineOf(n)};
      if (name == "variable")
        readVariable(n);
      else if (name == "title") {
        readBand(n, def.titleBand, "title", {"ownPage"});
        def.titleOnOwnPage = n.attribute("ownPage").as_bool();
      } else if (name == "pageHeader")
        readBand(n, def.pageHeader, "pageHeader");
      else if (name == "detail")
        readBand(n, def.detail, "detail");
      else if (name == "pageFooter")
        readBand(n, def.pageFooter, "pageFooter");
      else if (name == "summary") {
        readBand(n, def.summary, "summary", {"ownPage"});
        def.summaryOnOwnPage = n.attribute("ownPage").as_bool();
      } else if (name == "group")
        readGroup(n);
      else
        throw DefinitionFault{"unknown element <" + name + ">", lineOf(n)};
    }
    // Must wait until the loop ends: a variable may reset at a group that stands later in the
    // file.
    checkVariables();
    // Each band was checked against the page alone; this catches a header and footer that fit
    // singly but not together. On the default A4 page 841.89 - 85.04 = 756.85 points are free, so
    // 400 for each leaves -43.15 and is refused.
    double body = def.pageHeight - def.marginTop - def.marginBottom - def.pageFooter.height -
                  def.pageHeader.height;
    if (body <= 0)
      throw DefinitionFault{"the page header and footer leave no room for the body", lineOf(root)};
    return def;
  }

 private:
  int lineOf(ptrdiff_t offset) const {
    if (offset < 0) return 0;
    size_t end = std::min(size_t(offset), text_.size());
    return 1 + int(std::count(text_.begin(), text_.begin() + end, '\n'));
  }
  int lineOf(pugi::xml_node n) const { return lineOf(n.offset_debug()); }

  // Refusing unknown attributes makes a misspelling such as "hieght" an error instead of a
  // silently missing height.
  void checkAttributes(pugi::xml_node n, std::initializer_list<const char*> allowed) {
    for (pugi::xml_attribute a : n.attributes()) {
      bool ok = std::any_of(allowed.begin(), allowed.end(),
                            [&](const char* s) { return std::string_view(s) == a.name(); });
      if (!ok)
        throw DefinitionFault{"<" + std::string(n.name()) + "> has no attribute '" + a.name() + "'",
                              lineOf(n)};
    }
  }

  // A length in the report's unit, or with its own unit suffix ("12mm", "0.5pt").
  double length(pugi::xml_node n, const char* attr, double fallback) {
    pugi::xml_attribute a = n.attribute(attr);
    // The fallback is already in points and is returned unscaled, so callers must not pass it in
    // the report's unit.
    if (!a) return fallback;
    std::string s = a.value();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    std::string suffix(host::trim(std::string_view(end)));
    double scale = unit_;
    // When strtod read no number, as for an empty attribute, this forces a suffix that matches no
    // unit, so the text ends in the "is not a length" error instead of counting as zero.
    if (end == s.c_str()) suffix = "?";
    // A suffix overrides the report's unit: with units="in", "1pt" is 1 point while a bare "1" is
    // 72.
    if (suffix == "mm")
      scale = 72.0 / 25.4;
    else if (suffix == "cm")
      scale = 72.0 / 2.54;
    else if (suffix == "in")
      scale = 72.0;
    else if (suffix == "pt")
      scale = 1.0;
    else if (!suffix.empty())
      throw DefinitionFault{
          "attribute " + std::string(attr) + " of <" + n.name() + "> is not a length: '" + s + "'",
          lineOf(n)};
    // strtod also accepts "nan" and "inf". The negated comparison refuses NaN and the upper bound
    // refuses infinity; both look at the number before scaling.
    if (!(v >= 0) || v > 100000)
      throw DefinitionFault{"attribute " + std::string(attr) + " of <" + n.name() +
                                "> must be a length of zero or more: '" + s + "'",
                            lineOf(n)};
    return v * scale;
  }

  // The order of steps matters: a named size sets both sides, width and height override them one
  // by one, and only then is the orientation applied.
  void readPage(pugi::xml_node n) {
    checkAttributes(n, {"size", "orientation", "width", "height", "margin", "marginLeft",
                        "marginRight", "marginTop", "marginBottom"});
    ReportDefinition& d = *def_;
    if (pugi::xml_attribute size = n.attribute("size")) {
      auto it = std::find_if(std::begin(kPageSizes), std::end(kPageSizes),
                             [&](const PageSize& p) { return equalsNoCase(p.name, size.value()); });
      if (it == std::end(kPageSizes))
        throw DefinitionFault{
            "unknown page size '" + std::string(size.value()) + "' (A3, A4, A5, Letter, Legal)",
            lineOf(n)};
      d.pageWidth = it->width;
      d.pageHeight = it->height;
    }
    d.pageWidth = length(n, "width", d.pageWidth);
    d.pageHeight = length(n, "height", d.pageHeight);
    std::string orientation = n.attribute("orientation").as_string("portrait");
    if (orientation == "landscape") {
      // Swaps only a page that is taller than wide, so Letter 612 x 792 becomes 792 x 612, while a
      // width and height already written as landscape stay as they are.
      if (d.pageWidth < d.pageHeight) std::swap(d.pageWidth, d.pageHeight);
    } else if (orientation != "portrait") {
      throw DefinitionFault{"orientation must be portrait or landscape", lineOf(n)};
    }
    // "margin" is the fallback for the four sides and a side's own attribute wins: margin 0.5in
    // with marginTop 1in gives 36 points on three sides and 72 on top.
    double m = length(n, "margin", d.marginLeft);
    d.marginLeft = length(n, "marginLeft", m);
    d.marginRight = length(n, "marginRight", m);
    d.marginTop = length(n, "marginTop", m);
    d.marginBottom = length(n, "marginBottom", m);
    // PDF readers do not take pages beyond 200 inches.
    if (d.pageWidth > 14400 || d.pageHeight > 14400)
      throw DefinitionFault{"the page is larger than 200 inches", lineOf(n)};
    if (d.pageWidth < 72 || d.pageHeight < 72 || d.contentWidth() <= 0 ||
        d.pageHeight - d.marginTop - d.marginBottom <= 0)
      throw DefinitionFault{"the page is too small for its margins", lineOf(n)};
  }

  void readFont(pugi::xml_node n) {
    checkAttributes(n, {"id", "family", "size", "bold", "italic"});
    ReportFont f;
    f.name = n.attribute("id").value();
    if (f.name.empty()) throw DefinitionFault{"<font> needs an id", lineOf(n)};
    // findFont returns the first match, so a second font with the same id could never be reached.
    if (def_->findFont(f.name))
      throw DefinitionFault{"font '" + f.name + "' is defined twice", lineOf(n)};
    // Attributes left out keep the ReportFont defaults, because f's own values are passed as
    // fallbacks.
    f.family = n.attribute("family").as_string(f.family.c_str());
    f.size = n.attribute("size").as_double(f.size);
    if (!(f.size >= 1 && f.size <= 200))
      throw DefinitionFault{"font size must be between 1 and 200 points", lineOf(n)};
    f.bold = n.attribute("bold").as_bool();
    f.italic = n.attribute("italic").as_bool();
    def_->fonts.push_back(f);
  }

  // Without calc a variable sums, and without reset it runs over the whole report. The reset name
  // is only stored here; checkVariables tests it later.
  void readVariable(pugi::xml_node n) {
    checkAttributes(n, {"name", "expr", "calc", "reset"});
    ReportVariable v;
    v.name = n.attribute("name").value();
    v.expression = n.attribute("expr").value();
    v.reset = n.attribute("reset").as_string("report");
    std::string calc = n.attribute("calc").as_string("sum");
    static const std::pair<const char*, Calc> kCalcs[] = {
        {"value", Calc::Value},     {"sum", Calc::Sum}, {"count", Calc::Count},
        {"average", Calc::Average}, {"min", Calc::Min}, {"max", Calc::Max}};
    auto it = std::find_if(std::begin(kCalcs), std::end(kCalcs),
                           [&](auto& p) { return calc == p.first; });
    if (it == std::end(kCalcs))
      throw DefinitionFault{
          "calc must be value, sum, count, average, min or max, not '" + calc + "'", lineOf(n)};
    v.calc = it->second;
    if (v.name.empty()) throw DefinitionFault{"<variable> needs a name", lineOf(n)};
    // Only Count works without an expression, since it counts records and evaluates nothing.
    if (v.expression.empty() && v.calc != Calc::Count)
      throw DefinitionFault{"variable '" + v.name + "' needs an expr", lineOf(n)};
    // Kept index for index with def_->variables, so that checkVariables can name the line; the two
    // must be pushed together.
    variableLines_.push_back(lineOf(n));
    def_->variables.push_back(v);
  }

  void checkVariables() {
    for (size_t i = 0; i < def_->variables.size(); ++i) {
      const ReportVariable& v = def_->variables[i];
      bool ok = v.reset == "report" || v.reset == "page" ||
                std::any_of(def_->groups.begin(), def_->groups.end(),
                            [&](const ReportGroup& g) { return g.name == v.reset; });
      if (!ok)
        throw DefinitionFault{"variable '" + v.name + "' resets at '" + v.reset +
                                  "', which is neither report, page nor a group",
                              variableLines_[i]};
    }
  }

  void readGroup(pugi::xml_node n) {
    checkAttributes(n, {"name", "expr", "newPage", "reprintHeader"});
    ReportGroup g;
    g.expression = n.attribute("expr").value();
    // An unnamed group takes its expression as its name, so a variable can reset at it by that
    // text.
    g.name = n.attribute("name").as_string(g.expression.c_str());
    if (g.expression.empty()) throw DefinitionFault{"<group> needs an expr", lineOf(n)};
    g.newPage = n.attribute("newPage").as_bool();
    g.reprintHeader = n.attribute("reprintHeader").as_bool();
    for (pugi::xml_node c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      std::string name = c.name();
      std::string label = "group '" + g.name + "' " + name;
      // readBand sets present, so a second header or footer fails both tests and lands in the
      // error below.
      if (name == "header" && !g.header.present)
        readBand(c, g.header, label);
      else if (name == "footer" && !g.footer.present)
        readBand(c, g.footer, label);
      else
        throw DefinitionFault{"<group> holds one <header> and one <footer>, not <" + name + ">",
                              lineOf(c)};
    }
    def_->groups.push_back(std::move(g));
  }

  void readBand(pugi::xml_node n, Band& band, const std::string& label,
                std::initializer_list<const char*> extra = {}) {
    std::vector<const char*> allowed{"height"};
    allowed.insert(allowed.end(), extra.begin(), extra.end());
    // Does the work of checkAttributes itself so that the message can name the band, which the
    // element name alone does not tell for group headers.
    for (pugi::xml_attribute a : n.attributes())
      if (std::none_of(allowed.begin(), allowed.end(),
                       [&](const char* s) { return std::string_view(s) == a.name(); }))
        throw DefinitionFault{
            "band " + label + ": <" + n.name() + "> has no attribute '" + a.name() + "'",
            lineOf(n)};
    band.name = label;
    band.present = true;
    band.height = length(n, "height", 0);
    for (pugi::xml_node c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      // The fault is caught by reference and rethrown with a bare throw, so the caller gets the
      // object with the band added and the item's own line kept.
      try {
        band.items.push_back(readItem(c));
      } catch (DefinitionFault& f) {
        f.message = "band " + label + ": " + f.message;
        throw;
      }
      const BandItem& it = band.items.back();
      // Half a point of slack absorbs rounding between units: with 510.24 points of content width,
      // an item may end at up to 510.74.
      if (it.x + it.width > def_->contentWidth() + 0.5)
        throw DefinitionFault{
            "band " + label + ": <" + std::string(c.name()) + "> reaches past the right margin",
            lineOf(c)};
    }
    if (band.height > def_->pageHeight - def_->marginTop - def_->marginBottom)
      throw DefinitionFault{"band " + label + " is taller than the page", lineOf(n)};
  }

  // The element name decides which attributes are allowed and which are read specially; position,
  // font and alignment are then read for all kinds, and give their defaults where the kind does
  // not allow them.
  BandItem readItem(pugi::xml_node n) {
    std::string name = n.name();
    BandItem it;
    it.sourceLine = lineOf(n);
    if (name == "text") {
      it.kind = ItemKind::Text;
      checkAttributes(n, {"x", "y", "width", "height", "font", "align", "wrap"});
      it.text = n.text().get();
    } else if (name == "field") {
      it.kind = ItemKind::Field;
      checkAttributes(n, {"x", "y", "width", "height", "font", "align", "wrap", "expr", "format"});
      it.expression = n.attribute("expr").value();
      if (host::trim(it.expression).empty())
        throw DefinitionFault{"<field> needs an expr", it.sourceLine};
      it.format = n.attribute("format").value();
      // checkFormat gives a reason when the format is bad, so a wrong format is reported here with
      // its line and not while records are printed.
      if (auto why = checkFormat(it.format))
        throw DefinitionFault{"<field expr=\"" + it.expression + "\">: " + *why, it.sourceLine};
    } else if (name == "pageNumber") {
      it.kind = ItemKind::PageNumber;
      checkAttributes(n, {"x", "y", "width", "height", "font", "align", "format"});
      it.text = n.attribute("format").as_string("Page {page}");
    } else if (name == "line" || name == "box") {
      it.kind = name == "line" ? ItemKind::Line : ItemKind::Box;
      checkAttributes(n, {"x", "y", "width", "height", "thickness"});
      it.lineWidth = length(n, "thickness", 0.5);  // points
    } else {
      throw DefinitionFault{"unknown item <" + name + ">", it.sourceLine};
    }
    it.x = length(n, "x", 0);
    it.y = length(n, "y", 0);
    // Width left out means up to the right margin: x = 100 in 510.24 points of content gives
    // 410.24. An x past the margin gives zero room, and readBand then rejects the item.
    double room = std::max(0.0, def_->contentWidth() - it.x);
    // A line gets width 0 instead, so a line with only a height is vertical.
    it.width = length(n, "width", it.kind == ItemKind::Line ? 0 : room);
    it.height = length(n, "height", 0);
    it.font = n.attribute("font").value();
    if (!it.font.empty() && !def_->findFont(it.font))
      throw DefinitionFault{"unknown font '" + it.font + "'", it.sourceLine};
    std::string align = n.attribute("align").as_string("left");
    if (align == "left")
      it.align = Align::Left;
    else if (align == "center")
      it.align = Align::Center;
    else if (align == "right")
      it.align = Align::Right;
    else
      throw DefinitionFault{"align must be left, center or right", it.sourceLine};
    it.wrap = n.attribute("wrap").as_bool();
    return it;
  }

  std::string_view text_;
  std::string_view path_;
  ReportDefinition* def_ = nullptr;
  double unit_ = 72.0 / 25.4;
  std::vector<int> variableLines_;
};

}  // namespace

// The pointer leads into fonts, so it is valid only while that vector is neither changed nor
// destroyed. Returns null for an unknown name.
const ReportFont* ReportDefinition::findFont(std::string_view name) const {
  for (const ReportFont& f : fonts)
    if (f.name == name) return &f;
  return nullptr;
}

// DefinitionFault does not leave this function. On failure definition stays empty and error is
// set, so callers must test error before using definition.
DefinitionResult parseReportDefinition(std::string_view text, std::string_view path) {
  DefinitionResult result;
  try {
    result.definition = Parser(text, path).parse();
  } catch (const DefinitionFault& f) {
    result.error.number = kErrReportDefinition;
    result.error.message = "Report definition '" + std::string(path) + "'" +
                           (f.line > 0 ? ", line " + std::to_string(f.line) : "") + ": " +
                           f.message;
    result.error.details = std::string(path);
  }
  return result;
}

// When no text can be read, the message has no line, and the error number differs from that of a
// definition that was read but is wrong.
DefinitionResult loadReportDefinition(std::string_view path) {
  std::optional<std::string> text = host::sys::readFile(path);
  if (!text) {
    DefinitionResult result;
    result.error = host::makeError(host::kErrFileNotFound, path);
    result.error.message = "Report definition '" + std::string(path) + "' cannot be read";
    result.error.details = std::string(path);
    return result;
  }
  return parseReportDefinition(*text, path);
}

}  // namespace host::report
