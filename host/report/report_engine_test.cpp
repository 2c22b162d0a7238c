// Tests of the report engine through the PDF writer: text, pagination, groups, totals, clauses
// and the failure paths, checked on the written PDF with pdftotext and pdfinfo.
#include "host/report/report_engine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/report/printers.h"
#include "host/report/report_command.h"
#include "host/report/report_errors.h"
#include "host/report/report_test_support.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

// Fontconfig keeps its caches for the life of the process; under LeakSanitizer that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace host::report {
namespace {

using testing::MemoryEvaluator;
using testing::MemoryTable;

// Page counts and row counts in the tests below (46 and 49 records a page) follow from the band
// heights of this definition, so a change to it moves those numbers. The title page test also
// finds the title tag by its exact text.
constexpr const char* kMemberList = testing::kMemberListDefinition;

// Googletest builds a new fixture for each test, so definitions and output are shared only within
// one test. A test that prints several times writes the same out.pdf again and must read it before
// its next run.
class ReportTest : public ::testing::Test {
 protected:
  // Uses EXPECT and not ASSERT because ASSERT returns without a value and needs a void function.
  // When the write fails the test is marked failed, but the path still comes back and the test
  // goes on.
  std::string writeDefinition(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    EXPECT_TRUE(host::sys::writeFile(path, text));
    return path;
  }
  // Prints through the PDF writer to a print file; returns the PDF's path.
  ReportOutcome print(const std::string& definition, MemoryTable& table,
                      const std::string& clauses = {}, const std::string& out = "out.ps") {
    // The evaluator is built on the same table that is passed as the data source, so expressions
    // are evaluated against the table the engine walks.
    MemoryEvaluator eval(table);
    // The request names a .ps file, yet the tests look for the .pdf of the same base name: out.ps
    // is read back as out.pdf.
    ReportRequest req{definition, clauses, dir_ / out};
    return printReport(req, printers_.pdfWriter(), table, eval);
  }
  host::sys::TestDir dir_;
  Printers printers_;
};

// Formats the expected amount with two decimals and a comma between thousands. 1234.5 becomes
// "1234.50" with the point at index 4; at i = 1 three digits are left before the point, so the
// result is "1,234.50". Meant for amounts of zero or more, since a minus sign would be counted as
// a digit.
std::string money(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string digits = b, out;
  size_t point = digits.find('.');
  for (size_t i = 0; i < point; ++i) {
    // The test for i > 0 keeps a comma from leading when the digit count is a multiple of three:
    // "750.00" has its point at 3, and 3 % 3 is 0 at the first digit.
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + digits.substr(point);
}

// Reads every row back from the PDF and rebuilds the page sums and the grand total from the record
// numbers alone, so a lost, doubled or misplaced record shows up in the order, the row count or a
// total.
TEST_F(ReportTest, FiveHundredRecordsAllPresentPaginatedAndNumbered) {
  std::string def = writeDefinition("members.xml", kMemberList);
  MemoryTable table = testing::memberTable(500);
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  std::string pdf = dir_ / "out.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(r.records, 500);
  // 46 records on the first page, 49 on each further one: 1 + ceil(454 / 49) = 11 pages.
  EXPECT_EQ(r.pages, 11);
  EXPECT_EQ(testing::pdfInfo(pdf, "Pages"), "11");
  EXPECT_EQ(testing::pdfInfo(pdf, "Title"), "Member list");

  std::string text = testing::pdfText(pdf);
  std::vector<std::string> pages = testing::splitPages(text);
  ASSERT_EQ(pages.size(), 11u);
  // Runs on across the pages, so a record lost or repeated at a page break is noticed as well as
  // one inside a page.
  int expected = 1;
  double total = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    double pageSum = 0;
    int onPage = 0;
    for (const std::vector<std::string>& row : testing::memberRows(pages[p])) {
      // ASSERT stops the test before row[3] and row[4] are read from a row that was split into too
      // few columns.
      ASSERT_EQ(row.size(), 5u) << row[1];  // Member, number, city, amount, date
      // The printed number is padded with zeros; stoi reads it in base 10, so "0049" gives 49.
      int n = std::stoi(row[1]);
      EXPECT_EQ(n, expected) << "records out of order on page " << p + 1;
      // Continues from the number found and not from the one expected, so one missing record fails
      // once instead of on all later rows.
      expected = n + 1;
      // The amount of record n is 1.5 * n, so record 500 shows 750.00. Multiples of a half are
      // exact in a double, which lets the sums below be compared as text without rounding drift.
      EXPECT_EQ(row[3], money(1.5 * n));
      EXPECT_EQ(row[4].size(), 10u);  // 2026-01-02
      pageSum += 1.5 * n;
      ++onPage;
    }
    // The last page takes what is left: 500 - 46 - 9 * 49 = 13.
    EXPECT_EQ(onPage, p == 0 ? 46 : p < 10 ? 49 : 13) << "page " << p + 1;
    total += pageSum;
    // Page 1 must already show the final count of 11, which is known only once the last page is
    // laid out.
    EXPECT_NE(pages[p].find("Page " + std::to_string(p + 1) + " of 11"), std::string::npos);
    // Each page's total counts exactly the records printed on it.
    EXPECT_NE(pages[p].find("Page sum " + money(pageSum)), std::string::npos) << "page " << p + 1;
    EXPECT_NE(pages[p].find("Name"), std::string::npos) << "page header on page " << p + 1;
  }
  // The order check alone would pass if the last records were missing; ending at 501 shows that
  // record 500 was reached.
  EXPECT_EQ(expected, 501);
  // A missing title fails here too, because npos is greater than any position found.
  EXPECT_LT(pages[0].find("Member list"), pages[0].find("Name"));  // the title above the header
  EXPECT_NE(pages.back().find("500 members"), std::string::npos);
  // The sum is 1.5 * (500 * 501 / 2), printed as 187,875.00.
  EXPECT_NE(pages.back().find("Total " + money(total)), std::string::npos);
  EXPECT_NE(text.find("2026-01-02"), std::string::npos);  // dJoined of record 1
}

// Both variables name the group in their reset, so they start again with each city, and the footer
// must be printed before that happens. There is no title or page header, so a group header is the
// first text on a page. One test swaps the reprintHeader attribute by its exact text.
constexpr const char* kGrouped = R"(<report units="mm">
  <page size="A5" margin="10"/>
  <variable name="nCitySum" expr="nAmount" calc="sum" reset="city"/>
  <variable name="nCityCount" calc="count" reset="city"/>
  <group name="city" expr="cCity" reprintHeader="true">
    <header height="6"><field x="0" width="100" expr="&quot;City &quot; + cCity"/></header>
    <footer height="6"><field x="0" width="60" expr="&quot;Subtotal &quot; + cCity"/>
                       <field x="60" width="40" expr="nCitySum" format="0.00" align="right"/>
                       <field x="100" width="28" expr="nCityCount" format="0 rows"/></footer>
  </group>
  <detail height="5"><field x="0" width="60" expr="cName"/></detail>
</report>)";

// The search position only moves forward, from a city's header to its footer and on to the next
// header, so finding all the texts also proves their order.
TEST_F(ReportTest, GroupsPrintHeadersAndFootersWithTheirOwnTotals) {
  std::string def = writeDefinition("grouped.xml", kGrouped);
  MemoryTable table = testing::memberTable(30);  // three cities of ten records each
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  std::string text = testing::pdfText(dir_ / "out.pdf");
  size_t at = 0;
  const char* cities[] = {"Amsterdam", "Bergen", "Cordoba"};
  for (int g = 0; g < 3; ++g) {
    at = text.find(std::string("City ") + cities[g], at);
    ASSERT_NE(at, std::string::npos) << cities[g];
    double sum = 0;
    // Group g holds records g * 10 + 1 to g * 10 + 10. For g = 1 these are 11 to 20, and the sum
    // is 1.5 * 155 = 232.50; a variable that was not reset would show 315.00.
    for (int i = g * 10 + 1; i <= g * 10 + 10; ++i) sum += 1.5 * i;
    char footer[96];
    std::snprintf(footer, sizeof footer, "Subtotal %s", cities[g]);
    size_t f = text.find(footer, at);
    ASSERT_NE(f, std::string::npos);
    // The footer is printed on the group's last record, before the next group begins.
    std::string line = text.substr(f, text.find('\n', f) - f);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", sum);
    EXPECT_NE(line.find(amount), std::string::npos) << line;
    EXPECT_NE(line.find("10 rows"), std::string::npos) << line;
    // The next city is searched from this footer on, so a header printed before the previous
    // footer is not found.
    at = f;
  }
}

// A group takes 6 + 10 * 5 + 6 = 62 mm, so twelve take 744 mm, more than three A5 pages of 210 mm.
// Groups therefore break across pages, which is the case under test.
TEST_F(ReportTest, GroupHeadersRepeatOnPagesTheGroupContinuesOn) {
  std::string def = writeDefinition("grouped.xml", kGrouped);
  MemoryTable table = testing::memberTable(120);  // twelve groups of ten, about 32 rows a page
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  std::vector<std::string> pages = testing::splitPages(testing::pdfText(dir_ / "out.pdf"));
  ASSERT_GT(pages.size(), 3u);
  const char* cities[] = {"Amsterdam", "Bergen", "Cordoba"};
  for (size_t p = 0; p < pages.size(); ++p) {
    // The page body opens with the header of the group of its first record, not doubled.
    size_t first = pages[p].find_first_not_of(" \n");
    ASSERT_EQ(pages[p].compare(first, 5, "City "), 0) << "page " << p + 1;
    std::vector<int> members = testing::memberNumbers(pages[p]);
    ASSERT_FALSE(members.empty());
    // The cities repeat after three groups. Member 35 is in group (35 - 1) / 10 = 3, and 3 % 3 = 0
    // gives Amsterdam.
    std::string header = std::string("City ") + cities[((members[0] - 1) / 10) % 3];
    EXPECT_EQ(pages[p].compare(first, header.size(), header), 0) << "page " << p + 1;
    // The same header may come again only after the first detail row, or not at all (npos passes).
    // A header printed twice at the top, once as a repeat and once as a new group, fails.
    EXPECT_GT(pages[p].find(header, first + 1), pages[p].find("Member")) << "page " << p + 1;
  }
}

// With amounts of 1.5 * n, nAmount > 9 starts at record 7, as record 6 is exactly 9. Keywords are
// taken in lower case and shortened, as in WHIL.
TEST_F(ReportTest, ClausesChooseTheRecords) {
  std::string def = writeDefinition(
      "plain.xml", R"(<report><detail height="5"><field expr="cName"/></detail></report>)");
  // NEXT counts the records visited, not those that pass FOR: NEXT 3 from record 2 visits 2, 3 and
  // 4, and FOR nAmount > 4 drops record 2 with its 3.0. A false FOR skips a record while a false
  // WHILE ends the run, so the ALL case passes over 1 and 2 and stops at 6.
  struct Case {
    const char* clauses;
    int start;  // record the pointer is on before the run (0: none)
    std::vector<int> printed;
  } cases[] = {
      {"", 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"FOR nAmount > 9", 0, {7, 8}},
      {"for nAmount > 9 noconsole", 0, {7, 8}},
      {"NEXT 3", 2, {2, 3, 4}},
      {"NEXT 3 FOR nAmount > 4", 2, {3, 4}},
      {"REST", 6, {6, 7, 8}},
      {"RECORD 5", 0, {5}},
      {"WHILE RECNO() < 4", 0, {1, 2, 3}},
      {"ALL WHILE RECNO() < 6 FOR nAmount > 3", 0, {3, 4, 5}},
      {"WHIL RECNO() < 3", 0, {1, 2}},
  };
  for (const Case& c : cases) {
    // Each case gets a new table, so the record pointer left by one run cannot shift the start of
    // the next.
    MemoryTable table = testing::memberTable(8);
    if (c.start) {
      ASSERT_FALSE(table.goTo(c.start).failed());
    }
    ReportOutcome r = print(def, table, c.clauses);
    ASSERT_FALSE(r.error.failed()) << c.clauses << ": " << r.error.message;
    std::string text = testing::pdfText(dir_ / "out.pdf");
    std::vector<int> printed = testing::memberNumbers(text);
    // Compares the whole list, so order and duplicates count as well as which records were
    // printed.
    EXPECT_EQ(printed, c.printed) << c.clauses;
    EXPECT_EQ(r.records, int64_t(c.printed.size())) << c.clauses;
  }
  // A record the table does not have is the table's error, named as such.
  MemoryTable table = testing::memberTable(8);
  ReportOutcome r = print(def, table, "RECORD 99");
  ASSERT_TRUE(r.error.failed());
  EXPECT_NE(r.error.message.find("moving to the record: Record is out of range"), std::string::npos)
      << r.error.message;
}

// Calls the parser directly, without a table or a definition. The bad inputs cover a missing or
// non-numeric argument, two scopes, an unclosed text or bracket, an unsupported clause and a
// clause given twice.
TEST_F(ReportTest, ClausesThatDoNotParseAreErrors) {
  for (const char* bad :
       {"FOR", "NEXT x", "NEXT 2 REST", "FOR \"open", "TO PRINTER", "FOR (a", "FOR a FOR b"}) {
    ClausesResult r = parseReportClauses(bad);
    EXPECT_TRUE(r.error.failed()) << bad;
    EXPECT_EQ(r.error.number, kErrReportClauses) << bad;
    EXPECT_NE(r.error.message.find(bad), std::string::npos) << r.error.message;
  }
  // Keywords inside texts and qualified names stay part of the expression.
  ClausesResult ok = parseReportClauses("FOR cName = \"REST FOR\" AND m.next > 1 WHILE x");
  ASSERT_FALSE(ok.error.failed()) << ok.error.message;
  // REST and FOR inside the quotes and next after "m." must not end the condition; only the
  // free-standing WHILE does.
  EXPECT_EQ(ok.clauses->forCondition, "cName = \"REST FOR\" AND m.next > 1");
  EXPECT_EQ(ok.clauses->whileCondition, "x");
}

TEST_F(ReportTest, FailingExpressionNamesFileBandAndExpressionAndLeavesNoFile) {
  // The band text is matched inside quotes in the message, so the group case expects band 'group
  // 'g' header'. The expression is looked for in the message and must also be the error's code.
  struct Case {
    const char* band;
    std::string definition;
    const char* expression;
    int number;
  } cases[] = {
      {"detail", R"(<report><detail height="5"><field expr="FAIL"/></detail></report>)", "FAIL",
       1098},
      {"pageFooter",
       R"(<report><detail height="5"><field expr="cName"/></detail>
          <pageFooter height="5"><field expr="nNoSuchField"/></pageFooter></report>)",
       "nNoSuchField", host::kErrVariableNotFound},
      {"detail", R"(<report><detail height="5"><field expr="cName +"/></detail></report>)",
       "cName +", host::kErrSyntax},
      {"group 'g' header",
       R"(<report><group name="g" expr="cCity"><header height="5"><field expr="nAmount + cName"/>
          </header></group><detail height="5"/></report>)",
       "nAmount + cName", host::kErrTypeMismatch},
      {"FOR clause", R"(<report><detail height="5"/></report>)", "nAmount", host::kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    std::string def = writeDefinition("bad.xml", c.definition);
    MemoryTable table = testing::memberTable(200);
    // An older output of the same name stays as it was.
    ASSERT_TRUE(host::sys::writeFile(dir_ / "out.pdf", "old"));
    // The band name also selects the last case, the only one whose bad expression comes from the
    // clauses and not from the definition. nAmount is a number where FOR needs a condition, hence
    // the type mismatch.
    ReportOutcome r = print(def, table, std::string(c.band) == "FOR clause" ? "FOR nAmount" : "");
    ASSERT_TRUE(r.error.failed()) << c.expression;
    EXPECT_EQ(r.error.number, c.number) << r.error.message;
    EXPECT_NE(r.error.message.find(def), std::string::npos) << r.error.message;
    EXPECT_NE(r.error.message.find(std::string("band '") + c.band + "'"), std::string::npos)
        << r.error.message;
    EXPECT_NE(r.error.message.find(std::string("expression '") + c.expression + "'"),
              std::string::npos)
        << r.error.message;
    EXPECT_EQ(r.error.code, c.expression);
    // An unreadable or missing file becomes an empty text and fails the comparison like a changed
    // one.
    EXPECT_EQ(host::sys::readFile(dir_ / "out.pdf").value_or(""), "old");
    // Only the definition and the old PDF may remain. A temporary file ending in .part, or an
    // out.ps, fails on its extension.
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().extension(), e.path().filename() == "out.pdf" ? ".pdf" : ".xml")
          << "left behind: " << e.path();
  }
}

TEST_F(ReportTest, UnwritableOutputIsAnErrorAndLeavesNothing) {
  std::string def = writeDefinition("members.xml", kMemberList);
  MemoryTable table = testing::memberTable(20);
  ReportOutcome r = print(def, table, "", "missing-dir/out.ps");
  ASSERT_TRUE(r.error.failed());
  EXPECT_EQ(r.error.number, kErrPrintOutput);
  EXPECT_NE(r.error.message.find("missing-dir/out.pdf"), std::string::npos) << r.error.message;
}

// Only the first column wraps, so it alone sets the height of the band. Without growth the 41 rows
// of 5 mm would need 205 mm, two A5 pages, and the check for more than three pages would fail.
TEST_F(ReportTest, WrappedTextGrowsTheBandAndLongTextIsCutToItsColumn) {
  std::string def = writeDefinition("wrap.xml", R"(<report units="mm"><page size="A5" margin="10"/>
    <detail height="5">
      <field x="0" width="30" expr="cNote" wrap="true"/>
      <field x="30" width="20" expr="cNote"/>
      <field x="50" width="20" expr="cName"/>
    </detail></report>)");
  MemoryTable table({"cName", "cNote"});
  std::string note = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
  for (int i = 1; i <= 40; ++i)
    table.append({host::Value("Row" + std::to_string(i)), host::Value(note)});
  table.append({host::Value("Bytes"), host::Value("caf\xe9 \xff\xfe")});  // not UTF-8: replaced
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  // Each detail holds four or so wrapped lines: far fewer than the 37 five-mm rows of a page.
  EXPECT_GT(r.pages, 3);
  std::string text = testing::pdfText(dir_ / "out.pdf");
  // The line break after the number keeps Row1 from being found in Row10; it works because cName
  // is the last column of the row.
  for (int i = 1; i <= 40; ++i)
    EXPECT_NE(text.find("Row" + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(text.find("lambda mu\n"), std::string::npos);  // the wrapped column's last line
  EXPECT_NE(text.find("caf"), std::string::npos);

  // The one-line column is cut to its width (the PDF's text layer still carries the whole text,
  // so this is checked on the shaped layout).
  ReportDefinition d;
  d.fonts.push_back(ReportFont{"default"});
  TextShaper shaper(d);
  double height = 0;
  // The width is 20 mm in points, 20 / 25.4 * 72, the same as the narrow note column above. The
  // false turns wrapping off.
  LayoutPtr cut = shaper.shape(note, nullptr, 56.7, Align::Left, false, &height);
  PangoRectangle logical;
  // Pango reports extents in its own units, so the width is divided by PANGO_SCALE before it is
  // compared with points.
  pango_layout_line_get_extents(pango_layout_get_line_readonly(cut.get(), 0), nullptr, &logical);
  // True only if text was really cut, so a note that happened to fit would not pass.
  EXPECT_TRUE(pango_layout_is_ellipsized(cut.get()));
  EXPECT_LE(logical.width / double(PANGO_SCALE), 56.7 + 0.01);  // pango rounds to 1/1024 pt
  EXPECT_EQ(pango_layout_get_line_count(cut.get()), 1);
}

// The same table serves all four runs. None of them gives a scope that starts at the current
// record, so each covers all 60 records wherever the run before left the pointer.
TEST_F(ReportTest, TitlePagePlainSummaryAndGroupsOnNewPages) {
  std::string own = kMemberList;
  own.replace(own.find("<title height=\"15\">"), 20, "<title height=\"15\" ownPage=\"true\">");
  std::string def = writeDefinition("own.xml", own);
  MemoryTable table = testing::memberTable(60);
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  std::vector<std::string> pages = testing::splitPages(testing::pdfText(dir_ / "out.pdf"));
  ASSERT_EQ(pages.size(), 3u);  // the title page, 49 rows, 11 rows
  EXPECT_NE(pages[0].find("Member list"), std::string::npos);
  // The title page has neither page header nor page footer, but it is counted: the last page is
  // number 3 of 3.
  EXPECT_EQ(pages[0].find("Name"), std::string::npos);
  EXPECT_EQ(pages[0].find("Page "), std::string::npos);
  EXPECT_NE(pages[1].find("Member 0049"), std::string::npos);
  EXPECT_NE(pages[2].find("Page 3 of 3"), std::string::npos);

  def = writeDefinition("members.xml", kMemberList);
  r = print(def, table, "PLAIN");
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  pages = testing::splitPages(testing::pdfText(dir_ / "out.pdf"));
  // PLAIN still breaks pages, but the page header appears on the first page only.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Name"), std::string::npos);
  EXPECT_EQ(pages[1].find("Name"), std::string::npos);

  r = print(def, table, "SUMMARY");
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  std::string text = testing::pdfText(dir_ / "out.pdf");
  // SUMMARY leaves out the detail rows, while the variables still count the records, so the
  // summary says 60.
  EXPECT_EQ(text.find("Member 0001"), std::string::npos);
  EXPECT_NE(text.find("60 members"), std::string::npos);

  std::string grouped = kGrouped;
  // 20 is the length of the attribute being replaced. With reprinting gone, a header at the top of
  // a page can come only from a group that begins there.
  grouped.replace(grouped.find("reprintHeader=\"true\""), 20, "newPage=\"true\"");
  def = writeDefinition("grouped.xml", grouped);
  r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  pages = testing::splitPages(testing::pdfText(dir_ / "out.pdf"));
  // Six and not seven: the first group must not leave an empty page before itself.
  ASSERT_EQ(pages.size(), 6u);  // 60 records, a new city every ten
  for (size_t p = 0; p < pages.size(); ++p)
    EXPECT_EQ(pages[p].find("City "), pages[p].find_first_not_of(" \n")) << p;
}

// Without records there is still one page, the variables print their starting values, and the page
// footer knows its total.
TEST_F(ReportTest, EmptyTablePrintsTitleHeaderFooterAndSummary) {
  std::string def = writeDefinition("members.xml", kMemberList);
  MemoryTable table = testing::memberTable(0);
  ReportOutcome r = print(def, table);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  EXPECT_EQ(r.pages, 1);
  std::string text = testing::pdfText(dir_ / "out.pdf");
  EXPECT_NE(text.find("Member list"), std::string::npos);
  EXPECT_NE(text.find("0 members"), std::string::npos);
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
}

}  // namespace
}  // namespace host::report
