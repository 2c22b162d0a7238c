// vxStatusForm: the status form — the server's settings, each box bound to the server's field
// (an edit changes the running server at once; only "Save Server Settings" writes the settings
// file), the two INI buttons, and the log's Browse and Clear. In automation mode the template
// and interval do not apply: their boxes show "N/A" and, with the temp path, are disabled.
#pragma once

#include <string>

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
};

}  // namespace server
