// qxShowCursor table rendering: whole outputs of the HTML table and the preformatted listing,
// the cell threshold, paging and page links, the column query, SetCursor and the response's
// ShowCursor, over real tables in a temporary directory.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/core/array.h"
#include "host/core/class_table.h"
#include "host/lang/lang.h"
#include "render/render_test_support.h"

namespace render_test {
namespace {

using host::Type;

// The two blanks before WIDTH come from separate pieces of the renderer's tag: one follows BORDER,
// the other opens the WIDTH attribute. The style at the end is the value of cExtraTableTags.
const std::string kTableTag =
    "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" BORDER=\"1\"  WIDTH=\"98%\" "
    "style=\"font:normal normal 10pt Arial\">\r\n";

// Builds the header cell expected with the default header font and colour.
std::string th(const std::string& caption) {
  return "<TH><font SIZE=-1 FACE=\"Arial,Helvetica\" color=\"White\">" + caption + "</font></TH>";
}

Value day() { return Value(*host::Date::fromCivil(2026, 12, 22)); }
// An afternoon time, so that the 12-hour form and the case of its suffix show: the table writes
// "01:05:00 pm", the listing "01:05:00 PM".
Value moment() { return Value(*host::DateTime::fromParts(2026, 12, 22, 13, 5, 0)); }

class ShowCursorTest : public RenderTest {
 protected:
  // NAME C(10), NOTES memo, AMOUNT N(8,2), COUNT I, ACTIVE L, JOINED D, SEEN T; row 2 holds an
  // empty name, a null memo and empty dates.
  void makeCells() {
    // One field for each of C, M, N, I, L, D and T, so a single table passes through all the
    // branches for those types. The memo's blank line is there to become a <p>, and row 2 supplies
    // the empty and null cases.
    makeTable("cells",
              {field("name", Type::Character, 10), field("notes", Type::Memo, 4, 0, true),
               field("amount", Type::Numeric, 8, 2), field("count", Type::Integer),
               field("active", Type::Logical), field("joined", Type::Date),
               field("seen", Type::DateTime)},
              {{Value("Ann"), Value::memo("a\r\n\r\nb"), Value(1.5, 1), Value::integer(123456),
                Value(true), day(), moment()},
               {Value(""), Value::null(), Value(2.25, 2), Value::integer(7), Value(false),
                Value(host::Date()), Value(host::DateTime())}});
  }
};

// Compares the whole output, so any change in markup, blanks or line ends shows. The first row
// carries the alternate colour and the second does not. The totals are 1.5 + 2.25 = 3.75, padded
// to nine characters, and 123456 + 7 = 123463, padded to ten, each one more than the column's
// width.
TEST_F(ShowCursorTest, TableWritesEveryCellRuleAlternateRowsAndSums) {
  makeCells();
  auto sc = renderer();
  sc->cTableTitle = "Members";
  sc->lAlternateRows = true;
  sc->lSumNumerics = true;
  sc->ShowCursor();
  const std::string expected =
      "<CENTER>\r\n" + kTableTag +
      "<TR><TH COLSPAN=7 ALIGN=\"CENTER\"><H2>Members</H2></TH></TR>\r\n"
      "<TR BGCOLOR=\"DarkBlue\">" +
      th("Name") + th("Notes") + th("Amount") + th("Count") + th("Active") + th("Joined") +
      th("Seen") +
      "</TR>"
      "<TR style=\"background:#B0DAFF\" VALIGN=TOP><TD>Ann</TD><TD >a<p>b</TD>"
      "<TD ALIGN=RIGHT>1.50</TD><TD ALIGN=RIGHT>123456</TD><TD ALIGN=CENTER>True</TD>"
      "<TD ALIGN=CENTER>12/22/2026</TD><TD ALIGN=CENTER>12/22/2026 01:05:00 pm</TD></TR>\r\n"
      "<TR VALIGN=TOP><TD><BR></TD><TD>n/a</TD><TD ALIGN=RIGHT>2.25</TD><TD ALIGN=RIGHT>7</TD>"
      "<TD ALIGN=CENTER>False</TD><TD ALIGN=CENTER><BR></TD><TD ALIGN=CENTER><BR></TD></TR>\r\n"
      "<TR BGCOLOR=\"DarkBlue\"><B><TD></TD><TD></TD>"
      "<TD ALIGN=RIGHT><font color=\"White\"><B>     3.75</b></font></TD>"
      "<TD ALIGN=RIGHT><font color=\"White\"><B>    123463</b></font></TD>"
      "<TD></TD><TD></TD><TD></TD></B></TR>\r\n"
      "</TABLE></CENTER>\r\n";
  EXPECT_EQ(sc->GetOutput(), expected);
  // Without paging or a column query the table that was selected stays selected.
  EXPECT_EQ(session().current()->alias(), "CELLS");
  EXPECT_TRUE(session().current()->eof()) << "the record pointer is left at the end";
}

// Builds the header by hand before rendering. One caption sets nFieldCount to 1, so the label
// column disappears from the rows too, and ShowCursor keeps the finished header instead of making
// its own.
TEST_F(ShowCursorTest, CaptionsLimitTheColumnsAndIntegersStayNineWide) {
  makeTable("counts", {field("count", Type::Integer), field("label", Type::Character, 5)},
            {{Value::integer(123456), Value("x")}});
  auto sc = renderer();
  sc->lCenterTable = false;
  // An empty width drops the WIDTH attribute but leaves both blanks around it, as the expected tag
  // shows.
  sc->cTableWidth = "";
  auto captions = host::make<host::Array>(1);
  *captions->at(1) = Value("Number");
  sc->BuildFieldListHeader(Value(captions));
  EXPECT_EQ(sc->nFieldCount, 1);
  EXPECT_EQ(sc->aFieldList[0].width, 9);
  sc->ShowCursor();
  EXPECT_EQ(sc->GetOutput(),
            "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" BORDER=\"1\"  "
            "style=\"font:normal normal 10pt Arial\">\r\n"
            "<TR BGCOLOR=\"DarkBlue\">" +
                th("Number") +
                "</TR>"
                "<TR VALIGN=TOP><TD ALIGN=RIGHT>123456</TD></TR>\r\n</TABLE>\r\n");
}

// A listing has to replace whatever header is there, unlike the table, which would keep "stale".
// The names are centred in their column widths and the memo shows only its first line, "a".
TEST_F(ShowCursorTest, ListingPadsColumnsAndSumsAndRebuildsItsHeader) {
  makeCells();
  auto sc = renderer();
  sc->cHeaderString = "stale";
  sc->lShowAsTable = false;
  sc->lSumNumerics = true;
  sc->cTableTitle = "T";
  sc->ShowCursor();
  // The text of empty dates is asked of the value class, so the expectation does not fix how it
  // spells them.
  const std::string emptyDate = Value(host::Date()).text();
  const std::string emptyMoment = Value(host::DateTime()).text();
  // The blank runs in the sums line are column widths plus three for the separator: 10 + 3 and 25
  // + 3 for NAME and NOTES, then 6 + 3, 8 + 3 and 20 + 3 for ACTIVE, JOINED and SEEN. ACTIVE is 6
  // wide because its name widens the column.
  const std::string expected =
      "<PRE>\r\n<CENTER>\r\n<H2>T</H2>"
      "<b>   NAME   </b>   <b>          NOTES          </b>   <b> AMOUNT </b>   "
      "<b>  COUNT  </b>   <b>ACTIVE</b>   <b> JOINED </b>   <b>        SEEN        </b>   \r\n"
      "Ann        | a                         |     1.50 |    123456 | True   | 12/22/2026 | "
      "12/22/2026 01:05:00 PM | \r\n"
      "           |            n/a            |     2.25 |         7 | False  | " +
      emptyDate + " | " + emptyMoment +
      " | \r\n"
      "<b>" +
      std::string(13 + 28, ' ') + "    3.75      123463   " + std::string(9 + 11 + 23, ' ') +
      "</b>"
      "</CENTER>\r\n</PRE>";
  EXPECT_EQ(sc->GetOutput(), expected);
  // Seventeen characters are exactly the first name with its tags: 3 + 10 + 4.
  EXPECT_EQ(sc->cHeaderString.substr(0, 17), "<b>   NAME   </b>");
}

// The cell threshold: more than nForceToPreList + 1 cells go to the listing.
struct ThresholdCase {
  int rows;
  int columns;
  // True when the HTML table is expected, false for the listing.
  bool table;
};

// Takes its cases as parameters, so each size is reported as a test of its own.
class ThresholdTest : public RenderTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Builds a table of the given size and the complete text expected for its form, then compares the
// two.
TEST_P(ThresholdTest, RendersTableUpToTheThresholdAndListingBeyond) {
  const auto& c = GetParam();
  // The values fill their three characters exactly, so neither trimming in the table nor padding
  // in the listing changes them.
  std::vector<FieldDef> fields;
  for (int i = 1; i <= c.columns; ++i)
    fields.push_back(field(("f" + std::to_string(i)).c_str(), Type::Character, 3));
  std::vector<std::vector<Value>> rows(size_t(c.rows),
                                       std::vector<Value>(size_t(c.columns), Value("abc")));
  makeTable("wide", fields, rows);
  auto sc = renderer();
  sc->ShowCursor();

  std::string expected;
  if (c.table) {
    std::string header = "<TR BGCOLOR=\"DarkBlue\">", row = "<TR VALIGN=TOP>";
    for (int i = 1; i <= c.columns; ++i)
      header += th("F" + std::to_string(i)), row += "<TD>abc</TD>";
    header += "</TR>";
    row += "</TR>\r\n";
    expected = "<CENTER>\r\n" + kTableTag + header;
    for (int r = 0; r < c.rows; ++r) expected += row;
    expected += "</TABLE></CENTER>\r\n";
  } else {
    std::string header, row;
    // A two-letter name centred in a width of three gets its spare blank on the right, which gives
    // "F1 ".
    for (int i = 1; i <= c.columns; ++i)
      header += "<b>F" + std::to_string(i) + " </b>   ", row += "abc | ";
    row += "\r\n";
    expected = "<PRE>\r\n<CENTER>\r\n" + header + "\r\n";
    for (int r = 0; r < c.rows; ++r) expected += row;
    expected += "</CENTER>\r\n</PRE>";
  }
  EXPECT_EQ(sc->GetOutput(), expected);
}

// With the default nForceToPreList of 15000 the last table has 15001 cells. 5000 x 3 = 15000 and
// 15001 x 1 stay tables; 5001 x 3 = 15003 and 15002 x 1 become listings.
INSTANTIATE_TEST_SUITE_P(
    Cells, ThresholdTest,
    ::testing::Values(ThresholdCase{5000, 3, true}, ThresholdCase{5001, 3, false},
                      ThresholdCase{15001, 1, true}, ThresholdCase{15002, 1, false}),
    [](const auto& info) {
      // Names a case by its size, such as 5000x3, using only characters that GoogleTest accepts in
      // test names.
      return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
    });

class PagingTest : public RenderTest {
 protected:
  // Each id equals its record number, so the ids in the output tell which records a page took.
  void makeNumbers(int n) {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({Value(i)});
    makeTable("numbers", {field("id", Type::Numeric, 4)}, rows);
  }
  // Spells out the expected link for the URL "list.drav?" and the default header colour. The tests
  // that compare links set that same URL.
  static std::string link(int page, const std::string& text) {
    return "<a href=\"list.drav?Page=" + std::to_string(page) +
           "\" STYLE=\"color:White;text-decoration:none underline\">" + text + "</a>";
  }
  static std::string rowOf(int id) {
    return "<TR VALIGN=TOP><TD ALIGN=RIGHT>" + std::to_string(id) + "</TD></TR>\r\n";
  }
};

// 25 records at 10 a page make 3 pages, and the last holds 21 to 25. The parameter arrives as
// "page" although the renderer asks for "PAGE", so the test also relies on names matching without
// regard to case.
TEST_F(PagingTest, LastOfThreePagesFromTheRequest) {
  makeNumbers(25);
  handlerRequest("page=3");
  auto sc = renderer();
  sc->nPage_ItemsPerPage = 10;
  sc->cPage_PageURL = "list.drav?";
  sc->ShowCursor();

  // The shown page is bold text instead of a link, and as no page follows it, "Next" is a plain
  // span placed outside the bold run.
  const std::string links =
      "Pages: &nbsp;" + link(1, "1") + " " + link(2, "2") + " " +
      " <b  STYLE=\"color:White;\">3</b> "
      "<b> &nbsp;&nbsp;&nbsp;&nbsp;" +
      link(1, "1") + ".." + link(3, "3") + "&nbsp;&nbsp;" + " " + link(2, "Prev") +
      " &nbsp;</b><span  STYLE=\"color:White;\">Next</span><b>" + "&nbsp;</b>";
  std::string expected =
      "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" + th("Id") + "</TR>";
  for (int id = 21; id <= 25; ++id) expected += rowOf(id);
  expected += "<tr bgcolor=\"DarkBlue\"><td align=\"right\" colspan=\"1\"><font color=\"White\">" +
              links + "</font></td></tr></TABLE></CENTER>\r\n";
  EXPECT_EQ(sc->GetOutput(), expected);
  EXPECT_EQ(sc->cPage_LinkHTML, links);
  EXPECT_EQ(sc->nPage_ShowPage, 3);
  EXPECT_EQ(sc->nPage_TotalPages, 3);
  EXPECT_EQ(sc->nPage_NextPage, 0);
  EXPECT_EQ(sc->nPage_PrevPage, 2);
  // Closing the page cursor must bring the source table back as the current one; area 0 in the
  // next check means that no work area holds the page cursor any more.
  EXPECT_EQ(session().current()->alias(), "NUMBERS");
  EXPECT_EQ(session().areaOf(show_cursor_names::kPage), 0) << "page cursor closed";
}

// On page 1 it is the previous word that has no link, the mirror image of the last-page test. The
// colon of "Pages:" belongs to the default word, so it goes away with the replacement, while the
// numbers, blanks and markup stay as they were.
TEST_F(PagingTest, TheApplicationsWordsReplaceTheFixedOnesOnly) {
  makeNumbers(25);
  handlerRequest("page=1");
  auto sc = renderer();
  sc->nPage_ItemsPerPage = 10;
  sc->cPage_PageURL = "list.drav?";
  sc->pageWords = {"Page", "Previous", "Next page"};
  sc->ShowCursor();
  const std::string links = "Page &nbsp; <b  STYLE=\"color:White;\">1</b> " + link(2, "2") + " " +
                            link(3, "3") + " <b> &nbsp;&nbsp;&nbsp;&nbsp;" + link(1, "1") + ".." +
                            link(3, "3") + "&nbsp;&nbsp;" +
                            " &nbsp; </b><span  STYLE=\"color:White;\">Previous</span><b>" +
                            " &nbsp;" + link(2, "Next page") + "&nbsp;</b>";
  EXPECT_EQ(sc->cPage_LinkHTML, links);
}

TEST_F(PagingTest, PageNumbersFromTheBrowserThatAreNoPageShowPageOneOrNone) {
  makeNumbers(25);
  // Text, a negative number, zero, a missing parameter and NaN all end at page 1. 2.9 loses its
  // fraction, and 1e300 is held at int's maximum, a page far beyond the third and last.
  struct Case {
    const char* query;
    int page;
  } cases[] = {{"PAGE=abc", 1}, {"PAGE=-3", 1},  {"PAGE=0", 1},
               {"", 1},         {"Page=2.9", 2}, {"PAGE=1e300", std::numeric_limits<int>::max()},
               {"PAGE=nan", 1}};
  for (const auto& c : cases) {
    handlerRequest(c.query);
    auto sc = renderer();
    sc->nPage_ItemsPerPage = 10;
    sc->cPage_PageURL = "list.drav?";
    sc->ShowCursor();
    EXPECT_EQ(sc->nPage_ShowPage, c.page) << c.query;
    // Whether or not a page cursor was made, the source is current again and the table is properly
    // closed at the end.
    EXPECT_EQ(session().current()->alias(), "NUMBERS") << c.query;
    EXPECT_NE(sc->GetOutput().find("</TABLE></CENTER>"), std::string::npos) << c.query;
  }
}

// For page 50 of 100 the window is 50 - 4 = 46 to 50 + 5 = 55. The page itself is records 491 to
// 500, and the absent neighbours 490 and 501 prove both edges.
TEST_F(PagingTest, HundredPagesListTenAroundTheShownPage) {
  makeNumbers(1000);
  auto sc = renderer();
  sc->nPage_ItemsPerPage = 10;
  // A page set by the caller is not looked up in the request, so this test needs none.
  sc->nPage_ShowPage = 50;
  sc->cPage_PageURL = "list.drav?";
  sc->ShowCursor();

  std::string links = "Pages: &nbsp;";
  for (int x = 46; x <= 55; ++x)
    links += x == 50 ? std::string(" <b  STYLE=\"color:White;\">50</b> ")
                     : link(x, std::to_string(x)) + " ";
  links += "<b> &nbsp;&nbsp;&nbsp;&nbsp;" + link(1, "1") + ".." + link(100, "100") +
           "&nbsp;&nbsp; " + link(49, "Prev") + " &nbsp;" + link(51, "Next") + "&nbsp;</b>";
  EXPECT_EQ(sc->cPage_LinkHTML, links);
  const std::string out = sc->GetOutput();
  EXPECT_NE(out.find(rowOf(491)), std::string::npos);
  EXPECT_NE(out.find(rowOf(500)), std::string::npos);
  EXPECT_EQ(out.find(rowOf(490)), std::string::npos);
  EXPECT_EQ(out.find(rowOf(501)), std::string::npos);
}

// Page 9 of 3 has no rows to copy, so PageFilter leaves the source selected. The counters are
// still set: no next page, and 8 as the previous one, simply one less than the page asked for.
TEST_F(PagingTest, PageBeyondTheLastRendersEveryRecordWithoutPageCursor) {
  makeNumbers(25);
  auto sc = renderer();
  sc->nPage_ItemsPerPage = 10;
  sc->nPage_ShowPage = 9;
  sc->PageFilter();
  EXPECT_EQ(session().current()->alias(), "NUMBERS") << "no page cursor";
  EXPECT_EQ(sc->nPage_TotalPages, 3);
  EXPECT_EQ(sc->nPage_NextPage, 0);
  EXPECT_EQ(sc->nPage_PrevPage, 8);

  // The full run goes through a renderer of its own. It falls back to all 25 records, and without
  // a page URL no row of links is added.
  auto whole = renderer();
  whole->nPage_ItemsPerPage = 10;
  whole->nPage_ShowPage = 9;
  whole->ShowCursor();
  std::string expected =
      "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" + th("Id") + "</TR>";
  for (int id = 1; id <= 25; ++id) expected += rowOf(id);
  expected += "</TABLE></CENTER>\r\n";
  EXPECT_EQ(whole->GetOutput(), expected) << "no page links without a page URL";
}

TEST_F(PagingTest, PagesAreCutByRecordNumberAndDeletedRecordsStayHidden) {
  std::vector<std::vector<Value>> rows;
  // The names run from "y" down to "n", so the order by name is the reverse of the record order.
  // If pages were cut by that order, page 1 would start with id 12.
  for (int i = 1; i <= 12; ++i) rows.push_back({Value(i), Value(std::string(1, char('z' - i)))});
  auto& table =
      makeTable("named", {field("id", Type::Numeric, 4), field("name", Type::Character, 1)}, rows);
  host::Error err;
  ASSERT_TRUE(table.goTo(2, err));
  ASSERT_TRUE(table.deleteRecord(err));
  ASSERT_TRUE(table.createTag("name", "name", err)) << err.message;
  ASSERT_TRUE(table.setOrder("name", err));
  auto sc = renderer();
  // Limits the output to the id column; the name serves only as the sort key.
  sc->nFieldCount = 1;
  sc->nPage_ItemsPerPage = 5;
  sc->nPage_ShowPage = 1;
  sc->ShowCursor();
  // Record 2 is deleted but still takes up a place among records 1 to 5, so the page has four rows
  // and is not refilled with record 6.
  std::string expected = "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" + th("Id") +
                         "</TR>" + rowOf(1) + rowOf(3) + rowOf(4) + rowOf(5) +
                         "</TABLE></CENTER>\r\n";
  EXPECT_EQ(sc->GetOutput(), expected);
}

// The columns follow the order of the field list, fname before lname, and not that of the table.
// Sorting by lname puts Jones first although Smith was stored first.
TEST_F(ShowCursorTest, ColumnQueryRendersItsCursorAndLeavesNoTableSelected) {
  makeTable("people",
            {field("lname", Type::Character, 8), field("fname", Type::Character, 8),
             field("age", Type::Numeric, 3)},
            {{Value("Smith"), Value("Ann"), Value(40)}, {Value("Jones"), Value("Bo"), Value(30)}});
  auto sc = renderer();
  sc->cTableFieldList = "fname, lname";
  sc->cTableSortColumn = "lname";
  sc->ShowCursor();
  EXPECT_EQ(sc->GetOutput(), "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" +
                                 th("Fname") + th("Lname") +
                                 "</TR>"
                                 "<TR VALIGN=TOP><TD>Bo</TD><TD>Jones</TD></TR>\r\n"
                                 "<TR VALIGN=TOP><TD>Ann</TD><TD>Smith</TD></TR>\r\n"
                                 "</TABLE></CENTER>\r\n");
  // The query's cursor was the selected one, and ShowCursor closes it without going back to the
  // source, so nothing is current afterwards.
  EXPECT_EQ(session().current(), nullptr);
  EXPECT_EQ(session().areaOf(show_cursor_names::kColumns), 0);
}

// The query fails before the first write, so the output stays empty, the error waits in the
// runtime and the earlier selection is unchanged.
TEST_F(ShowCursorTest, RefusedColumnQueryRaisesAndWritesNothing) {
  makeCells();
  auto sc = renderer();
  sc->cTableFieldList = "nosuchfield";
  sc->ShowCursor();
  EXPECT_EQ(sc->GetOutput(), "");
  EXPECT_TRUE(rt_.hasPending());
  EXPECT_NE(rt_.takePending().message, "");
  EXPECT_EQ(session().current()->alias(), "CELLS");
}

// With no table there are no fields to take either, and ShowCursor returns without raising an
// error.
TEST_F(ShowCursorTest, NoSelectedTableWritesNothing) {
  auto sc = renderer();
  sc->ShowCursor();
  EXPECT_EQ(sc->GetOutput(), "");
  EXPECT_EQ(sc->nFieldCount, 0);
}

TEST_F(ShowCursorTest, SetCursorOpensAndReleaseClosesAndReselects) {
  makeTable("other", {field("code", Type::Character, 4)}, {{Value("A1")}});
  // The table is closed again so that SetCursor has to open it from its file.
  session().close("other");
  makeCells();
  auto sc = renderer();
  sc->SetCursor(dir_ / "other.dbf");
  EXPECT_EQ(sc->cOldAlias, "CELLS");
  EXPECT_EQ(sc->cNewAlias, "OTHER");
  EXPECT_EQ(session().current()->alias(), "OTHER");
  ASSERT_EQ(sc->nFieldCount, 1);
  EXPECT_EQ(sc->aFieldList[0].name, "CODE");
  // Dropping the only reference destroys the renderer, which closes the table it opened and
  // selects the previous one again.
  sc.reset();
  EXPECT_EQ(session().areaOf("OTHER"), 0);
  EXPECT_EQ(session().current()->alias(), "CELLS");

  // A file that cannot be opened leaves an error pending, no new alias and the earlier table still
  // selected.
  auto missing = renderer();
  missing->SetCursor(dir_ / "absent.dbf");
  EXPECT_TRUE(rt_.hasPending());
  rt_.takePending();
  EXPECT_EQ(missing->cNewAlias, "");
  EXPECT_EQ(session().current()->alias(), "CELLS");
}

// The first call asks for no output and gets the text as its result; the second writes to the
// response and returns an empty string. Both go through the response instead of a renderer made by
// the test.
TEST_F(ShowCursorTest, ResponseShowCursorRendersWithAlternateRowsAndItsTableTags) {
  makeTable("pair", {field("code", Type::Character, 4)}, {{Value("A1")}, {Value("B2")}});
  auto response = response_test::scratch();
  auto captions = host::make<host::Array>(1);
  *captions->at(1) = Value("Code!");
  const std::string text =
      response->ShowCursor(Value(captions), Value("Codes"), false, true, Value("id=x"));
  EXPECT_EQ(
      text,
      "<CENTER>\r\n<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" BORDER=\"1\"  "
      "WIDTH=\"98%\" id=x>\r\n<TR><TH COLSPAN=1 ALIGN=\"CENTER\"><H2>Codes</H2></TH></TR>\r\n"
      "<TR BGCOLOR=\"DarkBlue\">" +
          th("Code!") +
          "</TR>"
          "<TR style=\"background:#B0DAFF\" VALIGN=TOP><TD>A1</TD></TR>\r\n"
          "<TR VALIGN=TOP><TD>B2</TD></TR>\r\n</TABLE></CENTER>\r\n");
  EXPECT_EQ(response->GetOutput(), "") << "noOutput leaves the response alone";

  // Without arguments the extra tags are empty, which leaves a single blank before the closing
  // bracket of the tag.
  EXPECT_EQ(response->ShowCursor(), "");
  EXPECT_NE(
      response->GetOutput().find("<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" "
                                 "BORDER=\"1\"  WIDTH=\"98%\" >\r\n"),
      std::string::npos);
}

// Creates the class by its registered name with the response as argument, then reads the defaults
// as a script would, through get(). The cast back checks that the object really is a qxShowCursor
// holding that same response.
TEST_F(ShowCursorTest, ScriptsCreateItByNameAndSeeItsDefaults) {
  makeCells();
  auto target = response_test::scratch();
  std::vector<Value> args{Value(host::Ref<host::Object>(target))};
  host::Error err;
  auto object = host::createObject("qxShowCursor", args, &err);
  ASSERT_TRUE(object) << err.message;
  auto sc = host::refCast<qxShowCursor>(object);
  ASSERT_TRUE(sc);
  EXPECT_EQ(sc->oHTML.get(), target.get());
  EXPECT_EQ(sc->nFieldCount, 7);
  EXPECT_EQ(object->get("cHeaderBgColor").str(), "DarkBlue");
  EXPECT_EQ(object->get("nForceToPreList").number(), 15000);
  EXPECT_EQ(object->get("cKeyType").str(), "N");
  EXPECT_TRUE(object->get("lAllowAdd").logical());
  // Scripts see the field list as a two-dimensional array counted from 1, so (3, 1) is the name of
  // the third field.
  EXPECT_EQ(object->get("aFieldList").array()->at(3, 1)->str(), "AMOUNT");
}

// Unlike a page, which is cut by record number, the plain table follows the active order. Record 3
// holds "d", so deleting it leaves a, b and c.
TEST_F(ShowCursorTest, TableFollowsTheOrderAndFilterAndHidesDeletedRecords) {
  auto& table = makeTable("ordered", {field("code", Type::Character, 2)},
                          {{Value("c")}, {Value("a")}, {Value("d")}, {Value("b")}});
  host::Error err;
  ASSERT_TRUE(table.createTag("code", "code", err)) << err.message;
  ASSERT_TRUE(table.setOrder("code", err));
  ASSERT_TRUE(table.goTo(3, err));
  ASSERT_TRUE(table.deleteRecord(err));
  // Builds the whole output for the given codes, so the two runs differ only in their rows.
  auto rows = [](std::initializer_list<const char*> codes) {
    std::string out =
        "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" + th("Code") + "</TR>";
    for (const char* c : codes) out += std::string("<TR VALIGN=TOP><TD>") + c + "</TD></TR>\r\n";
    return out + "</TABLE></CENTER>\r\n";
  };
  auto ordered = renderer();
  ordered->ShowCursor();
  EXPECT_EQ(ordered->GetOutput(), rows({"a", "b", "c"}));

  // The field is two characters wide and its value comes back padded, hence "b " with a blank. The
  // filter is set on the table itself and applies on top of the order and the hidden deleted
  // record.
  table.setFilter([](host::data::Cursor& c) { return c.field(0).str() != "b "; });
  auto filtered = renderer();
  filtered->ShowCursor();
  EXPECT_EQ(filtered->GetOutput(), rows({"a", "c"}));
  EXPECT_TRUE(table.eof());
}

// Both renderers share one response in no-output mode, which drops write but lets fastWrite
// through. The exact listing at the end therefore also proves that the table left nothing behind.
// CODE widens its two-character column to four, so "A1" is followed by two blanks of padding.
TEST_F(ShowCursorTest, ListingIsWrittenWithFastWriteAndTheTableWithWrite) {
  makeTable("pair", {field("code", Type::Character, 2)}, {{Value("A1")}});
  auto target = response_test::scratch();
  target->NoOutput();
  auto table = qxShowCursor::create(target);
  table->ShowCursor();
  EXPECT_EQ(target->GetOutput(), "") << "no-output mode drops the table";
  auto listing = qxShowCursor::create(target);
  listing->lShowAsTable = false;
  listing->lCenterTable = false;
  listing->ShowCursor();
  EXPECT_EQ(target->GetOutput(), "<PRE>\r\n<b>CODE</b>   \r\nA1   | \r\n</PRE>");
}

// Here the script passes no response and reads the result from the object's own GetOutput.
// Properties set by the script must take effect: no centring, and empty extra tags.
TEST_F(ShowCursorTest, HostCodeCreatesAndRunsTheRenderer) {
  makeTable("pair", {field("code", Type::Character, 4)}, {{Value("A1")}});
  Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(rt_,
                                  "o = CREATEOBJECT('qxShowCursor')\n"
                                  "o.lCenterTable = .F.\n"
                                  "o.cExtraTableTags = ''\n"
                                  "o.ShowCursor()\n"
                                  "RETURN o.GetOutput()",
                                  result, err))
      << err.message;
  EXPECT_EQ(result.str(),
            "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" BORDER=\"1\"  "
            "WIDTH=\"98%\" >\r\n<TR BGCOLOR=\"DarkBlue\">" +
                th("Code") +
                "</TR>"
                "<TR VALIGN=TOP><TD>A1</TD></TR>\r\n</TABLE>\r\n");
}

}  // namespace
}  // namespace render_test
