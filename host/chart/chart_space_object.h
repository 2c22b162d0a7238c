// The chart space as an object of the class table, "OWC10.ChartSpace", as graph renderers
// create it by name, and the chart object handed to their styling hook.
//
// Creation fails (Init false, no object) when the drawing engine cannot start. Scripts see
// HasTitle, Caption, Bold (the title), ChartCount, Clear() and ExportPicture(file, format,
// width, height); a chart object shows Type, HasLegend, PlotAreaColor and SeriesCount.
#pragma once

#include <string>

#include "host/chart/chart_space.h"
#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/ref.h"

namespace host::chart {

inline constexpr const char* kChartSpaceClassName = "OWC10.ChartSpace";

class ChartSpaceObject : public Custom {
  HOST_CLASS(ChartSpaceObject, Custom)
 public:
  bool Init();
  ChartSpace& space() { return space_; }
  const ChartSpace& space() const { return space_; }

  // Exports as ChartSpace::exportPicture does; a failure raises its error on the runtime.
  bool ExportPicture(const std::string& file, const std::string& format, int width, int height);

 private:
  ChartSpace space_;
};

// One chart of a chart space object; it keeps the space alive.
class ChartObject : public Custom {
  HOST_CLASS(ChartObject, Custom)
 public:
  static Ref<ChartObject> create(Ref<ChartSpaceObject> owner, size_t index);
  // Null when the chart has gone (the space was cleared).
  Chart* chart() const;

 private:
  Ref<ChartSpaceObject> owner_;
  size_t index_ = 0;
  std::string plotAreaColor_;
};

// Registers both classes; idempotent.
void registerChartClasses();

}  // namespace host::chart
