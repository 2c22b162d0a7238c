// The chart space and chart objects of the class table.
#include "host/chart/chart_space_object.h"

#include "host/core/class_table.h"
#include "host/core/runtime.h"

namespace host::chart {
namespace {

// Exposes the chart space and its charts to scripts through the class table. ChartSpaceObject owns
// the space, while ChartObject holds a reference to that object and an index, and looks its chart
// up again on each access. Property setters report failure through the Error they are given;
// ExportPicture makes its own and passes it to raise, which does nothing when no runtime is
// current.
void raise(const Error& error) {
  if (Runtime* rt = Runtime::current()) rt->raise(error);
}

// The fraction is cut off, so 4.7 becomes 4. A value that is not a number leaves out unchanged.
bool toInt(const Value& v, int& out) {
  if (!v.isNumber()) return false;
  out = int(v.number());
  return true;
}

}  // namespace

HOST_DEFINE_CLASS(ChartSpaceObject, kChartSpaceClassName)
void ChartSpaceObject::describe(ClassBuilder<ChartSpaceObject>& c) {
  using S = ChartSpaceObject;
  c.property(
       "HasTitle", [](const S& s) { return Value(s.space_.hasTitle); },
       [](S& s, const Value& v, Error&) {
         // A value that is not logical switches the title off and is not refused; the comma
         // expression assigns and then reports success.
         return s.space_.hasTitle = v.isLogical() && v.logical(), true;
       })
      .property(
          "Caption", [](const S& s) { return Value(s.space_.titleCaption); },
          [](S& s, const Value& v, Error&) {
            return s.space_.titleCaption = v.isText() ? v.str() : "", true;
          })
      .property(
          "Bold", [](const S& s) { return Value(s.space_.titleBold); },
          [](S& s, const Value& v, Error&) {
            return s.space_.titleBold = v.isLogical() && v.logical(), true;
          })
      .property("ChartCount", [](const S& s) { return Value(int(s.space_.charts().size())); })
      .method("Init", &S::Init)
      .method("ExportPicture", &S::ExportPicture)
      .rawMethod(
          "Clear",
          [](S& s, std::span<Value>, Value& result, Error&) {
            // Chart objects already handed out survive this, but their chart() is null until a
            // chart exists at their index again.
            s.space_.clear();
            result = Value(true);
            return true;
          },
          0);
}

bool ChartSpaceObject::Init() {
  Error ignored;  // creation fails; callers test for the object
  return ChartSpace::engineAvailable(ignored);
}

bool ChartSpaceObject::ExportPicture(const std::string& file, const std::string& format, int width,
                                     int height) {
  Error error;
  // A failed export both raises its error and returns false to the script.
  if (space_.exportPicture(file, format, width, height, error)) return true;
  raise(error);
  return false;
}

HOST_DEFINE_CLASS(ChartObject, "ChartSpaceChart")
void ChartObject::describe(ClassBuilder<ChartObject>& c) {
  using C = ChartObject;
  // Once the chart is gone, Type and SeriesCount read 0 and HasLegend reads false. Writing Type or
  // PlotAreaColor then fails, while writing HasLegend is silently ignored.
  c.property(
       "Type", [](const C& o) { return Value(o.chart() ? o.chart()->type() : 0); },
       [](C& o, const Value& v, Error& err) {
         int type = 0;
         if (!o.chart() || !toInt(v, type)) return err = makeError(kErrInvalidArgument), false;
         return o.chart()->setType(type, err);
       })
      .property(
          "HasLegend", [](const C& o) { return Value(o.chart() && o.chart()->hasLegend); },
          [](C& o, const Value& v, Error&) {
            if (o.chart()) o.chart()->hasLegend = v.isLogical() && v.logical();
            return true;
          })
      .property(
          "PlotAreaColor", [](const C& o) { return Value(o.plotAreaColor_); },
          [](C& o, const Value& v, Error& err) {
            if (!o.chart() || !v.isText()) return err = makeError(kErrInvalidArgument), false;
            if (!o.chart()->setPlotAreaColor(v.str(), err)) return false;
            // Kept only after the colour was accepted, so reading the property returns the text as
            // the script wrote it, which the parsed Color could not give back.
            o.plotAreaColor_ = v.str();
            return true;
          })
      .property("SeriesCount", [](const C& o) {
        return Value(o.chart() ? int(o.chart()->seriesList().size()) : 0);
      });
}

// The index is not checked here; one past the last chart shows up later as a null chart().
Ref<ChartObject> ChartObject::create(Ref<ChartSpaceObject> owner, size_t index) {
  auto chart = make<ChartObject>();
  chart->owner_ = std::move(owner);
  chart->index_ = index;
  return chart;
}

Chart* ChartObject::chart() const { return owner_ ? owner_->space().chart(index_) : nullptr; }

void registerChartClasses() {
  ClassTable::global().add<ChartSpaceObject>();
  ClassTable::global().add<ChartObject>();
}

}  // namespace host::chart
