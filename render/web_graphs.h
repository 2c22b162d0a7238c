// qxWebGraphs: draws a chart from the current table or from arrays on the chart space, saves
// it as a GIF in a directory the web server publishes, and returns the image tag that shows it.
//
// Contract:
// - Creation (Init) fails, and no object is made, when the chart space class cOWCProgId is not
//   in the class table (unless skipCheck) or the chart space cannot be created (its drawing
//   engine does not start).
// - Each ShowGraphFrom... adds a chart to the space; Clear empties it. The first chart is the
//   one SetGraphicsOptions is handed and the one exported (with any others below it).
// - Errors of the chart space while drawing or exporting (an unknown colour name, a type
//   outside 0 to 63, an unwritable directory) are raised on the runtime as they happen.
// - Images are "IMG" + a unique name + the process id + ".gif" in cPhysicalPath; GetOutput
//   deletes the images there older than nImageTimeout seconds before it writes its own.
#pragma once

#include <span>
#include <string>

#include "host/chart/chart_space_object.h"
#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"

class qxWebGraphs : public host::Custom {
  HOST_CLASS(qxWebGraphs, host::Custom)

 public:
  // A renderer, or null with error set when creation fails as Init does.
  static host::Ref<qxWebGraphs> create(bool skipCheck, host::Error& error);

  int nGraphType = 0;
  std::string cCaption;
  host::Ref<host::chart::ChartSpaceObject> oOWC;
  std::string cOWCProgId = host::chart::kChartSpaceClassName;
  std::string cPhysicalPath;
  std::string cLogicalPath;
  int nImageTimeout = 300;
  std::string cImageName;
  int nImageWidth = 750;
  int nImageHeight = 480;
  std::string cBackColor = "lightyellow";
  std::string cSeriesColor[6] = {"darkred", "darkblue", "darkgreen", "orange", "purple", "pink"};
  int nShowLegend = 1;

  bool Init(bool skipCheck = false);

  // A type name (see setGraphType) or a number.
  void setGraphType(const host::Value& type);

  void ShowGraphFromCursor();
  // labels, then pairs of values array and caption (up to six).
  void ShowGraphFromArray(std::span<const host::Value> args);
  void ShowGraphFromMultiDimensionalArray(const host::Value& table, const host::Value& legend);
  std::string GetOutput();
  void Clear();
  void GetGraphTypes(const std::string& cursorName = "qxWebGraphTypes");
  // Styling hook, called with the first chart before export; empty here.
  virtual void SetGraphicsOptions(const host::Value& chart);
  // The desktop window showing the last image: needs the desktop form classes, which this
  // runtime does not have; raises that error and returns null.
  host::Ref<host::Object> ShowGraphInForm(const std::string& caption = {});

  // Last error of an operation, for C++ callers; scripts see it raised on the runtime.
  const host::Error& lastError() const { return lastError_; }

  void setOuter(host::Object* outer) override { scriptSelf_ = outer; }

 private:
  // Adds a chart with the type, legend, plot colour and title; null when the space refuses.
  host::chart::Chart* setUpChart(bool legend);
  bool colourSeries(host::chart::Series& series, size_t index);
  void fail(const host::Error& error);

  host::Error lastError_;
  host::Object* scriptSelf_ = nullptr;  // the script object this is the native part of
};

// The series caption a field name gives: underscores as blanks, each word capitalised.
std::string seriesCaptionOf(std::string_view fieldName);
