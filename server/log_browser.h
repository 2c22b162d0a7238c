// frmLogBrowser: the window that browses the request log — a grid of its records (time,
// request, duration) opened at the latest, "All Hits" or only "Errors" (the request text holds
// ERROR in any case), one line per record or one record filling the grid, and the count.
#pragma once

#include <string>

#include "host/ui/containers.h"
#include "host/ui/grid.h"
#include "server/desktop_form.h"

namespace server {

class frmLogBrowser : public DesktopForm {
  HOST_CLASS(frmLogBrowser, DesktopForm)

 public:
  static constexpr int kLineHeight = 17;
  frmLogBrowser();
  // Opens the log of the server for browsing (shared; CGILOG stays the server's alias). False
  // when the server has no log table yet: then there is no window to show.
  bool open(qxServer& server);

  // "Errors" (true) or "All Hits"; the grid shows the records again.
  void showErrorsOnly(bool errorsOnly);
  // "Expanded View": a record fills the grid; "Line View": one line each.
  void showExpanded(bool expanded);
  // Re-reads the log (what the server appended since) into the grid and the count.
  void refreshLog();

  host::ui::Grid& grid() { return *grid_; }
  host::ui::OptionGroup& filterGroup() { return *filter_; }
  host::ui::OptionGroup& viewGroup() { return *view_; }
  std::string countText() const { return count_->Caption; }

 protected:
  // Closing removes the filter: the server's log is seen whole again.
  void closeRequested() override;

 private:
  qxServer* server_ = nullptr;
  host::ui::Grid* grid_ = nullptr;
  host::ui::Label* count_ = nullptr;
  host::ui::OptionGroup *filter_ = nullptr, *view_ = nullptr;
};

}  // namespace server
