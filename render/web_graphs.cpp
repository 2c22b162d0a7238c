// qxWebGraphs: chart set-up from the three sources, export and the image tag, the type list.
#include "render/web_graphs.h"

#include "render/graph_form.h"

#include <cmath>
#include <limits>

#include "host/core/array.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "http/response.h"
#include "http/response_table.h"

namespace {

using host::chart::Chart;
using host::chart::Series;

// Turns a table, a set of arrays or one two-dimensional array into a chart, and the chart into a
// GIF with its HTML image tag. The three sources share their steps: setUpChart adds a chart, then
// series get a colour, a caption, labels and values. GetOutput lets SetGraphicsOptions style the
// first chart, deletes old images and exports the chart space. That space, oOWC, is shared state:
// Init must succeed before drawing, and charts pile up in it until Clear. Drawing and export
// report failure through fail, while Init only stores it in lastError_.
constexpr size_t kMaxSeries = 6;

// Type names in the order they are tried: a name takes the first row it begins with.
struct TypeName {
  // Compared with the upper-cased name given, so a new row has to be in capitals to match.
  std::string_view prefix;
  int type;
};
// A longer name must stand before any shorter one it begins with. With BAR ahead of BAR3D, "bar3d"
// would stop at BAR and give 0 instead of 50.
constexpr TypeName kTypeNames[] = {
    {"BAR3D", 50},  {"BAR", 0},        {"PIEEXPLODED3D", 59}, {"PIEEXPLODED", 19},
    {"PIE3D", 58},  {"PIE", 18},       {"COLUMN3D", 51},      {"COLUMN", 3},
    {"LINE3D", 54}, {"LINEPOINTS", 7}, {"LINE", 6},
};

bool isPie(int type) { return type == 18 || type == 19 || type == 58 || type == 59; }

// Blank text and values that are neither number nor text become NaN, not 0, so a missing value
// stays distinct from a real zero.
double chartValue(const host::Value& v) {
  if (v.isNumber()) return v.number();
  if (v.isText()) {
    const std::string_view t = host::trim(v.str());
    return t.empty() ? std::numeric_limits<double>::quiet_NaN() : host::parseNumber(t);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Anything but an array gives an empty list, so a wrong argument in a values position yields a
// series without values instead of a null dereference.
std::vector<host::Value> arrayElements(const host::Value& v) {
  if (!v.isArray()) return {};
  return v.array()->elements();
}

host::Error usageError(std::string message) {
  host::Error e = host::makeError(host::kErrInvalidArgument);
  e.message = std::move(message);
  return e;
}

}  // namespace

// MEMBER_COUNT gives "Member Count": letters after a word start are lowered, so the case of the
// field name does not matter.
std::string seriesCaptionOf(std::string_view fieldName) {
  std::string caption;
  bool wordStart = true;
  for (char c : fieldName) {
    // Replaced before the word-start test below, which looks for a blank; the letter after an
    // underscore is capitalised because of this order.
    if (c == '_') c = ' ';
    caption += wordStart ? host::asciiUpper(c) : host::asciiLower(c);
    wordStart = c == ' ';
  }
  return caption;
}

HOST_DEFINE_CLASS(qxWebGraphs, "qxWebGraphs")
void qxWebGraphs::describe(host::ClassBuilder<qxWebGraphs>& c) {
  using W = qxWebGraphs;
  // The setter goes through setGraphType, so scripts may assign a name or a number. It reports
  // success even for an unknown name, which leaves the type as it was.
  c.property(
       "nGraphType", [](const W& w) { return host::Value(w.nGraphType); },
       [](W& w, const host::Value& v, host::Error&) {
         w.setGraphType(v);
         return true;
       })
      .property("cCaption", &W::cCaption)
      .property("oOWC", [](const W& w) { return host::Value(host::Ref<host::Object>(w.oOWC)); })
      .property("cOWCProgId", &W::cOWCProgId)
      .property("cPhysicalPath", &W::cPhysicalPath)
      .property("cLogicalPath", &W::cLogicalPath)
      .property("nImageTimeout", &W::nImageTimeout)
      .property("cImageName", &W::cImageName)
      .property("nImageWidth", &W::nImageWidth)
      .property("nImageHeight", &W::nImageHeight)
      .property("cBackColor", &W::cBackColor)
      .property("nShowLegend", &W::nShowLegend);
  for (size_t i = 0; i < kMaxSeries; ++i) {
    // Property names count from 1 and the array from 0: cSeries1Color is cSeriesColor[0]. The
    // lambdas outlive the loop, so they capture i by value.
    c.property(
        "cSeries" + std::to_string(i + 1) + "Color",
        [i](const W& w) { return host::Value(w.cSeriesColor[i]); },
        [i](W& w, const host::Value& v, host::Error& err) {
          // Only the value's type is checked here; an unknown colour name comes to light when
          // colourSeries applies it.
          if (!v.isText()) return err = host::makeError(host::kErrTypeMismatch), false;
          w.cSeriesColor[i] = v.str();
          return true;
        });
  }
  // ShowGraphFromArray is registered raw because its argument count varies. It returns true to the
  // script in every case; failures reach the script as raised errors.
  c.method("Init", &W::Init)
      .method("ShowGraphFromCursor", &W::ShowGraphFromCursor)
      .rawMethod("ShowGraphFromArray",
                 [](W& w, std::span<host::Value> args, host::Value& result, host::Error&) {
                   w.ShowGraphFromArray(args);
                   result = host::Value(true);
                   return true;
                 })
      .method("ShowGraphFromMultiDimensionalArray", &W::ShowGraphFromMultiDimensionalArray)
      .method("GetOutput", &W::GetOutput)
      .method("Clear", &W::Clear)
      .method("GetGraphTypes", &W::GetGraphTypes)
      .method("SetGraphicsOptions", &W::SetGraphicsOptions)
      .method("ShowGraphInForm", &W::ShowGraphInForm);
}

host::Ref<qxWebGraphs> qxWebGraphs::create(bool skipCheck, host::Error& error) {
  auto graphs = host::make<qxWebGraphs>();
  if (graphs->Init(skipCheck)) return graphs;
  error = graphs->lastError_;
  return {};
}

// Leaves oOWC set on success. skipCheck drops only the class table lookup: the engine must still
// start and the object must still be created. Errors are stored, not raised, so create can hand
// them to its caller.
bool qxWebGraphs::Init(bool skipCheck) {
  if (!skipCheck && !host::ClassTable::global().find(cOWCProgId)) {
    lastError_ = usageError("The chart component " + cOWCProgId + " is not available.");
    return false;
  }
  host::Error error;
  if (!host::chart::ChartSpace::engineAvailable(error)) {
    lastError_ = error;
    return false;
  }
  host::Ref<host::Object> space = host::createObject(cOWCProgId, {}, &error);
  // The class name is a property and may name some other class, so the cast decides. A failed cast
  // leaves oOWC null, with no error from createObject, and the message below is used instead.
  oOWC = space ? host::Ref<host::chart::ChartSpaceObject>(
                     dynamic_cast<host::chart::ChartSpaceObject*>(space.get()))
               : host::Ref<host::chart::ChartSpaceObject>();
  if (!oOWC) {
    lastError_ =
        error.failed() ? error : usageError("The class " + cOWCProgId + " is not a chart space.");
    return false;
  }
  return true;
}

void qxWebGraphs::setGraphType(const host::Value& type) {
  if (type.isNumber()) {
    // Stored without a range check; a number such as 99 is refused later, when setUpChart tries
    // the type.
    nGraphType = int(type.number());
    return;
  }
  if (!type.isText()) return;
  const std::string name = host::upper(type.str());
  for (const auto& row : kTypeNames) {
    if (name.starts_with(row.prefix)) {
      nGraphType = row.type;
      return;
    }
  }
}

// Without a current runtime the error is only kept in lastError_. Nothing here resets lastError_
// on success, so it tells what failed last, not whether the latest call failed.
void qxWebGraphs::fail(const host::Error& error) {
  lastError_ = error;
  if (host::Runtime* rt = host::Runtime::current()) rt->raise(error);
}

Chart* qxWebGraphs::setUpChart(bool legend) {
  if (!oOWC) {
    fail(usageError("qxWebGraphs has no chart space."));
    return nullptr;
  }
  // Type and plot colour are tried on a scratch chart first, so a refused set-up adds none.
  host::chart::ChartSpace& space = oOWC->space();
  Chart trial;
  host::Error error;
  if (!trial.setType(nGraphType, error) || !trial.setPlotAreaColor(cBackColor, error)) {
    fail(error);
    return nullptr;
  }
  Chart& chart = space.addChart();
  // The same type has just passed on the trial chart, so the result is not looked at again.
  chart.setType(nGraphType, error);
  chart.plotAreaColor = trial.plotAreaColor;
  // The legend needs both the caller's consent and a positive nShowLegend; the table array source
  // withholds consent when it has no captions.
  chart.hasLegend = legend && nShowLegend > 0;
  // The title belongs to the space, not to the chart, so a later chart with a caption replaces it,
  // and an empty caption leaves the present title alone.
  if (!cCaption.empty()) {
    space.hasTitle = true;
    space.titleCaption = cCaption;
    space.titleBold = true;
  }
  return &chart;
}

// Takes a zero-based series index. On false the error has already been raised, and the caller must
// simply stop.
bool qxWebGraphs::colourSeries(Series& series, size_t index) {
  host::Error error;
  // The index test comes first so that index 6 never reads past the six colours; it falls through
  // to the usage error.
  if (index < kMaxSeries && series.setColor(cSeriesColor[index], error)) return true;
  if (index >= kMaxSeries) error = usageError("A chart takes at most six coloured series.");
  fail(error);
  return false;
}

// Reads every row into memory before it adds a chart, so a read error leaves the space untouched.
// Field 0 supplies the labels and the later fields the values. The table is left at its end.
void qxWebGraphs::ShowGraphFromCursor() {
  std::unique_ptr<host::CurrentTable> table = host::currentTable();
  if (!table) {
    fail(usageError("ShowGraphFromCursor needs a selected table."));
    return;
  }
  std::vector<std::string> labels;
  // The subtraction is unsigned, so a table without fields needs the guard. Four fields give three
  // value columns.
  std::vector<std::vector<double>> columns(table->fieldCount() > 0 ? table->fieldCount() - 1 : 0);
  host::Error error;
  if (!table->goTop(error)) return fail(error);
  while (!table->eof()) {
    host::Value v;
    if (table->fieldCount() > 0) {
      if (!table->field(0, v, error)) return fail(error);
      labels.emplace_back(host::trim(insertedText(v)));
    }
    for (size_t f = 0; f < columns.size(); ++f) {
      if (!table->field(f + 1, v, error)) return fail(error);
      columns[f].push_back(chartValue(v));
    }
    if (!table->skip(error)) return fail(error);
  }
  Chart* chart = setUpChart(true);
  if (!chart) return;
  // A pie shows one series, uncoloured (its slices take the colours); the others at most six,
  // one colour each. Further value fields are left out.
  const size_t count = isPie(nGraphType) ? std::min<size_t>(1, columns.size())
                                         : std::min(kMaxSeries, columns.size());
  for (size_t s = 0; s < count; ++s) {
    Series& series = chart->addSeries();
    // A refused colour ends the method with the chart and the series added so far still in the
    // space; Clear removes them.
    if (!isPie(nGraphType) && !colourSeries(series, s)) return;
    series.caption = seriesCaptionOf(table->fieldName(s + 1));
    series.categories = labels;
    series.values = columns[s];
  }
}

void qxWebGraphs::ShowGraphFromArray(std::span<const host::Value> args) {
  if (args.empty() || !args[0].isArray()) {
    fail(usageError("ShowGraphFromArray needs an array of labels."));
    return;
  }
  Chart* chart = setUpChart(true);
  if (!chart) return;
  std::vector<std::string> labels;
  for (const auto& v : arrayElements(args[0])) labels.emplace_back(insertedText(v));
  // Five arguments give (5 - 1) / 2 = 2 series: values at 1 and 3, captions at 2 and 4. A last
  // argument without its partner is left out.
  const size_t count = (args.size() - 1) / 2;
  for (size_t s = 0; s < count; ++s) {
    Series& series = chart->addSeries();
    if (nGraphType != 18 && nGraphType != 19 && !colourSeries(series, s)) return;
    series.caption = insertedText(args[2 + 2 * s]);
    series.categories = labels;
    for (const auto& v : arrayElements(args[1 + 2 * s])) series.values.push_back(chartValue(v));
  }
}

// Column 1 holds the labels and each further column one series. Without a legend array the series
// get no captions and the chart no legend.
void qxWebGraphs::ShowGraphFromMultiDimensionalArray(const host::Value& table,
                                                     const host::Value& legend) {
  if (!table.isArray()) {
    fail(usageError("ShowGraphFromMultiDimensionalArray needs a table array."));
    return;
  }
  const host::Array& cells = *table.array();
  const size_t rows = cells.rows(), columns = std::max<size_t>(1, cells.columns());
  const bool hasLegend = legend.isArray();
  Chart* chart = setUpChart(hasLegend);
  if (!chart) return;
  std::vector<std::string> labels;
  for (size_t r = 1; r <= rows; ++r) labels.emplace_back(insertedText(*cells.at(r, 1)));
  const std::vector<host::Value> captions = arrayElements(legend);
  // Cells count from 1. With three columns, s runs over 0 and 1 and reads columns 2 and 3; a
  // single column adds no series.
  for (size_t s = 0; s + 1 < columns; ++s) {
    Series& series = chart->addSeries();
    if (nGraphType != 18 && nGraphType != 19 && !colourSeries(series, s)) return;
    // A legend array shorter than the series list leaves the remaining series without a caption.
    if (hasLegend && s < captions.size()) series.caption = insertedText(captions[s]);
    series.categories = labels;
    for (size_t r = 1; r <= rows; ++r) series.values.push_back(chartValue(*cells.at(r, s + 2)));
  }
}

// Styling must come before the export, or the hook's changes would miss the image. Returns an
// empty string after a failure.
std::string qxWebGraphs::GetOutput() {
  if (!oOWC) {
    fail(usageError("qxWebGraphs has no chart space."));
    return {};
  }
  // By name, on the script object when this is one's native part, so that a subclass's styling
  // runs.
  host::Value chart, ignored;
  // With no chart in the space the hook still runs, but is handed an empty value.
  if (oOWC->space().chart(0))
    chart = host::Value(host::Ref<host::Object>(host::chart::ChartObject::create(oOWC, 0)));
  std::vector<host::Value> args{chart};
  host::Error error;
  host::Object& styler = scriptSelf_ ? *scriptSelf_ : *this;
  // A call that is not Ok but carries no error does not stop the export.
  if (styler.callMethod("SetGraphicsOptions", args, ignored, &error) != host::CallStatus::Ok &&
      error.failed()) {
    fail(error);
    return {};
  }

  // The paths are joined as they stand, so cPhysicalPath must end in a separator. Only names
  // matching IMG*.gif are considered, which spares other files in the directory.
  host::sys::deleteFiles(cPhysicalPath + "IMG*.gif", double(nImageTimeout));
  // Kept in the member because ShowGraphInForm finds the last image through it.
  cImageName = "IMG" + host::sys::uniqueName() + std::to_string(host::sys::processId()) + ".gif";
  if (!oOWC->space().exportPicture(cPhysicalPath + cImageName, "gif", nImageWidth, nImageHeight,
                                   error)) {
    fail(error);
    return {};
  }
  return "<img src=\"" + cLogicalPath + cImageName + "\">";
}

void qxWebGraphs::Clear() {
  if (oOWC) oOWC->space().clear();
}

// Does nothing without a current runtime, since the cursor lives in that runtime's data session.
void qxWebGraphs::GetGraphTypes(const std::string& cursorName) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return;
  host::data::DataSession& session = host::data::dataSession(*rt);
  host::Error error;
  const std::string name = cursorName.empty() ? "qxWebGraphTypes" : cursorName;
  if (!session.createCursor(
          name,
          {{"name", host::Type::Character, 80, 0, false}, {"id", host::Type::Integer, 4, 0, false}},
          error))
    return fail(error);
  std::vector<std::vector<host::Value>> rows;
  for (const auto& type : host::chart::chartTypeList())
    rows.push_back({host::Value(std::string(type.name)), host::Value::integer(type.id)});
  // Relies on createCursor having made the new cursor the current one.
  if (!session.current()->appendRows(rows, error)) fail(error);
}

void qxWebGraphs::SetGraphicsOptions(const host::Value&) {}

// Shows the file named by cImageName, so GetOutput has to run first, and the paths and sizes
// should not change in between.
host::Ref<host::Object> qxWebGraphs::ShowGraphInForm(const std::string& caption) {
  auto form = host::make<GraphForm>();
  if (!caption.empty()) form->Caption = caption;
  host::Error error;
  if (!form->showImage(cPhysicalPath + cImageName, nImageWidth, nImageHeight, error)) {
    fail(error);
    return {};
  }
  form->Show(0);
  return form;
}
