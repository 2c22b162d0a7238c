// qxResponse data widgets on the current table: the select list DBFPopup and the chart
// control markup IEChart.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/core/value.h"
#include "http/response.h"
#include "http/response_hooks.h"
#include "http/response_table.h"
#include "http/select_list.h"

namespace {

// The default value and first item that mean "none".
constexpr std::string_view kNoneMarker = " xxxx";

// Raises the error and returns the visible text that stands for the widget in the page.
std::string widgetFailure(std::string_view widget, const host::Error& error) {
  // With no current runtime there is nowhere to raise the error, and it shows in the page only.
  if (host::Runtime* rt = host::Runtime::current()) rt->raise(error);
  return "<h2>" + std::string(widget) + ": " + error.message + "</h2>";
}

std::string unavailable(std::string_view widget) {
  return host::reportUnavailable(std::string(widget) +
                                 " is not available: no table engine is installed");
}

// A width or height: a number as a whole number, a text unchanged, anything else the default.
std::string dimension(const host::Value& v, std::string_view fallback) {
  // Text passes through so that a size such as "50%" can be given; an unset value takes the
  // fallback.
  if (v.isNumber()) return host::formatNumber(std::round(v.number()), 0);
  if (v.isText()) return v.str();
  return std::string(fallback);
}

// A chart value: the nearest whole number, at most ten characters wide (larger magnitudes in
// exponent form, as a ten-character number field shows them).
std::string chartValue(const host::Value& v) {
  // Text is parsed as a number, and a value that is neither number nor text counts as 0.
  double d = v.isNumber() ? v.number() : v.isText() ? host::parseNumber(v.str()) : 0.0;
  std::string text = host::formatNumber(host::roundHalfAway(d, 0), 0);
  // The minus sign counts towards the width: 1234567890 has ten characters and stays, while
  // -1234567890 has eleven and goes on to the exponent form.
  if (text.size() <= 10) return text;
  char buf[32];
  // A negative number gets one decimal fewer to make room for its sign: 12345678901 gives
  // 1.2346E+10 and its negative gives -1.235E+10, ten characters each.
  std::snprintf(buf, sizeof buf, "%.*E", d < 0 ? 3 : 4, d);
  return buf;
}

// Only the start of the name counts, without regard to case, so "bar chart" and "BAR" both give
// "12".
std::string chartTypeCode(const host::Value& chartType) {
  std::string type = chartType.isText() ? host::upper(chartType.str()) : std::string();
  if (type.starts_with("BAR")) return "12";
  if (type.starts_with("LINE")) return "5";
  if (type.starts_with("AREA")) return "8";
  if (type.starts_with("PIE")) return "1";
  // Text that parses to a nonzero number is passed on as the code, in upper case: "14x" becomes
  // "14X". "0" and unknown names fall back to the code for bars.
  return host::parseNumber(type) != 0 ? type : "12";
}

}  // namespace

std::string qxResponse::DBFPopup(const std::string& formVarName,
                                 const host::Value& displayExpression,
                                 const host::Value& defaultValue, const host::Value& firstItem,
                                 const host::Value& height, bool noOutput, bool multiSelect,
                                 const std::string& keyExpression) {
  // With no provider installed the page shows a message. A provider that returns no table is a
  // different case: the widget then writes nothing and returns empty text.
  if (!host::hasCurrentTableProvider()) return Write(unavailable("DBFPopup"), noOutput);
  std::unique_ptr<host::CurrentTable> table = host::currentTable();
  if (!table) return {};

  http::SelectList list;
  list.formVarName = formVarName;
  list.height = dimension(height, "1");
  list.multiSelect = multiSelect;
  // Without a text here the list keeps its own default expression, which shows the first field.
  if (displayExpression.isText()) list.displayExpression = displayExpression.str();
  list.keyExpression = keyExpression;
  list.selectedDisplayValue = defaultValue.isText() ? defaultValue.str() : std::string(kNoneMarker);
  // Only a value that is not text turns into the marker. An empty text is a real first item and
  // yields an empty option.
  list.firstItem = firstItem.isText() ? firstItem.str() : std::string(kNoneMarker);
  list.lastItem = std::string(kNoneMarker);
  // The builder gets the same marker as its rule, so it can tell the values set above from real
  // ones.
  static constexpr http::SelectListRules kRules{kNoneMarker};

  std::string text;
  host::Error error;
  // On failure the text built so far is left out, and the page gets the error message in place of
  // a partial list.
  if (!http::buildSelectList(*table, list, kRules, text, error))
    return Write(widgetFailure("DBFPopup", error), noOutput);
  return Write(text, noOutput);
}

std::string qxResponse::IEChart(const host::Value& chartType, const host::Value& dataColumns,
                                const host::Value& width, const host::Value& height,
                                const std::string& labels, bool noOutput) {
  if (!host::hasCurrentTableProvider()) return Write(unavailable("IEChart"), noOutput);
  std::unique_ptr<host::CurrentTable> table = host::currentTable();
  if (!table) return {};

  const int columns = dataColumns.isNumber() ? int(std::llround(dataColumns.number())) : 1;
  const std::string type = chartTypeCode(chartType);
  // The test is on the code, so a chart type given as the text "1" is treated as a pie too.
  const bool pie = type == "1";
  // A pie shows one value per record whatever the column count says. A count below zero becomes 0
  // before the cast, because size_t would turn -1 into a huge number.
  const size_t valueFields = pie ? 1 : size_t(columns > 0 ? columns : 0);
  // Field 0 holds the names and the fields from 1 on hold the values, hence the extra one: three
  // value columns need four fields. This check keeps the field indexes in the loop below in range.
  if (valueFields + 1 > table->fieldCount()) {
    host::Error error = host::makeError(host::kErrInvalidArgument);
    error.message = "IEChart needs " + std::to_string(valueFields + 1) +
                    " fields (names and values) but the table has " +
                    std::to_string(table->fieldCount()) + ".";
    return Write(widgetFailure("IEChart", error), noOutput);
  }

  // Read the records first: the row count precedes the data in the markup.
  std::string names;
  std::vector<std::vector<std::string>> rows;
  host::Error error;
  // The walk moves the table's record pointer and, when it succeeds, leaves it at the end.
  if (!table->goTop(error)) return Write(widgetFailure("IEChart", error), noOutput);
  while (!table->eof()) {
    host::Value v;
    // Each failure returns before any markup is built, so the page gets either a whole chart or
    // just the error text.
    if (!table->field(0, v, error)) return Write(widgetFailure("IEChart", error), noOutput);
    // Spaces separate the names in the finished list, so a name may hold none: "North East " is
    // trimmed and becomes "North_East".
    std::string name(host::trim(insertedText(v)));
    for (char& c : name)
      if (c == ' ') c = '_';
    // The row for this record is added further down, so rows is still empty at the first name and
    // no leading space is written.
    if (!rows.empty()) names += ' ';
    names += name;
    auto& row = rows.emplace_back();
    for (size_t c = 1; c <= valueFields; ++c) {
      if (!table->field(c, v, error)) return Write(widgetFailure("IEChart", error), noOutput);
      row.push_back(chartValue(v));
    }
    if (!table->skip(error)) return Write(widgetFailure("IEChart", error), noOutput);
  }

  // The tests compare this markup byte for byte, so its mix of tabs, spaces and CRLF has to stay
  // as it is.
  std::string text =
      "<OBJECT\r\n"
      "\tID=\"ocxGraph\"\r\n"
      "    \tCLASSID=\"clsid:FC25B780-75BE-11CF-8B01-444553540000\"\r\n"
      "        CODEBASE=\"" +
      cChartControlUrl +
      "#Version=4,70,0,1161\"\r\n"
      "    \tTYPE=\"application/x-oleobject\"\r\n"
      "    \tWIDTH=" +
      dimension(width, "100%") +
      "\r\n"
      "    \tHEIGHT=" +
      dimension(height, "250") +
      ">\r\n"
      "\r\n"
      "\t<PARAM NAME=\"hgridStyle\" VALUE=\"3\">\r\n"
      "\t<PARAM NAME=\"vgridStyle\" VALUE=\"0\">\r\n"
      "\t<PARAM NAME=\"colorscheme\" VALUE=\"0\">\r\n"
      "\t<PARAM NAME=\"BackStyle\" VALUE=\"1\">\r\n"
      "\t<PARAM NAME=\"BackColor\" VALUE=\"#ffffCC\">\r\n"
      "\t<PARAM NAME=\"ForeColor\" VALUE=\"#0000ff\">\r\n"
      "\t<PARAM NAME=\"Scale\" VALUE=\"100\">\r\n"
      "\r\n";
  // A pie treats the records as columns of a single row, while other charts treat each record as a
  // row. The count and the names therefore go out under different parameter names.
  text += std::string("\t<PARAM NAME=\"") + (pie ? "columns" : "rows") + "\" VALUE=\"" +
          std::to_string(rows.size()) + "\">\r\n";
  text += "\t<PARAM NAME=\"ChartType\" VALUE=\"" + type + "\">\r\n";
  text += std::string("        <PARAM NAME=\"") + (pie ? "ColumnNames" : "RowNames") +
          "\" VALUE=\"" + names + "\">\r\n";
  // The legend is switched on only together with labels.
  if (!labels.empty()) {
    text += "        <PARAM NAME=\"ColumnNames\" VALUE=\"" + labels + "\">\r\n";
    text += "        <PARAM NAME=\"DisplayLegend\" VALUE=\"1\">\r\n";
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The second record's first value is DATA[1][0] in a bar chart but DATA[0][1] in a pie.
      std::string cell = pie ? "DATA[0][" + std::to_string(r) + "]"
                             : "DATA[" + std::to_string(r) + "][" + std::to_string(c) + "]";
      text += "        <PARAM NAME=\"" + cell + "\" VALUE=\"" + rows[r][c] + "\">\r\n";
    }
  }
  // This stands inside the object element, so a browser that cannot load the control shows it
  // instead.
  text += "This graph can be viewed with ActiveX enabled browsers only...<p><A HREF=\"" +
          cBrowserDownloadUrl + "\">Download Internet Explorer now!</a>\r\n</object>\r\n";
  return Write(text, noOutput);
}
