// The quick report and the print-to-string helpers.
#include "services/quick_report.h"

#include <algorithm>
#include <cstdio>

#include "host/data/data_session.h"
#include "host/sys/file_io.h"
#include "host/sys/unique_name.h"
#include "services/pdf_settings.h"

namespace services {
namespace {

using host::Type;

// Characters a column shows, from the field's definition.
int displayWidth(const host::data::FieldDef& f) {
  // Widths are in characters and make room for the field name as well as the data, within limits.
  // A character field of width 60 shows 40, and one of width 2 with a short name still gets 4. A
  // numeric field of width 10 gets 11 unless its name is longer.
  switch (f.type) {
    case Type::Character:
      return std::clamp(std::max(f.width, int(f.name.size())), 4, 40);
    case Type::Memo:
      return 40;
    case Type::Logical:
      return std::max(3, int(f.name.size()));
    case Type::Date:
      return std::max(10, int(f.name.size()));
    case Type::DateTime:
      return std::max(22, int(f.name.size()));
    case Type::Integer:
      return std::max(11, int(f.name.size()));
    case Type::Currency:
    case Type::Double:
      return std::max(20, int(f.name.size()));
    default:
      return std::clamp(std::max(f.width + 1, int(f.name.size())), 4, 21);
  }
}

bool alignRight(Type t) {
  switch (t) {
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
    case Type::Currency:
    case Type::Integer:
      return true;
    default:
      return false;
  }
}

// Single quotes pass unchanged, which is enough because the attributes built below are delimited
// by double quotes.
std::string escapeXml(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string mm(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

// Measures all columns before writing any XML, because the page orientation and the scale depend
// on their total width. Headings and detail fields are then built in one loop, so each heading
// shares its position and width with its data.
std::string quickReportDefinition(const host::data::Cursor& cursor) {
  // DejaVu Sans Mono 8 pt: a character is 0.602 em wide, 1.70 mm; a gap of 2 mm between columns.
  constexpr double kCharMm = 1.70, kGapMm = 2.0, kPortraitMm = 180.0, kLandscapeMm = 267.0;
  const auto& fields = cursor.fields();
  std::vector<double> widths;
  double total = 0;
  for (const auto& f : fields) {
    // One character more than the text: a padded text field fills its width exactly, and
    // pango would shorten it by its trailing blanks' last fraction of a point.
    widths.push_back((displayWidth(f) + 1) * kCharMm);
    // A character field of width 20 takes (20 + 1) * 1.70 = 35.7 mm, and 37.7 mm with its gap. The
    // gap after the last column is counted too, so the total is 2 mm more than what is drawn.
    total += widths.back() + kGapMm;
  }
  // The body widths are those of A4 less two 15 mm margins: 210 - 30 = 180 and 297 - 30 = 267.
  bool landscape = total > kPortraitMm;
  double body = landscape ? kLandscapeMm : kPortraitMm;
  if (total > body && total > 0) {
    // Gaps keep their size and only the columns shrink. Ten columns of 35.7 mm total 377 mm, so
    // the scale is (267 - 20) / (377 - 20), about 0.69, and each becomes 24.7 mm. With very many
    // fields the gaps alone exceed the body and the scale turns negative; it is then taken as 0
    // and each column gets the 3 mm minimum.
    double scale =
        (body - kGapMm * double(fields.size())) / (total - kGapMm * double(fields.size()));
    for (double& w : widths) w = std::max(3.0, w * std::max(scale, 0.0));
  }
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<report title=\"" + escapeXml(cursor.alias()) + "\" units=\"mm\">\n";
  x += std::string("  <page size=\"A4\" orientation=\"") + (landscape ? "landscape" : "portrait") +
       "\" margin=\"15\"/>\n";
  x += "  <font id=\"body\" family=\"DejaVu Sans Mono\" size=\"8\"/>\n";
  x += "  <font id=\"head\" family=\"DejaVu Sans Mono\" size=\"8\" bold=\"true\"/>\n";
  x += "  <font id=\"title\" family=\"DejaVu Sans\" size=\"12\" bold=\"true\"/>\n";
  x += "  <title height=\"9\">\n    <text x=\"0\" y=\"1\" width=\"" + mm(body) +
       "\" font=\"title\">" + escapeXml(cursor.alias()) + "</text>\n  </title>\n";
  std::string header, detail;
  double at = 0;
  // The 0.01 mm allowance keeps rounding from dropping the last of the scaled columns. Sixty equal
  // columns end up at 3 mm each, and 53 of them fit: the 53rd ends at 52 * 5 + 3 = 263 mm, the
  // next would end at 268.
  for (size_t i = 0; i < fields.size(); ++i) {
    // Columns held at their minimum width can still overrun: the rest are left out.
    if (at + widths[i] > body + 0.01) break;
    std::string align = alignRight(fields[i].type) ? " align=\"right\"" : "";
    std::string place = "x=\"" + mm(at) + "\" width=\"" + mm(widths[i]) + "\"";
    header += "    <text " + place + " y=\"1\" font=\"head\"" + align + ">" +
              escapeXml(fields[i].name) + "</text>\n";
    // The name serves as an expression here, giving the record's value, while the heading prints
    // the name itself.
    detail += "    <field " + place + " y=\"0.5\" font=\"body\"" + align + " expr=\"" +
              escapeXml(fields[i].name) + "\"/>\n";
    at += widths[i] + kGapMm;
  }
  x += "  <pageHeader height=\"7\">\n" + header + "    <line x=\"0\" y=\"6\" width=\"" + mm(body) +
       "\" height=\"0\" thickness=\"0.3\"/>\n  </pageHeader>\n";
  x += "  <detail height=\"4.2\">\n" + detail + "  </detail>\n";
  x += "  <pageFooter height=\"8\">\n    <pageNumber x=\"0\" y=\"3\" width=\"" + mm(body) +
       "\" font=\"body\" align=\"right\" format=\"Page {page} of {pages}\"/>\n  </pageFooter>\n";
  x += "</report>\n";
  return x;
}

// The error text is set only for failures found here. When print returns false, the caller gets
// false and the text is left untouched.
bool quickReport(host::Runtime& rt, const std::string& outputFile, const std::string& clauses,
                 const PrintReportCall& print, std::string* error) {
  host::data::Cursor* cursor = host::data::dataSession(rt).current();
  if (!cursor) {
    if (error) *error = "No table is open in the current work area.";
    return false;
  }
  // A unique name keeps reports running at the same time from overwriting each other's definition.
  std::string definition = tempFile(host::sys::uniqueName() + ".xml");
  if (!host::sys::writeFile(definition, quickReportDefinition(*cursor))) {
    if (error) *error = "Can't write the quick report definition " + definition;
    return false;
  }
  bool ok = print(definition, outputFile, clauses);
  // Removed whether or not printing succeeded, so print must have finished reading the definition
  // when it returns.
  deleteFile(definition);
  return ok;
}

// An empty result can mean no file name, a failed print, an unreadable file or an empty one; the
// caller cannot tell which.
std::string printToString(const std::string& file,
                          const std::function<bool(const std::string& file)>& print) {
  if (file.empty()) return {};
  std::string bytes;
  if (print(file)) {
    if (auto data = host::sys::readFile(file)) bytes = std::move(*data);
  }
  // Also done after a failed print, which may have left a partial file behind.
  deleteFile(file);
  return bytes;
}

}  // namespace services
