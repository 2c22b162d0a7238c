// vxStatusForm: the status form — the server's settings, each box bound to the server's field
// (an edit changes the running server at once; only "Save Server Settings" writes the settings
// file), the two INI buttons, and the log's Browse and Clear. In automation mode the template
// and interval do not apply: their boxes show "N/A" and, with the temp path, are disabled.
#pragma once

#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "server/desktop_form.h"

namespace server {

class vxStatusForm : public DesktopForm {
  HOST_CLASS(vxStatusForm, DesktopForm)

 public:
  vxStatusForm();
  // Builds the controls for the server and binds them to its fields.
  void attach(qxServer* server);

  // oCGIServer, as scripts and the bound boxes read it, is the server (not kept alive here).
  host::Ref<host::Object> oEditForm;
  bool Release() override;

  // "CLEAR": empties the request log after the operator confirms.
  void LogTask(const std::string& lcMethod);
  // Browse Log: opens the log browser (oEditForm), or says there is no log.
  void browseLog();
  // The request display menu (a right click on "Save Request Files", or "Display Request"),
  // and what its items open: 1 TEMP.HTM, 2 TEMP2.INI made of TEMP.INI, 3 TEMP.INI.
  void showRequestMenu();
  void openRequestFile(int item);
  // The editor window the request display opened last, or null.
  class frmEditFile* lastEditForm() const;

  host::ui::Control* control(std::string_view name) const;
  host::ui::CommandButton& saveButton() { return *save_; }
  host::ui::CommandButton& clearLogButton() { return *clearLog_; }

 private:
  template <class T>
  T& add(const std::string& name, int left, int top, int width, int height);
  void label(const std::string& name, const std::string& caption, int top);
  void openSettingsFile(const std::string& path);

  qxServer* server_ = nullptr;
  Handled<host::ui::CommandButton>*save_ = nullptr, *clearLog_ = nullptr;
  std::vector<host::Ref<host::Object>> editForms_;
};

}  // namespace server
