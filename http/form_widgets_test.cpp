// qxResponse data widgets DBFPopup and IEChart, over a stand-in for the selected work area.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "http/response.h"
#include "http/response_table.h"
#include "http/response_test_support.h"

namespace {

using response_test::bytes;
using V = host::Value;

// The selected work area: visible records only (order and filter applied), a record pointer
// that outlives each view, as a real work area's does.
struct WorkArea {
  // Each record holds one value per field, in the same order as the names here.
  std::vector<std::string> fields;
  std::vector<std::vector<V>> records;
  // Counts from 0; a value equal to the number of records means the end of the table.
  size_t recno = 0;
  bool failRead = false;
};

// Evaluates expressions that name a field, or "UPPER(field)"; anything else is error 12.
class FakeTable : public host::CurrentTable {
 public:
  // Keeps a reference, so the area must outlive the table. Each widget call gets a new FakeTable,
  // and the position carries over because it lives in the area.
  explicit FakeTable(WorkArea& area) : area_(area) {}
  size_t fieldCount() const override { return area_.fields.size(); }
  std::string fieldName(size_t i) const override { return area_.fields[i]; }
  bool goTop(host::Error&) override {
    area_.recno = 0;
    return true;
  }
  // With no records this is true straight after goTop, so a widget's loop over an empty table
  // never starts.
  bool eof() const override { return area_.recno >= area_.records.size(); }
  bool skip(host::Error&) override {
    // There is no check for the end, so callers test eof first. Stepping past the last record
    // makes recno equal to the number of records.
    ++area_.recno;
    return true;
  }
  bool field(size_t i, V& v, host::Error& err) const override {
    if (area_.failRead) {
      err = host::makeError(host::kErrServiceMethod, "read failed");
      return false;
    }
    // Neither index is checked: the caller must not be at the end and must keep i below
    // fieldCount.
    v = area_.records[area_.recno][i];
    return true;
  }
  bool evaluate(std::string_view expr, V& v, host::Error& err) override {
    bool up = host::istartsWith(expr, "UPPER(") && expr.ends_with(")");
    // The 7 covers the six characters of "UPPER(" and the closing parenthesis: "UPPER(cName)" has
    // 12 characters, so the 5 from position 6 on are the name.
    std::string_view name = up ? expr.substr(6, expr.size() - 7) : expr;
    for (size_t i = 0; i < area_.fields.size(); ++i) {
      if (host::iequals(area_.fields[i], name)) {
        // Reading through field makes failRead apply to expressions as well.
        if (!field(i, v, err)) return false;
        if (up) v = V(host::upper(v.str()));
        return true;
      }
    }
    // The error names the field without its UPPER wrapper, and this name then appears in the
    // message shown on the page.
    err = host::makeError(host::kErrVariableNotFound, name);
    return false;
  }

 private:
  WorkArea& area_;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setCurrentTableProvider([this]() -> std::unique_ptr<host::CurrentTable> {
      // Null stands for "no table selected", which the widgets treat differently from having no
      // provider at all.
      if (!selected_) return nullptr;
      return std::make_unique<FakeTable>(area_);
    });
  }
  // The provider captures this fixture and is stored outside it, so it has to be removed before
  // the fixture is destroyed.
  void TearDown() override { host::setCurrentTableProvider({}); }

  WorkArea area_;
  bool selected_ = true;
};

using DBFPopupTest = WidgetTest;
using IEChartTest = WidgetTest;

TEST_F(DBFPopupTest, SelectionAndMarkup) {
  area_.fields = {"cName", "cId"};
  // The names are padded to ten characters, and the expected options keep that padding.
  area_.records = {{V("Smith     "), V("1")},
                   {V("Smithson  "), V("2")},
                   {V("Smythe    "), V("3")},
                   {V("          "), V("4")}};
  struct Case {
    const char* name;
    std::function<std::string(qxResponse&)> call;
    std::string expected;
  };
  // In the expected lists an option is selected when the default begins with its trimmed text,
  // ignoring case: "SMITHSON" begins with "Smith" and "Smithson" but not with "Smythe". A blank
  // value trims to empty text, which any default begins with.
  const std::vector<Case> cases = {
      {"default SMITHSON selects Smith and Smithson; a blank value is always selected",
       [](qxResponse& r) { return r.DBFPopup("lst", V("cName"), V("SMITHSON")); },
       bytes("<SELECT NAME=\"lst\" SIZE=\"1\"><OPTION SELECTED>Smith     {CRLF}<OPTION "
             "SELECTED>Smithson  {CRLF}<OPTION >Smythe    {CRLF}<OPTION SELECTED>          "
             "{CRLF}</SELECT>")},
      {"no default: the first field, only the blank value selected",
       [](qxResponse& r) { return r.DBFPopup("lst"); },
       bytes("<SELECT NAME=\"lst\" SIZE=\"1\"><OPTION >Smith     {CRLF}<OPTION >Smithson  "
             "{CRLF}<OPTION >Smythe    {CRLF}<OPTION SELECTED>          {CRLF}</SELECT>")},
      {"first item, key expression, height, multiple",
       [](qxResponse& r) {
         // The default is longer than the name it selects, the 4 becomes SIZE, and "cId" supplies
         // the Value of each record's option but not of the first item.
         return r.DBFPopup("ids", V("UPPER(cName)"), V("smythe, j."), V("-- any --"), V(4), false,
                           true, "cId");
       },
       bytes("<SELECT NAME=\"ids\" SIZE=\"4\" MULTIPLE><OPTION>-- any --{CRLF}"
             "<OPTION  Value =\"1\" >SMITH     {CRLF}<OPTION  Value =\"2\" >SMITHSON  {CRLF}"
             "<OPTION SELECTED Value =\"3\" >SMYTHE    {CRLF}<OPTION SELECTED Value =\"4\" >"
             "          {CRLF}</SELECT>")},
  };
  // Each case gets a fresh response, but the record pointer stays at the end after the one before.
  // The full lists expected from the second case on also show that the widget goes back to the
  // top.
  for (const auto& c : cases) {
    auto r = response_test::scratch();
    EXPECT_EQ(c.call(*r), "") << c.name;
    EXPECT_EQ(r->cOutput, c.expected) << c.name;
    EXPECT_EQ(area_.recno, area_.records.size()) << c.name << ": the pointer is left at the end";
  }
  auto quiet = response_test::scratch();
  // With noOutput set, the markup comes back as the result and the response stays empty. The empty
  // values stand for arguments left out, so the second case's list is expected.
  EXPECT_EQ(quiet->DBFPopup("lst", {}, {}, {}, {}, true), cases[1].expected);
  EXPECT_EQ(quiet->cOutput, "");
}

TEST_F(DBFPopupTest, EmptyTableNoTableAndErrors) {
  area_.fields = {"cName"};
  auto r = response_test::scratch();
  // There are no records, so the first item is the only option in the list.
  r->DBFPopup("x", {}, {}, V(""));
  EXPECT_EQ(r->cOutput, bytes("<SELECT NAME=\"x\" SIZE=\"1\"><OPTION>{CRLF}</SELECT>"))
      << "an empty first item is written; only the marker means none";

  selected_ = false;
  auto none = response_test::scratch();
  EXPECT_EQ(none->DBFPopup("x"), "");
  EXPECT_EQ(none->cOutput, "") << "no table selected: nothing written";

  selected_ = true;
  area_.records = {{V("a")}};
  // The error checks below need a current runtime, because that is where the widgets raise their
  // errors.
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto bad = response_test::scratch();
  bad->DBFPopup("x", V("nosuchfield"));
  // The same failure is reported twice, as visible text in the page and as a pending error in the
  // runtime.
  EXPECT_EQ(bad->cOutput, "<h2>DBFPopup: Variable 'nosuchfield' is not found.</h2>");
  EXPECT_EQ(rt.takePending().number, host::kErrVariableNotFound);

  // This removes the provider altogether, which gives a visible message and an error, whereas
  // selected_ = false gives neither.
  host::setCurrentTableProvider({});
  auto unwired = response_test::scratch();
  unwired->DBFPopup("x");
  EXPECT_EQ(unwired->cOutput, "<h2>DBFPopup is not available: no table engine is installed</h2>");
  EXPECT_EQ(rt.takePending().number, host::kErrServiceMethod);
}

// The object tag and fixed parameters, for a width and height.
std::string chartOpening(const std::string& width, const std::string& height) {
  // Both sizes are joined in as given, so callers pass the text they expect after defaults are
  // applied, such as "250" for a height left out. The rest must equal the widget's fixed markup
  // byte for byte.
  return bytes(
             "<OBJECT{CRLF}{TAB}ID=\"ocxGraph\"{CRLF}"
             "    {TAB}CLASSID=\"clsid:FC25B780-75BE-11CF-8B01-444553540000\"{CRLF}"
             "        CODEBASE=\"/controls/iexplorer/iechart.ocx#Version=4,70,0,1161\"{CRLF}"
             "    {TAB}TYPE=\"application/x-oleobject\"{CRLF}"
             "    {TAB}WIDTH=") +
         width + bytes("{CRLF}    {TAB}HEIGHT=") + height +
         bytes(
             ">{CRLF}{CRLF}"
             "{TAB}<PARAM NAME=\"hgridStyle\" VALUE=\"3\">{CRLF}"
             "{TAB}<PARAM NAME=\"vgridStyle\" VALUE=\"0\">{CRLF}"
             "{TAB}<PARAM NAME=\"colorscheme\" VALUE=\"0\">{CRLF}"
             "{TAB}<PARAM NAME=\"BackStyle\" VALUE=\"1\">{CRLF}"
             "{TAB}<PARAM NAME=\"BackColor\" VALUE=\"#ffffCC\">{CRLF}"
             "{TAB}<PARAM NAME=\"ForeColor\" VALUE=\"#0000ff\">{CRLF}"
             "{TAB}<PARAM NAME=\"Scale\" VALUE=\"100\">{CRLF}{CRLF}");
}

// The link is the response's default one, so a test that sets cBrowserDownloadUrl searches for a
// piece of the output and does not compare the whole.
const std::string kChartClosing = bytes(
    "This graph can be viewed with ActiveX enabled browsers only...<p><A "
    "HREF=\"/controls/iexplorer/download.htm\">Download Internet Explorer now!</a>{CRLF}"
    "</object>{CRLF}");

TEST_F(IEChartTest, BarAndPieMarkup) {
  area_.fields = {"cRegion", "nSales", "nCost"};
  // The values cover rounding: 10.5 gives 11, 2.49 gives 2 and -3.5 gives -4, with halves going
  // away from zero. The first name has a space inside and one at the end, to check both the
  // underscore and the trimming.
  area_.records = {{V("North East "), V(10.5, 1), V(4)}, {V("South"), V(2.49, 2), V(-3.5, 1)}};

  auto bar = response_test::scratch();
  // Two value columns plus the names use all three fields, the most this table allows.
  EXPECT_EQ(bar->IEChart(V("bar chart"), V(2), V(400), {}, "Sales Cost"), "");
  EXPECT_EQ(bar->cOutput,
            chartOpening("400", "250") +
                bytes("{TAB}<PARAM NAME=\"rows\" VALUE=\"2\">{CRLF}"
                      "{TAB}<PARAM NAME=\"ChartType\" VALUE=\"12\">{CRLF}"
                      "        <PARAM NAME=\"RowNames\" VALUE=\"North_East South\">{CRLF}"
                      "        <PARAM NAME=\"ColumnNames\" VALUE=\"Sales Cost\">{CRLF}"
                      "        <PARAM NAME=\"DisplayLegend\" VALUE=\"1\">{CRLF}"
                      "        <PARAM NAME=\"DATA[0][0]\" VALUE=\"11\">{CRLF}"
                      "        <PARAM NAME=\"DATA[0][1]\" VALUE=\"4\">{CRLF}"
                      "        <PARAM NAME=\"DATA[1][0]\" VALUE=\"2\">{CRLF}"
                      "        <PARAM NAME=\"DATA[1][1]\" VALUE=\"-4\">{CRLF}") +
                kChartClosing);
  // Both records were read, and the pointer stands just past the last one.
  EXPECT_EQ(area_.recno, 2u);

  auto pie = response_test::scratch();
  // A pie takes only the first value field, so nothing from nCost appears, and the two records
  // become two columns.
  std::string text = pie->IEChart(V("Pie"), {}, V("50%"), V(120), "", true);
  EXPECT_EQ(pie->cOutput, "");
  EXPECT_EQ(text, chartOpening("50%", "120") +
                      bytes("{TAB}<PARAM NAME=\"columns\" VALUE=\"2\">{CRLF}"
                            "{TAB}<PARAM NAME=\"ChartType\" VALUE=\"1\">{CRLF}"
                            "        <PARAM NAME=\"ColumnNames\" VALUE=\"North_East South\">{CRLF}"
                            "        <PARAM NAME=\"DATA[0][0]\" VALUE=\"11\">{CRLF}"
                            "        <PARAM NAME=\"DATA[0][1]\" VALUE=\"2\">{CRLF}") +
                      kChartClosing);
}

TEST_F(IEChartTest, ChartTypesSettingsAndErrors) {
  area_.fields = {"cName", "nValue"};
  // Eleven digits are one more than a chart value may have, which forces the exponent form checked
  // further down.
  area_.records = {{V("a"), V(12345678901.0, 0)}};
  // The list mixes case and longer words to check matching by prefix, numeric text that is passed
  // on, and values that fall back to "12".
  const std::vector<std::pair<V, std::string>> types = {
      {V("line"), "5"},  {V("AREA"), "8"},   {V("LINES"), "5"}, {V("3"), "3"},
      {V("14x"), "14X"}, {V("donut"), "12"}, {V(), "12"},       {V("0"), "12"}};
  for (const auto& [given, code] : types) {
    auto r = response_test::scratch();
    std::string text = r->IEChart(given, {}, {}, {}, "", true);
    EXPECT_NE(text.find("\"ChartType\" VALUE=\"" + code + "\""), std::string::npos)
        << given.text() << " -> " << code;
  }

  auto big = response_test::scratch();
  // The widget takes both links from the response object, so setting them here changes this chart
  // only.
  big->cChartControlUrl = "https://controls.example/chart.ocx";
  big->cBrowserDownloadUrl = "https://browser.example/";
  std::string text = big->IEChart(V("BAR"), {}, {}, {}, "", true);
  EXPECT_NE(text.find("CODEBASE=\"https://controls.example/chart.ocx#Version"), std::string::npos);
  EXPECT_NE(text.find("<A HREF=\"https://browser.example/\">"), std::string::npos);
  EXPECT_NE(text.find("VALUE=\"1.2346E+10\""), std::string::npos) << "at most ten characters";

  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto wide = response_test::scratch();
  // Three value columns and the names need four fields. The widget refuses before it reads any
  // record.
  wide->IEChart(V("BAR"), V(3));
  EXPECT_EQ(wide->cOutput,
            "<h2>IEChart: IEChart needs 4 fields (names and values) but the table has 2.</h2>");
  EXPECT_TRUE(rt.takePending().failed());

  // The default of one value column fits the two fields, so this time the failure comes from the
  // first read inside the loop.
  area_.failRead = true;
  auto failing = response_test::scratch();
  failing->IEChart();
  EXPECT_EQ(failing->cOutput, "<h2>IEChart: read failed</h2>");
  EXPECT_TRUE(rt.takePending().failed());

  // failRead is still set, but without a table the widget returns before it reads anything, so no
  // error text is written.
  selected_ = false;
  auto none = response_test::scratch();
  EXPECT_EQ(none->IEChart(), "");
  EXPECT_EQ(none->cOutput, "");
}

}  // namespace
