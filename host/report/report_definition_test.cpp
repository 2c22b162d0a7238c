// Tests of reading report definitions and of field formats.
#include "host/report/report_definition.h"

#include <gtest/gtest.h>

#include "host/report/report_errors.h"
#include "host/report/value_format.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace host::report {
namespace {

// Checks the definition reader and the field formats from the outside, through
// parseReportDefinition, loadReportDefinition, checkFormat and formatValue. One test reads a full
// definition in inches and compares the results in points. A table of broken definitions then pins
// the error number, the line and the wording of the messages, and a missing file is tested by
// itself. The last test runs values through formats and checks that malformed formats are refused.
TEST(ReportDefinition, ReadsPageFontsBandsAndItemsInTheFilesUnits) {
  DefinitionResult r = parseReportDefinition(R"(<report title="T" units="in">
      <page size="Letter" orientation="landscape" margin="0.5" marginTop="1"/>
      <font id="f" family="DejaVu Serif" size="11" bold="true"/>
      <variable name="n" expr="nAmount" calc="average" reset="g"/>
      <group name="g" expr="cCity" newPage="true"><footer height="0.25"/></group>
      <detail height="0.2">
        <field x="1" y="0.05" width="2" expr="nAmount" format="#,##0.00" align="right" font="f"/>
        <text x="3">Literal &amp; more</text>
        <line x="0" y="0.19" width="10" height="0" thickness="1pt"/>
      </detail>
    </report>)",
                                             "t.xml");
  // ASSERT ends the test here on failure, which matters because the next line dereferences an
  // optional that is empty after an error.
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  const ReportDefinition& d = *r.definition;
  EXPECT_EQ(d.title, "T");
  EXPECT_DOUBLE_EQ(d.pageWidth, 792);  // landscape Letter
  EXPECT_DOUBLE_EQ(d.pageHeight, 612);
  // margin="0.5" in inches is 0.5 * 72 = 36 points; marginTop overrides it with 72.
  EXPECT_DOUBLE_EQ(d.marginLeft, 36);
  EXPECT_DOUBLE_EQ(d.marginTop, 72);
  // Exactly one font: the built-in "default" is added only when the file defines none.
  ASSERT_EQ(d.fonts.size(), 1u);
  EXPECT_TRUE(d.fonts[0].bold);
  ASSERT_EQ(d.groups.size(), 1u);
  EXPECT_TRUE(d.groups[0].newPage);
  // The label is built from the group's name and the element's, and it is what error messages
  // quote.
  EXPECT_EQ(d.groups[0].footer.name, "group 'g' footer");
  // The variable stands before group g in the text, so this parse also proves that a reset may
  // name a group read later.
  EXPECT_EQ(d.variables[0].calc, Calc::Average);
  ASSERT_EQ(d.detail.items.size(), 3u);
  const BandItem& f = d.detail.items[0];
  EXPECT_EQ(f.kind, ItemKind::Field);
  EXPECT_DOUBLE_EQ(f.x, 72);
  EXPECT_DOUBLE_EQ(f.width, 144);
  EXPECT_EQ(f.align, Align::Right);
  EXPECT_EQ(d.detail.items[1].text, "Literal & more");
  // The content is 792 - 36 - 36 = 720 points wide and the text starts at 3 inches, 216 points,
  // which leaves 504.
  EXPECT_DOUBLE_EQ(d.detail.items[1].width, d.contentWidth() - 216);  // to the right margin
  // "1pt" keeps its own unit although the report is in inches; read as inches it would be 72.
  EXPECT_DOUBLE_EQ(d.detail.items[2].lineWidth, 1);
}

// Each case breaks one rule in an otherwise acceptable definition. The margin case works in
// millimetres on the default A4 page: 150 mm + 50 mm is 566.9 points, past the 510.24 available.
// The height of 500 mm is 1417.3 points against 756.85.
TEST(ReportDefinition, BrokenDefinitionsNameTheFileTheLineAndTheBand) {
  struct Case {
    const char* text;
    const char* message;  // part of the expected message
    // Line breaks inside the texts are deliberate: they move the faulty element to the expected
    // line, counted from 1.
    int line;
  } cases[] = {
      {"<report><detail height=\"5\">\n<field expr=\"x\">\n</detail></report>", "not well-formed",
       3},
      {"<rapport/>", "root element must be <report>", 1},
      {"<report>\n<detail/>\n<detail/></report>", "<detail> appears more than once", 3},
      {"<report>\n<deatil/></report>", "unknown element <deatil>", 2},
      {"<report><detail height=\"5\">\n<field expr=\"x\" font=\"nope\"/></detail></report>",
       "band detail: unknown font 'nope'", 2},
      {"<report><pageHeader height=\"5\"><field expr=\" \"/></pageHeader></report>",
       "band pageHeader: <field> needs an expr", 1},
      {"<report><detail height=\"5\"><field expr=\"n\" format=\"abc\"/></detail></report>",
       "a number format needs", 1},
      {"<report><detail height=\"5\"><field expr=\"d\" format=\"%Q\"/></detail></report>",
       "unknown date format directive", 1},
      {"<report><detail hieght=\"5\"/></report>", "has no attribute 'hieght'", 1},
      {"<report><detail height=\"-5\"/></report>", "must be a length of zero or more", 1},
      {"<report><detail height=\"5 furlongs\"/></report>", "is not a length", 1},
      {"<report><detail height=\"5\"><field x=\"150\" width=\"50\" expr=\"x\"/></detail></report>",
       "reaches past the right margin", 1},
      {"<report><detail height=\"500\"/></report>", "band detail is taller than the page", 1},
      {"<report><page size=\"B7\"/></report>", "unknown page size 'B7'", 1},
      {"<report><variable name=\"v\" expr=\"x\" reset=\"city\"/></report>",
       "neither report, page nor a group", 1},
      {"<report><variable name=\"v\" calc=\"median\" expr=\"x\"/></report>", "calc must be", 1},
      {"<report><detail height=\"5\"><field expr=\"x\" align=\"justify\"/></detail></report>",
       "align must be", 1},
      {"<report><group expr=\"x\"><middle/></group></report>", "holds one <header>", 1},
  };
  for (const Case& c : cases) {
    DefinitionResult r = parseReportDefinition(c.text, "rpt/bad.xml");
    // Prints the definition text on failure, since the cases share this loop and would otherwise
    // be hard to tell apart.
    ASSERT_TRUE(r.error.failed()) << c.text;
    EXPECT_EQ(r.error.number, kErrReportDefinition);
    EXPECT_EQ(r.error.details, "rpt/bad.xml");
    EXPECT_NE(r.error.message.find("Report definition 'rpt/bad.xml', line " +
                                   std::to_string(c.line) + ": "),
              std::string::npos)
        << r.error.message;
    EXPECT_NE(r.error.message.find(c.message), std::string::npos) << r.error.message;
  }
}

// The path lies in a test directory where nothing was written. The number must be the
// file-not-found one, not kErrReportDefinition, and the message must still name the path.
TEST(ReportDefinition, MissingFileIsFileNotFound) {
  host::sys::TestDir dir;
  DefinitionResult r = loadReportDefinition(dir / "none.xml");
  ASSERT_TRUE(r.error.failed());
  EXPECT_EQ(r.error.number, host::kErrFileNotFound);
  EXPECT_NE(r.error.message.find(dir / "none.xml"), std::string::npos);
}

// The table pins the edge cases: -0.001 rounds to "0.00" without a minus sign, 99.5 rounds up to
// 100, a percent format multiplies 0.256 by 100, "#" leaves out a leading zero, and an empty date
// prints as nothing. Formats that do not suit the value's type leave it in its default form.
TEST(ValueFormat, NumbersAndDates) {
  host::Date d = *host::Date::fromCivil(2026, 3, 7);
  host::DateTime t = *host::DateTime::fromParts(2026, 3, 7, 14, 5, 9);
  struct Case {
    host::Value value;
    const char* format;
    const char* text;
  } cases[] = {
      {host::Value(1234567.891, 3), "#,##0.00", "1,234,567.89"},
      {host::Value(-1234.5, 1), "#,##0.00", "-1,234.50"},
      {host::Value(-0.001, 3), "0.00", "0.00"},
      {host::Value(0.5, 1), "#.##", ".5"},
      {host::Value(7), "000", "007"},
      {host::Value(2.5, 1), "0.##", "2.5"},
      {host::Value(0.256, 3), "0.0%", "25.6%"},
      {host::Value(99.5, 1), "$ #,##0", "$ 100"},
      {host::Value(42), "0 members", "42 members"},
      {host::Value(3.14159, 5), "", "3.14159"},
      {host::Value("text"), "#,##0.00", "text"},  // a number format leaves texts alone
      {host::Value(d), "%Y-%m-%d", "2026-03-07"},
      {host::Value(d), "%e %B %Y (%a)", "7 March 2026 (Sat)"},
      {host::Value(t), "%d/%m/%y %H:%M:%S", "07/03/26 14:05:09"},
      {host::Value(t), "%I:%M %p", "02:05 PM"},
      {host::Value(host::Date()), "%Y-%m-%d", ""},
      {host::Value(5), "%Y", "5"},  // a date format leaves numbers alone
  };
  for (const Case& c : cases) {
    // checkFormat returns a reason only for a bad format, so false means accepted; the empty
    // format is accepted too.
    EXPECT_FALSE(checkFormat(c.format)) << c.format;
    EXPECT_EQ(formatValue(c.value, c.format), c.text) << c.format;
  }
  // Refused are formats without a digit place, with two decimal points, with an optional digit
  // before a required one or a comma after the point, and a percent sign followed by nothing or by
  // an unknown letter.
  for (const char* bad : {"abc", "#.#.#", "0.#0", "#.0,0", "%", "%Y-%q", "%Y %"})
    EXPECT_TRUE(checkFormat(bad)) << bad;
}

}  // namespace
}  // namespace host::report
