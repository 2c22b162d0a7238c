/*
 * Shows the server's request log in a grid, with one option group to filter it and one to switch
 * the row height. The constructor builds the controls and binds the columns by alias and field
 * name; open() must then succeed in opening the log's view before the form keeps the server. Until
 * that happens, refreshing and filtering do nothing. The option groups and direct calls go through
 * the same two show methods, which also set the matching button.
 */
#include "server/log_browser.h"

#include "host/core/class_builder.h"
#include "server/request_log.h"
#include "server/server.h"

namespace server {
namespace {

// Expects a group that already has two buttons. With width 70 they start at 5 and 80, so the
// second ends at 150, the full width of the filter group.
void captionButtons(host::ui::OptionGroup& group, const char* first, const char* second,
                    int width) {
  const char* captions[] = {first, second};
  for (int i = 0; i < 2; ++i) {
    host::ui::Control* button = host::ui::controlOf(group.members()[size_t(i)]);
    button->Caption = captions[i];
    button->Left = 5 + i * (width + 5);
    button->Top = 3;
    button->Width = width;
  }
}

}  // namespace

frmLogBrowser::frmLogBrowser() {
  Caption = "Varnex Log File Browser";
  Width = 560;
  Height = 360;
  BorderStyle = 2;
  MaxButton = false;
  AutoCenter = true;
  Visible = false;

  grid_ = &placeControl<host::ui::Grid>(*this, "grdLog", 8, 8, 544, 300);
  grid_->RecordSource = kLogAlias;
  grid_->HeaderHeight = 18;
  grid_->RowHeight = kLineHeight;
  grid_->ScrollBars = 2;
  grid_->DeleteMark = false;
  grid_->RecordMark = false;
  // The columns must exist before the loop below reaches them through members().
  grid_->setColumnCount(3);
  struct ColumnLook {
    const char* header;
    const char* field;
    int width;
  };
  const ColumnLook columns[] = {
      {"Time", "time", 150}, {"Request", "querystr", 310}, {"Duration", "duration", 60}};
  for (size_t i = 0; i < 3; ++i) {
    auto* column = dynamic_cast<host::ui::Column*>(host::ui::controlOf(grid_->members()[i]));
    column->header()->Caption = columns[i].header;
    column->Width = columns[i].width;
    column->setControlSource(std::string(kLogAlias) + "." + columns[i].field);
  }
  // A right click on a request returns to one line per record.
  auto* request = dynamic_cast<host::ui::Column*>(host::ui::controlOf(grid_->members()[1]));
  // The column's own cell control makes way for one that can handle a right click; the new one is
  // given the binding that the loop above set on the column.
  request->removeMember(*request->cellControl());
  auto& requestCell = placeControl<Handled<host::ui::EditBox>>(*request, "Text1", 0, 0, 310, 17);
  requestCell.ControlSource = request->ControlSource;
  requestCell.onRightClick = [this] { showExpanded(false); };

  count_ = &placeControl<host::ui::Label>(*this, "lblCount", 8, 318, 150, 24);
  auto& filter =
      placeControl<Handled<host::ui::OptionGroup>>(*this, "opgFilter", 165, 314, 150, 28);
  captionButtons(filter, "All Hits", "Errors", 70);
  filter.onChange = [this, &filter] {
    host::Value v = filter.value();
    showErrorsOnly(v.isNumber() && v.number() == 2);
  };
  filter_ = &filter;
  auto& view = placeControl<Handled<host::ui::OptionGroup>>(*this, "opgView", 322, 314, 230, 28);
  captionButtons(view, "Line View", "Expanded View", 105);
  view.onChange = [this, &view] {
    host::Value v = view.value();
    showExpanded(v.isNumber() && v.number() == 2);
  };
  view_ = &view;
}

bool frmLogBrowser::open(qxServer& server) {
  RequestLog& log = server.requestLog();
  if (!log.tableExists()) return false;
  host::Error err;
  if (!log.openView(err)) return false;
  // Set only once the view is open, so a failed open() leaves the form without a server and the
  // other methods keep returning early.
  server_ = &server;
  refreshLog();
  return true;
}

void frmLogBrowser::refreshLog() {
  if (!server_) return;
  RequestLog& log = server_->requestLog();
  // Flushed before counting, so that records still waiting to be written are included in the
  // caption.
  log.flush();
  count_->Caption = log.recordCountText();
  if (window()) {
    window()->changed(*count_);
    window()->changed(*grid_);
  }
}

void frmLogBrowser::showErrorsOnly(bool errorsOnly) {
  if (!server_) return;
  host::Error err;
  server_->requestLog().setErrorFilter(errorsOnly, err);
  host::Error ignored;
  filter_->setValue(host::Value(int64_t(errorsOnly ? 2 : 1)), ignored);
  refreshLog();
  refreshWindow();
}

void frmLogBrowser::showExpanded(bool expanded) {
  // Expanded, one record fills the grid below its header: with height 300 and header 18, the row
  // is 280 high.
  grid_->RowHeight = expanded ? grid_->Height - grid_->HeaderHeight - 2 : kLineHeight;
  host::Error ignored;
  view_->setValue(host::Value(int64_t(expanded ? 2 : 1)), ignored);
  refreshWindow();
}

void frmLogBrowser::closeRequested() {
  if (server_) {
    host::Error err;
    // The filter is set on the server's log, not on this form, so it is cleared here or it would
    // remain after the window has gone.
    server_->requestLog().setErrorFilter(false, err);
  }
  closeWindow();
}

HOST_DEFINE_CLASS(frmLogBrowser, "frmLogBrowser")
void frmLogBrowser::describe(host::ClassBuilder<frmLogBrowser>&) {}

}  // namespace server
