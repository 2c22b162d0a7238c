// Class-table registration of the renderers and the response's ShowCursor delegate.
#include "render/render_classes.h"

#include "host/chart/chart_space_object.h"
#include "host/core/class_table.h"
#include "render/current_table_adapter.h"
#include "render/dbf_popup.h"
#include "render/graph_form.h"
#include "render/show_cursor.h"
#include "render/web_graphs.h"

namespace {

// The response's ShowCursor: a renderer over the selected table with alternate rows, the
// caller's title, sums and table tags, writing into the response or collecting its text.
std::string showCursorForResponse(qxResponse& target, const qxResponse::ShowCursorCall& call) {
  auto renderer = qxShowCursor::create(call.noOutput ? host::Ref<qxResponse>() : target.self());
  renderer->cTableTitle = call.title;
  renderer->lSumNumerics = call.sumNumerics;
  renderer->lAlternateRows = true;
  renderer->cExtraTableTags = call.tableTags;
  if (call.headerArray.isArray()) renderer->BuildFieldListHeader(call.headerArray);
  renderer->ShowCursor();
  return call.noOutput ? renderer->GetOutput() : std::string();
}

}  // namespace

void registerRenderClasses() {
  host::ClassTable::global().add<qxShowCursor>();
  host::chart::registerChartClasses();
  host::ClassTable::global().add<qxWebGraphs>();
  host::ClassTable::global().add<GraphForm>();
  host::ClassTable::global().add<qxDBFPopup>();
  qxResponse::setShowCursorHandler(showCursorForResponse);
  render::installCurrentTableAdapter();
}
