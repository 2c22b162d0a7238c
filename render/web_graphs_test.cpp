// qxWebGraphs: type names, the three sources and their series, the image tag and the clean-up
// by age, the type list, and creation and drawing failures, over real tables and image files.
#include "render/web_graphs.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "host/core/array.h"
#include "host/core/class_table.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "render/render_test_support.h"

namespace render_test {
namespace {

using host::Type;
using host::chart::Chart;

// Exercises the renderer through its C++ interface, its registered properties and methods, and
// scripts. The usual path is makeCities, graphs, one of the chart sources, then checks on the
// chart model in oOWC or on the GIF that GetOutput writes. Errors raised on the fixture's runtime
// are collected with expectNoError or raisedMessage, so a test reads them after the step that
// should or should not fail. Files go to the fixture's directory, except in the gallery test,
// which writes to a folder named by the environment.
class WebGraphsTest : public RenderTest {
 protected:
  // Creates with the class table check on. It uses EXPECT because a gtest ASSERT returns without a
  // value and cannot stand in a function that returns one.
  host::Ref<qxWebGraphs> graphs() {
    host::Error error;
    auto g = qxWebGraphs::create(false, error);
    EXPECT_TRUE(g) << error.message;
    return g;
  }
  // The chart must exist: the pointer is dereferenced unchecked, so an index past the last chart
  // would crash the test.
  const Chart& chart(qxWebGraphs& g, size_t i = 0) { return *g.oOWC->space().chart(i); }

  // CITY C(12), MEMBER_COUNT N(5), ACTIVE N(5), PAYING N(5): the label field and three values.
  void makeCities() {
    makeTable("cities",
              {field("city", Type::Character, 12), field("member_count", Type::Numeric, 5),
               field("active", Type::Numeric, 5), field("paying", Type::Numeric, 5)},
              {{Value("Berlin"), Value(40), Value(31), Value(20)},
               {Value("Hamburg"), Value(25), Value(20), Value(11)},
               {Value("Munich"), Value(33), Value(12), Value(9)},
               {Value("Cologne"), Value(18), Value(15), Value(14)}});
  }
  // Takes the pending error from the runtime, where the renderer's fail puts it, and so looks at
  // failures that the void chart methods cannot return.
  void expectNoError() {
    const host::Error e = rt_.takePending();
    EXPECT_FALSE(e.failed()) << e.message;
  }
  std::string raisedMessage() { return rt_.takePending().message; }
};

// One object runs through the cases in order, so each starts from the type the case before it
// left.
TEST_F(WebGraphsTest, TypeNamesTakeTheFirstRowTheyBeginWith) {
  auto g = graphs();
  struct Case {
    Value given;
    int expected;
  } cases[] = {
      {Value("pie"), 18},    {Value("PieExploded"), 19}, {Value("PIEEXPLODED3D"), 59},
      {Value("Bar"), 0},     {Value("Column"), 3},       {Value("LinePoints"), 7},
      {Value("bar3d"), 50},  {Value("Pie3D chart"), 58}, {Value("COLUMN3D"), 51},
      {Value("line3d"), 54}, {Value("Line"), 6},         {Value(32), 32},
      {Value("Donut"), 32},  // unchanged
      {Value(""), 32},
  };
  for (const auto& c : cases) {
    // Set as a script would, through the registered property; assigning the int member directly
    // would bypass setGraphType.
    ASSERT_EQ(g->setProperty("nGraphType", c.given), host::CallStatus::Ok);
    EXPECT_EQ(g->get("nGraphType").number(), c.expected) << c.given.str();
  }
}

// Covers the colour, caption and limit rules of the cursor source; four fields make one label list
// and three series.
TEST_F(WebGraphsTest, CursorSeriesTakeColoursAndCaptionsAndPiesChartOneSeries) {
  makeCities();
  auto g = graphs();
  g->cCaption = "Members by city";
  g->ShowGraphFromCursor();
  expectNoError();
  const Chart& columns = chart(*g);
  // Type 0 is the member's default, as the test sets none.
  EXPECT_EQ(columns.type(), 0);
  EXPECT_TRUE(columns.hasLegend);
  EXPECT_EQ(*columns.plotAreaColor, *host::chart::parseColor("lightyellow"));
  ASSERT_EQ(columns.seriesList().size(), 3u);
  const char* colours[] = {"darkred", "darkblue", "darkgreen"};
  // The fields are named in lower case with an underscore, so "Member Count" proves both the blank
  // and the capitals.
  const char* captions[] = {"Member Count", "Active", "Paying"};
  for (size_t s = 0; s < 3; ++s) {
    const auto& series = columns.seriesList()[s];
    EXPECT_EQ(series.caption, captions[s]);
    EXPECT_EQ(*series.color, *host::chart::parseColor(colours[s]));
    EXPECT_EQ(series.categories,
              (std::vector<std::string>{"Berlin", "Hamburg", "Munich", "Cologne"}));
  }
  // Values follow the row order of the table, the same order as the categories, which pairs 40
  // with Berlin.
  EXPECT_EQ(columns.seriesList()[0].values, (std::vector<double>{40, 25, 33, 18}));
  EXPECT_TRUE(g->oOWC->space().hasTitle);
  EXPECT_EQ(g->oOWC->space().titleCaption, "Members by city");
  EXPECT_TRUE(g->oOWC->space().titleBold);

  for (int pie : {18, 19, 58, 59}) {
    // Without Clear the new chart would be added behind the first one, and chart(*g) would keep
    // returning the old three-series chart.
    g->Clear();
    g->nGraphType = pie;
    g->ShowGraphFromCursor();
    // Three value fields are available, but a pie takes min(1, 3) = 1 of them.
    ASSERT_EQ(chart(*g).seriesList().size(), 1u) << pie;
    EXPECT_FALSE(chart(*g).seriesList()[0].color) << "a pie's series gets no colour";
    EXPECT_EQ(chart(*g).seriesList()[0].caption, "Member Count");
  }
}

// Three charts in turn: a table without captions, the same table with captions, and separate
// arrays drawn as a pie.
TEST_F(WebGraphsTest, ArraysGiveCategoriesSeriesAndLegend) {
  auto g = graphs();
  auto table = host::make<host::Array>(4, 3);
  for (size_t r = 1; r <= 4; ++r) {
    *table->at(r, 1) = Value("Q" + std::to_string(r));
    *table->at(r, 2) = Value(int(r * 10));
    *table->at(r, 3) = Value(int(r * 5));
  }
  // The empty legend value is not an array, which turns the legend off although nShowLegend is 1
  // by default.
  g->ShowGraphFromMultiDimensionalArray(Value(table), Value());
  const Chart& plain = chart(*g);
  ASSERT_EQ(plain.seriesList().size(), 2u);
  EXPECT_FALSE(plain.hasLegend) << "without a legend array the chart shows none";
  EXPECT_EQ(plain.seriesList()[0].categories.size(), 4u);
  EXPECT_EQ(*plain.seriesList()[0].color, *host::chart::parseColor("darkred"));
  EXPECT_EQ(*plain.seriesList()[1].color, *host::chart::parseColor("darkblue"));
  // Series 1 reads column 3, filled with r * 5 for rows 1 to 4.
  EXPECT_EQ(plain.seriesList()[1].values, (std::vector<double>{5, 10, 15, 20}));

  auto legend = host::make<host::Array>(2);
  *legend->at(1) = Value("North");
  *legend->at(2) = Value("South");
  // Not cleared first, so this chart is added as index 1 and the first one stays.
  g->ShowGraphFromMultiDimensionalArray(Value(table), Value(legend));
  EXPECT_TRUE(chart(*g, 1).hasLegend);
  EXPECT_EQ(chart(*g, 1).seriesList()[1].caption, "South");

  auto labels = host::make<host::Array>(3);
  auto values = host::make<host::Array>(3);
  for (size_t i = 1; i <= 3; ++i) {
    *labels->at(i) = Value("L" + std::to_string(i));
    *values->at(i) = Value(int(i));
  }
  g->Clear();
  g->nGraphType = 18;
  // Five arguments make two pairs, both charted: the one-series limit for pies belongs to the
  // cursor source alone.
  std::vector<Value> args{Value(labels), Value(values), Value("One"), Value(values), Value("Two")};
  Value ignored;
  // Called by name to go through the raw registration, which passes the argument list on whole.
  ASSERT_EQ(g->callMethod("ShowGraphFromArray", args, ignored), host::CallStatus::Ok);
  ASSERT_EQ(chart(*g).seriesList().size(), 2u);
  EXPECT_FALSE(chart(*g).seriesList()[0].color);
  EXPECT_EQ(chart(*g).seriesList()[1].caption, "Two");
  expectNoError();
}

TEST_F(WebGraphsTest, GetOutputWritesAUniqueImageAndDeletesOldOnes) {
  makeCities();
  auto g = graphs();
  // The trailing slashes are needed, since the renderer puts the image name straight behind both
  // paths.
  g->cPhysicalPath = dir_.path() + "/";
  g->cLogicalPath = "/temp/";
  // Writes a small file and sets its modification time back, so that the clean-up sees an age
  // without the test having to wait. A failed ASSERT in here leaves only the lambda.
  auto age = [&](const std::string& name, int seconds) {
    ASSERT_TRUE(host::sys::writeFile(dir_ / name, "x"));
    std::filesystem::last_write_time(
        dir_ / name, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
  };
  // The timeout is the default 300 seconds: 301 is past it and 200 is not. other.gif is by far the
  // oldest, but survives because its name does not match IMG*.gif.
  age("IMG_old.gif", 301);
  age("IMG_new.gif", 200);
  age("other.gif", 1000);
  g->ShowGraphFromCursor();
  const std::string tag = g->GetOutput();
  expectNoError();
  // The underscore and nine characters come from the unique name, followed by this process's id.
  // The group captures the file name for the checks below.
  const std::regex shape("<img src=\"/temp/(IMG_[0-9A-Za-z]{9}" +
                         std::to_string(host::sys::processId()) + "\\.gif)\">");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(tag, m, shape)) << tag;
  EXPECT_EQ(m[1], g->cImageName);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "IMG_old.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "IMG_new.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "other.gif"));

  const auto gif = host::sys::readFile(dir_ / g->cImageName);
  ASSERT_TRUE(gif);
  // The gd function takes a non-const pointer, hence the cast.
  gdImagePtr im = gdImageCreateFromGifPtr(int(gif->size()), const_cast<char*>(gif->data()));
  ASSERT_TRUE(im);
  EXPECT_EQ(gdImageSX(im), 750);
  EXPECT_EQ(gdImageSY(im), 480);
  // Guards against an image of the right size that is nearly blank: background, text and three
  // coloured series need more than a few palette entries.
  EXPECT_GT(gdImageColorsTotal(im), 8);
  gdImageDestroy(im);

  const std::string again = g->GetOutput();
  EXPECT_NE(again, tag) << "every export writes a new file";
  // The first image is only moments old, far below the timeout, so the clean-up of the second
  // export must leave it for pages that still show it.
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::string(m[1])));
}

// Reads the created cursor back row by row, then checks that a name given by the caller is used.
TEST_F(WebGraphsTest, GraphTypesCursorListsAll64) {
  auto g = graphs();
  g->GetGraphTypes();
  // The new cursor is expected to be the session's current one; the renderer itself relies on that
  // when it appends the rows.
  host::data::Cursor* types = session().current();
  ASSERT_TRUE(types);
  EXPECT_EQ(types->alias(), "QXWEBGRAPHTYPES");
  host::Error err;
  std::vector<std::pair<std::string, int>> rows;
  ASSERT_TRUE(types->goTop(err));
  while (!types->eof()) {
    // The name field is 80 characters wide, so trailing blanks are trimmed before comparing.
    rows.emplace_back(std::string(host::trimRight(types->field(0).str())),
                      int(types->field(1).number()));
    types->skip(1, err);
  }
  ASSERT_EQ(rows.size(), 64u);
  EXPECT_EQ(rows.front(), (std::pair<std::string, int>{"ColumnClustered", 0}));
  // Row 7 holds id 8: the position in the list is not the id, so code that wants a type must read
  // the id field.
  EXPECT_EQ(rows[7], (std::pair<std::string, int>{"LineStacked", 8}));
  EXPECT_EQ(rows.back(), (std::pair<std::string, int>{"AreaStacked1003D", 63}));
  g->GetGraphTypes("mytypes");
  EXPECT_EQ(session().current()->alias(), "MYTYPES");
}

TEST_F(WebGraphsTest, CreationFailsWithoutTheComponentAndBadSettingsRaise) {
  // host::make does not run Init, which leaves room to change the class name first.
  auto missing = host::make<qxWebGraphs>();
  missing->cOWCProgId = "No.Such.Chart";
  EXPECT_FALSE(missing->Init(false));
  EXPECT_NE(missing->lastError().message.find("No.Such.Chart"), std::string::npos);
  // With the check skipped, Init gets past the class table and fails at creating the object.
  EXPECT_FALSE(missing->Init(true)) << "skipping the check still needs the object";
  EXPECT_FALSE(host::createObject("qxWebGraphs", {}) == nullptr);

  makeCities();
  auto g = graphs();
  // Only the second colour is bad, so the first series is coloured before the method stops. The
  // half-built chart stays in the space.
  g->cSeriesColor[1] = "reddish";
  g->ShowGraphFromCursor();
  EXPECT_NE(raisedMessage().find("reddish"), std::string::npos);
  // Removes that half-built chart; otherwise the check for an empty space further down would fail
  // for the wrong reason.
  g->Clear();
  g->cSeriesColor[1] = "darkblue";
  // Assigned without complaint; the refusal comes from the trial chart, before addChart is
  // reached.
  g->nGraphType = 99;
  g->ShowGraphFromCursor();
  EXPECT_NE(raisedMessage().find("0 to 63"), std::string::npos);
  EXPECT_TRUE(g->oOWC->space().charts().empty()) << "a refused set-up adds no chart";

  // The space is empty here, so the hook gets an empty value, and the export fails on the
  // directory that does not exist.
  g->cPhysicalPath = dir_ / "missing/";
  EXPECT_EQ(g->GetOutput(), "");
  EXPECT_NE(raisedMessage().find("Cannot write"), std::string::npos);
}

// The window of the last image: "Graph Results" (or the caption given), the image's size, the
// image control at its top left showing the file; without a display only the model records it.
TEST_F(WebGraphsTest, ShowGraphInFormHoldsTheLastImage) {
  makeCities();
  auto g = graphs();
  g->cPhysicalPath = dir_.path() + "/";
  // Set before the export, because the form is given the same two members and image and window
  // sizes have to agree.
  g->nImageWidth = 400;
  g->nImageHeight = 300;
  g->ShowGraphFromCursor();
  ASSERT_NE(g->GetOutput(), "");
  // The empty caption must leave the form's own default in place; the other one must replace it.
  // Both forms show the same file.
  for (const char* caption : {"", "Members by city"}) {
    host::Ref<host::Object> form = g->ShowGraphInForm(caption);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "GraphForm");
    EXPECT_EQ(form->get("Caption").text(), *caption ? caption : "Graph Results");
    EXPECT_EQ(form->get("Width").number(), 400);
    EXPECT_EQ(form->get("Height").number(), 300);
    EXPECT_TRUE(form->get("Visible").logical());
    EXPECT_FALSE(form->get("MaxButton").logical());
    host::Ref<host::Object> image = form->get("imgGraph").object();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get("Picture").text(), g->cPhysicalPath + g->cImageName);
    EXPECT_EQ(image->get("Left").number(), 0);
    EXPECT_EQ(image->get("Width").number(), 400);
    EXPECT_TRUE(std::filesystem::exists(image->get("Picture").text()));
  }
}

// Without fonts the chart engine does not start: creation fails, with the reason, and nothing
// is raised. Run in a child of this test program whose font configuration holds no fonts.
TEST_F(WebGraphsTest, CreationFailsCleanlyWhenTheEngineCannotStart) {
  // This branch runs in the child process only. The variable also keeps the child from starting a
  // child of its own.
  if (std::getenv("VARNEX_CHART_NO_FONTS")) {
    host::Error error;
    EXPECT_FALSE(qxWebGraphs::create(false, error));
    EXPECT_NE(error.message.find("no fonts"), std::string::npos) << error.message;
    EXPECT_FALSE(host::createObject("qxWebGraphs", {}));
    EXPECT_FALSE(host::createObject("OWC10.ChartSpace", {}));
    // Init stores its error without raising it, so the failed creations must leave nothing pending
    // on the runtime.
    EXPECT_FALSE(rt_.hasPending());
    return;
  }
  // A valid configuration that lists no font directories.
  ASSERT_TRUE(host::sys::writeFile(dir_ / "fonts.conf",
                                   "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
  // The variables are set for the child alone. The path uses this process's id because
  // /proc/self/exe, opened from the shell that system starts, would be the shell itself. The
  // filter picks just this test.
  const std::string command = "FONTCONFIG_FILE=" + dir_ / "fonts.conf" +
                              " VARNEX_CHART_NO_FONTS=1 /proc/" +
                              std::to_string(host::sys::processId()) +
                              "/exe --gtest_filter=WebGraphsTest.CreationFailsCleanly* "
                              ">" +
                              dir_ / "child.txt" + " 2>&1";
  // gtest exits with a non-zero status when a check fails, so 0 carries the child's result back;
  // its output is shown otherwise.
  EXPECT_EQ(std::system(command.c_str()), 0) << *host::sys::readFile(dir_ / "child.txt");
  // A filter that matches nothing can also exit with 0, so the output must show that one test
  // really ran. Renaming the test means changing the filter too.
  EXPECT_NE(host::sys::readFile(dir_ / "child.txt")->find("1 test"), std::string::npos);
}

// A subclass that styles the chart: the hook is called by name with the first chart.
class StyledGraphs : public qxWebGraphs {
 public:
  int calls = 0;
  // Overrides the virtual method without registering anything: the call by name finds the base
  // registration, whose member pointer dispatches to this override.
  void SetGraphicsOptions(const host::Value& chart) override {
    ++calls;
    host::Ref<host::Object> o = chart.object();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->setProperty("PlotAreaColor", Value("white")), host::CallStatus::Ok);
    EXPECT_EQ(o->get("SeriesCount").number(), 3);
  }
};

TEST_F(WebGraphsTest, SetGraphicsOptionsStylesTheFirstChartBeforeExport) {
  makeCities();
  auto g = host::make<StyledGraphs>();
  // Needed because host::make, unlike create, does not call Init, and without it there is no chart
  // space.
  ASSERT_TRUE(g->Init());
  g->cPhysicalPath = dir_.path() + "/";
  g->ShowGraphFromCursor();
  EXPECT_FALSE(g->GetOutput().empty());
  EXPECT_EQ(g->calls, 1);
  // White instead of the default lightyellow shows that the hook changed the real chart in the
  // space, not a copy.
  EXPECT_EQ(*g->oOWC->space().chart(0)->plotAreaColor, (host::chart::Color{255, 255, 255}));
}

// Scripts create the renderer by name, chart arrays, and a script subclass styles the chart in
// SetGraphicsOptions, which GetOutput calls by name.
TEST_F(WebGraphsTest, ScriptsChartArraysAndStyleThroughASubclass) {
  Value result;
  host::Error err;
  const std::string code =
      "o = CREATEOBJECT('StyledGraphs')\n"
      "o.nGraphType = 'PieExploded'\n"
      "lnPie = o.nGraphType\n"
      "o.nGraphType = 'column3d'\n"
      "o.cPhysicalPath = '" +
      dir_.path() +
      "/'\n"
      "DIMENSION laLabels(3), laHits(3), laUsers(3)\n"
      "laLabels(1) = 'Mon'\nlaLabels(2) = 'Tue'\nlaLabels(3) = 'Wed'\n"
      "laHits(1) = 10\nlaHits(2) = 20\nlaHits(3) = 15\n"
      "laUsers(1) = 3\nlaUsers(2) = 5\nlaUsers(3) = 4\n"
      "o.ShowGraphFromArray(@laLabels, @laHits, 'Hits', @laUsers, 'Users')\n"
      "lcTag = o.GetOutput()\n"
      "RETURN TRANSFORM(lnPie) + '|' + TRANSFORM(o.nGraphType) + '|' + "
      "TRANSFORM(o.nStyled) + '|' + LEFT(lcTag, 13) + '|' + TRANSFORM(o.oOWC.ChartCount)\n"
      "DEFINE CLASS StyledGraphs AS qxWebGraphs\n"
      "  nStyled = 0\n"
      "  PROCEDURE SetGraphicsOptions(toChart)\n"
      "    THIS.nStyled = toChart.SeriesCount\n"
      "    toChart.HasLegend = .F.\n"
      "  ENDPROC\n"
      "ENDDEFINE\n";
  ASSERT_TRUE(host::lang::runCode(rt_, code, result, err)) << err.message;
  // 19 and 51 are the types of 'PieExploded' and 'column3d', 2 is the series count the script's
  // hook saw, and the last 1 is the chart count. The tag's first 13 characters end in IMG because
  // cLogicalPath is empty.
  EXPECT_EQ(result.str(), "19|51|2|<img src=\"IMG|1");
}

// With VARNEX_CHART_GALLERY set to a folder, charts the cities cursor there as each of the
// main families, to be looked at.
TEST_F(WebGraphsTest, CursorGallery) {
  const char* folder = std::getenv("VARNEX_CHART_GALLERY");
  if (!folder) GTEST_SKIP() << "VARNEX_CHART_GALLERY is not set";
  makeCities();
  for (int type : {0, 4, 7, 18, 32, 29, 21, 47, 58}) {
    // A new renderer for each type starts with an empty space, so each image holds one chart.
    auto g = graphs();
    g->cPhysicalPath = std::string(folder) + "/";
    g->cCaption = "Members by city";
    g->nGraphType = type;
    g->ShowGraphFromCursor();
    EXPECT_FALSE(g->GetOutput().empty());
    // Gives the file a steady name that tells its type, and takes it out of the IMG*.gif pattern
    // so that later exports do not delete it.
    std::filesystem::rename(g->cPhysicalPath + g->cImageName,
                            g->cPhysicalPath + "cursor_" + std::to_string(type) + ".gif");
  }
}

}  // namespace
}  // namespace render_test
